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
from typing import Any, Dict, Iterator, List, Literal, Optional, Tuple, overload

import numpy as np
from numpy.typing import NDArray

from ._errors import (
    STATUS_FILE,
    PathLike,
    TrackerCompError,
    TrackerCompFileNotFoundError,
    content_error,
    import_pandas,
)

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


class DataFileArray(np.ndarray):  # type: ignore[type-arg]
    """A structured array read from a data file, with what the file says about it.

    `kind` is "signal" or "reference" for the data files (from the file's
    name; "data" when the name is neither), "trend" for a trend file.
    `meta` holds the trend file's "frame" (int) and "coefficients"
    (intercept in mm, slope in mm/h, as the file prints them); it is empty
    for the data files.
    """

    kind: str
    meta: Dict[str, Any]

    def __array_finalize__(self, obj: Optional[NDArray[Any]]) -> None:
        self.kind = getattr(obj, "kind", "data")
        self.meta = dict(getattr(obj, "meta", {}))


def _lines(path: PathLike, chunk_rows: int) -> Iterator[Tuple[str, int, List[str]]]:
    """The file's complete lines without their ends, `chunk_rows` at a time,
    with the file's name and the line number of each chunk's first line.

    The last piece of the file has no line end: empty for a complete file,
    the part of a line the library has not finished otherwise; it is left
    out.
    """
    name = os.fspath(path)
    try:
        handle = open(name, "rb")
    except FileNotFoundError:
        raise TrackerCompFileNotFoundError(STATUS_FILE, f"{name}: no such file", name) from None
    except OSError as error:
        raise TrackerCompError(STATUS_FILE, f"{name}: cannot be read ({error.strerror})") from None
    with handle:
        first = 1
        chunk: List[str] = []
        for raw in handle:
            if not raw.endswith(b"\n"):
                break
            line = raw[:-1].decode("latin-1")
            chunk.append(line[:-1] if line.endswith("\r") else line)
            if len(chunk) == chunk_rows:
                yield name, first, chunk
                first += len(chunk)
                chunk = []
        if chunk or first == 1:
            yield name, first, chunk


def _kind(name: str, header: str) -> str:
    if header.split("\t") == list(DATA_COLUMNS):
        base = os.path.basename(name)
        return ("signal" if base.startswith("ADMSignalData_")
                else "reference" if base.startswith("ADMReferenceData_") else "data")
    if header.startswith("Frame#\t"):
        return "trend"
    raise content_error(
        name,
        1,
        "is neither an ADM data file (first line 'TimeStamp\\tRef_Flag\\t...') "
        "nor a trend file (first line 'Frame#\\t<frame>')",
    )


def _as_frame(array: DataFileArray, first_row: int = 0) -> Any:
    pandas = import_pandas()
    names = array.dtype.names or ()
    frame = pandas.DataFrame({field: np.asarray(array[field]) for field in names},
                             index=pandas.RangeIndex(first_row, first_row + len(array)))
    frame.attrs["kind"] = array.kind
    frame.attrs.update(array.meta)
    return frame


@overload
def read_data_file(path: PathLike, as_frame: Literal[False] = False) -> DataFileArray: ...
@overload
def read_data_file(path: PathLike, as_frame: bool) -> Any: ...


def read_data_file(path: PathLike, as_frame: bool = False) -> Any:
    """Read an "ADMSignalData_*", "ADMReferenceData_*" or "ORTrendCalc_*" file.

    Parameters
    ----------
    path : str or os.PathLike
        The file.
    as_frame : bool
        Return a pandas DataFrame whose `attrs` hold `kind` and `meta`.

    Returns
    -------
    DataFileArray or pandas.DataFrame
        A structured array: for the data files the fields are the header's
        names, "TimeStamp" as the uint32 the library took, "Ref_Flag" as
        bool, the rest as float64; for a trend file the points "Time" (h)
        and "Length" (mm). The kind comes from the first line, not from the
        file's name.

    Raises
    ------
    TrackerCompFileNotFoundError
        The file does not exist (also a `FileNotFoundError`).
    TrackerCompError
        The file cannot be read or is neither kind (naming the file and the
        line).
    """
    chunks = list(_data_chunks(path, 1 << 16))
    array = chunks[0] if len(chunks) == 1 else np.concatenate(chunks).view(DataFileArray)
    array.kind, array.meta = chunks[0].kind, chunks[0].meta
    return _as_frame(array) if as_frame else array


@overload
def iter_data_file(path: PathLike, chunk_rows: int = ...,
                   as_frame: Literal[False] = False) -> Iterator[DataFileArray]: ...
@overload
def iter_data_file(path: PathLike, chunk_rows: int = ..., as_frame: bool = ...) -> Iterator[Any]: ...


def iter_data_file(path: PathLike, chunk_rows: int = 1 << 16,
                   as_frame: bool = False) -> Iterator[Any]:
    """Read a data file in chunks of at most `chunk_rows` rows, for files too long to hold.

    Parameters
    ----------
    path : str or os.PathLike
        An "ADMSignalData_*" or "ADMReferenceData_*" file (a trend file, which
        is short, comes as one chunk).
    chunk_rows : int
        The most rows a chunk holds.
    as_frame : bool
        Yield DataFrames whose index counts the rows from the file's first.

    Yields
    ------
    DataFileArray or pandas.DataFrame
        Consecutive chunks, as `read_data_file` gives the whole file.
    """
    rows = int(chunk_rows)
    if rows < 1:
        raise ValueError(f"chunk_rows: at least 1, not {chunk_rows}")
    first = 0
    for chunk in _data_chunks(path, rows):
        yield _as_frame(chunk, first) if as_frame else chunk
        first += len(chunk)


def _data_chunks(path: PathLike, chunk_rows: int) -> Iterator[DataFileArray]:
    pieces = _lines(path, chunk_rows)
    name, start, lines = next(pieces)
    if not lines:
        raise content_error(name, 0, "is empty (or its first line is not complete)")
    kind = _kind(name, lines[0])
    if kind == "trend":
        everything = lines + [line for _, _, more in pieces for line in more]
        yield _read_trend(name, everything)
        return
    head = _read_rows(name, lines, 1, DATA_DTYPE)
    head.kind = kind
    yield head
    for name, start, lines in pieces:
        chunk = _read_rows(name, lines, 0, DATA_DTYPE, start - 1)
        chunk.kind = kind
        yield chunk


def _read_rows(name: str, lines: List[str], first: int, dtype: np.dtype[Any],
               line_offset: int = 0) -> DataFileArray:
    """Rows `first`.. of `lines` as tab-separated numbers of `dtype`'s fields;
    `line_offset` is the file line before lines[0]."""
    names = dtype.names or ()
    columns = len(names)
    rows = []
    for index in range(first, len(lines)):
        fields = lines[index].split("\t")
        if len(fields) != columns:
            raise content_error(name, line_offset + index + 1,
                                f"{len(fields)} fields, not {columns}")
        rows.append(fields)
    out = np.zeros(len(rows), dtype=dtype).view(DataFileArray)
    if not rows:
        return out
    table = np.array(rows, dtype=str)
    for column, field in enumerate(names):
        try:
            values = table[:, column].astype(np.float64)
        except ValueError:
            for row, text in enumerate(table[:, column].tolist()):
                try:
                    float(text)
                except ValueError:
                    raise content_error(
                        name, line_offset + first + row + 1, f"{field}: '{text}' is not a number"
                    ) from None
            raise
        if dtype[field] == np.uint32:
            # "%d" of the 32-bit time stamp: past 2^31 ms it prints negative.
            out[field] = values.astype(np.int64) & 0xFFFFFFFF
        else:
            out[field] = values
    return out


def _read_trend(name: str, lines: List[str]) -> DataFileArray:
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
