"""The field check from Python: the survey file the tool writes, read and solved, gives the
C++ API's numbers to the bit; the reader refuses what the tool refuses; failures carry the
library's reason."""
import json

import numpy as np
import pytest

import trackercomp

RESULT = np.dtype([("target", np.int32), ("pad", np.int32), ("before", np.float64),
                   ("after", np.float64)])


@pytest.fixture(scope="module")
def surveyed(reference, examples, tmp_path_factory):
    """The reference program's survey file and its C++ solve."""
    survey = tmp_path_factory.mktemp("survey") / "survey.tsv"
    out = reference("fieldcheck", examples / "example.prm", survey)
    rzt = np.frombuffer(out, np.float32, 6)
    uncertainty = np.frombuffer(out, np.float64, 6, 24)
    correlation = np.frombuffer(out, np.float64, 36, 72).reshape(6, 6)
    per_target = np.frombuffer(out[360:], RESULT)
    return survey, rzt, uncertainty, correlation, per_target


def test_a_survey_file_solves_to_the_cpp_values_to_the_bit_as_array_and_frame(examples, surveyed):
    survey_file, rzt, uncertainty, correlation, per_target = surveyed
    tracker = trackercomp.Tracker(examples / "example.prm")
    survey = trackercomp.read_survey(survey_file)
    assert survey.dtype == trackercomp.SURVEY_DTYPE and len(survey) == 48
    frame = trackercomp.read_survey(survey_file, as_frame=True)
    for given in (survey, frame):
        result = tracker.solve_field_check(given)
        assert result.rzt.tobytes() == rzt.tobytes()
        assert result.uncertainty.tobytes() == uncertainty.tobytes()
        assert result.correlation.tobytes() == correlation.tobytes()
        assert result.correlation.shape == (6, 6)
        np.testing.assert_array_equal(result.targets, per_target["target"])
        assert result.two_face_before_mm.tobytes() == per_target["before"].tobytes()
        assert result.two_face_after_mm.tobytes() == per_target["after"].tobytes()
        assert result.left_out == 0
    # The tracker is not changed: its block is what the file gave.
    np.testing.assert_array_equal(tracker.kinematic, trackercomp.Tracker(examples / "example.prm").kinematic)


def test_the_tools_json_gives_the_same_values_at_its_nine_digits(examples, surveyed, tool):
    survey_file = surveyed[0]
    shown = json.loads(tool("field-check", "solve", "--prm", examples / "example.prm",
                            "--survey", survey_file, "--angle-noise-arcsec", "1.5", "--json"))
    result = trackercomp.Tracker(examples / "example.prm").solve_field_check(
        trackercomp.read_survey(survey_file), angle_sigma_arcsec=1.5)
    for key, ours in (("rzt", result.rzt), ("uncertainty", result.uncertainty),
                      ("correlation", result.correlation),
                      ("two_face_before_mm", result.two_face_before_mm),
                      ("two_face_after_mm", result.two_face_after_mm)):
        np.testing.assert_allclose(np.asarray(shown[key], dtype=np.float64), ours, rtol=1e-8,
                                   atol=1e-12, err_msg=key)
    assert shown["targets"] == result.targets.tolist()


def test_other_sigmas_scale_the_uncertainties_and_a_one_face_target_is_counted(examples, surveyed):
    survey_file, _, uncertainty, _, _ = surveyed
    tracker = trackercomp.Tracker(examples / "example.prm")
    survey = trackercomp.read_survey(survey_file)
    # Both sigmas doubled: the weights scale alike, the uncertainties double.
    doubled = tracker.solve_field_check(survey, angle_sigma_arcsec=2.0, distance_sigma_mm=0.01)
    np.testing.assert_allclose(doubled.uncertainty, 2 * uncertainty, rtol=1e-6)
    one_face = tracker.solve_field_check(survey[1:])
    assert one_face.left_out == 1 and len(one_face.targets) == 23 and 1 not in one_face.targets


def test_refusals_raise_with_the_librarys_reason(examples, surveyed):
    tracker = trackercomp.Tracker(examples / "example.prm")
    survey = trackercomp.read_survey(surveyed[0])
    with pytest.raises(trackercomp.TrackerCompError) as raised:
        tracker.solve_field_check(survey[:4])
    assert raised.value.code == 401 and "at least 3" in raised.value.message
    twice = survey.copy()
    twice["face"][1] = "front"
    with pytest.raises(trackercomp.TrackerCompError) as raised:
        tracker.solve_field_check(twice)
    assert raised.value.code == 20 and "observation 2 (target 1, front face)" in raised.value.message
    with pytest.raises(ValueError, match="'side' is not 'front' or 'back'"):
        tracker.solve_field_check({**{c: survey[c] for c in trackercomp.SURVEY_COLUMNS},
                                   "face": np.array(["side"] * len(survey))})
    with pytest.raises(ValueError, match="no column 'distance_mm'"):
        tracker.solve_field_check({c: survey[c] for c in trackercomp.SURVEY_COLUMNS[:4]})


HEADER = "target\tface\tazimuth_deg\televation_deg\tdistance_mm\n"


@pytest.mark.parametrize(
    "text, says",
    [
        ("", "is empty: no header line and no observations"),
        (HEADER, "has a header but no observations"),
        ("target\tface\tazimuth_deg\televation_deg\n", "required column 'distance_mm' is missing"),
        (HEADER.replace("face", "side"), "unknown column 'side'"),
        ("1\tfront\t1\t2\t3\n", "found a data row"),
        (HEADER + "1\tfront\t10\t5\n", ":2: 4 fields, but the header names 5 columns"),
        (HEADER + "1\tup\t10\t5\t3000\n", ":2: column face: 'up' is not 'front' or 'back'"),
        (HEADER + "-1\tfront\t10\t5\t3000\n", "column target: '-1' is not a target number"),
        (HEADER + "1\tfront\tnan\t5\t3000\n", "column azimuth_deg: 'nan' is not a finite number"),
        (HEADER + "1\tback\t10\t271\t3000\n", "column elevation_deg: '271' is not an angle from -90"),
        (HEADER + "1\tfront\t10\t5\t0\n", "column distance_mm: '0' is not a distance in mm"),
        (HEADER + "1\tfront\t10\t5\t1e40\n", "column distance_mm: '1e40' is not a finite number of mm"),
    ],
)
def test_the_reader_refuses_what_the_tool_refuses_naming_file_and_line(tmp_path, text, says):
    path = tmp_path / "survey.tsv"
    path.write_text(text)
    with pytest.raises(trackercomp.TrackerCompError) as raised:
        trackercomp.read_survey(path)
    assert says in raised.value.message and str(path) in raised.value.message


def test_the_reader_takes_a_byte_order_mark_cr_lf_comments_and_any_column_order(tmp_path):
    path = tmp_path / "survey.tsv"
    path.write_bytes(b"\xef\xbb\xbf# made by hand\r\n"
                     b"face\tdistance_mm\ttarget\televation_deg\tazimuth_deg\r\n\r\n"
                     b"back\t2500.5\t7\t170.25\t190.125\r\n")
    survey = trackercomp.read_survey(path)
    assert survey.tolist() == [(7, "back", 190.125, 170.25, np.float32(2500.5))]


# Rows the tool's survey reader takes or refuses; the Python reader must judge
# each alike (the tool itself is asked, so the rules cannot drift apart).
ROWS = [
    b"1\tfront\t10\t5\t3000",
    b"+1\tback\t+10\t-5\t+3000",
    b"007\tfront\t.5\t5.\t3e3",
    b" 1\tfront\t10\t5\t3000",
    b"1 \tfront\t10\t5\t3000",
    b"\xd9\xa1\tfront\t10\t5\t3000",  # an Arabic-Indic digit one
    b"2147483648\tfront\t10\t5\t3000",
    b"1\t front\t10\t5\t3000",
    b"1\tfront \t10\t5\t3000",
    b"1\tFront\t10\t5\t3000",
    b"1\tfront\t 10\t5\t3000",
    b"1\tfront\t10 \t5\t3000",
    b"1\tfront\t\x0b10\t5\t3000",
    b"1\tfront\t\xd9\xa5\t5\t3000",
    b"1\tfront\t\xe95\t5\t3000",  # not UTF-8
    b"1\tfront\t+-10\t5\t3000",
    b"1\tfront\t0x10\t5\t3000",
    b"1\tfront\tnan(1)\t5\t3000",
    b"1\tfront\tINFINITY\t5\t3000",
    b"1\tfront\t1e-400\t5\t3000",  # below a double's range
    b"1\tfront\t0e-400\t5\t3000",
    b"1\tfront\t1e-310\t5\t3000",
    b"1\tfront\t10\t5\t1e-50",
    b"1\tfront\t10\t5\t1e39",
]


def test_the_reader_takes_and_refuses_every_row_as_the_tool_does(examples, tmp_path):
    import subprocess

    from conftest import tool_path

    tool = tool_path()
    if not tool.is_file():
        pytest.skip(f"the command-line tool is not built ({tool})")
    path = tmp_path / "survey.tsv"
    for row in ROWS:
        path.write_bytes(HEADER.encode() + b"# caf\xe9, not UTF-8\n" + row + b"\n")
        done = subprocess.run([str(tool), "field-check", "solve", "--prm",
                               str(examples / "example.prm"), "--survey", str(path)],
                              capture_output=True)
        said = done.stderr.decode("utf-8", "replace")
        tool_refuses = f"{path}:3: " in said
        assert tool_refuses or "cannot be solved" in said, (row, said)
        try:
            trackercomp.read_survey(path)
            python_refuses = False
        except trackercomp.TrackerCompError as error:
            assert f"{path}:3: column " in error.message, (row, error.message)
            python_refuses = True
        assert python_refuses == tool_refuses, (row, said)
