"""The package's exceptions and warning, the result codes they carry, and
what the file readers share: the path type, reading a file, the error for
refused content and the optional pandas."""
from __future__ import annotations

import importlib
import os
from typing import Any, Optional, Tuple, Union

PathLike = Union[str, "os.PathLike[str]"]

# The library's own result codes that the package's Python code raises as
# well, so that a caller sees one code for one kind of failure whichever
# side found it.
STATUS_FILE = 301  # a file cannot be opened, read or written
STATUS_NOT_LOADED = 304  # a file's content is not what it must be


class TrackerCompError(Exception):
    """A failure of the library (or of a file this package reads).

    Attributes
    ----------
    code : int
        The status the C interface returned (the library's own result code,
        or one of the interface's own negative codes).
    message : str
        Why: the library's own text where it gives one (naming the file, the
        line and the value of a refused file), else the operation and the
        text `tc_status_string` gives for the code.

    Arguments that are wrong before anything reaches the library raise
    `ValueError` or `TypeError` instead.
    """

    def __init__(self, code: int, message: str) -> None:
        super().__init__(code, message)
        self.code = int(code)
        self.message = message

    def __str__(self) -> str:
        return f"{self.message} (code {self.code})"


class TrackerCompFileNotFoundError(TrackerCompError, FileNotFoundError):
    """A file the call names does not exist.

    Both a `TrackerCompError` (with `code` and `message`) and a
    `FileNotFoundError` (with `filename`), so that either ``except`` finds it.
    """

    def __init__(self, code: int, message: str, filename: str) -> None:
        super().__init__(code, message)
        self.filename = filename
        self.errno = 2
        self.strerror = "No such file or directory"

    def __str__(self) -> str:
        return TrackerCompError.__str__(self)


class TrackerCompWarning(UserWarning):
    """Something a reader of the library repaired or noted while loading.

    A value replaced by the file format's rule (a "repair" finding), an
    error the lenient start-up (``Tracker(..., strict=False)``) went past,
    or a note about the file; the load went on. `warnings.simplefilter("error",
    TrackerCompWarning)` turns them into errors.
    """


def file_error(code: int, message: str, path: Optional[PathLike]) -> TrackerCompError:
    """The error for a failed call on `path`: the not-found subclass when the
    file does not exist."""
    if path is not None:
        name = os.fspath(path)
        if isinstance(name, str) and name and not os.path.exists(name):
            return TrackerCompFileNotFoundError(code, message, name)
    return TrackerCompError(code, message)


def read_file(path: PathLike) -> Tuple[str, bytes]:
    """The file's name and bytes; TrackerCompError naming it when it cannot be read."""
    name = os.fspath(path)
    try:
        with open(name, "rb") as f:
            return name, f.read()
    except FileNotFoundError:
        raise TrackerCompFileNotFoundError(STATUS_FILE, f"{name}: no such file", name) from None
    except OSError as error:
        raise TrackerCompError(STATUS_FILE, f"{name}: cannot be read ({error.strerror})") from None


def content_error(name: str, line: int, message: str) -> TrackerCompError:
    """The error for a file whose content is refused, naming the line (0: the file as a whole)."""
    where = f"{name}:{line}" if line > 0 else name
    return TrackerCompError(STATUS_NOT_LOADED, f"{where}: {message}")


def import_pandas() -> Any:
    """pandas, which only the readers' as_frame=True needs."""
    try:
        return importlib.import_module("pandas")
    except ImportError:
        raise ImportError("as_frame=True needs pandas (Debian: python3-pandas)") from None
