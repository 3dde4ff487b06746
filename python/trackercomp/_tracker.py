"""A tracker loaded from its files: ADM sample batches, angle corrections, fly fits."""
from __future__ import annotations

import contextlib
import ctypes
import os
import shutil
import tempfile
import threading
from dataclasses import dataclass
from typing import Any, Dict, Optional, Tuple

import numpy as np
from numpy.lib.recfunctions import repack_fields

from . import _capi, _field_check
from ._core import (
    Handle,
    Owner,
    PathLike,
    address,
    check,
    float_arrays,
    function,
    path_argument,
    uses_object,
)
from ._errors import STATUS_FILE, TrackerCompError
from ._prm import Prm, _level_layout
from ._samples import (
    DEFAULTS,
    SAMPLE_DTYPE,
    surely_valid,
    _frame,
    _is_frame,
    check_time_order,
    convert_column,
    given_columns,
    sample_columns,
)

# The library's millisecond clock is the whole process's: while one batch
# drives it from its samples' time stamps, no other batch may run.
_clock_lock = threading.Lock()

# The clock while data files open: the first sample's time stamp, so the
# files are named by the session's time as `trackercomp adm replay` names
# them. Set and read under _clock_lock; the callback lives as long as the
# module, since the library may still call a source just after a switch.
_opening_tick = 0


@_capi.TICK_SOURCE
def _opening_clock(_user: Any) -> int:
    return _opening_tick

ADM_RESULT_DTYPE = _capi.ADM_RESULT_DTYPE
# tc_adm_result.flags
BELOW_WARNING = 1
NO_READING = 2
HW_FAIL = 4

_ADM_INPUT = (
    "time_ms", "ref", "source", "use_acc", "intensity_counts", "temperature_v",
    "thermal_rate_counts", "aux3", "aux4_counts", "aux5_counts", "distance_mm",
)


@dataclass
class FlyFit:
    """What an offline fly calibration gave.

    `points` is a structured array of the calibration's stored points
    (ifm_mm, adm_mm, relative_error, bin); `knots` (intervals + 1) and
    `coefficients` (intervals + 3) describe the fitted error curve, empty
    when no fit exists; `samples` counts the samples handed to the
    calibration and `fits` those that completed a stable point and refitted
    the curve; `table` is the path of the written table copy, if kept.
    """

    points: np.ndarray
    knots: np.ndarray
    coefficients: np.ndarray
    intervals: int
    samples: int
    fits: int
    table: Optional[str]


@uses_object
class Tracker(Handle):
    """One tracker's compensation, loaded from its parameter files.

    `prm` is the PRM file (required); `bspline`, `landform` and `xml` (the
    XML ADM parameter table) are optional. `level_params` says whether the
    PRM level tables carry the level parameter pairs (None: from the file's
    layout). The files load in the driver's start-up sequence; a file the
    library refuses raises `TrackerCompError` naming it and the step.

    The XML table is the fly calibration's working file, which the library
    writes back when the tracker goes: the tracker works on a private copy,
    so the file given is never changed.
    """

    _closed_text = "the tracker is closed"

    def __init__(self, prm: PathLike, bspline: Optional[PathLike] = None,
                 landform: Optional[PathLike] = None, xml: Optional[PathLike] = None,
                 level_params: Optional[bool] = None) -> None:
        self._owner = Owner("tracker")
        self._handle = ctypes.c_void_p()
        self._scratch: Optional[str] = None
        # The data files asked for and not yet opened: (interval_ms, trend_files).
        self._data_files: Optional[Tuple[int, bool]] = None
        self.files = {"prm": prm, "bspline": bspline, "landform": landform, "xml": xml}
        self._level_params = level_params
        error = ctypes.c_int32()
        check(function("tc_tracker_create")(None, ctypes.byref(self._handle), ctypes.byref(error)),
              "tracker create")
        table = None
        if xml is not None:
            table = self._table_copy(xml)
        steps = (_capi.LoadStep * 128)()  # the start-up has some 30 steps
        taken = ctypes.c_size_t()
        status = function("tc_tracker_load")(
            self._handle, path_argument(prm), path_argument(bspline),
            path_argument(landform), path_argument(table), _level_layout(level_params),
            steps, len(steps), ctypes.byref(taken),
        )
        if status != 0:
            failed = next((s for s in steps[: taken.value] if not s.ok), None)
            step = failed.name.decode("utf-8", "replace") if failed else "load"
            named = {"PRM file": prm, "ADM B-spline file": bspline,
                     "landform surface": landform, "fly calibration table": xml}
            where = next((str(p) for k, p in named.items() if k in step and p), str(prm))
            self.close()
            check(status, f"{where} ({step})")

    def _table_copy(self, xml: PathLike) -> str:
        if self._scratch is None:
            self._scratch = tempfile.mkdtemp(prefix="trackercomp-fly-")
        try:
            return _copy_table(xml, self._scratch)
        except TrackerCompError:
            self.close()
            raise

    def close(self) -> None:
        """Frees the library's tracker once no other thread's call uses it (and
        the private copy of the XML table)."""
        if getattr(self, "_owner", None) is not None and self._owner.close():
            function("tc_tracker_free")(self._handle)
            self._handle = ctypes.c_void_p()
        if getattr(self, "_scratch", None):
            shutil.rmtree(self._scratch, ignore_errors=True)
            self._scratch = None

    def __repr__(self) -> str:
        given = ", ".join(f"{k}={str(v)!r}" for k, v in self.files.items() if v is not None)
        return f"Tracker({given})"

    @property
    def prm(self) -> Prm:
        """The tracker's own parameter manager (valid while the tracker lives)."""
        handle = ctypes.c_void_p()
        check(function("tc_tracker_prm")(self._live(), ctypes.byref(handle)), "tracker PRM")
        return Prm._borrowed(handle, self)

    @property
    def kinematic(self) -> np.ndarray:
        """The tracker's kinematic block in force (24 float32, angles in radians)."""
        block = np.empty(24, dtype=np.float32)
        check(function("tc_tracker_get_calib_factors")(self._live(), address(block)),
              "tracker kinematic block")
        return block

    @property
    def trend(self) -> Tuple[float, float]:
        """The optical-reference trend line in force: (intercept mm, slope mm/h)."""
        c0, c1 = ctypes.c_double(), ctypes.c_double()
        check(function("tc_tracker_get_or_trend")(self._live(), ctypes.byref(c0),
                                                  ctypes.byref(c1)), "tracker trend")
        return (c0.value, c1.value)

    def set_air(self, temperature_c: float, pressure_mmhg: float, humidity_pct: float) -> None:
        """The air values of the real-time snapshot (what GetRefIndex reads)."""
        check(function("tc_tracker_set_air")(self._live(), temperature_c, pressure_mmhg,
                                             humidity_pct), "tracker air")

    def set_thermal_comp(self, on: bool) -> None:
        """Switches the ADM's thermal compensation on or off."""
        check(function("tc_tracker_set_thermal_comp")(self._live(), int(bool(on))),
              "tracker thermal compensation")

    def set_data_collection(self, on: bool, interval_ms: int = 0, trend_files: bool = True,
                            folder: Optional[PathLike] = None) -> None:
        """Starts or stops the ADM data-collection files.

        On, the library writes "ADMSignalData_%d.dat" and
        "ADMReferenceData_%d.dat", and with `trend_files` an
        "ORTrendCalc_%d.dat" at each trend fit, into `folder` (an existing
        folder; None: the current directory); `interval_ms` is the least time
        between rows of the signal file. As in `trackercomp adm replay`, the
        files open with the first sample `process_adm` feeds afterwards and,
        when it drives the clock, are named by that sample's time stamp (else
        by the library's clock then). `read_data_file` reads them. Off
        closes the files (none are written if no sample came).
        """
        if not 0 <= int(interval_ms) <= 0xFFFFFFFF:
            raise ValueError(f"interval_ms: 0 to 4294967295, not {interval_ms}")
        if on:
            # The library's data files are best effort (a file that does not
            # open is skipped in silence): a folder that is not there would
            # give no files and no word, so it is refused here.
            if folder is not None and not os.path.isdir(folder):
                raise TrackerCompError(STATUS_FILE, f"{folder}: no such folder for the data files")
            check(function("tc_tracker_set_data_file_folder")(self._live(),
                                                              path_argument(folder)),
                  f"data-file folder {folder}")
            self._data_files = (int(interval_ms), bool(trend_files))
            return
        self._data_files = None
        self._set_data_file(False, 0, False)

    def _set_data_file(self, on: bool, interval_ms: int, trend_files: bool) -> None:
        check(function("tc_tracker_set_data_file")(self._live(), int(on), interval_ms,
                                                   int(trend_files)),
              "tracker data collection")

    def _open_data_files(self, first_ms: int, drive_clock: bool) -> None:
        """Opens the data files set_data_collection asked for (under _clock_lock)."""
        global _opening_tick
        interval_ms, trend_files = self._data_files
        self._data_files = None
        try:
            set_source = function("tc_set_tick_source") if drive_clock else None
        except TrackerCompError:
            set_source = None  # an older library: its own clock names the files
        if set_source is None:
            self._set_data_file(True, interval_ms, trend_files)
            return
        _opening_tick = first_ms
        set_source(_opening_clock, None)
        try:
            self._set_data_file(True, interval_ms, trend_files)
        finally:
            set_source(_capi.TICK_SOURCE(), None)

    # ---- ADM samples -------------------------------------------------------------
    @staticmethod
    def pack_samples(samples: Any) -> np.ndarray:
        """The samples as the C interface's records (`ADM_SAMPLE_DTYPE`), checked.

        `process_adm` packs by itself, a slice at a time; packing once ahead
        is for callers who run the same samples through several trackers.
        """
        columns, n = _checked_columns(samples)
        packed = np.zeros(n, dtype=_capi.ADM_SAMPLE_DTYPE)
        for name, values in columns.items():
            packed[name] = values
        return packed

    def process_adm(self, samples: Any, thermal: Optional[bool] = True,
                    drive_clock: bool = True) -> Any:
        """Every sample through the ADM module, as `trackercomp adm replay` does.

        `samples` has the columns of the replay format (a dict of arrays, a
        structured array such as `read_samples` gives, a pandas DataFrame, or
        records of `pack_samples`); the columns `process_adm` does not use
        (ifm_mm, home_age_ms, valid, true_mm) may be there. All of them are
        checked before the first sample reaches the library (see
        `sample_columns`), then each goes through setRawData in order, with
        the interpreter lock released; the module's state carries on from
        one call to the next. With `drive_clock` the library's millisecond
        clock follows the samples' time stamps (as in a replay; the clock is
        the process's, so such calls run one at a time), and `thermal`
        switches thermal compensation on or off first (None: as it is).

        Returns a structured array of `ADM_RESULT_DTYPE`, one row per sample:
        time_ms, ref, the thermal stage, intensity_v, temperature_v, raw_mm,
        after_thermal_mm, after_2d_mm, after_offset_mm, after_trend_mm,
        after_linear_mm, compensated_mm, rt_offset_mm, or_coef0, or_coef1 and
        the flags (BELOW_WARNING, NO_READING, HW_FAIL); a stage a sample did
        not pass is NaN. A DataFrame in gives a DataFrame out.
        """
        frame = _is_frame(samples)
        handle = self._live()
        if (isinstance(samples, np.ndarray) and samples.dtype == _capi.ADM_SAMPLE_DTYPE
                and samples.ndim == 1 and samples.flags.c_contiguous):
            _checked_columns(samples)
            packed, columns, n = samples, None, samples.size
        else:
            columns, n = _checked_columns(samples)
            # Packed a slice at a time into one small buffer, which stays in
            # the cache while the library reads it.
            packed = np.zeros(min(n, _SLICE), dtype=_capi.ADM_SAMPLE_DTYPE)
        results = np.zeros(n, dtype=ADM_RESULT_DTYPE)
        if thermal is not None:
            self.set_thermal_comp(thermal)
        flags = _capi.TC_ADM_DRIVE_CLOCK if drive_clock else 0
        call = function("tc_tracker_process_adm")
        with _clock_lock if drive_clock else _no_lock:
            if self._data_files is not None and n > 0:
                first = samples if columns is None else columns
                self._open_data_files(int(first["time_ms"][0]), drive_clock)
            for start in range(0, n, _SLICE if columns is not None else max(n, 1)):
                stop = min(n, start + _SLICE) if columns is not None else n
                if columns is not None:
                    for name, values in columns.items():
                        packed[name][: stop - start] = values[start:stop]
                    source = address(packed)
                else:
                    source = address(packed) + start * packed.itemsize
                status = call(handle, source, address(results) + start * results.itemsize,
                              stop - start, flags)
                check(status, f"process_adm (samples {start} to {stop - 1})")
        return _frame(results) if frame else results

    # ---- angles --------------------------------------------------------------------
    def correct_angles(self, az_deg: Any, el_deg: Any, distance_mm: Any = 5000.0,
                       inverse: bool = False, face: bool = False) -> Tuple[Any, Any]:
        """Raw encoder angles to corrected ones, or with `inverse` corrected ones to raw.

        Forward: the encoder tables, the home offset and the kinematic model
        (with the `face` flag), as `trackercomp angles` does; inverse: the
        library's GetRawAngles, one fixed-point step (`face` does not apply).
        Angles in degrees (elevation above the horizontal), the distance in
        mm (rounded to float32, as the library takes it). Arguments broadcast
        together; returns (azimuth, elevation), floats for scalars, float64
        arrays otherwise. NaN in gives NaN out.
        """
        (az, el), shape, scalar = float_arrays(("az_deg", "el_deg"), (az_deg, el_deg), np.float64)
        (dist,), dshape, _ = float_arrays(("distance_mm",), (distance_mm,), np.float32)
        if dshape != shape:
            try:
                full = np.broadcast_shapes(shape, dshape)
            except ValueError:
                raise ValueError(
                    f"distance_mm {dshape} does not broadcast with the angles {shape}"
                ) from None
            az = np.ascontiguousarray(np.broadcast_to(az.reshape(shape), full)).reshape(-1)
            el = np.ascontiguousarray(np.broadcast_to(el.reshape(shape), full)).reshape(-1)
            dist = np.ascontiguousarray(np.broadcast_to(dist.reshape(dshape), full)).reshape(-1)
            shape, scalar = full, scalar and not full
        az_out = np.empty(az.size)
        el_out = np.empty(az.size)
        if inverse:
            status = function("tc_tracker_raw_angles_n")(
                self._live(), address(az), address(el), address(dist), address(az_out),
                address(el_out), az.size)
        else:
            status = function("tc_tracker_correct_angles_n")(
                self._live(), address(az), address(el), address(dist), int(bool(face)),
                address(az_out), address(el_out), None, az.size)
        check(status, "correct_angles")
        if scalar:
            return float(az_out[0]), float(el_out[0])
        return az_out.reshape(shape), el_out.reshape(shape)

    # ---- field check ---------------------------------------------------------------
    def solve_field_check(self, survey: Any, angle_sigma_arcsec: float = 1.0,
                          distance_sigma_mm: float = 0.005) -> _field_check.FieldCheck:
        """The six volumetric-check values from a two-face survey, with their uncertainties.

        `survey`: a DataFrame, a structured array or `read_survey`'s result
        with the columns target, face ("front"/"back", or a bool column),
        azimuth_deg, elevation_deg and distance_mm. The sigmas are the
        standard uncertainties of one reading. The tracker is not changed.
        Raises `TrackerCompError` with the library's reason (what the survey
        lacks, or the observation refused).
        """
        return _field_check.solve(self._live(), survey, angle_sigma_arcsec, distance_sigma_mm)

    # ---- fly calibration -----------------------------------------------------------
    def fly_fit(self, samples: Any, xml: Optional[PathLike] = None,
                out: Optional[PathLike] = None, compensate: bool = True) -> FlyFit:
        """The offline fly calibration of `trackercomp fly fit`, on a copy of the table.

        `samples` as for `process_adm`, with an ifm_mm column (NaN: no
        interferometer distance) and optionally home_age_ms and valid. With
        `compensate` the ADM distances are compensated first by a fresh
        tracker of this tracker's files (thermal compensation on, the clock
        following the samples), as a driver hands compensated distances to
        the calibration; this tracker's own state is left alone. The signal
        samples that carry an interferometer distance then go through the
        calibration of the XML table `xml` (default: this tracker's), loaded
        from a copy; the points and the fitted curve are read back, and with
        `out` the copy the calibration wrote is kept there.
        """
        table = xml if xml is not None else self.files["xml"]
        if table is None:
            raise ValueError("fly_fit: no XML ADM parameter table (give xml=, or load one)")
        columns = sample_columns(samples)
        if np.isnan(columns["ifm_mm"]).all():
            raise ValueError("fly_fit: no sample carries an interferometer distance (ifm_mm)")
        if compensate:
            fresh = Tracker(self.files["prm"], self.files["bspline"], self.files["landform"],
                            level_params=self._level_params)
            try:
                adm = fresh.process_adm(columns, thermal=True)["compensated_mm"]
            finally:
                fresh.close()
        else:
            adm = columns["distance_mm"]
        use = ~columns["ref"] & ~np.isnan(columns["ifm_mm"])
        fly = np.zeros(int(use.sum()), dtype=_capi.FLY_SAMPLE_DTYPE)
        fly["elapsed_ms"] = columns["time_ms"][use]
        fly["home_age_ms"] = columns["home_age_ms"][use]
        fly["ifm_mm"] = columns["ifm_mm"][use]
        # Volts as the ADM module scales its counts, in float arithmetic.
        fly["intensity_v"] = columns["intensity_counts"][use] / np.float32(32768.0) * np.float32(2.5)
        fly["adm_mm"] = adm[use]
        fly["valid"] = columns["valid"][use]
        return _run_fly(table, fly, out)


# Samples packed and processed per library call: 2.8 MB of records.
_SLICE = 1 << 16
_no_lock = contextlib.nullcontext()


def _checked_columns(samples: Any) -> Tuple[Dict[str, np.ndarray], int]:
    """The ADM path's input columns of `samples`, every value checked, as
    one-dimensional arrays of one length (scalars broadcast, types as given:
    packing casts them)."""
    if isinstance(samples, np.ndarray) and samples.dtype == _capi.ADM_SAMPLE_DTYPE:
        if samples.ndim != 1:
            raise ValueError(f"samples: one dimension, not {samples.ndim}")
        samples = {name: samples[name] for name in _ADM_INPUT}
    arrays, n = given_columns(_without_unused(samples))
    columns = {}
    for name in _ADM_INPUT:
        values = np.broadcast_to(np.asarray(arrays.get(name, DEFAULTS.get(name))), (n,))
        if not surely_valid(name, values):
            converted = np.empty(n, dtype=SAMPLE_DTYPE[name])
            convert_column(name, values, converted)  # names the row, or finds it fine
            values = converted
        columns[name] = values
    check_time_order(columns["time_ms"])
    return columns, n


def _without_unused(samples: Any) -> Any:
    """The samples without the replay format's columns the ADM path does not read."""
    unused = ("ifm_mm", "home_age_ms", "valid", "true_mm")
    if isinstance(samples, np.ndarray) and samples.dtype.names is not None:
        if samples.ndim != 1:
            raise ValueError(f"samples: a structured array of one dimension, not {samples.ndim}")
        return {n: samples[n] for n in samples.dtype.names if n not in unused}
    if _is_frame(samples):
        return {str(n): samples[n].to_numpy() for n in samples.columns if str(n) not in unused}
    if isinstance(samples, dict):
        return {n: v for n, v in samples.items() if n not in unused}
    return samples


def _copy_table(table: PathLike, folder: str) -> str:
    """A copy of the fly table in `folder` under its own name, for the library
    to read and rewrite instead of the caller's file."""
    copy = os.path.join(folder, os.path.basename(os.fspath(table)) or "table.xml")
    try:
        shutil.copyfile(table, copy)
    except OSError as exc:
        raise TrackerCompError(STATUS_FILE, f"{table}: cannot be read ({exc.strerror})") from None
    return copy


def _run_fly(table: PathLike, fly: np.ndarray, out: Optional[PathLike]) -> FlyFit:
    """The calibration on a bare tracker whose only work is the fly table's copy."""
    scratch = tempfile.mkdtemp(prefix="trackercomp-fly-")
    try:
        copy = _copy_table(table, scratch)
        handle = ctypes.c_void_p()
        error = ctypes.c_int32()
        check(function("tc_tracker_create")(None, ctypes.byref(handle), ctypes.byref(error)),
              "tracker create")
        try:
            check(function("tc_tracker_fly_init")(handle, path_argument(copy)),
                  f"{table}: the fly calibration cannot load this table")
            fits = ctypes.c_size_t()
            check(function("tc_tracker_fly_set_n")(handle, address(fly), fly.size,
                                                   ctypes.byref(fits)), "fly samples")
            function("tc_tracker_fly_update")(handle)
            written = function("tc_tracker_fly_exit")(handle)
            # Nothing more may reach the copy once it is read or moved.
            function("tc_tracker_fly_disable")(handle, 3)
            count = ctypes.c_size_t()
            check(function("tc_tracker_fly_points")(handle, None, 0, ctypes.byref(count)),
                  "fly points")
            points = np.zeros(count.value, dtype=_capi.FLY_POINT_DTYPE)
            check(function("tc_tracker_fly_points")(handle, address(points), points.size,
                                                    ctypes.byref(count)), "fly points")
            knots, coefficients, intervals = _fly_curve(handle)
        finally:
            function("tc_tracker_free")(handle)
        kept = None
        if out is not None and written == 0:
            shutil.copyfile(copy, out)
            kept = os.fspath(out)
        fields = ["ifm_mm", "adm_mm", "relative_error", "bin"]
        return FlyFit(repack_fields(points[fields]), knots,
                      coefficients, intervals, int(fly.size), int(fits.value), kept)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def _fly_curve(handle: ctypes.c_void_p) -> Tuple[np.ndarray, np.ndarray, int]:
    intervals = ctypes.c_int32()
    status = function("tc_tracker_fly_curve")(handle, None, 0, None, 0, ctypes.byref(intervals))
    if status == _capi.TC_E_NOT_AVAILABLE:
        return np.zeros(0), np.zeros(0), 0
    check(status, "fly curve")
    n = intervals.value
    knots = np.empty(n + 1)
    coefficients = np.empty(n + 3)
    check(function("tc_tracker_fly_curve")(handle, address(knots), knots.size,
                                           address(coefficients), coefficients.size,
                                           ctypes.byref(intervals)), "fly curve")
    return knots, coefficients, n
