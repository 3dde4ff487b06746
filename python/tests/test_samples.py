"""The sample file of the replay format, and the checks on samples given in memory."""
import sys

import numpy as np
import pytest

import trackercomp
from trackercomp import TrackerCompError, read_samples, write_samples

HEADER = "time_ms\tintensity_counts\ttemperature_v\tdistance_mm"


def write(tmp_path, text, name="s.tsv"):
    path = tmp_path / name
    path.write_bytes(text.encode())
    return path


def test_a_simulated_session_reads_as_the_tool_wrote_it_and_writes_back_to_the_same_bits(
    session_file, tmp_path
):
    samples = read_samples(session_file)
    assert samples.dtype == trackercomp.SAMPLE_DTYPE
    # The tool writes floats with nine digits: the text names the float exactly.
    lines = [l for l in session_file.read_text().splitlines() if not l.startswith("#")]
    first = dict(zip(lines[0].split("\t"), lines[1].split("\t")))
    assert samples["intensity_counts"][0] == np.float32(float(first["intensity_counts"]))
    assert samples["ref"].any() and not samples["ref"].all()
    # No truth on the optical reference, an interferometer only in the fly run: "-" reads as NaN.
    assert np.isnan(samples["ifm_mm"]).any() and np.isfinite(samples["ifm_mm"]).any()
    assert (np.isnan(samples["true_mm"]) == samples["ref"]).all()

    copy = tmp_path / "copy.tsv"
    write_samples(copy, samples, comment="copied")
    again = read_samples(copy)
    assert again.tobytes() == samples.tobytes()
    assert copy.read_text().splitlines()[0] == "# copied"


def test_absent_columns_take_their_defaults_and_comments_blank_lines_and_crlf_are_skipped(
    tmp_path,
):
    path = write(tmp_path, f"# note\r\n\r\n{HEADER}\tifm_mm\r\n5\t100\t0.5\tnan\t-\r\n6\t1e3\t0.5\t7\t12.5\r\n")
    s = read_samples(path)
    assert s["time_ms"].tolist() == [5, 6]
    assert np.isnan(s["distance_mm"][0]) and s["distance_mm"][1] == 7
    assert np.isnan(s["ifm_mm"][0]) and s["ifm_mm"][1] == 12.5
    assert s["valid"].all() and not s["ref"].any() and (s["home_age_ms"] == 0).all()


@pytest.mark.parametrize(
    "text, message",
    [
        ("", "is empty"),
        (HEADER + "\n", "has a header but no samples"),
        ("1\t2\t3\t4\n", "found a data row"),
        ("time_ms\tintensity_counts\ttemperature_v\n1\t2\t3\n", "required column 'distance_mm'"),
        (HEADER + "\tspeed\n", "unknown column 'speed'"),
        (HEADER + "\ttime_ms\n", "appears twice"),
        (HEADER + "\n1\t2\t3\n", ":2: 3 fields, but the header names 4"),
        (HEADER + "\n-1\t2\t3\t4\n", "column time_ms: '-1'"),
        (HEADER + "\n4294967296\t2\t3\t4\n", "column time_ms"),
        (HEADER + "\n99999999999999999999\t2\t3\t4\n", "column time_ms"),
        (HEADER + "\n1.5\t2\t3\t4\n", "column time_ms: '1.5'"),
        (HEADER + "\n1\tx\t3\t4\n", "column intensity_counts: 'x' is not a finite number"),
        (HEADER + "\n1\t1_000\t3\t4\n", "column intensity_counts: '1_000'"),
        (HEADER + "\n1\t2 \t3\t4\n", "column intensity_counts: '2 '"),
        (HEADER + "\n1\t 2\t3\t4\n", "column intensity_counts: ' 2'"),
        (HEADER + "\n1\t0x10\t3\t4\n", "column intensity_counts: '0x10'"),
        (HEADER + "\n1\t1e20\t3\t4\n", "'1e20' is not an ADC reading in counts"),
        (HEADER + "\n1\t2\t3\t2e6\n", "'2e6' is not a distance in mm"),
        ("\0" * 100000, ":1: holds a NUL byte"),
        (HEADER + "\n1\tnan\t3\t4\n", "intensity_counts: 'nan' is not a finite number"),
        (HEADER + "\n1\t1e39\t3\t4\n", "intensity_counts: '1e39' is not a finite number"),
        (HEADER + "\tref\n1\t2\t3\t4\t2\n", "column ref: '2' is not 0 or 1"),
        (HEADER + "\tsource\n1\t2\t3\t4\t256\n", "0 to 255"),
        (HEADER + "\tifm_mm\n1\t2\t3\t4\tinf\n", "a finite number or '-'"),
        (HEADER + "\n9\t2\t3\t4\n8\t2\t3\t4\n", ":3: time_ms goes backwards (8 after 9)"),
    ],
)
def test_files_the_tool_refuses_are_refused_naming_file_line_and_column(tmp_path, text, message):
    path = write(tmp_path, text)
    with pytest.raises(TrackerCompError) as raised:
        read_samples(path)
    assert raised.value.code == trackercomp.STATUS_NOT_LOADED
    assert str(path) in str(raised.value)
    assert message in str(raised.value)


def test_a_missing_file_is_a_file_not_found_error_naming_its_path(tmp_path):
    for read in (read_samples, trackercomp.read_data_file,
                 lambda path: next(trackercomp.iter_samples(path))):
        with pytest.raises(FileNotFoundError) as raised:
            read(tmp_path / "absent.tsv")
        assert isinstance(raised.value, TrackerCompError)
        assert raised.value.code == trackercomp.STATUS_FILE and "absent.tsv" in raised.value.message
        assert raised.value.filename == str(tmp_path / "absent.tsv")


def test_frames_without_pandas_say_what_to_install(tmp_path, monkeypatch):
    samples = write(tmp_path, HEADER + "\n1\t2\t3\t4\n")
    data = write(tmp_path, "\t".join(trackercomp.DATA_COLUMNS) + "\r\n", "ADMSignalData_1.dat")
    # Both files are valid, so only the missing pandas can refuse them.
    monkeypatch.setitem(sys.modules, "pandas", None)
    for read, path in ((read_samples, samples), (trackercomp.read_data_file, data)):
        with pytest.raises(ImportError) as raised:
            read(path, as_frame=True)
        assert str(raised.value) == "as_frame=True needs pandas (Debian: python3-pandas)"


def test_samples_in_memory_convert_from_any_numeric_column_and_broadcast_scalars():
    columns = trackercomp.sample_columns(
        {
            "time_ms": np.arange(0, 50, 10.0)[::-1][::-1],  # float, integral
            "intensity_counts": np.arange(10, dtype=np.int16)[::2],  # non-contiguous
            "temperature_v": 0.5,
            "distance_mm": [1.0, 2.0, np.nan, 4.0, 5.0],
            "ref": [True, False, False, False, True],
        }
    )
    assert columns["time_ms"].dtype == np.uint32 and columns["time_ms"][-1] == 40
    assert columns["intensity_counts"].flags.c_contiguous
    assert columns["intensity_counts"].tolist() == [0, 2, 4, 6, 8]
    assert columns["temperature_v"].tolist() == [0.5] * 5
    assert np.isnan(columns["distance_mm"][2]) and columns["valid"].all()


BASE = {"time_ms": [0, 1], "intensity_counts": [1.0, 2.0], "temperature_v": [0.5, 0.5],
        "distance_mm": [1.0, 1.0]}


@pytest.mark.parametrize(
    "change, error, message",
    [
        ({"distance_mm": None}, ValueError, "required column 'distance_mm'"),
        ({"aux3": [1.0, 2.0, 3.0]}, ValueError, "aux3 has 3 values"),
        ({"ifm_mm": [1.0, 2.0, 3.0]}, ValueError, "ifm_mm has 3 values"),
        ({"aux3": np.zeros((2, 2))}, ValueError, "2 dimensions"),
        ({"time_ms": [0.5, 1.0]}, ValueError, "row 0: 0.5 is not a whole number of milliseconds"),
        ({"time_ms": [-1, 1]}, ValueError, "-1 is not a whole number of milliseconds"),
        ({"time_ms": [5, 1]}, ValueError, "row 1: time_ms goes backwards"),
        ({"ref": [0, 2]}, ValueError, "column ref, row 1: 2 is not 0 or 1"),
        ({"intensity_counts": [np.nan, 1.0]}, ValueError, "nan is not a finite number"),
        ({"intensity_counts": [1e20, 1.0]}, ValueError, "not an ADC reading in counts"),
        ({"temperature_v": [1e300, 1.0]}, ValueError, "1e\\+300 is not a finite number"),
        ({"true_mm": [1.0, 2e6]}, ValueError, "column true_mm, row 1: 2000000 is not a distance"),
        ({"aux3": ["a", "b"]}, TypeError, "must be numeric"),
    ],
)
def test_samples_in_memory_that_the_library_cannot_take_are_refused(change, error, message):
    samples = {**BASE, **change}
    samples = {k: v for k, v in samples.items() if v is not None}
    with pytest.raises(error, match=message):
        trackercomp.sample_columns(samples)


def test_write_refuses_no_samples_and_leaves_the_old_file(tmp_path):
    path = write(tmp_path, "old")
    with pytest.raises(ValueError, match="no samples"):
        write_samples(path, {k: [] for k in BASE})
    assert path.read_text() == "old"
