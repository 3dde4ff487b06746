"""The idioms of numpy and pandas that must not give wrong rows, and Python's conventions."""
import shutil
import xml.etree.ElementTree as ElementTree

import numpy as np
import pytest

import trackercomp
from trackercomp import FlyFit, Landform, Prm, Tracker, TrackerCompError
# The tracker of the example files and the session's samples and results.
from test_tracker import fresh, processed, session  # noqa: F401  (fixtures)


def same(a, b):
    """Equal to the bit, field by field (a record's padding is no value)."""
    return a.dtype.names == b.dtype.names and all(
        a[n].tobytes() == b[n].tobytes() for n in a.dtype.names)


def test_a_frame_keeps_its_index_so_results_align_with_their_samples(examples, session,
                                                                      processed):
    pandas = pytest.importorskip("pandas")
    frame = pandas.DataFrame({n: session[n] for n in session.dtype.names})
    frame.index = frame.index * 10 + 7  # a label that is no position
    frame["derived"] = frame["distance_mm"] * 2  # a column of the caller's own
    later = frame[frame.time_ms >= frame.time_ms.iloc[len(frame) // 2]]
    with fresh(examples) as tracker:
        tracker.process_adm(frame[frame.time_ms < later.time_ms.iloc[0]])
        result = tracker.process_adm(later)
    assert result.index.equals(later.index)
    signal = ~result["ref"]
    assert result["ref"].dtype == bool and 0 < signal.sum() < len(result)
    error = (result.compensated_mm - later.true_mm)[signal]
    assert error.notna().all() and float(np.sqrt((error ** 2).mean())) < 0.1
    expected = processed["compensated_mm"][len(frame) - len(later):]
    assert result["compensated_mm"].to_numpy().tobytes() == expected.tobytes()
    assert later.assign(comp=result.compensated_mm)["comp"].to_numpy().tobytes() == expected.tobytes()


def test_a_log_in_chunks_gives_the_results_of_one_call(examples, session_file, session,
                                                       processed):
    chunks = list(trackercomp.iter_samples(session_file, chunk_rows=977))
    assert len(chunks) > 2 and all(len(c) == 977 for c in chunks[:-1])
    assert np.concatenate(chunks).tobytes() == session.tobytes()
    with fresh(examples) as tracker:
        results = np.concatenate([tracker.process_adm(c) for c in chunks])
    assert same(results, processed)
    pandas = pytest.importorskip("pandas")
    frames = list(trackercomp.iter_samples(session_file, chunk_rows=5000, as_frame=True))
    assert pandas.concat(frames).index.equals(pandas.RangeIndex(len(session)))


def test_the_tracker_state_is_explicit(examples, session, processed):
    with fresh(examples) as tracker:
        tracker.set_thermal_comp(False)
        as_set = tracker.process_adm(session[:3000])
    with fresh(examples) as tracker:
        switched = tracker.process_adm(session[:3000], thermal=False)
    assert same(as_set, switched)
    assert not same(as_set, processed[:3000])  # thermal compensation matters

    with fresh(examples) as tracker:
        tracker.process_adm(session[:3000])
        with pytest.raises(ValueError, match="before the last sample processed"):
            tracker.process_adm(session[:10])
        assert same(tracker.process_adm(session, restart=True), processed)
        tracker.reset_adm()
        assert same(tracker.process_adm(session[:100]), processed[:100])
        assert tracker.prm.kinematic.size == 24  # the manager of the tracker in force


@pytest.mark.parametrize(
    "make, error, message",
    [
        (lambda pd, s: s.astype({"distance_mm": "Float32"}).assign(
            distance_mm=lambda f: f.distance_mm.where(f.index != 3, pd.NA)),
         ValueError, r"column distance_mm has a missing value \(pd.NA\) at index 3"),
        (lambda pd, s: {**{n: s[n] for n in s.columns},
                        "ref": np.ma.masked_array(s["ref"].to_numpy(), mask=np.arange(len(s)) == 5)},
         ValueError, "column ref is masked at row 5"),
        (lambda pd, s: s.assign(aux3=s.aux3.astype(str)), TypeError, "aux3 must be numeric"),
        (lambda pd, s: s.assign(intensity_counts=lambda f: f.intensity_counts.where(
            f.index != 4, 1e20)), ValueError, r"intensity_counts, row 4: .* \(index 4\)"),
    ],
)
def test_what_would_move_or_lose_rows_is_refused_clearly(examples, session, make, error, message):
    pandas = pytest.importorskip("pandas")
    frame = pandas.DataFrame({n: session[n][:10] for n in session.dtype.names})
    with fresh(examples) as tracker:
        with pytest.raises(error, match=message):
            tracker.process_adm(make(pandas, frame))
    # Without missing values, a nullable column is its numbers.
    nullable = frame.astype({"distance_mm": "Float32", "ref": "boolean"})
    with fresh(examples) as tracker:
        assert tracker.process_adm(nullable)["compensated_mm"].notna().all()


def test_a_file_of_another_kind_names_both_kinds(examples):
    cases = [
        (lambda: Landform(examples / "example.prm"), "this is a PRM file, not a landform file"),
        (lambda: Prm(examples / "landform.dat"), "this is a landform file, not a PRM file"),
        (lambda: Tracker(examples / "adm_parameter_table.xml"),
         "this is an XML ADM parameter table, not a PRM file"),
        (lambda: Tracker(examples / "example.prm", landform=examples / "example_bspline.dat"),
         "this is an ADM B-spline file, not a landform file"),
    ]
    for make, message in cases:
        with pytest.raises(TrackerCompError, match=message):
            make()


def test_closed_objects_say_so_and_indexes_never_wrap(examples, tmp_path):
    prm_file = tmp_path / "example.prm"
    shutil.copyfile(examples / "example.prm", prm_file)
    with Prm(prm_file) as prm:
        with pytest.raises(ValueError, match="outside the range the library takes"):
            prm.update_birdbath_calib(1.5, 2**32 + 1)
        with pytest.raises(TypeError, match="a whole number"):
            prm.get_home_angle_offset(1.0)
        with pytest.raises(KeyError, match="trackercomp.PRM_ITEMS"):
            prm.get("ITEMS")
    assert prm_file.read_bytes() == (examples / "example.prm").read_bytes()
    landform = Landform(examples / "landform.dat")
    tracker = fresh(examples)
    borrowed = tracker.prm
    for item in (prm, landform, tracker):
        assert "closed" not in repr(item) or item is prm
        item.close()
        assert repr(item).endswith(" closed>")
    assert repr(borrowed).endswith(" closed>")


def test_repairs_of_the_start_up_become_warnings_and_notes_do_not(examples, monkeypatch):
    import ctypes

    real = trackercomp._tracker.function

    def findings(handle, out, capacity, count):
        count._obj.value = 2
        if out is not None:
            out[0].file, out[0].kind, out[0].line = b"x.prm", b"repair", 149
            out[0].message = b"thermal factor: 'O.05' is not a number, 0 taken"
            out[1].file, out[1].kind, out[1].line = b"x.prm", b"note", 0
            out[1].message = b"ends after line 51"
        return 0

    monkeypatch.setattr(trackercomp._tracker, "function",
                        lambda name: findings if name == "tc_tracker_load_findings" else real(name))
    with pytest.warns(trackercomp.TrackerCompWarning) as caught:
        fresh(examples).close()
    assert [str(w.message) for w in caught] == [
        "x.prm:149: repaired: thermal factor: 'O.05' is not a number, 0 taken"]
    assert ctypes  # the count arrives as a ctypes reference


def test_the_fly_curve_evaluates_as_the_demo_prints_it(tool, tmp_path):
    out = tmp_path / "demo"
    printed = tool("demo", "-o", out, "--hours", "2.5")
    line = next(l for l in printed.splitlines() if "fly curve:" in l)
    root = ElementTree.parse(out / "adm_parameter_table.xml").getroot()
    curve = root.find(".//AdmFlyCompensation/SplineBCurveFitting")
    knots = np.array(curve.findtext("ParameterXi").split(), dtype=float)
    coefficients = np.array(curve.findtext("ParameterYi").split(), dtype=float)
    fit = FlyFit(np.zeros(0), knots, coefficients, int(curve.findtext("PointNum")), 0, 0, None)
    values = fit.eval(np.array([[1000.0, 10000.0], [30000.0, 50000.0]]))
    assert values.shape == (2, 2)
    for metres, value in zip((1, 10, 30, 50), values.ravel()):
        assert f"{metres:2d} m: {value:+.4f} mm (truth" in line
    assert isinstance(fit.eval(1000.0), float)
    assert np.isnan(fit.eval([knots[0] - 1.0, np.nan])).all()
