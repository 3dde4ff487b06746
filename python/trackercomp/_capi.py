"""ctypes declarations of the C interface (trackercomp_c.h) that the package uses.

Records that cross the boundary in arrays are numpy dtypes with the C
structs' offsets and sizes, so that a batch call takes and fills a numpy
array in place; `declare` checks the library's version against the one this
module was written for. ctypes calls a CDLL's functions with the
interpreter lock released, so batch calls let other Python threads run.
"""
from __future__ import annotations

import ctypes
import sys
from ctypes import POINTER, c_char_p, c_double, c_float, c_int32, c_size_t, c_uint32, c_void_p
from typing import Any, cast

import numpy as np

from . import _names

# The major version of the C interface this module declares.
INTERFACE_MAJOR = _names.MAJOR

TC_LEVEL_PARAMS_AUTO = -1
TC_ADM_DRIVE_CLOCK = 1
TC_LOAD_LENIENT = 1
TC_E_NOT_AVAILABLE = -13

_SAMPLE_FIELDS = [
    ("word0", np.uint32, 0),
    ("intensity_counts", np.float32, 4),
    ("temperature_v", np.float32, 8),
    ("aux3", np.float32, 12),
    ("aux4_counts", np.float32, 16),
    ("aux5_counts", np.float32, 20),
    ("distance_mm", np.float32, 24),
    ("time_ms", np.uint32, 28),
    ("thermal_rate_counts", np.float32, 32),
    ("use_acc", np.int32, 36),
    ("ref", np.uint8, 40),
    ("source", np.uint8, 41),
]
# tc_adm_sample: the raw record (tc_adm_raw, 36 bytes) and its flags.
ADM_SAMPLE_DTYPE = np.dtype(
    {
        "names": [f[0] for f in _SAMPLE_FIELDS],
        "formats": [f[1] for f in _SAMPLE_FIELDS],
        "offsets": [f[2] for f in _SAMPLE_FIELDS],
        "itemsize": 44,
    }
)

# tc_adm_result: the final distance and each stage of one sample.
ADM_RESULT_RECORD = np.dtype(
    [
        ("time_ms", np.uint32),
        ("ref", np.int32),
        ("stage", np.int32),
        ("intensity_v", np.float32),
        ("temperature_v", np.float32),
        ("raw_mm", np.float32),
        ("after_thermal_mm", np.float32),
        ("after_2d_mm", np.float32),
        ("after_offset_mm", np.float32),
        ("after_trend_mm", np.float32),
        ("after_linear_mm", np.float32),
        ("compensated_mm", np.float32),
        ("rt_offset_mm", np.float32),
        ("or_coef0", np.float32),
        ("or_coef1", np.float32),
        ("flags", np.uint32),
    ]
)

# tc_fly_sample: the arguments of one AdmFlySet.
FLY_SAMPLE_DTYPE = np.dtype(
    [
        ("elapsed_ms", np.float64),
        ("home_age_ms", np.float64),
        ("ifm_mm", np.float64),
        ("intensity_v", np.float64),
        ("adm_mm", np.float64),
        ("valid", np.int32),
        ("padding", np.int32),
    ]
)

# tc_fly_point: one stored point of the fly calibration.
FLY_POINT_DTYPE = np.dtype(
    [
        ("ifm_mm", np.float64),
        ("adm_mm", np.float64),
        ("relative_error", np.float64),
        ("bin", np.int32),
        ("padding", np.int32),
    ]
)

# The same record as the package hands it out: `ref` as the bool it went in
# as, read from the low byte of the C record's 0 or 1 (the library runs on
# little-endian machines only).
assert sys.byteorder == "little"
_RESULT_FIELDS: Any = ADM_RESULT_RECORD.fields or {}
ADM_RESULT_DTYPE: "np.dtype[np.void]" = np.dtype(
    cast(Any, {
        "names": list(_RESULT_FIELDS),
        "formats": [np.bool_ if name == "ref" else field[0]
                    for name, field in _RESULT_FIELDS.items()],
        "offsets": [field[1] for field in _RESULT_FIELDS.values()],
        "itemsize": ADM_RESULT_RECORD.itemsize,
    })
)

assert ADM_SAMPLE_DTYPE.itemsize == 44 and ADM_RESULT_RECORD.itemsize == 64
assert FLY_SAMPLE_DTYPE.itemsize == 48 and FLY_POINT_DTYPE.itemsize == 32


class FVec2(ctypes.Structure):
    _fields_ = [("x", c_float), ("y", c_float)]


class LoadStep(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char * 48), ("result", c_int32), ("ok", c_int32)]


class LoadFinding(ctypes.Structure):
    _fields_ = [("file", c_char_p), ("kind", c_char_p), ("message", c_char_p),
                ("line", c_int32), ("step", c_int32)]


# tc_column's element types (TC_TYPE_...), by numpy dtype.
COLUMN_TYPES = {
    np.dtype(np.bool_): 1,
    np.dtype(np.uint8): 2,
    np.dtype(np.int8): 3,
    np.dtype(np.uint16): 4,
    np.dtype(np.int16): 5,
    np.dtype(np.uint32): 6,
    np.dtype(np.int32): 7,
    np.dtype(np.uint64): 8,
    np.dtype(np.int64): 9,
    np.dtype(np.float32): 10,
    np.dtype(np.float64): 11,
}
SAMPLE_COLUMN_COUNT = 15


class Column(ctypes.Structure):
    _fields_ = [("data", c_void_p), ("stride", ctypes.c_int64), ("type", c_int32),
                ("reserved", c_int32)]


class SampleColumns(ctypes.Structure):
    _fields_ = [("struct_size", c_uint32), ("reserved", c_uint32),
                ("column", Column * SAMPLE_COLUMN_COUNT)]


P = c_void_p  # an object handle or an array's address
TICK_SOURCE = ctypes.CFUNCTYPE(c_uint32, c_void_p)  # tc_set_tick_source's source
S = c_int32  # a status
_i32p = POINTER(c_int32)
_szp = POINTER(c_size_t)

# name: (result type, argument types)
_FUNCTIONS = {
    "tc_version": (c_int32, []),
    "tc_version_string": (c_char_p, []),
    "tc_status_string": (c_char_p, [c_int32]),
    "tc_air_factor_n": (S, [P, P, P, P, c_size_t]),
    "tc_landform_load": (S, [c_char_p, POINTER(P)]),
    "tc_landform_free": (None, [P]),
    "tc_landform_eval": (S, [P, P, P, P, c_size_t, _szp]),
    "tc_landform_shape": (S, [P, _i32p, _i32p]),
    "tc_landform_grid": (S, [P, P, P, c_size_t]),
    "tc_landform_coefficients": (S, [P, P, c_size_t]),
    "tc_landform_write": (S, [P, c_char_p]),
    "tc_prm_open": (S, [c_char_p, c_int32, POINTER(P)]),
    "tc_prm_free": (None, [P]),
    "tc_prm_open_bspline": (S, [P, c_char_p]),
    "tc_prm_get": (S, [P, c_int32, P, c_size_t, _szp]),
    "tc_prm_line_values": (S, [P, c_int32, P, c_size_t, _szp]),
    "tc_prm_cte": (S, [P, POINTER(c_double)]),
    "tc_prm_device": (S, [P, c_char_p, c_size_t]),
    "tc_prm_bspline_id": (S, [P, c_char_p, c_size_t]),
    "tc_prm_file_name": (S, [P, c_char_p, c_size_t]),
    "tc_prm_update_rzt": (S, [P, P, c_size_t]),
    "tc_prm_update_one_point_rzt": (S, [P, P]),
    "tc_prm_default_rzt_recovery": (S, [P]),
    "tc_prm_update_adm_dist_param": (S, [P, P]),
    "tc_prm_update_adm_user_param": (S, [P, P]),
    "tc_prm_update_birdbath_calib": (S, [P, c_float, c_int32]),
    "tc_prm_update_birdbath_calib_temp": (S, [P, c_float, c_int32]),
    "tc_prm_update_birdbath_offset": (S, [P, c_float]),
    "tc_prm_set_adm_target_offset": (S, [P, c_float]),
    "tc_prm_set_level_x_parameters": (S, [P, c_float, c_float]),
    "tc_prm_set_level_y_parameters": (S, [P, c_float, c_float]),
    "tc_prm_set_kx_birdbath_offset": (S, [P, c_float]),
    "tc_prm_set_rzt_comp_slope_values": (S, [P, c_int32, c_float, c_float]),
    "tc_prm_set_home_angle_offset": (S, [P, FVec2, c_int32]),
    "tc_prm_get_home_angle_offset": (S, [P, c_int32, POINTER(FVec2)]),
    "tc_prm_set_psd_gain_params": (S, [P, c_float, c_float, c_float]),
    "tc_prm_read_new_ini_file": (S, [P, c_char_p]),
    "tc_prm_update_psd_gain_in_ini_file": (S, [P, c_char_p]),
    "tc_prm_set_system_params": (S, [P, P, c_int32, c_char_p, c_int32]),
    "tc_prm_get_system_params": (S, [P, c_int32, P]),
    "tc_tracker_create": (S, [P, POINTER(P), _i32p]),
    "tc_tracker_free": (None, [P]),
    "tc_tracker_load": (S, [P, c_char_p, c_char_p, c_char_p, c_char_p, c_int32, P, c_size_t, _szp]),
    "tc_tracker_load_flags": (S, [P, c_char_p, c_char_p, c_char_p, c_char_p, c_int32, c_uint32,
                                  P, c_size_t, _szp]),
    "tc_tracker_prm": (S, [P, POINTER(P)]),
    "tc_tracker_get_calib_factors": (S, [P, P]),
    "tc_tracker_get_or_trend": (S, [P, POINTER(c_double), POINTER(c_double)]),
    "tc_tracker_set_thermal_comp": (S, [P, c_int32]),
    "tc_tracker_set_data_file": (S, [P, c_int32, c_uint32, c_int32]),
    "tc_tracker_set_data_file_folder": (S, [P, c_char_p]),
    "tc_tracker_process_adm": (S, [P, P, P, c_size_t, c_uint32]),
    "tc_set_tick_source": (None, [TICK_SOURCE, P]),
    "tc_tracker_correct_angles_n": (S, [P, P, P, P, c_int32, P, P, P, c_size_t]),
    "tc_tracker_raw_angles_n": (S, [P, P, P, P, P, P, c_size_t]),
    "tc_tracker_set_air": (S, [P, c_float, c_float, c_float]),
    "tc_tracker_fly_init": (S, [P, c_char_p]),
    "tc_tracker_fly_set_n": (S, [P, P, c_size_t, _szp]),
    "tc_tracker_fly_update": (S, [P]),
    "tc_tracker_fly_disable": (S, [P, c_int32]),
    "tc_tracker_fly_exit": (S, [P]),
    "tc_tracker_fly_points": (S, [P, P, c_size_t, _szp]),
    "tc_tracker_fly_curve": (S, [P, P, c_size_t, P, c_size_t, _i32p]),
    "tc_last_error_message": (c_char_p, []),
    "tc_field_check_solve": (S, [P, P, c_size_t, c_double, c_double, P]),
    "tc_tracker_load_findings": (S, [P, P, c_size_t, _szp]),
    "tc_sample_columns_check": (S, [P, c_size_t, _szp, _i32p]),
    "tc_tracker_process_adm_columns": (S, [P, P, P, c_size_t, c_uint32, _szp, _i32p]),
    "tc_sample_reader_open": (S, [c_char_p, POINTER(P)]),
    "tc_sample_reader_free": (None, [P]),
    "tc_sample_reader_header": (S, [P, POINTER(c_uint32)]),
    "tc_sample_reader_read": (S, [P, P, P, c_size_t, _szp]),
    "tc_fly_curve_eval": (S, [P, c_size_t, P, c_size_t, P, P, c_size_t]),
}


def declare(library: ctypes.CDLL, path: str) -> None:
    """Gives every function the library has its C signature; refuses another interface.

    A function this library lacks is left out: calling it through `function`
    raises `TrackerCompError` with TC_E_NOT_IMPLEMENTED, so that the rest of
    the package still works with an older library.
    """
    for name in ("tc_version", "tc_version_string", "tc_status_string"):
        if not hasattr(library, name):
            raise OSError(f"{path}: not a trackercomp library with the C interface (no {name})")
    for name, (result, arguments) in _FUNCTIONS.items():
        function = getattr(library, name, None)
        if function is None:
            continue
        function.restype = result
        function.argtypes = arguments
    version = library.tc_version()
    if version // 10000 != INTERFACE_MAJOR:
        raise OSError(
            f"{path}: library version {library.tc_version_string().decode()} has another "
            f"interface than this package's ({INTERFACE_MAJOR}.x)"
        )
