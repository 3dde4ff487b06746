"""The offline fly calibration against `trackercomp fly fit`."""
import re

import numpy as np
import pytest

from trackercomp import Tracker, TrackerCompError, read_samples


def test_a_fly_fit_writes_the_table_the_tool_writes_and_returns_its_points_and_curve(
    tool, examples, session_file, tmp_path
):
    table = examples / "adm_parameter_table.xml"
    theirs = tmp_path / "tool.xml"
    printed = tool("fly", "fit", "--xml", table, "--samples", session_file, "-o", theirs,
                   "--prm", examples / "example.prm", "--bspline", examples / "example_bspline.dat",
                   "--landform", examples / "landform.dat")
    tracker = Tracker(examples / "example.prm", bspline=examples / "example_bspline.dat",
                      landform=examples / "landform.dat", xml=table)
    ours = tmp_path / "ours.xml"
    fit = tracker.fly_fit(read_samples(session_file), out=ours)
    assert ours.read_bytes() == theirs.read_bytes()

    samples, fits = map(int, re.search(r"(\d+) samples with an interferometer distance, (\d+)",
                                       printed).groups())
    assert (fit.samples, fit.fits) == (samples, fits)
    after = int(re.search(r"(\d+) after; curve of (\d+) intervals", printed).group(1))
    intervals = int(re.search(r"curve of (\d+) intervals", printed).group(1))
    assert len(fit.points) == after and fit.intervals == intervals
    low, high = re.search(r"relative error of the points: ([-0-9.]+) \.\. ([-0-9.]+)",
                          printed).groups()
    assert ("%.6f" % fit.points["relative_error"].min(), "%.6f" % fit.points["relative_error"].max()) == (low, high)
    assert fit.knots.size == fit.intervals + 1 and fit.coefficients.size == fit.intervals + 3
    assert np.all(np.diff(fit.knots) > 0)


def test_a_fly_fit_needs_a_readable_table_and_interferometer_distances(
    examples, session_file, tmp_path
):
    tracker = Tracker(examples / "example.prm")
    samples = read_samples(session_file)
    with pytest.raises(ValueError, match="no XML ADM parameter table"):
        tracker.fly_fit(samples)
    with pytest.raises(TrackerCompError) as unread:
        tracker.fly_fit(samples, xml=tmp_path / "absent.xml", compensate=False)
    assert unread.value.code == 301
    assert unread.value.message == f"{tmp_path / 'absent.xml'}: no such file"
    samples["ifm_mm"] = np.nan
    with pytest.raises(ValueError, match="interferometer distance"):
        tracker.fly_fit(samples, xml=examples / "adm_parameter_table.xml")
