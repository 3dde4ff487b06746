"""The ADM module's data-collection and trend files.

With data collection on, the library writes into the current directory
"ADMSignalData_%d.dat" and "ADMReferenceData_%d.dat" (one header line, then
one row per sample, every value printed with "%f"), and at every fit of the
optical-reference trend an "ORTrendCalc_%d.dat": the frame number, a header,
the (time, length) points the line was fitted to and, last, the fitted
intercept and slope. Lines end with CR LF. A file can be read while the
library still writes it: a last line without its line end is left out.
"""
from __future__ import annotations

import os
from typing import Any, Dict, Optional

import numpy as np

from ._errors import PathLike, content_error, import_pandas, read_file

# The header the library writes, as it stands: the field names of the
# structured array.
DATA_COLUMNS = (
    "TimeStamp",
    "Ref_Flag",
    "ADMTemp1(V)",
    "ADMIntensity(V)",
    "ADMRawData(mm)",
    "AfterThermal(mm)",
    "After2D(mm)",
    "AfterTrend(mm)",
    "AfterLinear(mm)",
    "AfterRTOffset(mm)",
    "FinalDistance(mm)",
    "ORCoef0",
    "ORCoef1",
    "RTOffset(mm)",
)
DATA_DTYPE = np.dtype(
    [("TimeStamp", np.uint32), ("Ref_Flag", np.bool_)]
    + [(name, np.float64) for name in DATA_COLUMNS[2:]]
)
TREND_DTYPE = np.dtype([("Time", np.float64), ("Length", np.float64)])


class DataFileArray(np.ndarray):
    """A structured array read from a data file, with what the file says about it.

    `kind` is "signal" or "reference" for the data files (from the file's
    name; "data" when the name is neither), "trend" for a trend file.
    `meta` holds the trend file's "frame" (int) and "coefficients"
    (intercept in mm, slope in mm/h, as the file prints them); it is empty
    for the data files.
    """

    kind: str
    meta: Dict[str, Any]

    def __array_finalize__(self, obj: Optional[np.ndarray]) -> None:
        self.kind = getattr(obj, "kind", "data")
        self.meta = dict(getattr(obj, "meta", {}))


def read_data_file(path: PathLike, as_frame: bool = False) -> Any:
    """Read an "ADMSignalData_*", "ADMReferenceData_*" or "ORTrendCalc_*" file.

    Returns a `DataFileArray` (a structured array; for the data files the
    fields are the header's names, "TimeStamp" as the uint32 the library
    took, "Ref_Flag" as bool, the rest as float64; for a trend file the
    points "Time" (h) and "Length" (mm)), or with `as_frame` a pandas
    DataFrame whose `attrs` hold `kind` and `meta`. The kind comes from the
    first line, not from the file's name. Raises `TrackerCompError` naming
    the file (and the line) when it cannot be read or is neither kind.
    """
    name, data = read_file(path)
    text = data.decode("latin-1")
    lines = text.split("\n")
    # The last piece has no line end: empty for a complete file, the part
    # of a line the library has not finished otherwise.
    lines = [line[:-1] if line.endswith("\r") else line for line in lines[:-1]]
    if not lines:
        raise content_error(name, 0, "is empty (or its first line is not complete)")
    if lines[0].split("\t") == list(DATA_COLUMNS):
        array = _read_rows(name, lines, 1, DATA_DTYPE)
        base = os.path.basename(name)
        array.kind = (
            "signal"
            if base.startswith("ADMSignalData_")
            else "reference" if base.startswith("ADMReferenceData_") else "data"
        )
    elif lines[0].startswith("Frame#\t"):
        array = _read_trend(name, lines)
    else:
        raise content_error(
            name,
            1,
            "is neither an ADM data file (first line 'TimeStamp\\tRef_Flag\\t...') "
            "nor a trend file (first line 'Frame#\\t<frame>')",
        )
    if not as_frame:
        return array
    frame = import_pandas().DataFrame(
        {field: np.asarray(array[field]) for field in array.dtype.names}
    )
    frame.attrs["kind"] = array.kind
    frame.attrs.update(array.meta)
    return frame


def _read_rows(name: str, lines: list, first: int, dtype: np.dtype) -> DataFileArray:
    """Rows `first`.. of `lines` as tab-separated numbers of `dtype`'s fields."""
    columns = len(dtype.names)
    rows = []
    for index in range(first, len(lines)):
        fields = lines[index].split("\t")
        if len(fields) != columns:
            raise content_error(name, index + 1, f"{len(fields)} fields, not {columns}")
        rows.append(fields)
    out = np.zeros(len(rows), dtype=dtype).view(DataFileArray)
    if not rows:
        return out
    table = np.array(rows, dtype=str)
    for column, field in enumerate(dtype.names):
        try:
            values = table[:, column].astype(np.float64)
        except ValueError:
            for row, text in enumerate(table[:, column].tolist()):
                try:
                    float(text)
                except ValueError:
                    raise content_error(
                        name, first + row + 1, f"{field}: '{text}' is not a number"
                    ) from None
            raise
        if dtype[field] == np.uint32:
            # "%d" of the 32-bit time stamp: past 2^31 ms it prints negative.
            values = values.astype(np.int64) & 0xFFFFFFFF
        out[field] = values
    return out


def _read_trend(name: str, lines: list) -> DataFileArray:
    try:
        frame = int(lines[0].split("\t")[1])
    except (IndexError, ValueError):
        raise content_error(name, 1, "'Frame#' is not followed by a whole number") from None
    if len(lines) < 2 or lines[1] != "Time\tLength":
        raise content_error(name, 2, "expected the header 'Time\\tLength'")
    rows = _read_rows(name, lines, 2, TREND_DTYPE)
    if rows.size == 0:
        raise content_error(name, 0, "has no coefficient line (the library writes it last)")
    array = rows[:-1].copy().view(DataFileArray)
    array.kind = "trend"
    array.meta = {
        "frame": frame,
        "coefficients": (float(rows["Time"][-1]), float(rows["Length"][-1])),
    }
    return array
