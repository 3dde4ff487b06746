"""The package's one exception, the result codes it carries, and what the
file readers share: the path type, reading a file, the error for refused
content and the optional pandas."""
from __future__ import annotations

import os
from typing import Any, Tuple, Union

PathLike = Union[str, "os.PathLike[str]"]

# The library's own result codes that the package's Python code raises as
# well, so that a caller sees one code for one kind of failure whichever
# side found it.
STATUS_FILE = 301  # a file cannot be opened, read or written
STATUS_NOT_LOADED = 304  # a file's content is not what it must be


class TrackerCompError(Exception):
    """A failure of the library (or of a file this package reads).

    `code` is the status the C interface returned (the library's own result
    code, or one of the interface's own codes), `message` the text
    `tc_status_string` gives for it, with the file or the operation named
    where there is one. Arguments that are wrong before anything reaches the
    library raise `ValueError` or `TypeError` instead.
    """

    def __init__(self, code: int, message: str) -> None:
        super().__init__(code, message)
        self.code = int(code)
        self.message = message

    def __str__(self) -> str:
        return f"{self.message} (code {self.code})"


def read_file(path: PathLike) -> Tuple[str, bytes]:
    """The file's name and bytes; TrackerCompError naming it when it cannot be read."""
    name = os.fspath(path)
    try:
        with open(name, "rb") as f:
            return name, f.read()
    except OSError as error:
        raise TrackerCompError(STATUS_FILE, f"{name}: cannot be read ({error.strerror})") from None


def content_error(name: str, line: int, message: str) -> TrackerCompError:
    """The error for a file whose content is refused, naming the line (0: the file as a whole)."""
    where = f"{name}:{line}" if line > 0 else name
    return TrackerCompError(STATUS_NOT_LOADED, f"{where}: {message}")


def import_pandas() -> Any:
    """pandas, which only the readers' as_frame=True needs."""
    try:
        import pandas
    except ImportError:
        raise ImportError("as_frame=True needs pandas (Debian: python3-pandas)") from None
    return pandas
