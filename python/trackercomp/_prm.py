"""A PRM parameter file as the library's parameter manager loads and rewrites it."""
from __future__ import annotations

import ctypes
from typing import Any, Dict, Optional, Sequence, Tuple

import numpy as np
from numpy.typing import NDArray

from . import _capi
from ._core import (
    FILE_KIND_BSPLINE,
    FILE_KIND_PRM,
    Handle,
    Owner,
    PathLike,
    address,
    check,
    function,
    kind_check,
    path_argument,
    uses_object,
)

# The items tc_prm_get hands out, by the names this package gives them.
ITEMS: Dict[str, int] = {
    "kinematic": 1,
    "azimuth_table": 2,
    "elevation_table": 3,
    "level_x_raw": 4,
    "level_x_calibrated": 5,
    "level_y_raw": 6,
    "level_y_calibrated": 7,
    "level_x_parameters": 8,
    "level_y_parameters": 9,
    "reset_distance": 10,
    "rzt_tolerance": 11,
    "rzt_slopes": 12,
    "adm_dist_param": 13,
    "adm_intensity_param": 14,
    "adm_rot_coefs": 15,
    "adm_linear_param": 16,
    "adm_linear_coefs": 17,
    "adm_thermal_factors": 18,
    "adm_temp_threshold": 19,
    "adm_therm_rate_bk": 20,
    "adm_max_wait_time": 21,
    "adm_intn_breakpts": 22,
    "adm_cutoff_intensity": 23,
    "adm_target_offset": 24,
    "abc_initial_offset": 25,
    "adm_user_param": 26,
    "optical_ref": 27,
    "bb_cali_param": 28,
    "photo_factor": 29,
    "photo_factors": 30,
    "version": 31,
    "piecewise_breakpoints": 32,
    "piecewise_coefs": 33,
    "kx_birdbath_offset": 34,
    "pos_criteria": 35,
    "in_pos": 36,
    "t2v": 37,
    "track_threshold": 38,
    "tracker_s_limits": 39,
    "sts_s_limits": 40,
    "max_photo_intensity": 41,
    "level_limits": 42,
    "adm_ref_values": 43,
    "adm_ref_criteria": 44,
    "jog_offset": 45,
    "adm_jog_offset": 46,
}

def _level_layout(level_params: Optional[bool]) -> int:
    """The C interface's level-layout argument: None detects it from the file."""
    if level_params is None:
        return _capi.TC_LEVEL_PARAMS_AUTO
    if level_params not in (True, False):
        raise ValueError(f"level_params: True, False or None (from the file), not {level_params!r}")
    return int(bool(level_params))


def _floats(values: Any, count: Optional[int], name: str) -> NDArray[Any]:
    """Values for the file as the float32 array the manager stores; a value
    that is no finite float would be written into the file as text that no
    load reads back, so it is refused here."""
    array = np.asarray(values)
    if array.dtype.kind not in "biuf":
        raise TypeError(f"{name}: real numbers, not {array.dtype}")
    with np.errstate(over="ignore"):
        array = np.ascontiguousarray(array, dtype=np.float32).reshape(-1)
    if count is not None and array.size != count:
        raise ValueError(f"{name}: {count} values, not {array.size}")
    if not np.isfinite(array).all():
        raise ValueError(f"{name}: finite numbers within a float's range, not {array.tolist()}")
    return array


def _int32(value: int, name: str) -> int:
    """An index or selector as the C interface's int32_t takes it; refuses
    what it would wrap (2**32 + 1 is no index 1) or cut (a fraction)."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"{name}: a whole number, not {type(value).__name__}")
    if not -(2**31) <= int(value) < 2**31:
        raise ValueError(f"{name}: {value} is outside the range the library takes "
                         "(-2147483648 to 2147483647)")
    return int(value)


def _finite(**values: float) -> None:
    for name, value in values.items():
        _floats(value, 1, name)


@uses_object
class Prm(Handle):
    """The parameter file `path` as the parameter manager loads it, without a tracker.

    `level_params` says whether the level tables' tails carry the level
    parameter pairs (None: detected from the file's layout). The values are
    float32 as the manager stores them. The update methods change the store
    and rewrite the file as the C++ API does: the new text goes to a
    temporary file of a name unique to the call in the file's own folder,
    which then replaces the file in one rename, so a failed rewrite leaves
    the file as it was; each raises `TrackerCompError` with the manager's
    result code on failure. One thread at a time.
    """

    _closed_text = "the parameter file is closed"
    _tracker: Any  # the tracker whose manager a borrowed one is

    def __init__(self, path: PathLike, level_params: Optional[bool] = None,
                 bspline: Optional[PathLike] = None) -> None:
        self._owner = Owner("parameter file")
        self._handle = ctypes.c_void_p()
        self._owned = True
        self.path = path
        status = function("tc_prm_open")(
            path_argument(path), _level_layout(level_params), ctypes.byref(self._handle))
        if status != 0:
            kind_check(path, FILE_KIND_PRM)
            check(status, f"PRM file {path}", path)
        if bspline is not None:
            self.open_bspline(bspline)

    @classmethod
    def _borrowed(cls, handle: ctypes.c_void_p, owner: Any) -> "Prm":
        prm = cls.__new__(cls)
        # The tracker's own guard: its close waits for this manager's calls,
        # and a call after it raises.
        prm._owner = owner._owner
        prm._handle = handle
        prm._owned = False
        prm._tracker = owner  # keeps the tracker (and so the manager) alive
        prm.path = owner.files["prm"]
        return prm

    def _live(self) -> ctypes.c_void_p:
        if not self._owned and self._handle:
            # A tracker's manager: the tracker's current one (reset_adm
            # replaces the library's tracker and with it the manager).
            tracker = self._tracker
            handle = ctypes.c_void_p()
            check(function("tc_tracker_prm")(tracker._live(), ctypes.byref(handle)), "tracker PRM")
            return handle
        return super()._live()

    def close(self) -> None:
        """Frees the manager once no other thread's call uses it (a tracker's own
        manager stays with the tracker)."""
        if not getattr(self, "_owned", True):
            self._handle = ctypes.c_void_p()
        elif getattr(self, "_owner", None) is not None and self._owner.close():
            function("tc_prm_free")(self._handle)
            self._handle = ctypes.c_void_p()

    def __repr__(self) -> str:
        text = f"Prm({str(self.path)!r})"
        return self._closed_repr(text)

    def open_bspline(self, path: PathLike) -> None:
        """Loads the ADM B-spline file of this PRM file (its identifier must match)."""
        status = function("tc_prm_open_bspline")(self._live(), path_argument(path))
        if status != 0:
            kind_check(path, FILE_KIND_BSPLINE)
            check(status, f"ADM B-spline file {path}", path)

    # ---- reading -------------------------------------------------------------------
    def _sized(self, getter: str, key: int, what: str) -> NDArray[Any]:
        count = ctypes.c_size_t()
        call = function(getter)
        check(call(self._live(), key, None, 0, ctypes.byref(count)), what)
        values = np.empty(count.value, dtype=np.float32)
        check(call(self._live(), key, address(values), values.size, ctypes.byref(count)), what)
        return values[: count.value]

    def get(self, item: str) -> NDArray[Any]:
        """One item of the store as float32 values.

        Parameters
        ----------
        item : str
            One of the names of `trackercomp.PRM_ITEMS` ("kinematic",
            "azimuth_table", ...).

        Returns
        -------
        numpy.ndarray
            The item's values, float32, as the manager stores them.
        """
        if item not in ITEMS:
            raise KeyError(f"unknown item '{item}' (trackercomp.PRM_ITEMS: {', '.join(ITEMS)})")
        return self._sized("tc_prm_get", ITEMS[item], f"PRM {item}")

    def values(self, line: int) -> NDArray[Any]:
        """The values of fixed line `line` (1 to 53) as loaded, float32."""
        if not 1 <= int(line) <= 53:
            raise ValueError(f"line: 1 to 53, not {line}")
        return self._sized("tc_prm_line_values", int(line), f"PRM line {line}")

    @property
    def kinematic(self) -> NDArray[Any]:
        """The 24-float kinematic block as stored (angles in radians)."""
        return self.get("kinematic")

    @property
    def azimuth_table(self) -> NDArray[Any]:
        """Azimuth encoder table: (angle in degrees, error in arcseconds) pairs, shape (n, 2)."""
        return self.get("azimuth_table").reshape(-1, 2)

    @property
    def elevation_table(self) -> NDArray[Any]:
        """Elevation encoder table, as `azimuth_table`."""
        return self.get("elevation_table").reshape(-1, 2)

    def _level(self, axis: str) -> NDArray[Any]:
        raw = self.get(f"level_{axis}_raw")
        calibrated = self.get(f"level_{axis}_calibrated")
        return np.stack([raw[: calibrated.size], calibrated], axis=1)

    @property
    def level_x(self) -> NDArray[Any]:
        """Level X table: (raw, calibrated) pairs, shape (n, 2); limits and scale in `level_x_tail`."""
        return self._level("x")

    @property
    def level_y(self) -> NDArray[Any]:
        """Level Y table, as `level_x`."""
        return self._level("y")

    @property
    def level_x_tail(self) -> NDArray[Any]:
        """The level X table's two range limits and its scale."""
        return self.get("level_x_raw")[-3:]

    @property
    def level_y_tail(self) -> NDArray[Any]:
        """The level Y table's two range limits and its scale."""
        return self.get("level_y_raw")[-3:]

    def _text(self, getter: str, what: str) -> str:
        buffer = ctypes.create_string_buffer(4096)
        check(function(getter)(self._live(), buffer, len(buffer)), what)
        return buffer.value.decode("utf-8", "replace")

    @property
    def device(self) -> str:
        """The device number of the file's header."""
        return self._text("tc_prm_device", "PRM device")

    @property
    def bspline_id(self) -> str:
        """The ADM B-spline identifier of the file's header."""
        return self._text("tc_prm_bspline_id", "PRM B-spline id")

    @property
    def file_name(self) -> str:
        """The path of the loaded file, as the manager keeps it."""
        return self._text("tc_prm_file_name", "PRM file name")

    @property
    def cte(self) -> float:
        """The coefficient of thermal expansion of the file."""
        value = ctypes.c_double()
        check(function("tc_prm_cte")(self._live(), ctypes.byref(value)), "PRM CTE")
        return value.value

    # ---- updates (each rewrites the file) --------------------------------------------
    def update_rzt(self, values: Sequence[float]) -> None:
        """updateRzt with up to seven RZT results (angles 0, 3, 4 in degrees; 1, 2, 5 lengths)."""
        array = _floats(values, None, "values")
        if not 1 <= array.size <= 7:
            raise ValueError(f"values: 1 to 7 RZT results, not {array.size}")
        check(function("tc_prm_update_rzt")(self._live(), address(array), array.size),
              "PRM update RZT")

    def update_one_point_rzt(self, values: Sequence[float]) -> None:
        """updateOnePointRZT with two angles in degrees."""
        array = _floats(values, 2, "values")
        check(function("tc_prm_update_one_point_rzt")(self._live(), address(array)),
              "PRM update one-point RZT")

    def default_rzt_recovery(self) -> None:
        """DefaultRZTRecovery."""
        check(function("tc_prm_default_rzt_recovery")(self._live()), "PRM default RZT recovery")

    def update_adm_dist_param(self, values: Sequence[float]) -> None:
        """updateADMDistParam with the 14 values as `get('adm_dist_param')` gives them."""
        array = _floats(values, 14, "values")
        check(function("tc_prm_update_adm_dist_param")(self._live(), address(array)),
              "PRM update ADM distance parameters")

    def update_adm_user_param(self, values: Sequence[float]) -> None:
        """updateAdmUserParam with four values as `get('adm_user_param')` gives them."""
        array = _floats(values, 4, "values")
        check(function("tc_prm_update_adm_user_param")(self._live(), address(array)),
              "PRM update ADM user parameters")

    def update_birdbath_calib(self, value: float, index: int) -> None:
        """updateBirdBathCalib(value, index); `index` a `Birdbath` (0 replaces, 1 and 2 add)."""
        _finite(value=value)
        check(function("tc_prm_update_birdbath_calib")(self._live(), value, _int32(index, "index")),
              "PRM update birdbath calibration")

    def update_birdbath_calib_temp(self, value: float, index: int) -> None:
        """updateBirdBathCalibTemp(value, index); `index` a `Birdbath`."""
        _finite(value=value)
        check(function("tc_prm_update_birdbath_calib_temp")(self._live(), value, _int32(index, "index")),
              "PRM update birdbath calibration temperature")

    def update_birdbath_offset(self, value: float) -> None:
        """updateBirdBathOffset(value)."""
        _finite(value=value)
        check(function("tc_prm_update_birdbath_offset")(self._live(), value),
              "PRM update birdbath offset")

    def set_adm_target_offset(self, value: float) -> None:
        """setAdmTargetOffset(value)."""
        _finite(value=value)
        check(function("tc_prm_set_adm_target_offset")(self._live(), value),
              "PRM set ADM target offset")

    def set_level_x_parameters(self, first: float, second: float) -> None:
        """setLevelXParameters(first, second)."""
        _finite(first=first, second=second)
        check(function("tc_prm_set_level_x_parameters")(self._live(), first, second),
              "PRM set level X parameters")

    def set_level_y_parameters(self, first: float, second: float) -> None:
        """setLevelYParameters(first, second)."""
        _finite(first=first, second=second)
        check(function("tc_prm_set_level_y_parameters")(self._live(), first, second),
              "PRM set level Y parameters")

    def set_kx_birdbath_offset(self, value: float) -> None:
        """setKXBirdbathOffset(value)."""
        _finite(value=value)
        check(function("tc_prm_set_kx_birdbath_offset")(self._live(), value),
              "PRM set KX birdbath offset")

    def set_rzt_comp_slope_values(self, flag: bool, first: float, second: float) -> None:
        """setRZTCompSlopeValues(flag, first, second)."""
        _finite(first=first, second=second)
        check(function("tc_prm_set_rzt_comp_slope_values")(self._live(), int(bool(flag)),
                                                           first, second),
              "PRM set RZT slopes")

    def set_home_angle_offset(self, value: Tuple[float, float], index: int) -> None:
        """setHomeAngleOffset(value, index) with value (elevation, azimuth).

        The elevation is given in the sign the file's home-offset line uses;
        the manager keeps it negated, so get_home_angle_offset hands it back
        with the opposite sign, and the next rewrite writes it as given.
        """
        pair = _capi.FVec2(*_floats(value, 2, "value").tolist())
        check(function("tc_prm_set_home_angle_offset")(self._live(), pair, _int32(index, "index")),
              "PRM set home angle offset")

    def get_home_angle_offset(self, index: int) -> Tuple[float, float]:
        """getHomeAngleOffset(index); the next rewrite writes the offset handed out."""
        pair = _capi.FVec2()
        check(function("tc_prm_get_home_angle_offset")(self._live(), _int32(index, "index"),
                                                        ctypes.byref(pair)),
              "PRM get home angle offset")
        return (pair.x, pair.y)

    def set_psd_gain_params(self, first: float, second: float, third: float) -> None:
        """SetPsdGainParams: the photo-sensor gains the next INI rewrite writes."""
        _finite(first=first, second=second, third=third)
        check(function("tc_prm_set_psd_gain_params")(self._live(), first, second, third),
              "PRM set PSD gains")

    def read_new_ini_file(self, directory: PathLike) -> None:
        """ReadNewIniFile: "svtcker.ini" in `directory` gets the servo lines of the store."""
        check(function("tc_prm_read_new_ini_file")(self._live(), path_argument(directory)),
              f"INI rewrite in {directory}")

    def update_psd_gain_in_ini_file(self, directory: PathLike) -> None:
        """UpdatePsdGainParamsInIniFile: the "[psdGain]" line of "svtcker.ini" in `directory`."""
        check(function("tc_prm_update_psd_gain_in_ini_file")(self._live(),
                                                             path_argument(directory)),
              f"INI PSD gain rewrite in {directory}")

    def set_system_params(self, block: Sequence[float], selector: int, directory: PathLike,
                          tracker_type: int) -> None:
        """SetSystemParams: one servo block of four gains; rewrites the PRM, then the INI file.

        `selector` a `ServoSelector`: 1 to 4 (azimuth and elevation servo,
        azimuth and elevation track gains), 9 to 12 (blocks the PRM file does
        not hold);
        `tracker_type` 1, 10, 20 or 30 for the positional INI form, 40, 50 or
        60 for the keyed form ("svtcker.ini" in `directory`).
        """
        array = _floats(block, 4, "block")
        check(function("tc_prm_set_system_params")(self._live(), address(array),
                                                   _int32(selector, "selector"),
                                                   path_argument(directory),
                                                   _int32(tracker_type, "tracker_type")),
              "PRM set system parameters")

    def get_system_params(self, selector: int) -> NDArray[Any]:
        """GetSystemParams: the servo block (four gains) of a `ServoSelector` (1 to 4, 9, 10)."""
        block = np.zeros(4, dtype=np.float32)
        check(function("tc_prm_get_system_params")(self._live(), _int32(selector, "selector"),
                                                   address(block)),
              "PRM get system parameters")
        return block
