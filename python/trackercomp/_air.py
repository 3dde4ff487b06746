"""The air's refractive-index factor."""
from __future__ import annotations

from typing import Any

import numpy as np

from ._core import address, check, float_arrays, function


# The weather `trackercomp air` takes (its options' ranges): beyond them a
# value is a typing slip or a broken sensor, not air.
WEATHER_RANGES = {
    "pressure_mmhg": (1.0, 2000.0),
    "temperature_c": (-60.0, 100.0),
    "humidity_pct": (0.0, 100.0),
}


def air_factor(pressure_mmhg: Any, temperature_c: Any, humidity_pct: Any) -> Any:
    """1/n of the air, the factor the tracker scales interferometer distances with.

    Parameters
    ----------
    pressure_mmhg : float or array_like
        Air pressure, mm of mercury, 1 to 2000.
    temperature_c : float or array_like
        Air temperature, degrees Celsius, -60 to 100.
    humidity_pct : float or array_like
        Relative humidity, percent, 0 to 100.

    Returns
    -------
    float or numpy.ndarray
        The library's EnvCompFactor of the values rounded to float32 (as the
        library takes them): a float for three scalars, a float64 array of
        the broadcast shape (numpy rules) otherwise.

    Raises
    ------
    ValueError
        A value outside its range, or not finite (the ranges `trackercomp
        air` takes), naming the argument and the first such element.
    """
    (p, t, h), shape, scalar = float_arrays(
        ("pressure_mmhg", "temperature_c", "humidity_pct"),
        (pressure_mmhg, temperature_c, humidity_pct),
        np.float32,
    )
    for name, values in zip(WEATHER_RANGES, (p, t, h)):
        low, high = WEATHER_RANGES[name]
        outside = ~((values >= low) & (values <= high))  # NaN is outside too
        if outside.any():
            i = int(np.flatnonzero(outside)[0])
            where = "" if scalar else f" (element {i})"
            raise ValueError(f"{name}: {float(values[i])!r}{where} is outside {low:g} to {high:g}")
    factor = np.empty(p.size, dtype=np.float64)
    check(
        function("tc_air_factor_n")(address(p), address(t), address(h), address(factor), p.size),
        "air factor",
    )
    return float(factor[0]) if scalar else factor.reshape(shape)
