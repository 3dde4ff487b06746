"""A tracker loaded from its files: ADM sample batches, angle corrections, fly fits."""
from __future__ import annotations

import contextlib
import ctypes
import os
import shutil
import tempfile
import threading
import warnings
from dataclasses import dataclass
from typing import Any, ContextManager, Dict, Mapping, Optional, Tuple, Union, cast, overload

import numpy as np
from numpy.typing import NDArray
from numpy.lib.recfunctions import repack_fields

from . import _capi, _field_check
from ._core import (
    FILE_KIND_BSPLINE,
    FILE_KIND_FLY_TABLE,
    FILE_KIND_LANDFORM,
    FILE_KIND_PRM,
    Handle,
    Owner,
    PathLike,
    address,
    check,
    float_arrays,
    function,
    kind_check,
    last_error_text,
    path_argument,
    status_text,
    uses_object,
)
from ._errors import (
    STATUS_FILE,
    TrackerCompError,
    TrackerCompFileNotFoundError,
    TrackerCompWarning,
    file_error,
)
from ._prm import Prm, _level_layout
from ._samples import (
    _frame,
    _is_frame,
    check_columns,
    column_struct,
    given_columns,
    refusal,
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


def _opening_tick_now(_user: Any) -> int:
    return _opening_tick


_opening_clock: Any = _capi.TICK_SOURCE(_opening_tick_now)
# The library's own clock again: a null source.
_no_source: Any = cast(Any, _capi.TICK_SOURCE)()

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

    Attributes
    ----------
    points : numpy.ndarray
        The calibration's stored points (ifm_mm, adm_mm, relative_error,
        bin).
    knots : numpy.ndarray
        The fitted curve's intervals + 1 knots (ADM distance, mm); empty when
        no fit exists.
    coefficients : numpy.ndarray
        Its intervals + 3 coefficients.
    intervals : int
        The curve's knot intervals (0: no curve).
    samples : int
        The samples handed to the calibration.
    fits : int
        Those that completed a stable point and refitted the curve.
    table : str or None
        The path of the written table copy, if kept.
    """

    points: NDArray[Any]
    knots: NDArray[Any]
    coefficients: NDArray[Any]
    intervals: int
    samples: int
    fits: int
    table: Optional[str]

    def eval(self, distance_mm: Any) -> Any:
        """The fitted curve's relative error (mm) at ADM distances.

        Parameters
        ----------
        distance_mm : float or array_like
            ADM distances in mm, any shape.

        Returns
        -------
        float or numpy.ndarray
            The curve's value (float64, the shape of `distance_mm`; a float
            for a scalar); NaN outside [knots[0], knots[-1]] and for NaN.

        Raises
        ------
        ValueError
            The fit gave no curve.

        Notes
        -----
        The curve is a cubic B-spline in index space: knot k maps to
        tau = k (linear between knots) and the curve is the sum of
        coefficients[j] * B(tau - j + 1) over j = 0 .. intervals + 2, B the
        uniform cubic B-spline centred at 0 (1/6, 4/6, 1/6 at the integers
        -1, 0, 1). The index knots continue uniformly beyond the ends, so the
        spacing of the distance knots does not enter the basis. A driver
        applies the curve by subtracting its value at the compensated ADM
        distance (no operation of the library does); the same evaluation is
        `FlyCurve::eval` in C++ and `tc_fly_curve_eval` in C.
        """
        if self.intervals < 1:
            raise ValueError("FlyFit.eval: the calibration fitted no curve")
        (x,), shape, scalar = float_arrays(("distance_mm",), (distance_mm,), np.float64)
        y = np.empty(x.size, dtype=np.float64)
        knots = np.ascontiguousarray(self.knots, dtype=np.float64)
        coefficients = np.ascontiguousarray(self.coefficients, dtype=np.float64)
        check(function("tc_fly_curve_eval")(address(knots), knots.size, address(coefficients),
                                            coefficients.size, address(x), address(y), x.size),
              "fly curve")
        return float(y[0]) if scalar else y.reshape(shape)


@uses_object
class Tracker(Handle):
    """One tracker's compensation, loaded from its parameter files.

    Parameters
    ----------
    prm : str or os.PathLike
        The PRM file (required).
    bspline, landform, xml : str or os.PathLike, optional
        The ADM B-spline file, the landform surface and the XML ADM
        parameter table.
    level_params : bool, optional
        Whether the PRM level tables carry the level parameter pairs (None:
        from the file's layout).
    strict : bool
        The strict start-up (the default): a file whose reader found an
        error (a malformed or missing value, a file cut short, content
        refused) fails its step. False: the lenient start-up, which goes on
        past such errors with the values as the readers' rules left them,
        and warns of each.

    Raises
    ------
    TrackerCompFileNotFoundError
        A file named does not exist.
    TrackerCompError
        A file the start-up refuses: the message names the file, the line
        and the value.

    Warns
    -----
    TrackerCompWarning
        For every value a reader replaced by its format's rule (a repair),
        and with ``strict=False`` for every error the start-up went past;
        the load went on.

    Notes
    -----
    The XML table is the fly calibration's working file, which the library
    writes back when the tracker goes: the tracker works on a private copy,
    so the file given is never changed.

    What carries from one sample to the next inside the library's ADM
    module: the thermal warm-up state (its stage and the time it started),
    the optical-reference trend (its table of reference visits and the line
    fitted to them), the birdbath offset in force and the data files.
    `process_adm` therefore takes samples in time order across calls, and
    `reset_adm` (or ``restart=True``) starts the module over.
    """

    _closed_text = "the tracker is closed"

    def __init__(self, prm: PathLike, bspline: Optional[PathLike] = None,
                 landform: Optional[PathLike] = None, xml: Optional[PathLike] = None,
                 level_params: Optional[bool] = None, strict: bool = True) -> None:
        self._owner = Owner("tracker")
        self._handle = ctypes.c_void_p()
        self._scratch: Optional[str] = None
        # The data files asked for and not yet opened: (interval_ms, trend_files).
        self._data_files: Optional[Tuple[int, bool]] = None
        # What the caller set, kept so that reset_adm sets it again.
        self._collection: Optional[Tuple[int, bool]] = None
        self._thermal: Optional[bool] = None
        self._air: Optional[Tuple[float, float, float]] = None
        # The time stamp of the last sample processed (None: none yet).
        self._last_time_ms: Optional[int] = None
        self.files: Dict[str, Optional[PathLike]] = {
            "prm": prm, "bspline": bspline, "landform": landform, "xml": xml}
        self._level_params = level_params
        self._strict = bool(strict)
        self._folder: Optional[PathLike] = None
        try:
            self._handle = self._load()
        except BaseException:
            self.close()
            raise

    def _load(self) -> ctypes.c_void_p:
        """A library tracker with this tracker's files loaded; raises naming the file."""
        handle = ctypes.c_void_p()
        error = ctypes.c_int32()
        check(function("tc_tracker_create")(None, ctypes.byref(handle), ctypes.byref(error)),
              "tracker create")
        files = self.files
        try:
            table = self._table_copy(files["xml"]) if files["xml"] is not None else None
            steps = (_capi.LoadStep * 64)()  # the start-up has some 30 steps
            taken = ctypes.c_size_t()
            paths = (handle, path_argument(files["prm"]), path_argument(files["bspline"]),
                     path_argument(files["landform"]), path_argument(table),
                     _level_layout(self._level_params))
            if self._strict:
                status = function("tc_tracker_load")(*paths, steps, len(steps),
                                                     ctypes.byref(taken))
            else:
                status = function("tc_tracker_load_flags")(
                    *paths, _capi.TC_LOAD_LENIENT, steps, len(steps), ctypes.byref(taken))
            if status != 0:
                text = last_error_text() or status_text(status)
                xml = files["xml"]
                if table is not None and xml is not None:
                    text = text.replace(table, os.fspath(xml))  # the caller's name
                failed = next((s for s in steps[: taken.value] if not s.ok), None)
                step = failed.name.decode("utf-8", "replace") if failed else ""
                named = {"PRM file": files["prm"], "ADM B-spline file": files["bspline"],
                         "landform surface": files["landform"],
                         "fly calibration table": files["xml"]}
                kinds = {"PRM file": FILE_KIND_PRM, "ADM B-spline file": FILE_KIND_BSPLINE,
                         "landform surface": FILE_KIND_LANDFORM,
                         "fly calibration table": FILE_KIND_FLY_TABLE}
                key = next((k for k, p in named.items() if k in step and p is not None),
                           "PRM file")
                path = named[key] or files["prm"]
                assert path is not None
                kind_check(path, kinds[key])
                if os.fspath(path) not in text:
                    text = f"{os.fspath(path)}: {text}"
                raise file_error(status, text, path)
            _warn_findings(handle, self._strict)
        except BaseException:
            function("tc_tracker_free")(handle)
            raise
        return handle

    def _table_copy(self, xml: PathLike) -> str:
        if self._scratch is None:
            self._scratch = tempfile.mkdtemp(prefix="trackercomp-fly-")
        return _copy_table(xml, self._scratch)

    def close(self) -> None:
        """Frees the library's tracker once no other thread's call uses it (and
        the private copy of the XML table)."""
        if getattr(self, "_owner", None) is not None and self._owner.close():
            function("tc_tracker_free")(self._handle)
            self._handle = ctypes.c_void_p()
        scratch = getattr(self, "_scratch", None)
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)
            self._scratch = None

    def __repr__(self) -> str:
        given = ", ".join(f"{k}={str(v)!r}" for k, v in self.files.items() if v is not None)
        return self._closed_repr(f"Tracker({given})")

    def reset_adm(self) -> None:
        """Starts the ADM module over, as a tracker freshly loaded from the same files.

        The module's state (see the class notes) goes; what the caller set
        stays: thermal compensation, the air values and data collection
        (whose files open again with the next sample). The next
        `process_adm` may start at any time stamp. Not while another thread
        uses this tracker.
        """
        self._live()
        fresh = self._load()
        old, self._handle = self._handle, fresh
        function("tc_tracker_free")(old)
        self._last_time_ms = None
        if self._thermal is not None:
            self.set_thermal_comp(self._thermal)
        if self._air is not None:
            self.set_air(*self._air)
        if self._collection is not None:
            if self._folder is not None:
                check(function("tc_tracker_set_data_file_folder")(self._handle,
                                                                  path_argument(self._folder)),
                      f"data-file folder {self._folder}")
            self._data_files = self._collection

    @property
    def prm(self) -> Prm:
        """The tracker's own parameter manager (valid while the tracker lives)."""
        handle = ctypes.c_void_p()
        check(function("tc_tracker_prm")(self._live(), ctypes.byref(handle)), "tracker PRM")
        return Prm._borrowed(handle, self)

    @property
    def kinematic(self) -> NDArray[Any]:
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
        self._air = (float(temperature_c), float(pressure_mmhg), float(humidity_pct))

    def set_thermal_comp(self, on: bool) -> None:
        """Switches the ADM's thermal compensation on or off."""
        check(function("tc_tracker_set_thermal_comp")(self._live(), int(bool(on))),
              "tracker thermal compensation")
        self._thermal = bool(on)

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
            self._collection = self._data_files
            self._folder = folder
            return
        self._data_files = None
        self._collection = None
        self._set_data_file(False, 0, False)

    def _set_data_file(self, on: bool, interval_ms: int, trend_files: bool) -> None:
        check(function("tc_tracker_set_data_file")(self._live(), int(on), interval_ms,
                                                   int(trend_files)),
              "tracker data collection")

    def _open_data_files(self, first_ms: int, drive_clock: bool) -> None:
        """Opens the data files set_data_collection asked for (under _clock_lock)."""
        global _opening_tick
        assert self._data_files is not None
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
            set_source(_no_source, None)

    # ---- ADM samples -------------------------------------------------------------
    @staticmethod
    def pack_samples(samples: Any) -> NDArray[Any]:
        """The samples as the C interface's records (`ADM_SAMPLE_DTYPE`), checked.

        Parameters
        ----------
        samples : mapping, numpy structured array or pandas DataFrame
            As for `process_adm`.

        Returns
        -------
        numpy.ndarray
            One `ADM_SAMPLE_DTYPE` record per sample, in the order given.
        """
        columns = sample_columns(samples, _ADM_INPUT)
        packed = np.zeros(columns["time_ms"].size, dtype=_capi.ADM_SAMPLE_DTYPE)
        for name, values in columns.items():
            packed[name] = values
        return packed

    @overload
    def process_adm(self, samples: Union[NDArray[Any], Mapping[str, Any]],
                    thermal: Optional[bool] = None, drive_clock: bool = True,
                    restart: bool = False) -> NDArray[np.void]: ...
    @overload
    def process_adm(self, samples: Any, thermal: Optional[bool] = None,
                    drive_clock: bool = True, restart: bool = False) -> Any: ...

    def process_adm(self, samples: Any, thermal: Optional[bool] = None,
                    drive_clock: bool = True, restart: bool = False) -> Any:
        """Every sample through the ADM module, as `trackercomp adm replay` does.

        Parameters
        ----------
        samples : mapping, numpy structured array or pandas DataFrame
            Columns of the replay format (a structured array such as
            `read_samples` gives, records of `pack_samples`, a dict of
            arrays, a DataFrame). Columns the format does not name (derived
            ones of the caller's) are ignored; every column of the format
            that is there is checked by the library's rules before the first
            sample reaches the module, also those `process_adm` does not read
            (ifm_mm, home_age_ms, valid, true_mm).
        thermal : bool, optional
            Switch thermal compensation on or off first, as
            `set_thermal_comp` does. None (the default): as the tracker is
            set.
        drive_clock : bool
            The library's millisecond clock follows the samples' time stamps
            (as in a replay; the clock is the process's, so such calls run
            one at a time). When the call ends the clock is the one in force
            when it began; data files this call opens are named by the
            first sample's time, after which the clock is the system's tick
            count again.
        restart : bool
            Start the ADM module over first (`reset_adm`), so that the
            samples may begin before the last one processed.

        Returns
        -------
        numpy.ndarray or pandas.DataFrame
            One row per sample, in the order given, of `ADM_RESULT_DTYPE`:
            time_ms, ref (bool), the thermal stage, intensity_v,
            temperature_v, raw_mm, after_thermal_mm, after_2d_mm,
            after_offset_mm, after_trend_mm, after_linear_mm, compensated_mm,
            rt_offset_mm, or_coef0, or_coef1 and the flags (BELOW_WARNING,
            NO_READING, HW_FAIL); a stage a sample did not pass is NaN. A
            DataFrame in gives a DataFrame out with the input's index, so
            that ``result.compensated_mm - samples.true_mm`` aligns row by
            row.

        Raises
        ------
        ValueError
            A value its column's rule refuses (naming the column, the row and
            its index label), time stamps that go backwards within the
            samples, or a first time stamp before the last one processed
            (unless `restart`).

        Notes
        -----
        The module's state carries on from one call to the next (see the
        class notes): a log processed chunk by chunk gives the results of one
        call. The samples are read where they lie, column by column, and
        packed for the module inside the library, with the interpreter lock
        released for the whole call.
        """
        frame = _is_frame(samples)
        handle = self._live()
        arrays, n, index = given_columns(samples)
        if restart:
            self.reset_adm()
            handle = self._live()
        if thermal is not None or self._data_files is not None:
            # The call changes the tracker before its first sample: refused
            # samples must be refused before that (else the library's own
            # check, in the same call as the samples, is the one).
            check_columns(arrays, n, index)
        times = np.broadcast_to(arrays["time_ms"], (n,))
        if n and self._last_time_ms is not None and int(times[0]) < self._last_time_ms:
            where = f" (index {index[0]!r})" if index is not None else ""
            raise ValueError(
                f"samples: row 0{where}: time_ms {int(times[0])} is before the last sample "
                f"processed ({self._last_time_ms}); the ADM module's state carries on from "
                "it: pass restart=True (or call reset_adm()) to start over")
        results = np.zeros(n, dtype=_capi.ADM_RESULT_RECORD)
        if thermal is not None:
            self.set_thermal_comp(thermal)
        flags = _capi.TC_ADM_DRIVE_CLOCK if drive_clock else 0
        columns = column_struct(arrays)
        row = ctypes.c_size_t()
        call = function("tc_tracker_process_adm_columns")
        lock: ContextManager[Any] = _clock_lock if drive_clock else _no_lock
        with lock:
            if self._data_files is not None and n > 0:
                self._open_data_files(int(times[0]), drive_clock)
            status = call(handle, ctypes.byref(columns), address(results), n, flags,
                          ctypes.byref(row), None)
        if status != 0:
            raise refusal(status, index[row.value] if index is not None and status == -11 else None)
        if n:
            self._last_time_ms = int(times[-1])
        out = results.view(ADM_RESULT_DTYPE)
        return _frame(out, index) if frame else out

    # ---- angles --------------------------------------------------------------------
    def correct_angles(self, az_deg: Any, el_deg: Any, distance_mm: Any = 5000.0,
                       inverse: bool = False, face: bool = False) -> Tuple[Any, Any]:
        """Raw encoder angles to corrected ones, or with `inverse` corrected ones to raw.

        Parameters
        ----------
        az_deg, el_deg : float or array_like
            Azimuth and elevation (above the horizontal), degrees.
        distance_mm : float or array_like
            The distance, mm (rounded to float32, as the library takes it).
        inverse : bool
            Corrected to raw: the library's GetRawAngles, one fixed-point
            step (`face` does not apply).
        face : bool
            The face flag of the kinematic model.

        Returns
        -------
        tuple
            (azimuth, elevation): floats for scalars, float64 arrays of the
            arguments' broadcast shape otherwise.

        Notes
        -----
        Forward: the encoder tables, the home offset and the kinematic model,
        as `trackercomp angles` does.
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

        Parameters
        ----------
        samples : mapping, numpy structured array or pandas DataFrame
            As for `process_adm`, with an ifm_mm column (NaN: no
            interferometer distance) and optionally home_age_ms and valid.
        xml : str or os.PathLike, optional
            The XML table (default: this tracker's), loaded from a copy.
        out : str or os.PathLike, optional
            Where to keep the copy the calibration wrote.
        compensate : bool
            Compensate the ADM distances first by a fresh tracker of this
            tracker's files (thermal compensation on, the clock following
            the samples), as a driver hands compensated distances to the
            calibration; this tracker's own state is left alone.

        Returns
        -------
        FlyFit
            The points and the fitted curve, read back from the calibration.
        """
        table = xml if xml is not None else self.files["xml"]
        if table is None:
            raise ValueError("fly_fit: no XML ADM parameter table (give xml=, or load one)")
        columns = sample_columns(samples)
        if np.isnan(columns["ifm_mm"]).all():
            raise ValueError("fly_fit: no sample carries an interferometer distance (ifm_mm)")
        if compensate:
            prm = self.files["prm"]
            assert prm is not None  # a tracker always has its PRM file
            fresh = Tracker(prm, self.files["bspline"], self.files["landform"],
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


_no_lock: ContextManager[Any] = contextlib.nullcontext()


def _warn_findings(handle: ctypes.c_void_p, strict: bool) -> None:
    """A TrackerCompWarning for each value the start-up's readers repaired, and
    after a lenient start-up for each error it went past."""
    try:
        findings = function("tc_tracker_load_findings")
    except TrackerCompError:
        return  # a library without findings
    count = ctypes.c_size_t()
    if findings(handle, None, 0, ctypes.byref(count)) != 0 or count.value == 0:
        return
    found = (_capi.LoadFinding * count.value)()
    if findings(handle, found, count.value, ctypes.byref(count)) != 0:
        return
    shown = {b"repair": "repaired"} if strict else {b"repair": "repaired", b"error": "error"}
    for finding in found[: count.value]:
        said = shown.get(finding.kind or b"")
        if said is None:
            continue
        place = (finding.file or b"").decode("utf-8", "replace")
        if finding.line > 0:
            place += f":{finding.line}"
        message = (finding.message or b"").decode("utf-8", "replace")
        warnings.warn(f"{place}: {said}: {message}", TrackerCompWarning, stacklevel=4)


def _copy_table(table: PathLike, folder: str) -> str:
    """A copy of the fly table in `folder` under its own name, for the library
    to read and rewrite instead of the caller's file."""
    copy = os.path.join(folder, os.path.basename(os.fspath(table)) or "table.xml")
    try:
        shutil.copyfile(table, copy)
    except FileNotFoundError:
        name = os.fspath(table)
        raise TrackerCompFileNotFoundError(STATUS_FILE, f"{name}: no such file", name) from None
    except OSError as exc:
        raise TrackerCompError(STATUS_FILE, f"{table}: cannot be read ({exc.strerror})") from None
    return copy


def _run_fly(table: PathLike, fly: NDArray[Any], out: Optional[PathLike]) -> FlyFit:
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


def _fly_curve(handle: ctypes.c_void_p) -> Tuple[NDArray[np.float64], NDArray[np.float64], int]:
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
