"""The ADM sample file (the replay format) and samples given as columns.

`trackercomp simulate` writes these files, `trackercomp adm replay` and
`trackercomp fly fit` read them, and so do `read_samples`, `iter_samples`
and `Tracker.process_adm`. A file is one header line naming the columns (in
any order), then one row per sample in time order; empty lines and lines
that start with "#" are skipped; lines end with LF or CR LF. A field is the
number and nothing else (no blanks around it, no hexadecimal form).

The rules every value keeps (the columns' ranges, whole numbers where the
column counts, time stamps that never go backwards) are the library's one
set: the tool, the C interface and this package read and check samples
through it, so a value one accepts the others accept too.

In memory the samples are a numpy structured array of `SAMPLE_DTYPE`; the
interferometer and true distances are NaN where the file says "-" (no
value), which is what they cannot otherwise be.
"""
from __future__ import annotations

import ctypes
import os
import re
from typing import (
    Any,
    Dict,
    Iterator,
    List,
    Literal,
    Mapping,
    Optional,
    Sequence,
    Tuple,
    overload,
)

import numpy as np
from numpy.typing import NDArray

from . import _capi
from ._errors import (
    STATUS_FILE,
    STATUS_NOT_LOADED,
    PathLike,
    TrackerCompError,
    content_error,
    import_pandas,
)

# Every column of the format, in the order the tool writes them (the C
# interface's TC_SAMPLE_... numbers), with the type the library takes it in.
SAMPLE_DTYPE = np.dtype(
    [
        ("time_ms", np.uint32),
        ("ref", np.bool_),
        ("source", np.uint8),
        ("use_acc", np.bool_),
        ("intensity_counts", np.float32),
        ("temperature_v", np.float32),
        ("thermal_rate_counts", np.float32),
        ("aux3", np.float32),
        ("aux4_counts", np.float32),
        ("aux5_counts", np.float32),
        ("distance_mm", np.float32),
        ("ifm_mm", np.float64),
        ("home_age_ms", np.float64),
        ("valid", np.bool_),
        ("true_mm", np.float64),
    ]
)

SAMPLE_COLUMNS: Tuple[str, ...] = tuple(SAMPLE_DTYPE.names or ())
REQUIRED_COLUMNS = ("time_ms", "intensity_counts", "temperature_v", "distance_mm")
# The value a column takes when the samples do not give it.
DEFAULTS: Dict[str, float] = {
    "ref": 0,
    "source": 0,
    "use_acc": 0,
    "thermal_rate_counts": 0.0,
    "aux3": 0.0,
    "aux4_counts": 0.0,
    "aux5_counts": 0.0,
    "ifm_mm": np.nan,
    "home_age_ms": 0.0,
    "valid": 1,
    "true_mm": np.nan,
}
_OPTIONAL_DISTANCES = ("ifm_mm", "true_mm")
# Rows a whole-file read starts with; it grows by half each time it is full
# (in place where the allocator can: large blocks move by remapping).
_FIRST_CAPACITY = 1 << 16


def _library() -> Any:
    from ._loader import load

    return load()


def _last_error() -> str:
    text: bytes = _library().tc_last_error_message() or b""
    return text.decode("utf-8", "replace")


def _file_refusal(status: int, path: PathLike) -> TrackerCompError:
    """The error for a sample file the library refused, with the package's
    codes for a file (STATUS_FILE) and for its content (STATUS_NOT_LOADED)."""
    from ._errors import file_error

    text = _last_error() or f"{os.fspath(path)}: cannot be read"
    code = STATUS_NOT_LOADED if status == _TC_E_BAD_FILE else status
    return file_error(code, text, path)


_TC_E_BAD_FILE = -9


class _Reader:
    """The library's sample-file reader: the header at opening, then batches."""

    def __init__(self, path: PathLike) -> None:
        from ._core import path_argument

        self.name = os.fspath(path)
        lib = _library()
        self.handle = ctypes.c_void_p()
        status = lib.tc_sample_reader_open(path_argument(path), ctypes.byref(self.handle))
        if status != 0:
            raise _file_refusal(status, path)
        present = ctypes.c_uint32()
        lib.tc_sample_reader_header(self.handle, ctypes.byref(present))
        self.present = tuple(c for i, c in enumerate(SAMPLE_COLUMNS) if present.value >> i & 1)

    def close(self) -> None:
        if self.handle:
            _library().tc_sample_reader_free(self.handle)
            self.handle = ctypes.c_void_p()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:  # the interpreter may be shutting down
            pass

    def read_into(self, out: NDArray[Any], start: int) -> int:
        """Fills out[start:] as far as the file goes; the rows written."""
        view = out[start:]
        columns = _capi.SampleColumns()
        columns.struct_size = ctypes.sizeof(columns)
        for i, name in enumerate(SAMPLE_COLUMNS):
            field = view[name]
            columns.column[i].data = field.ctypes.data if view.size else None
            columns.column[i].stride = field.strides[0] if view.size else 0
            columns.column[i].type = _capi.COLUMN_TYPES[field.dtype]
        count = ctypes.c_size_t()
        status = _library().tc_sample_reader_read(self.handle, ctypes.byref(columns), None,
                                                  view.size, ctypes.byref(count))
        if status != 0:
            raise _file_refusal(status, self.name)
        return int(count.value)


@overload
def read_samples(path: PathLike, as_frame: Literal[False] = False) -> NDArray[np.void]: ...
@overload
def read_samples(path: PathLike, as_frame: bool) -> Any: ...


def read_samples(path: PathLike, as_frame: bool = False) -> Any:
    """Read an ADM sample file of the replay format.

    Parameters
    ----------
    path : str or os.PathLike
        The sample file.
    as_frame : bool
        Return a pandas DataFrame with the same columns.

    Returns
    -------
    numpy.ndarray or pandas.DataFrame
        A structured array of `SAMPLE_DTYPE`, one row per sample: absent
        columns take their defaults, "-" reads as NaN (0 for home_age_ms).

    Raises
    ------
    TrackerCompFileNotFoundError
        The file does not exist (also a `FileNotFoundError`).
    TrackerCompError
        Anything the tool refuses too, naming the file, the line and the
        column: a missing or unknown column, a field that is not a number of
        the column's range, a row of the wrong length, time stamps that go
        backwards, a NUL byte, a file without samples.

    Notes
    -----
    The library parses the file in blocks and writes straight into the
    returned array, which grows in place: the peak memory stays within about
    1.5 times the array's size. `iter_samples` reads a file of any length in
    chunks.
    """
    reader = _Reader(path)
    try:
        out = np.zeros(_FIRST_CAPACITY, dtype=SAMPLE_DTYPE)
        n = 0
        while True:
            got = reader.read_into(out, n)
            n += got
            if n < out.size:
                break
            out.resize(out.size + out.size // 2, refcheck=False)
        out.resize(n, refcheck=False)
    finally:
        reader.close()
    return _frame(out) if as_frame else out


@overload
def iter_samples(path: PathLike, chunk_rows: int = ...,
                 as_frame: Literal[False] = False) -> Iterator[NDArray[np.void]]: ...
@overload
def iter_samples(path: PathLike, chunk_rows: int = ..., as_frame: bool = ...) -> Iterator[Any]: ...


def iter_samples(path: PathLike, chunk_rows: int = 1 << 16,
                 as_frame: bool = False) -> Iterator[Any]:
    """Read an ADM sample file in chunks, for logs too long to hold at once.

    Parameters
    ----------
    path : str or os.PathLike
        The sample file.
    chunk_rows : int
        The most rows a chunk holds (the last one may hold fewer).
    as_frame : bool
        Yield pandas DataFrames; their index counts the samples from the
        file's first, so the chunks' indexes continue one another.

    Yields
    ------
    numpy.ndarray or pandas.DataFrame
        Consecutive chunks of `SAMPLE_DTYPE` rows, as `read_samples` gives
        the whole file: the same values, the same checks (the time order is
        checked across chunks too), the same errors, raised when the chunk
        that holds the line is read.
    """
    rows = int(chunk_rows)
    if rows < 1:
        raise ValueError(f"chunk_rows: at least 1, not {chunk_rows}")
    reader = _Reader(path)
    try:
        first = 0
        while True:
            chunk = np.zeros(rows, dtype=SAMPLE_DTYPE)
            got = reader.read_into(chunk, 0)
            if got == 0:
                return
            chunk = chunk[:got]
            if as_frame:
                frame = _frame(chunk)
                frame.index = import_pandas().RangeIndex(first, first + got)
                yield frame
            else:
                yield chunk
            first += got
    finally:
        reader.close()


def _frame(array: NDArray[Any], index: Any = None) -> Any:
    names = array.dtype.names or ()
    return import_pandas().DataFrame({name: array[name] for name in names}, index=index)


def _is_frame(samples: Any) -> bool:
    return type(samples).__name__ == "DataFrame" and hasattr(samples, "columns")


def _plain(name: str, value: Any, index: Any = None) -> NDArray[Any]:
    """A column as a plain numpy array: refuses what would lose rows unseen
    (pandas' missing values, a numpy mask) or is no number."""
    dtype = getattr(value, "dtype", None)
    if dtype is not None and not isinstance(dtype, np.dtype):
        # A pandas extension type (Float32, Int64, boolean...): its missing
        # values have no number, and a silent NaN or 0 would move the row's
        # meaning.
        missing = np.asarray(value.isna())
        if missing.any():
            row = int(np.flatnonzero(missing)[0])
            label = index[row] if index is not None else row
            raise ValueError(
                f"samples: column {name} has a missing value (pd.NA) at index {label!r}: "
                "fill or drop such rows first (a lost ADM reading is NaN in a float column)")
        numpy_dtype = getattr(dtype, "numpy_dtype", None)
        value = value.to_numpy(dtype=numpy_dtype) if numpy_dtype is not None else value.to_numpy()
    elif hasattr(value, "to_numpy"):
        value = value.to_numpy()
    if isinstance(value, np.ma.MaskedArray):
        mask = np.broadcast_to(np.asarray(value.mask, dtype=bool), value.shape)
        if mask.any():
            row = int(np.flatnonzero(mask.reshape(-1))[0])
            raise ValueError(
                f"samples: column {name} is masked at row {row}: masked values are not "
                "samples; drop them (array[~array.mask]) or fill them first")
        value = np.asarray(value.data)
    array = np.asarray(value)
    if array.dtype.kind not in "biuf":
        raise TypeError(f"samples: column {name} must be numeric, not {array.dtype}")
    if array.ndim > 1:
        raise ValueError(f"samples: column {name} has {array.ndim} dimensions, not one")
    if np.dtype(array.dtype.newbyteorder("=")) not in _capi.COLUMN_TYPES:
        array = array.astype(np.float64 if array.dtype.kind == "f" else np.int64)
    elif not array.dtype.isnative:
        array = array.astype(array.dtype.newbyteorder("="))
    return array


def given_columns(samples: Any) -> Tuple[Dict[str, NDArray[Any]], int, Any]:
    """The sample columns `samples` gives, as plain arrays, their common
    length and the pandas index (None for other inputs).

    Checks the structure only: a mapping, structured array or DataFrame; the
    required columns present; one dimension and one length for every column
    of the format (a scalar stands for a whole column). Columns the format
    does not name are left out.
    """
    index = None
    if isinstance(samples, np.ndarray) and samples.dtype.names is not None:
        if samples.ndim != 1:
            raise ValueError(f"samples: a structured array of one dimension, not {samples.ndim}")
        # A masked record array's fields are masked arrays, judged one by one.
        raw: Dict[str, Any] = {name: samples[name] for name in samples.dtype.names}
    elif _is_frame(samples):
        index = samples.index
        raw = {str(name): samples[name] for name in samples.columns}
    elif isinstance(samples, Mapping):
        raw = dict(samples)
    else:
        raise TypeError(
            "samples: a dict of arrays, a numpy structured array or a pandas DataFrame, "
            f"not {type(samples).__name__}"
        )
    for name in REQUIRED_COLUMNS:
        if name not in raw:
            raise ValueError(f"samples: required column '{name}' is missing")
    arrays = {name: _plain(name, value, index) for name, value in raw.items()
              if name in SAMPLE_COLUMNS}
    lengths = {name: a.shape[0] for name, a in arrays.items() if a.ndim == 1}
    if not lengths:
        raise ValueError("samples: at least one column must be an array (a scalar has no length)")
    n = lengths["time_ms"] if "time_ms" in lengths else next(iter(lengths.values()))
    for name, length in lengths.items():
        if length != n:
            first = "time_ms" if "time_ms" in lengths else next(iter(lengths))
            raise ValueError(f"samples: column {name} has {length} values, {first} has {n}")
    return arrays, n, index


def column_struct(arrays: Mapping[str, NDArray[Any]]) -> "_capi.SampleColumns":
    """The C interface's view of the columns (each array's address, stride
    and type); the arrays must outlive its use."""
    columns = _capi.SampleColumns()
    columns.struct_size = ctypes.sizeof(columns)
    for i, name in enumerate(SAMPLE_COLUMNS):
        array = arrays.get(name)
        if array is None:
            continue
        columns.column[i].data = array.ctypes.data
        columns.column[i].stride = array.strides[0] if array.ndim == 1 else 0
        columns.column[i].type = _capi.COLUMN_TYPES[np.dtype(array.dtype)]
    return columns


def refusal(status: int, where: Any = None) -> Exception:
    """The error for a refused column value: the library's text, with the
    row named by the DataFrame's index label where there is one."""
    text = _last_error() or f"samples: refused (status {status})"
    if where is not None:
        text += f" (index {where!r})"
    if status == -11:  # TC_E_RANGE: a value breaks its column's rule
        return ValueError(text)
    return TrackerCompError(status, text)


def check_columns(arrays: Mapping[str, NDArray[Any]], n: int, index: Any = None) -> None:
    """Every value against its column's rule, in the library (ValueError naming the row)."""
    columns = column_struct(arrays)
    row = ctypes.c_size_t()
    status = _library().tc_sample_columns_check(ctypes.byref(columns), n, ctypes.byref(row),
                                                None)
    if status != 0:
        raise refusal(status, index[row.value] if index is not None and status == -11 else None)


def sample_columns(samples: Any, columns: Sequence[str] = SAMPLE_COLUMNS) -> Dict[str, NDArray[Any]]:
    """The sample columns of `samples`, checked and converted for the library.

    Parameters
    ----------
    samples : mapping, numpy structured array or pandas DataFrame
        Columns by the replay format's names. The required ones must be
        there; absent optional ones take their defaults; a scalar stands
        for a whole column; columns the format does not name are ignored.
    columns : sequence of str
        The columns to return.

    Returns
    -------
    dict of str to numpy.ndarray
        C-contiguous one-dimensional arrays of their `SAMPLE_DTYPE` type,
        of one common length.

    Raises
    ------
    ValueError
        A column of another length or more dimensions, a value its column's
        rule refuses (the library's rules, as for a sample file; NaN means
        "no value" in ifm_mm, home_age_ms and true_mm), time stamps that go
        backwards, missing values of a pandas nullable type, masked values.
    TypeError
        A column that is not numeric.
    """
    arrays, n, index = given_columns(samples)
    check_columns(arrays, n, index)
    out = {}
    for name in columns:
        value = arrays.get(name)
        target = SAMPLE_DTYPE[name]
        if value is None:
            out[name] = np.full(n, DEFAULTS[name], dtype=target)
        else:
            out[name] = np.ascontiguousarray(np.broadcast_to(value, (n,)), dtype=target)
        if name == "home_age_ms" and np.isnan(out[name]).any():
            out[name] = np.where(np.isnan(out[name]), 0.0, out[name])
    return out


# The survey file's reader (the field check's) judges its header line and its
# fields as the tool's table reader does, with these: the whole field and
# nothing else (no blank around it, ASCII digits only, no hexadecimal form),
# one optional sign. A number whose digits are not all zero but which reads
# as 0 lies below a double's range, and the tool refuses it (_number).
_NUMBER = re.compile(
    r"[+-]?(?:(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?|inf(?:inity)?|nan(?:\([0-9a-z_]*\))?)\Z",
    re.I)
_INTEGER = re.compile(r"[+-]?[0-9]+\Z")


def _shown(text: str) -> str:
    """A field for a message: bytes that are not UTF-8 (read with surrogateescape) as \\xNN."""
    return text.encode("utf-8", "surrogateescape").decode("utf-8", "backslashreplace")


def _number(field: str) -> Optional[float]:
    """The field as the tool's table reader reads a number; None where it refuses it."""
    if not _NUMBER.match(field):
        return None
    if field.lstrip("+-")[:3].lower() == "nan":
        return float("nan")
    value = float(field)
    if value == 0.0 and any(c in "123456789" for c in field.lower().partition("e")[0]):
        return None  # below a double's range
    return value


def _read_header(name: str, number: int, fields: Sequence[str],
                 columns: Sequence[str] = SAMPLE_COLUMNS,
                 required: Sequence[str] = REQUIRED_COLUMNS,
                 hint: str = "time_ms, intensity_counts, ...") -> List[str]:
    """The header line's columns, refused as the tool's table reader refuses them
    (the survey file's reader passes its own columns)."""
    header = []
    for field in fields:
        column = field.strip(" \t\r\n")  # as the tool trims a name
        if column not in columns:
            if _NUMBER.match(column):
                raise content_error(
                    name,
                    number,
                    f"expected the header line naming the columns ({hint}), found a data row",
                )
            raise content_error(name, number, f"unknown column '{_shown(column)}'")
        if column in header:
            raise content_error(name, number, f"column '{column}' appears twice")
        header.append(column)
    for column in required:
        if column not in header:
            raise content_error(name, number, f"required column '{column}' is missing")
    return header


def write_samples(path: PathLike, samples: Any, comment: Optional[str] = None) -> None:
    """Write samples as a sample file of the replay format, all columns.

    Parameters
    ----------
    path : str or os.PathLike
        The file, replaced whole: written beside it and renamed over it.
    samples : mapping, numpy structured array or pandas DataFrame
        As for `Tracker.process_adm` (absent optional columns are written
        with their defaults).
    comment : str, optional
        One line, written first after "# ".

    Notes
    -----
    Floats are written with nine significant digits, so every float32 reads
    back to the same bits; NaN interferometer and true distances are written
    as "-".
    """
    columns = sample_columns(samples)
    if comment is not None and ("\n" in comment or "\r" in comment):
        raise ValueError("comment: one line, without line breaks")
    n = len(columns["time_ms"])
    if n == 0:
        raise ValueError("samples: no samples (a sample file holds at least one)")
    text = [] if comment is None else [f"# {comment}"]
    text.append("\t".join(SAMPLE_COLUMNS))
    # One format per row over the columns as Python lists: the formatting
    # runs in C, row by row. "%.9g" of a float32 names it exactly.
    lists, formats = [], []
    for name in SAMPLE_COLUMNS:
        values = columns[name]
        if SAMPLE_DTYPE[name].kind in "bu":
            lists.append(values.astype(np.int64).tolist())
            formats.append("%d")
        elif name in _OPTIONAL_DISTANCES:
            lists.append(["-" if v != v else "%.6f" % v for v in values.tolist()])
            formats.append("%s")
        else:
            lists.append(values.tolist())
            formats.append("%.0f" if name == "home_age_ms" else "%.9g")
    row = "\t".join(formats)
    text.extend(row % values for values in zip(*lists))
    text.append("")
    _replace_file(os.fspath(path), "\n".join(text))


def _replace_file(name: str, text: str) -> None:
    folder = os.path.dirname(os.path.abspath(name))
    temporary = os.path.join(folder, f".{os.path.basename(name)}.{os.getpid()}.tmp")
    try:
        with open(temporary, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        os.replace(temporary, name)
    except OSError as error:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise TrackerCompError(STATUS_FILE, f"{name}: cannot be written ({error.strerror})") from None
