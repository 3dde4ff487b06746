"""The field check: the survey file reader and the solve of the six volumetric-check values.

A survey is one row per reading: `target`, `face` ("front" or "back"),
`azimuth_deg` and `elevation_deg` (raw encoder angles, the elevation from the
horizontal, a back face beyond 90) and `distance_mm` (before the kinematic
correction). `read_survey` reads the tool's survey file by the tool's rules;
`Tracker.solve_field_check` hands the rows to the library's
`tc_field_check_solve` and returns a `FieldCheck`.
"""
from __future__ import annotations

import ctypes
from dataclasses import dataclass
from typing import Any, Dict, List, Optional, Tuple

import numpy as np
from numpy.typing import NDArray

from ._core import address, function, status_text
from ._errors import PathLike, TrackerCompError, content_error, import_pandas, read_file
from ._samples import _INTEGER, _number, _read_header, _shown

SURVEY_COLUMNS = ("target", "face", "azimuth_deg", "elevation_deg", "distance_mm")

# What read_survey returns: the file's columns, in their own types.
SURVEY_DTYPE = np.dtype(
    [
        ("target", np.int32),
        ("face", "U5"),
        ("azimuth_deg", np.float64),
        ("elevation_deg", np.float64),
        ("distance_mm", np.float32),
    ]
)

# tc_field_observation: the C record, 32 bytes.
OBSERVATION_DTYPE = np.dtype(
    {
        "names": ["target", "back_face", "azimuth_deg", "elevation_deg", "distance_mm"],
        "formats": [np.int32, np.uint8, np.float64, np.float64, np.float32],
        "offsets": [0, 4, 8, 16, 24],
        "itemsize": 32,
    }
)


class _Result(ctypes.Structure):
    """tc_field_check_result."""

    _fields_ = [
        ("rzt", ctypes.c_float * 6),
        ("iterations", ctypes.c_int32),
        ("reserved", ctypes.c_int32),
        ("uncertainty", ctypes.c_double * 6),
        ("correlation", ctypes.c_double * 36),
        ("targets", ctypes.c_void_p),
        ("two_face_before_mm", ctypes.c_void_p),
        ("two_face_after_mm", ctypes.c_void_p),
        ("target_capacity", ctypes.c_uint64),
        ("target_count", ctypes.c_uint64),
        ("left_out_count", ctypes.c_uint64),
    ]


# The layouts the C header asserts.
assert OBSERVATION_DTYPE.itemsize == 32
assert _Result.uncertainty.offset == 32 and _Result.targets.offset == 368
assert ctypes.sizeof(_Result) == 368 + 3 * ctypes.sizeof(ctypes.c_void_p) + 24

# The survey file's ranges (the tool's reader refuses the same).
_AZIMUTH_LIMIT = 720.0
_ELEVATION_RANGE = (-90.0, 270.0)
_DISTANCE_LIMIT = 1e6
_TARGET_MAX = 2147483647


@dataclass(frozen=True)
class FieldCheck:
    """The six values solved from a two-face survey (`Tracker.solve_field_check`).

    `rzt` (float32, 6) is absolute, in updateRzt's order and units: entry 3
    (deg), 4 (mm), 5 (mm), 6 (deg), 23 (deg), 2 (mm); `uncertainty` the
    standard uncertainties (k = 1) in the same units, `correlation` their 6 by
    6 correlation matrix. `targets` are the targets used (measured in both
    faces), in the order of `two_face_before_mm` and `two_face_after_mm`, each
    target's two-face error with the tracker's values and with the estimate.
    `left_out` counts the targets measured in one face only.
    """

    rzt: NDArray[Any]
    uncertainty: NDArray[Any]
    correlation: NDArray[Any]
    targets: NDArray[Any]
    two_face_before_mm: NDArray[Any]
    two_face_after_mm: NDArray[Any]
    iterations: int
    left_out: int


def read_survey(path: PathLike, as_frame: bool = False) -> Any:
    """Read a survey file as `trackercomp field-check` reads it.

    Tab-separated text: one header line naming the five columns (any order,
    each once), one observation a line, "#" comments and blank lines
    skipped, CR LF or LF, a leading byte-order mark ignored. Returns a
    structured array of `SURVEY_DTYPE`, or a pandas DataFrame with the same
    columns when `as_frame` is true. The rules are the tool's, field for
    field: a field is its value and nothing else (no blank around a number
    or around ``front``/``back``). Raises `TrackerCompError` naming the
    file, the line and the column for what the tool refuses, and only for
    that.
    """
    name, data = read_file(path)
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    # Bytes as the tool takes them: a comment may hold any, a field that is
    # not UTF-8 is refused as no number or name is.
    text = data.decode("utf-8", "surrogateescape")

    header: Optional[List[str]] = None
    rows: List[Tuple[int, Dict[str, str]]] = []
    for number, line in enumerate(text.split("\n"), start=1):
        if line.endswith("\r"):
            line = line[:-1]
        if not line.strip(" \t\r\n") or line.startswith("#"):
            continue
        fields = line.split("\t")
        if header is None:
            header = _read_header(name, number, fields, SURVEY_COLUMNS, SURVEY_COLUMNS,
                                  "target, face, azimuth_deg, ...")
            continue
        if len(fields) != len(header):
            raise content_error(
                name, number, f"{len(fields)} fields, but the header names {len(header)} columns"
            )
        rows.append((number, dict(zip(header, fields))))
    if header is None:
        raise content_error(name, 0, "is empty: no header line and no observations")
    if not rows:
        raise content_error(name, 0, "has a header but no observations")

    out = np.zeros(len(rows), dtype=SURVEY_DTYPE)
    for i, (number, row) in enumerate(rows):

        def bad(column: str, expected: str) -> TrackerCompError:
            shown = _shown(row[column])
            shown = shown if len(shown) <= 60 else shown[:57] + "..."
            return content_error(name, number, f"column {column}: '{shown}' is not {expected}")

        field = row["target"]
        if not _INTEGER.match(field) or not 0 <= int(field) <= _TARGET_MAX:
            raise bad("target", f"a target number (a whole number from 0 to {_TARGET_MAX})")
        out["target"][i] = int(field)
        face = row["face"]
        if face not in ("front", "back"):
            raise bad("face", "'front' or 'back'")
        out["face"][i] = face
        for column, (low, high) in (("azimuth_deg", (-_AZIMUTH_LIMIT, _AZIMUTH_LIMIT)),
                                    ("elevation_deg", _ELEVATION_RANGE)):
            value = _number(row[column])
            if value is None or not np.isfinite(value):
                raise bad(column, "a finite number of degrees")
            if not low <= value <= high:
                raise bad(column, f"an angle from {low:g} to {high:g} degrees")
            out[column][i] = value
        field = row["distance_mm"]
        value = _number(field)
        with np.errstate(over="ignore"):
            as_float32 = np.float32(value) if value is not None else np.float32("nan")
        if value is None or not np.isfinite(as_float32):
            raise bad("distance_mm", "a finite number of mm")
        if not 0.0 < value <= _DISTANCE_LIMIT:
            raise bad("distance_mm", f"a distance in mm (above 0, up to {_DISTANCE_LIMIT:g})")
        out["distance_mm"][i] = value
    if as_frame:
        return import_pandas().DataFrame({column: out[column] for column in SURVEY_COLUMNS})
    return out


def _observations(survey: Any) -> NDArray[Any]:
    """The survey's rows as tc_field_observation records."""
    columns: Dict[str, Any] = {}
    for column in ("target", "azimuth_deg", "elevation_deg", "distance_mm", "face"):
        try:
            columns[column] = survey[column]
        except (KeyError, ValueError, IndexError):
            raise ValueError(f"the survey has no column '{column}'") from None
    values = {key: np.asarray(value) for key, value in columns.items()}
    n = len(values["target"])
    for key, value in values.items():
        if value.ndim != 1 or len(value) != n:
            raise ValueError(f"the survey's column '{key}' is not one value per observation")
    out = np.zeros(n, dtype=OBSERVATION_DTYPE)
    target = values["target"]
    if target.dtype.kind not in "iu":
        as_float = target.astype(np.float64)
        if not np.all(np.isfinite(as_float)) or not np.all(as_float == np.round(as_float)):
            raise ValueError("the survey's targets are not whole numbers")
        target = as_float
    if n and (target.min() < -2147483648 or target.max() > _TARGET_MAX):
        raise ValueError("a target number does not fit in 32 bits")
    out["target"] = target
    face = values["face"]
    if face.dtype.kind == "b":
        back = face
    else:
        text = np.char.strip(face.astype(str))
        unknown = ~np.isin(text, ("front", "back"))
        if unknown.any():
            raise ValueError(f"face '{face[np.argmax(unknown)]}' is not 'front' or 'back'")
        back = text == "back"
    out["back_face"] = back
    out["azimuth_deg"] = values["azimuth_deg"]
    out["elevation_deg"] = values["elevation_deg"]
    out["distance_mm"] = values["distance_mm"]
    return out


def solve(handle: ctypes.c_void_p, survey: Any, angle_sigma_arcsec: float,
          distance_sigma_mm: float) -> FieldCheck:
    observations = _observations(survey)
    capacity = max(len(observations) // 2, 1)
    targets = np.zeros(capacity, dtype=np.int32)
    before = np.zeros(capacity)
    after = np.zeros(capacity)
    result = _Result()
    result.targets = address(targets)
    result.two_face_before_mm = address(before)
    result.two_face_after_mm = address(after)
    result.target_capacity = capacity
    status = function("tc_field_check_solve")(
        handle, address(observations) if len(observations) else None, len(observations),
        float(angle_sigma_arcsec), float(distance_sigma_mm), ctypes.byref(result))
    if status != 0:
        why = function("tc_last_error_message")().decode("utf-8", "replace")
        raise TrackerCompError(status, why or f"solve_field_check: {status_text(status)}")
    used = int(result.target_count)
    return FieldCheck(
        rzt=np.array(result.rzt, dtype=np.float32),
        uncertainty=np.array(result.uncertainty, dtype=np.float64),
        correlation=np.array(result.correlation, dtype=np.float64).reshape(6, 6),
        targets=targets[:used].copy(),
        two_face_before_mm=before[:used].copy(),
        two_face_after_mm=after[:used].copy(),
        iterations=int(result.iterations),
        left_out=int(result.left_out_count),
    )
