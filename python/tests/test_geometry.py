"""Air factors, the landform surface and the angle corrections: arrays in, the library's numbers out."""
import re

import numpy as np
import pytest

from trackercomp import Landform, TrackerCompError, air_factor


def test_air_factors_equal_the_library_to_the_bit_and_the_tool_at_its_precision(reference, tool):
    rng = np.random.default_rng(3)
    weather = np.stack(
        [rng.uniform(500, 800, 200), rng.uniform(-20, 40, 200), rng.uniform(0, 100, 200)], axis=1
    ).astype(np.float32)
    expected = np.frombuffer(reference("air", inputs=weather), dtype=np.float64)
    got = air_factor(weather[:, 0], weather[:, 1], weather[:, 2])
    assert got.dtype == np.float64 and got.tobytes() == expected.tobytes()

    printed = tool("air", "--json", "-p", "750", "-t", "21.5", "-u", "40")
    factor = float(re.search(r'"factor": ([0-9.]+)', printed).group(1))
    assert "%.14f" % air_factor(750, 21.5, 40) == "%.14f" % factor


def test_air_factor_broadcasts_and_returns_a_float_for_scalars():
    assert isinstance(air_factor(760, 20, 50), float)
    grid = air_factor(np.array([[700.0], [760.0]]), [10, 20, 30], 50)
    assert grid.shape == (2, 3)
    assert grid[1, 1] == air_factor(760, 20, 50)
    # The library takes floats: a double argument is rounded first.
    assert air_factor(760.0000000001, 20, 50) == air_factor(np.float32(760), 20, 50)
    assert air_factor([], [], []).shape == (0,)


@pytest.mark.parametrize(
    "arguments, error, message",
    [
        (([1, 2], [1, 2, 3], 50), ValueError, "do not broadcast"),
        ((["760"], 20, 50), TypeError, "pressure_mmhg: real numbers"),
        ((760, 20, None), TypeError, "humidity_pct: real numbers"),
        (([760, np.nan], 20, 50), ValueError, r"pressure_mmhg: nan \(element 1\) is outside 1 to 2000"),
        ((760, 120, 50), ValueError, "temperature_c: 120.0 is outside -60 to 100"),
        ((760, 20, -5), ValueError, "humidity_pct: -5.0 is outside 0 to 100"),
        ((0.5, 20, 50), ValueError, "pressure_mmhg: 0.5 is outside"),
    ],
)
def test_air_factor_refuses_what_is_no_weather_the_tool_takes(arguments, error, message):
    with pytest.raises(error, match=message):
        air_factor(*arguments)


@pytest.fixture(scope="module")
def landform(examples):
    return Landform(examples / "landform.dat")


def test_landform_values_equal_the_library_to_the_bit_and_the_tool_at_its_precision(
    landform, reference, tool, examples
):
    rng = np.random.default_rng(5)
    # Beyond the grid on every side too: those points have no cell.
    x = rng.uniform(0.0, 2.7, 5000)
    y = rng.uniform(-2000, 62000, 5000)
    expected = np.frombuffer(
        reference("landform", examples / "landform.dat", inputs=np.stack([x, y], axis=1)),
        dtype=np.float64,
    )
    z = landform.eval(x, y)
    assert np.isnan(z).any() and np.isfinite(z).any()
    assert z.tobytes() == expected.tobytes()

    points = [1.5, 12000.0, 2.5, 20000.0, 9.0, 9.0]
    lines = tool("landform", "eval", examples / "landform.dat", *points).splitlines()[1:]
    for line, (xi, yi) in zip(lines, zip(points[::2], points[1::2])):
        printed = line.split("\t")[2]
        value = landform.eval(xi, yi)
        assert printed == ("off-grid" if np.isnan(value) else "%.9f" % value)


def test_landform_eval_takes_any_shape_dtype_and_layout(landform):
    x = np.linspace(0.3, 2.4, 12, dtype=np.float32).reshape(3, 4)
    y = np.arange(1000, 61000, 5000)[::-1].reshape(4, 3).T  # int, non-contiguous
    z = landform.eval(x, y)
    assert z.shape == (3, 4) and z.dtype == np.float64
    assert z[1, 2] == landform.eval(float(x[1, 2]), float(y[1, 2]))
    assert landform.eval(x, 20000.0).shape == (3, 4)
    with pytest.raises(TrackerCompError):
        landform.eval([np.nan, 1.0], [20000.0, np.nan])
    with pytest.raises(ValueError, match="do not broadcast"):
        landform.eval([1.0, 2.0], [1.0, 2.0, 3.0])


def test_landform_grid_coefficients_shape_and_write_round_trip(landform, tmp_path, tool):
    nx, ny = landform.shape
    assert (nx, ny) == (8, 12)
    assert landform.grid_x.shape == landform.grid_y.shape == (ny + 1, nx + 1)
    assert landform.coefficients.shape == (ny + 3, nx + 3)
    assert landform.grid_y[:, 0].tolist() == [5000.0 * j for j in range(ny + 1)]
    assert landform.grid_x[0, 0] == 0.15 and landform.grid_x[0, -1] == 2.5
    copy = tmp_path / "copy.dat"
    landform.write(copy)
    again = Landform(copy)
    assert again.coefficients.tobytes() == landform.coefficients.tobytes()
    assert again.grid_x.tobytes() == landform.grid_x.tobytes()
    assert b"\r\n" in copy.read_bytes()


def test_landform_files_the_library_refuses_raise_with_the_code_and_the_path(tmp_path):
    with pytest.raises(TrackerCompError) as missing:
        Landform(tmp_path / "absent.dat")
    assert missing.value.code == 301 and "absent.dat" in str(missing.value)
    bad = tmp_path / "bad.dat"
    bad.write_text("not a landform\n")
    with pytest.raises(TrackerCompError) as refused:
        Landform(bad)
    assert refused.value.code == -9 and "bad.dat" in str(refused.value)
    with pytest.raises(ValueError, match="NUL"):
        Landform("a\0b")

def test_a_closed_landform_refuses_calls(examples):
    closed = Landform(examples / "landform.dat")
    closed.close()
    closed.close()  # twice is fine
    with pytest.raises(ValueError, match="the landform is closed"):
        closed.eval(1.0, 1.0)


def test_angles_equal_the_library_to_the_bit_and_the_tool_at_its_precision(
    tracker, reference, tool, examples
):
    rng = np.random.default_rng(11)
    az = rng.uniform(-180, 360, 300)
    el = rng.uniform(-60, 80, 300)
    distance = rng.uniform(1000, 60000, 300)
    expected = np.frombuffer(
        reference("angles", examples / "example.prm",
                  inputs=np.stack([az, el, distance], axis=1)), dtype=np.float64
    ).reshape(-1, 4)
    forward = tracker.correct_angles(az, el, distance)
    inverse = tracker.correct_angles(az, el, distance, inverse=True)
    assert forward[0].tobytes() == expected[:, 0].copy().tobytes()
    assert forward[1].tobytes() == expected[:, 1].copy().tobytes()
    assert inverse[0].tobytes() == expected[:, 2].copy().tobytes()
    assert inverse[1].tobytes() == expected[:, 3].copy().tobytes()

    for inverse_flag in (False, True):
        arguments = ["angles", "--prm", examples / "example.prm", "--az", "10", "--el", "20",
                     "--json"] + (["--inverse"] if inverse_flag else [])
        printed = tool(*arguments)
        key = "raw" if inverse_flag else "corrected"
        values = re.search(r'"%s": \[([-0-9.]+), ([-0-9.]+)\]' % key, printed).groups()
        got = tracker.correct_angles(10, 20, 5000, inverse=inverse_flag)
        assert ("%.10f" % got[0], "%.10f" % got[1]) == values


def test_angles_broadcast_and_refuse_nan(tracker):
    az, el = tracker.correct_angles(np.array([[10.0], [20.0]]), [5.0, 6.0, 7.0], 5000)
    assert az.shape == el.shape == (2, 3)
    single = tracker.correct_angles(20.0, 6.0, 5000)
    assert isinstance(single[0], float) and (az[1, 1], el[1, 1]) == single
    assert tracker.correct_angles([10.0, 10.0], 20.0, [5000, 6000])[0].shape == (2,)
    with pytest.raises(TrackerCompError):
        tracker.correct_angles([np.nan], [20.0], 5000)
    with pytest.raises(ValueError, match="does not broadcast"):
        tracker.correct_angles([1.0, 2.0], [1.0, 2.0], [1.0, 2.0, 3.0])
