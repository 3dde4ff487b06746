"""The tracker: ADM sample batches against the C++ API and the tool's replay, fly fits."""
import ctypes
import threading

import numpy as np
import pytest

import trackercomp
from trackercomp import Tracker, TrackerCompError, read_samples

REFERENCE_ROW = np.dtype(
    [("intensity", "f4"), ("after_thermal", "f4"), ("after_offset", "f4"),
     ("after_linear", "f4"), ("final", "f4"), ("rt_offset", "f4"), ("stage", "i4")]
)


def fresh(examples, **more):
    return Tracker(examples / "example.prm", bspline=examples / "example_bspline.dat",
                   landform=examples / "landform.dat", **more)


@pytest.fixture(scope="module")
def session(session_file):
    return read_samples(session_file)


@pytest.fixture(scope="module")
def processed(examples, session):
    with fresh(examples) as tracker:
        return tracker.process_adm(session)


def test_a_replayed_session_equals_the_cpp_api_to_the_bit(
    processed, reference, examples, session_file
):
    expected = np.frombuffer(
        reference("adm", examples / "example.prm", examples / "example_bspline.dat",
                  examples / "landform.dat", session_file),
        dtype=REFERENCE_ROW,
    )
    assert len(expected) == len(processed)
    for ours, theirs in [("intensity_v", "intensity"), ("after_thermal_mm", "after_thermal"),
                         ("compensated_mm", "final"), ("stage", "stage")]:
        assert processed[ours].tobytes() == expected[theirs].tobytes(), ours
    # The stages every sample passes, the thermal stage moving through warm-up.
    assert set(np.unique(processed["stage"])) >= {0, 1}


def test_a_replayed_session_equals_the_tools_compensated_file_at_its_precision(
    processed, replayed, session
):
    lines = (replayed / "compensated.tsv").read_text().splitlines()
    header = lines[0].split("\t")
    assert len(lines) - 1 == len(processed)
    columns = ["time_ms", "ref", "stage", "intensity_v", "raw_mm", "after_thermal_mm",
               "compensated_mm"]
    for row, line in zip(processed, lines[1:]):
        fields = dict(zip(header, line.split("\t")))
        ours = ["%d" % row[c] if c in ("time_ms", "ref", "stage") else "%.6f" % row[c]
                for c in columns]
        assert ours == [fields[c] for c in columns]


def test_the_trend_fits_and_the_data_files_agree_with_the_tools_replay(
    examples, session, replayed
):
    with fresh(examples) as tracker:
        results = tracker.process_adm(session)
        coef0, coef1 = tracker.trend
    summary = (replayed / "summary.txt").read_text()
    assert ("intercept %.6f mm, slope %.6f mm/h" % (coef0, coef1)) in summary
    signal = trackercomp.read_data_file(next(replayed.glob("ADMSignalData_*.dat")))
    assert signal.kind == "signal"
    by_time = dict(zip(results["time_ms"].tolist(), results["compensated_mm"].tolist()))
    for stamp, final in zip(signal["TimeStamp"][:500], signal["FinalDistance(mm)"][:500]):
        assert "%.6f" % by_time[int(stamp)] == "%.6f" % final


def test_samples_in_pieces_give_what_they_give_in_one_batch_and_frames_come_back_as_frames(
    examples, session, processed
):
    pandas = pytest.importorskip("pandas")
    with fresh(examples) as tracker:
        half = len(session) // 2
        first = tracker.process_adm(session[:half])
        second = tracker.process_adm(pandas.DataFrame({n: session[n][half:] for n in session.dtype.names}))
    assert isinstance(second, pandas.DataFrame)
    assert first.tobytes() == processed[:half].tobytes()
    assert second["compensated_mm"].to_numpy().tobytes() == processed["compensated_mm"][half:].tobytes()


def test_dicts_and_packed_records_give_the_same_results_as_a_structured_array(
    examples, session, processed
):
    columns = {n: session[n] for n in trackercomp.REQUIRED_COLUMNS + ("ref", "thermal_rate_counts", "aux4_counts", "aux5_counts")}
    # Other dtypes than the library's are converted: float64 time stamps, int flags.
    columns["time_ms"] = columns["time_ms"].astype(np.float64)
    columns["ref"] = columns["ref"].astype(np.int64)
    with fresh(examples) as tracker:
        from_dict = tracker.process_adm(columns)
    with fresh(examples) as tracker:
        from_records = tracker.process_adm(Tracker.pack_samples(session))
    assert from_dict.tobytes() == processed.tobytes()
    assert from_records.tobytes() == processed.tobytes()


def test_a_lost_reading_gives_nan_and_the_next_samples_carry_on(examples):
    samples = {"time_ms": [0, 100, 200], "intensity_counts": 22000.0, "temperature_v": 0.6,
               "distance_mm": [12000.0, np.nan, 12000.0]}
    with fresh(examples) as tracker:
        result = tracker.process_adm(samples)
    assert np.isnan(result["compensated_mm"][1])
    assert np.isfinite(result["compensated_mm"][[0, 2]]).all()


def test_bad_samples_are_refused_before_the_library_sees_them(tracker):
    with pytest.raises(ValueError, match="required column 'distance_mm' is missing"):
        tracker.process_adm({"time_ms": [0], "intensity_counts": [1.0], "temperature_v": [0.5],
                             "distance": [1.0]})
    with pytest.raises(ValueError, match="intensity_counts, row 1: nan"):
        tracker.process_adm({"time_ms": [0, 1], "intensity_counts": [1.0, np.nan],
                             "temperature_v": 0.5, "distance_mm": 1.0})
    with pytest.raises(ValueError, match="one dimension"):
        tracker.process_adm(np.zeros((2, 2), dtype=trackercomp.SAMPLE_DTYPE))
    with pytest.raises(TypeError, match="dict of arrays"):
        tracker.process_adm([1, 2, 3])
    assert tracker.process_adm({"time_ms": [], "intensity_counts": [], "temperature_v": [],
                                "distance_mm": []}).shape == (0,)


def test_files_the_library_refuses_raise_with_their_code_and_path(examples, tmp_path):
    with pytest.raises(FileNotFoundError) as missing:
        Tracker(tmp_path / "absent.prm")
    assert isinstance(missing.value, TrackerCompError)
    assert missing.value.code == 301 and "absent.prm" in str(missing.value)
    empty = tmp_path / "empty.prm"
    empty.write_text("")
    with pytest.raises(TrackerCompError) as refused:
        Tracker(empty)
    # TC_E_BAD_FILE: the file opened and its content was refused.
    assert refused.value.code == -9 and "empty.prm" in str(refused.value)
    with pytest.raises(TrackerCompError) as landform:
        Tracker(examples / "example.prm", landform=tmp_path / "absent.dat")
    assert "absent.dat" in str(landform.value)
    with pytest.raises(TrackerCompError) as table:
        Tracker(examples / "example.prm", xml=tmp_path / "absent.xml")
    assert table.value.code == 301 and isinstance(table.value, FileNotFoundError)
    assert table.value.message == f"{tmp_path / 'absent.xml'}: no such file"


def test_a_damaged_prm_is_refused_strictly_and_taken_leniently_with_a_warning(examples,
                                                                              tmp_path):
    text = (examples / "example.prm").read_bytes()
    at = text.index(b"-11250.000000")
    damaged = tmp_path / "damaged.prm"
    damaged.write_bytes(text[:at + 1] + b"O" + text[at + 2:])  # a letter typed for a digit
    line = text[:at].count(b"\n") + 1
    where = f"{damaged}:{line}: "
    with pytest.raises(TrackerCompError, match="O1250.000000") as refused:
        Tracker(damaged)
    assert refused.value.code == -9 and str(refused.value).startswith(where)
    with pytest.warns(trackercomp.TrackerCompWarning) as caught:
        Tracker(damaged, strict=False).close()
    said = [str(w.message) for w in caught]
    assert any(m.startswith(where + "error: ") and "O1250.000000" in m for m in said), said


def test_batch_calls_release_the_interpreter_lock_and_trackers_run_side_by_side(
    examples, session, processed
):
    # ctypes holds the lock only for functions of a PyDLL (the Python API flag).
    call = trackercomp._core.function("tc_tracker_process_adm")
    assert not call._flags_ & ctypes._FUNCFLAG_PYTHONAPI
    results = {}

    def run(key):
        with fresh(examples) as tracker:
            results[key] = tracker.process_adm(session, drive_clock=False)

    threads = [threading.Thread(target=run, args=(k,)) for k in range(3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    # Without the replay clock, data collection is off and nothing else reads it.
    for k in range(3):
        assert results[k].tobytes() == processed.tobytes()


def test_the_xml_table_given_is_never_changed(examples, tmp_path):
    table = tmp_path / "table.xml"
    table.write_bytes((examples / "adm_parameter_table.xml").read_bytes())
    before = table.read_bytes()
    tracker = fresh(examples, xml=table)
    tracker.close()
    assert table.read_bytes() == before


def test_a_bad_row_anywhere_stops_the_batch_before_its_first_sample(examples, session, processed):
    bad = session.copy()
    bad["temperature_v"][len(bad) - 10] = np.inf
    with fresh(examples) as tracker:
        with pytest.raises(ValueError, match=f"temperature_v, row {len(bad) - 10}: inf"):
            tracker.process_adm(bad)
        # Nothing of the refused batch reached the module.
        assert tracker.process_adm(session[:2000]).tobytes() == processed[:2000].tobytes()


def test_the_plotting_example_replays_a_session_and_draws_its_png(tool, tmp_path):
    pytest.importorskip("matplotlib")
    import os
    import subprocess
    import sys

    from conftest import REPO, tool_path

    png = tmp_path / "error.png"
    done = subprocess.run(
        [sys.executable, str(REPO / "examples" / "python" / "replay_and_plot.py"), "-o", str(png),
         "--tool", str(tool_path()), "--hours", "0.1", "--rate", "2"],
        capture_output=True, text=True, env={**os.environ, "MPLBACKEND": "Agg"})
    assert done.returncode == 0, done.stderr
    assert png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n" and "compensated" in done.stdout


def test_close_waits_for_a_batch_on_another_thread_and_later_calls_are_refused(examples, session):
    tracker = fresh(examples)
    prm = tracker.prm
    results = {}
    worker = threading.Thread(target=lambda: results.update(r=tracker.process_adm(session)))
    worker.start()
    while tracker._owner.users == 0:  # until the batch has begun
        threading.Event().wait(0.001)
    tracker.close()  # returns once the batch has finished with the library's tracker
    worker.join()
    assert len(results["r"]) == len(session)
    for call in (lambda: tracker.process_adm(session), lambda: tracker.trend,
                 lambda: prm.kinematic):
        with pytest.raises(ValueError, match="closed"):
            call()
