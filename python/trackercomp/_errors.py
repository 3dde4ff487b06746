"""The package's one exception and the result codes it carries."""
from __future__ import annotations

import os
from typing import Tuple, Union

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


def read_file(path: Union[str, "os.PathLike[str]"]) -> Tuple[str, bytes]:
    """The file's name and bytes; TrackerCompError naming it when it cannot be read."""
    name = os.fspath(path)
    try:
        with open(name, "rb") as f:
            return name, f.read()
    except OSError as error:
        raise TrackerCompError(STATUS_FILE, f"{name}: cannot be read ({error.strerror})") from None
