"""The ADM module's data-collection and trend files, as the library writes them."""
import numpy as np
import pytest

import trackercomp
from trackercomp import TrackerCompError, read_data_file

HEADER = "\t".join(trackercomp.DATA_COLUMNS)


def test_the_files_of_a_replay_read_with_their_kind_and_values(replayed):
    signal = read_data_file(next(replayed.glob("ADMSignalData_*.dat")))
    reference = read_data_file(next(replayed.glob("ADMReferenceData_*.dat")))
    assert (signal.kind, reference.kind) == ("signal", "reference")
    assert signal.size > 0 and not signal["Ref_Flag"].any() and reference["Ref_Flag"].all()
    assert signal["TimeStamp"].dtype == np.uint32
    assert np.all(np.diff(signal["TimeStamp"].astype(np.int64)) > 0)

    trends = sorted(replayed.glob("ORTrendCalc_*.dat"))
    assert trends
    trend = read_data_file(trends[-1])
    assert trend.kind == "trend" and trend.meta["frame"] > 0 and trend.size > 0
    # The last trend file's line is the fit the summary reports last.
    coef0, coef1 = trend.meta["coefficients"]
    assert "intercept %.6f mm, slope %.6f mm/h" % (coef0, coef1) in (
        replayed / "summary.txt").read_text()
    assert trend[1:3].kind == "trend"  # slices keep what the file said


def test_a_data_file_in_chunks_is_the_whole_file_and_names_the_line_of_a_bad_row(replayed,
                                                                                 tmp_path):
    path = next(replayed.glob("ADMSignalData_*.dat"))
    whole = read_data_file(path)
    chunks = list(trackercomp.iter_data_file(path, chunk_rows=333))
    assert len(chunks) > 2 and all(c.kind == "signal" for c in chunks)
    assert np.concatenate(chunks).tobytes() == whole.tobytes()
    lines = path.read_bytes().split(b"\r\n")
    lines[700] = lines[700].replace(b"\t", b"\tx", 1)
    bad = tmp_path / path.name
    bad.write_bytes(b"\r\n".join(lines))
    with pytest.raises(TrackerCompError, match=f"{bad.name}:701: Ref_Flag: 'x"):
        list(trackercomp.iter_data_file(bad, chunk_rows=333))


def test_a_data_file_as_a_frame_keeps_the_kind(replayed):
    pandas = pytest.importorskip("pandas")
    frame = read_data_file(next(replayed.glob("ORTrendCalc_*.dat")), as_frame=True)
    assert isinstance(frame, pandas.DataFrame)
    assert list(frame.columns) == ["Time", "Length"] and frame.attrs["kind"] == "trend"


def test_a_file_being_written_reads_up_to_its_last_complete_line(tmp_path):
    row = "\t".join(["-5", "0"] + ["1.000000"] * 12)
    path = tmp_path / "ADMSignalData_1.dat"
    path.write_bytes(f"{HEADER}\r\n{row}\r\n{row[:9]}".encode())
    data = read_data_file(path)
    assert data.size == 1
    # "%d" of a time stamp past 2^31 ms prints negative: it reads back as the stamp.
    assert data["TimeStamp"][0] == 2**32 - 5


@pytest.mark.parametrize(
    "text, message",
    [
        ("", "is empty"),
        ("something else\r\n", "is neither an ADM data file"),
        (HEADER + "\r\n1\t0\r\n", ":2: 2 fields, not 14"),
        (HEADER + "\r\n" + "\t".join(["1", "0", "x"] + ["1"] * 11) + "\r\n",
         ":2: ADMTemp1(V): 'x' is not a number"),
        ("Frame#\tx\r\nTime\tLength\r\n", ":1: 'Frame#' is not followed"),
        ("Frame#\t3\r\nTime\tLength\r\n", "no coefficient line"),
    ],
)
def test_files_of_neither_kind_or_broken_rows_are_refused_naming_the_line(tmp_path, text, message):
    path = tmp_path / "file.dat"
    path.write_bytes(text.encode())
    with pytest.raises(TrackerCompError) as raised:
        read_data_file(path)
    assert raised.value.code == trackercomp.STATUS_NOT_LOADED
    assert message in str(raised.value) and str(path) in str(raised.value)


def test_data_collection_from_python_writes_files_that_read_back_as_the_results(
    examples, session_file, replayed, tmp_path
):
    samples = trackercomp.read_samples(session_file)
    with trackercomp.Tracker(examples / "example.prm", bspline=examples / "example_bspline.dat",
                             landform=examples / "landform.dat") as tracker:
        tracker.set_data_collection(True, folder=tmp_path)
        results = tracker.process_adm(samples)
        tracker.set_data_collection(False)
    # Named by the session's time, file for file as the tool's replay names them.
    assert sorted(p.name for p in tmp_path.glob("*.dat")) == sorted(
        p.name for p in replayed.glob("*.dat"))
    signal = read_data_file(next(tmp_path.glob("ADMSignalData_*.dat")))
    trends = sorted(tmp_path.glob("ORTrendCalc_*.dat"))
    assert signal.size > 1000 and trends
    rows = {int(t): i for i, t in enumerate(results["time_ms"]) if not results["ref"][i]}
    for stamp, final in zip(signal["TimeStamp"], signal["FinalDistance(mm)"]):
        assert "%.6f" % results["compensated_mm"][rows[int(stamp)]] == "%.6f" % final
    with pytest.raises(TrackerCompError) as raised:
        trackercomp.Tracker(examples / "example.prm").set_data_collection(
            True, folder=tmp_path / "absent")
    assert "absent" in str(raised.value)
