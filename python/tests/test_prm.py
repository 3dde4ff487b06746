"""The PRM file as the parameter manager loads and rewrites it."""
import json
import re
import shutil
from pathlib import Path

import numpy as np
import pytest

from trackercomp import PRM_ITEMS, Birdbath, Prm, ServoSelector, TrackerCompError


@pytest.fixture(scope="module")
def shown(tool, examples):
    return json.loads(tool("prm", "show", "--json", "--lines", examples / "example.prm"))


@pytest.fixture
def copy(examples, tmp_path):
    path = tmp_path / "example.prm"
    shutil.copyfile(examples / "example.prm", path)
    return path


def same(values, shown):
    """The float32 values equal the tool's (its nine digits name each float; JSON loses -0's sign)."""
    return values.dtype == np.float32 and np.array_equal(
        values, np.asarray(shown, dtype=np.float64).astype(np.float32))


def test_the_tables_and_values_are_the_ones_the_tool_shows(examples, shown):
    prm = Prm(examples / "example.prm")
    assert prm.device == shown["deviceNumber"] and prm.bspline_id == shown["splineId"]
    assert prm.kinematic.dtype == np.float32
    assert same(prm.kinematic, shown["kinematicBlock"])
    assert same(prm.azimuth_table, shown["encoderTables"]["azimuth"])
    assert same(prm.elevation_table, shown["encoderTables"]["elevation"])
    for axis in ("x", "y"):
        table = shown["levelTables"][axis]
        level = getattr(prm, f"level_{axis}")
        assert level.shape == (table["points"], 2)
        assert same(level[:, 0], table["raw"])
        assert same(level[:, 1], table["calibrated"])
        tail = getattr(prm, f"level_{axis}_tail")
        assert same(tail, table["limits"] + [table["scale"]])
    for line in (1, 27, 30, 53):
        assert same(prm.values(line), shown["lines"][str(line)])
    assert prm.cte == pytest.approx(shown["cte"], rel=1e-6)
    assert same(prm.get("optical_ref"), shown["opticalReference"])


def test_an_update_rewrites_the_file_and_a_new_load_reads_it(copy):
    prm = Prm(copy)
    before = copy.read_bytes()
    prm.update_adm_user_param([0.5, 0.25, 1.5, 0.0])
    assert copy.read_bytes() != before
    assert Prm(copy).get("adm_user_param").tolist() == [0.5, 0.25, 1.5, 0.0]
    prm.set_level_x_parameters(0.125, -0.25)
    assert Prm(copy).get("level_x_parameters").tolist() == [0.125, -0.25]


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda p: p.update_adm_user_param([1.0, 2.0]), ValueError, "4 values, not 2"),
        (lambda p: p.update_adm_user_param([1.0, np.nan, 0, 0]), ValueError, "finite numbers"),
        (lambda p: p.set_adm_target_offset(float("inf")), ValueError, "finite numbers"),
        (lambda p: p.update_birdbath_offset(1e39), ValueError, "finite numbers"),
        (lambda p: p.update_rzt([]), ValueError, "1 to 7"),
        (lambda p: p.values(54), ValueError, "1 to 53"),
        (lambda p: p.get("nothing"), KeyError, "unknown item"),
    ],
)
def test_values_no_file_could_hold_are_refused_and_the_file_stays(copy, call, error, message):
    prm = Prm(copy)
    before = copy.read_bytes()
    with pytest.raises(error, match=message):
        call(prm)
    assert copy.read_bytes() == before


def test_files_the_manager_refuses_raise_its_code_and_name_the_file(tmp_path, examples):
    with pytest.raises(TrackerCompError) as missing:
        Prm(tmp_path / "absent.prm")
    assert missing.value.code == 301 and "absent.prm" in str(missing.value)
    empty = tmp_path / "empty.prm"
    empty.write_text("")
    with pytest.raises(TrackerCompError) as refused:
        Prm(empty)
    assert refused.value.code == 304
    prm = Prm(examples / "example.prm")
    other = tmp_path / "other.dat"
    other.write_text("ANOTHER_ADM 1\n0 1\n0 0 0 0\n")
    with pytest.raises(TrackerCompError) as mismatch:
        prm.open_bspline(other)
    assert mismatch.value.code == 812 and "other.dat" in str(mismatch.value)


def test_a_rewrite_that_cannot_replace_the_file_raises_and_leaves_what_is_there(copy):
    prm = Prm(copy)
    # The loaded file's path is now a folder (not empty): the rename of the
    # rewrite cannot replace it, even for a user whom permissions do not stop.
    copy.unlink()
    copy.mkdir()
    (copy / "keep").write_text("kept")
    with pytest.raises(TrackerCompError) as raised:
        prm.update_adm_user_param([0.5, 0.25, 1.5, 0.0])
    assert raised.value.code == 301
    assert (copy / "keep").read_text() == "kept"
    assert [p.name for p in copy.parent.iterdir()] == [copy.name]  # no temporary file left


def test_the_ini_rewrites_write_the_gains_and_servo_blocks_into_the_keyed_file(copy, examples,
                                                                               tmp_path):
    folder = tmp_path / "ini"
    folder.mkdir()
    shutil.copyfile(examples / "keyed" / "svtcker.ini", folder / "svtcker.ini")
    prm = Prm(copy)
    prm.set_psd_gain_params(1.25, 1.5, 0.75)
    prm.update_psd_gain_in_ini_file(folder)
    assert "[psdGain] 1.250000 1.500000 0.750000" in (folder / "svtcker.ini").read_text()
    block = prm.get_system_params(1)  # the azimuth servo gains
    assert block.dtype == np.float32 and block.shape == (4,)
    assert block.tolist() == [np.float32(v) for v in (0.85, 0.012, 2.4, 0.0005)]
    prm.set_system_params(block + 0.5, 1, folder, 40)  # 40: a tracker of the keyed form
    assert Prm(copy).get_system_params(1).tolist() == (block + 0.5).tolist()
    assert "[Az-Servo] 1.350000 0.512000 2.900000 0.500500" in (folder / "svtcker.ini").read_text()
    with pytest.raises(TrackerCompError) as raised:
        prm.update_psd_gain_in_ini_file(tmp_path / "absent")
    assert raised.value.code == 301


def test_the_level_layout_is_detected_or_given_and_a_contradicted_one_is_refused(examples):
    assert Prm(examples / "example.prm", level_params=True).level_x.shape == (11, 2)
    with pytest.raises(TrackerCompError) as refused:
        Prm(examples / "example.prm", level_params=False)  # its tails carry the pairs
    assert refused.value.code == 304
    with pytest.raises(ValueError, match="level_params"):
        Prm(examples / "example.prm", level_params=2)


# Each update with the items whose file values it changes beyond the store:
# the library writes them into the file, while the loaded store keeps the
# values it read (the RZT updates' tolerance entries 2 and 4; the ADM
# distance update's values 11 and 12, which share line 40 with the reference
# pair). Every other item must read back as the store holds it.
UPDATES = [
    ("update_rzt", ([0.001, 0.002, -0.001, 0.0005, 0.0004, 0.0003, 0.0002],), {"rzt_tolerance"}),
    ("update_one_point_rzt", ([0.001, -0.002],), {"rzt_tolerance"}),
    ("default_rzt_recovery", (), {"rzt_tolerance"}),
    ("update_adm_dist_param", (np.linspace(1, 14, 14),), {"adm_ref_values", "adm_ref_criteria"}),
    ("update_birdbath_calib", (0.0011, 1), set()),
    ("update_birdbath_calib_temp", (21.5, 2), set()),
    ("update_birdbath_offset", (0.25,), set()),
    ("set_adm_target_offset", (0.125,), set()),
    ("set_kx_birdbath_offset", (0.5,), set()),
]


@pytest.mark.parametrize("method, arguments, beyond", UPDATES, ids=[u[0] for u in UPDATES])
def test_every_update_rewrites_the_file_with_what_the_store_then_holds(copy, method, arguments,
                                                                         beyond):
    prm = Prm(copy)
    before = copy.read_bytes()
    getattr(prm, method)(*arguments)
    assert copy.read_bytes() != before
    reloaded = Prm(copy)
    for item in PRM_ITEMS:
        if item in beyond:
            continue
        try:
            held = prm.get(item)
        except TrackerCompError:
            continue  # an item this file does not have
        assert np.array_equal(reloaded.get(item), held), item
    if method == "update_adm_dist_param":
        assert reloaded.get("adm_dist_param").tolist() == list(range(1, 15))


def test_store_only_setters_reach_the_file_at_the_next_rewrite(copy):
    prm = Prm(copy)
    prm.set_rzt_comp_slope_values(True, 1e-6, -2e-6)
    prm.update_birdbath_offset(0.25)  # a rewrite
    assert prm.get("rzt_slopes")[1:].tolist() == [np.float32(1e-6), np.float32(-2e-6)]
    assert Prm(copy).get("rzt_slopes").tolist() == prm.get("rzt_slopes").tolist()


def test_the_index_and_selector_names_are_the_c_interfaces_and_a_number_naming_none_is_refused(copy):
    header = (Path(__file__).parents[2] / "include/trackercomp/trackercomp_c.h").read_text()
    in_c = {name: int(value)
            for name, value in re.findall(r"\b(TC_(?:BIRDBATH|SERVO)_\w+) = (\d+)", header)}
    named = {f"TC_BIRDBATH_{m.name}": int(m) for m in Birdbath}
    named.update({f"TC_SERVO_{m.name}": int(m) for m in ServoSelector})
    assert named == in_c
    prm = Prm(copy)
    before = copy.read_bytes()
    for refused in (lambda: prm.update_birdbath_calib(1.5, 3),
                    lambda: prm.update_birdbath_calib_temp(20.0, -1),
                    lambda: prm.get_system_params(ServoSelector.EXTRA_VALUE_1)):
        with pytest.raises(TrackerCompError):
            refused()
    assert copy.read_bytes() == before
    prm.update_birdbath_calib(1.5, Birdbath.SECOND)
    assert copy.read_bytes() != before
