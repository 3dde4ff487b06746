"""The air's refractive-index factor."""
from __future__ import annotations

from typing import Any

import numpy as np

from ._core import address, check, float_arrays, function


def air_factor(pressure_mmhg: Any, temperature_c: Any, humidity_pct: Any) -> Any:
    """1/n of the air, the factor the tracker scales interferometer distances with.

    Pressure in mm of mercury, temperature in degrees Celsius, relative
    humidity in percent; scalars or arrays that broadcast together (numpy
    rules). The values are rounded to float32, as the library takes them, and
    each factor is the library's EnvCompFactor of them: a float for three
    scalars, a float64 array of the broadcast shape otherwise. NaN in any
    argument gives NaN.
    """
    (p, t, h), shape, scalar = float_arrays(
        ("pressure_mmhg", "temperature_c", "humidity_pct"),
        (pressure_mmhg, temperature_c, humidity_pct),
        np.float32,
    )
    factor = np.empty(p.size, dtype=np.float64)
    check(
        function("tc_air_factor_n")(address(p), address(t), address(h), address(factor), p.size),
        "air factor",
    )
    return float(factor[0]) if scalar else factor.reshape(shape)
