"""The ADM sample file (the replay format): raw samples as tab-separated text.

`trackercomp simulate` writes these files, `trackercomp adm replay` and
`trackercomp fly fit` read them, and so do `read_samples` and
`Tracker.process_adm`. A file is one header line naming the columns (in any
order), then one row per sample in time order; empty lines and lines that
start with "#" are skipped; lines end with LF or CR LF. The reader accepts
what the tool accepts and refuses what it refuses, naming the file, the
line and the column.

In memory the samples are a numpy structured array of `SAMPLE_DTYPE`; the
interferometer and true distances are NaN where the file says "-" (no
value), which is what they cannot otherwise be.
"""
from __future__ import annotations

import os
import re
from typing import Any, Dict, Mapping, Optional, Sequence, Tuple

import numpy as np

from ._errors import (
    STATUS_FILE,
    PathLike,
    TrackerCompError,
    content_error,
    import_pandas,
    read_file,
)

# Every column of the format, in the order the tool writes them, with the
# type the library takes it in.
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

SAMPLE_COLUMNS = SAMPLE_DTYPE.names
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
_FLAGS = ("ref", "use_acc", "valid")
_OPTIONAL_DISTANCES = ("ifm_mm", "true_mm")
# A lost ADM reading arrives as NaN; every other reading must be a number
# the library can take as a float.
_ANY_FLOAT = ("distance_mm",)

# What strtod takes and Python's float() would take too; Python also takes
# digit-group underscores and surrounding blanks, which the tool refuses.
_NUMBER = re.compile(r"[ \v\f\r]*[+-]?(?:(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?|inf(?:inity)?|nan)\Z", re.I)
_INTEGER = re.compile(r"[ \v\f\r]*[+-]?\d+\Z")
_TRAILING_BLANK = re.compile(r"[ \v\f](?:[\t\r]|$)", re.M)
_ROWS_AT_ONCE = 65536


def read_samples(path: PathLike, as_frame: bool = False) -> Any:
    """Read an ADM sample file of the replay format.

    Returns a structured array of `SAMPLE_DTYPE` (absent columns take their
    defaults, "-" reads as NaN), or a pandas DataFrame with the same columns
    when `as_frame` is true. Raises `TrackerCompError` naming the file, the
    line and the column for anything the tool would refuse too: a missing
    or unknown column, a field that is not a number of the column's range,
    a row of the wrong length, time stamps that go backwards, a file
    without samples.
    """
    name, data = read_file(path)
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        line = data.count(b"\n", 0, error.start) + 1
        raise content_error(name, line, "is not UTF-8 text") from None

    header: Optional[list] = None
    header_line = 0
    rows: list = []
    line_numbers: list = []
    for number, line in enumerate(text.split("\n"), start=1):
        if line.endswith("\r"):
            line = line[:-1]
        if not line.strip() or line.startswith("#"):
            continue
        if header is None:
            header = _read_header(name, number, line.split("\t"))
            header_line = number
            continue
        if line.count("\t") != len(header) - 1:
            raise content_error(
                name,
                number,
                f"{line.count(chr(9)) + 1} fields, but the header names {len(header)} columns",
            )
        rows.append(line)
        line_numbers.append(number)
    if header is None:
        raise content_error(name, 0, "is empty: no header line and no samples")
    if not rows:
        raise content_error(name, header_line, "has a header but no samples")

    out = np.zeros(len(rows), dtype=SAMPLE_DTYPE)
    for column in SAMPLE_COLUMNS:
        if column not in header:
            out[column] = DEFAULTS[column]
    # The header's names have underscores; only the rows' fields matter.
    body = "\n".join(rows)
    strict = "_" in body or _TRAILING_BLANK.search(body) is not None
    del body
    # In slices, so that a long file never has all its fields as strings at once.
    for start in range(0, len(rows), _ROWS_AT_ONCE):
        stop = min(start + _ROWS_AT_ONCE, len(rows))
        table = np.array([line.split("\t") for line in rows[start:stop]], dtype=str)
        lines = np.asarray(line_numbers[start:stop])
        for index, column in enumerate(header):
            out[column][start:stop] = _parse_column(name, lines, column, table[:, index], strict)
    _check_time_order(
        out["time_ms"], lambda i, message: content_error(name, int(line_numbers[i]), message)
    )
    return _frame(out) if as_frame else out


def _read_header(name: str, number: int, fields: Sequence[str],
                 columns: Sequence[str] = SAMPLE_COLUMNS,
                 required: Sequence[str] = REQUIRED_COLUMNS,
                 hint: str = "time_ms, intensity_counts, ...") -> list:
    """The header line's columns, refused as the tool's table reader refuses them
    (the survey file's reader passes its own columns)."""
    header = []
    for field in fields:
        column = field.strip()
        if column not in columns:
            if _NUMBER.match(column):
                raise content_error(
                    name,
                    number,
                    f"expected the header line naming the columns ({hint}), found a data row",
                )
            raise content_error(name, number, f"unknown column '{column}'")
        if column in header:
            raise content_error(name, number, f"column '{column}' appears twice")
        header.append(column)
    for column in required:
        if column not in header:
            raise content_error(name, number, f"required column '{column}' is missing")
    return header


def _parse_column(
    name: str, lines: np.ndarray, column: str, fields: np.ndarray, strict: bool
) -> np.ndarray:
    """One column's fields as numbers, refused as the tool refuses them.

    numpy converts a whole column at once; it also takes what Python's
    float() and int() take beyond the tool's strtod, namely blanks around a
    number and digit-group underscores. When the file has any of these
    (`strict`), every field is first matched one by one.
    """

    def bad(index: int, expected: str) -> TrackerCompError:
        return content_error(
            name, int(lines[index]), f"column {column}: '{fields[index]}' is not {expected}"
        )

    kind = SAMPLE_DTYPE[column]
    if kind.kind in "bu":
        if column == "time_ms":
            low, high, expected = 0, 4294967295, "a whole number of milliseconds (0 to 4294967295)"
        elif column == "source":
            low, high, expected = 0, 255, "a whole number from 0 to 255"
        else:
            low, high, expected = 0, 1, "0 or 1"
        values = _convert_all(fields, np.int64, _INTEGER, strict, lambda i: bad(i, expected))
        outside = np.flatnonzero((values < low) | (values > high))
        if outside.size:
            raise bad(int(outside[0]), expected)
        return values

    optional = column in _OPTIONAL_DISTANCES or column == "home_age_ms"
    absent = fields == "-" if optional else np.zeros(len(fields), bool)
    expected = "a finite number or '-'" if optional else "a number"
    values = _convert_all(
        np.where(absent, "nan", fields), np.float64, _NUMBER, strict, lambda i: bad(i, expected)
    )
    if kind == np.float32:
        # The library takes floats: round from the double the text names,
        # as the tool's strtod and cast do.
        with np.errstate(over="ignore"):
            values = values.astype(np.float32)
    if column not in _ANY_FLOAT:
        wrong = np.flatnonzero(~np.isfinite(values) & ~absent)
        if wrong.size:
            raise bad(int(wrong[0]), "a finite number or '-'" if optional else "a finite number")
    if column == "home_age_ms":
        values = np.where(absent, 0.0, values)
    return values


def _convert_all(fields: np.ndarray, dtype: Any, pattern: Any, strict: bool, bad: Any) -> np.ndarray:
    if strict:
        for index, field in enumerate(fields.tolist()):
            if not pattern.match(field):
                raise bad(index)
    try:
        return fields.astype(dtype)
    except (ValueError, OverflowError):
        pass
    for index, field in enumerate(fields.tolist()):
        try:
            value = int(field) if dtype is np.int64 else float(field)
            np.array([value], dtype=dtype)
        except (ValueError, OverflowError):
            raise bad(index) from None
    raise AssertionError("a column numpy refused converts field by field")


def _check_time_order(times: np.ndarray, fail: Any) -> None:
    back = np.flatnonzero(times[1:] < times[:-1])
    if back.size:
        i = int(back[0]) + 1
        raise fail(i, f"time_ms goes backwards ({int(times[i])} after {int(times[i - 1])})")


def _frame(array: np.ndarray) -> Any:
    return import_pandas().DataFrame({name: array[name] for name in array.dtype.names})


def _is_frame(samples: Any) -> bool:
    return type(samples).__name__ == "DataFrame" and hasattr(samples, "columns")


def given_columns(samples: Any) -> Tuple[Dict[str, np.ndarray], int]:
    """The columns `samples` gives, unconverted, and their common length.

    Checks the structure only: a mapping, structured array or DataFrame;
    known column names; the required ones present; one dimension and one
    length (a scalar stands for a whole column).
    """
    if isinstance(samples, np.ndarray) and samples.dtype.names is not None:
        if samples.ndim != 1:
            raise ValueError(f"samples: a structured array of one dimension, not {samples.ndim}")
        given = {name: samples[name] for name in samples.dtype.names}
    elif _is_frame(samples):
        given = {str(name): samples[name].to_numpy() for name in samples.columns}
    elif isinstance(samples, Mapping):
        given = dict(samples)
    else:
        raise TypeError(
            "samples: a dict of arrays, a numpy structured array or a pandas DataFrame, "
            f"not {type(samples).__name__}"
        )
    unknown = [name for name in given if name not in SAMPLE_COLUMNS]
    if unknown:
        raise ValueError(
            f"samples: unknown column '{unknown[0]}' (the columns are {', '.join(SAMPLE_COLUMNS)})"
        )
    for name in REQUIRED_COLUMNS:
        if name not in given:
            raise ValueError(f"samples: required column '{name}' is missing")
    arrays = {name: np.asarray(value) for name, value in given.items()}
    for name, a in arrays.items():
        if a.ndim > 1:
            raise ValueError(f"samples: column {name} has {a.ndim} dimensions, not one")
    lengths = {name: a.shape[0] for name, a in arrays.items() if a.ndim == 1}
    if not lengths:
        raise ValueError("samples: at least one column must be an array (a scalar has no length)")
    n = lengths["time_ms"] if "time_ms" in lengths else next(iter(lengths.values()))
    for name, length in lengths.items():
        if length != n:
            raise ValueError(f"samples: column {name} has {length} values, time_ms has {n}")
    return arrays, n


def sample_columns(samples: Any, columns: Sequence[str] = SAMPLE_COLUMNS) -> Dict[str, np.ndarray]:
    """The sample columns of `samples`, checked and converted for the library.

    `samples` is a mapping of column names to arrays, a numpy structured
    array or a pandas DataFrame with the replay format's column names. The
    required columns must be there; absent optional ones take their
    defaults; a scalar stands for a whole column. Every column becomes a
    C-contiguous one-dimensional array of its `SAMPLE_DTYPE` type, of one
    common length. Raises `ValueError` for an unknown column, a column of
    another length or more dimensions, a value outside its column's range (a
    fraction for a whole-number column, NaN or an infinity in any reading
    but the distance, a value beyond a float's range), time stamps that go
    backwards, and `TypeError` for a column that is not numeric.
    """
    arrays, n = given_columns(samples)
    out = {}
    for name in columns:
        out[name] = np.empty(n, dtype=SAMPLE_DTYPE[name])
        convert_column(name, arrays.get(name, DEFAULTS.get(name)), out[name])
    if "time_ms" in out:
        check_time_order(out["time_ms"])
    return out


_FLOAT32_MAX = float(np.finfo(np.float32).max)


def surely_valid(name: str, value: np.ndarray) -> bool:
    """True when a column certainly holds only values its meaning allows.

    Reductions only (min and max, which carry a NaN through), no array of
    the column's size: the quick look a batch takes before it packs. False
    means "look closer" (`convert_column` then finds the row, or accepts).
    """
    if value.dtype.kind not in "biuf":
        return False
    if value.size == 0:
        return True
    target = SAMPLE_DTYPE[name]
    if target.kind in "bu":
        if value.dtype == target or (target.kind == "b" and value.dtype.kind == "b"):
            return True
        if value.dtype.kind == "f":
            return False
        high = 1 if target.kind == "b" else int(np.iinfo(target).max)
        return bool(value.min() >= 0 and value.max() <= high)
    if name in _ANY_FLOAT:
        return True
    if name in _OPTIONAL_DISTANCES:
        return False
    if value.dtype.kind == "f" and value.dtype.itemsize <= 4:
        # One pass: a NaN or an infinity makes the sum no finite number (so
        # may finite values whose sum overflows: they are looked at closer).
        return bool(np.isfinite(value.sum()))
    low, high = float(value.min()), float(value.max())
    return -_FLOAT32_MAX <= low and high <= _FLOAT32_MAX  # False for NaN too


def check_time_order(times: np.ndarray) -> None:
    """Refuses time stamps that go backwards (ValueError naming the row)."""
    _check_time_order(times, lambda i, message: ValueError(f"samples: row {i}: {message}"))


def convert_column(name: str, value: Any, out: np.ndarray) -> None:
    """Checks one column's values against its `SAMPLE_DTYPE` meaning and writes them to `out`.

    `out` may be a field of a record array (any numeric type that holds the
    column's values); the values are cast as they are written, in one pass.
    """
    value = np.asarray(value)
    target = SAMPLE_DTYPE[name]
    if value.dtype.kind not in "biuf":
        raise TypeError(f"samples: column {name} must be numeric, not {value.dtype}")
    value = np.broadcast_to(value, out.shape)
    if target.kind in "bu":
        # A column of the library's own type holds nothing else; others are checked.
        if value.dtype != target and not (target.kind == "b" and value.dtype.kind == "b"):
            if value.dtype.kind == "f":
                with np.errstate(invalid="ignore"):
                    whole = np.isfinite(value) & (value == np.floor(value))
                if not whole.all():
                    i = int(np.flatnonzero(~whole)[0])
                    raise ValueError(
                        f"samples: column {name}, row {i}: {value[i]} is not a whole number")
            high = 1 if target.kind == "b" else np.iinfo(target).max
            outside = (value < 0) | (value > high)
            if outside.any():
                i = int(np.flatnonzero(outside)[0])
                raise ValueError(
                    f"samples: column {name}, row {i}: {value[i]} is outside 0 to {high}")
        out[...] = value
        return
    with np.errstate(over="ignore", invalid="ignore"):
        out[...] = value.astype(target, copy=False) if out.dtype != target else value
    if name not in _ANY_FLOAT:
        bad = ~np.isfinite(out)
        if name in _OPTIONAL_DISTANCES:
            bad &= ~np.isnan(out)  # NaN: no value
        if bad.any():
            i = int(np.flatnonzero(bad)[0])
            kind = "beyond a float's range" if np.isfinite(value[i]) else "not a finite number"
            raise ValueError(f"samples: column {name}, row {i}: {value[i]} is {kind}")


def write_samples(path: PathLike, samples: Any, comment: Optional[str] = None) -> None:
    """Write samples as a sample file of the replay format, all columns.

    `samples` as for `Tracker.process_adm` (absent optional columns are
    written with their defaults). Floats are written with nine significant
    digits, so every float32 reads back to the same bits; NaN
    interferometer and true distances are written as "-". An optional
    `comment` goes into a first "#" line. The file replaces `path` whole:
    it is written beside it and renamed over it.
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
