"""What every wrapper needs: the library, status checks, paths and array arguments."""
from __future__ import annotations

import ctypes
import functools
import os
import threading
from typing import Any, Optional, Tuple, TypeVar

import numpy as np
from numpy.typing import NDArray

from . import _loader
from ._errors import PathLike as PathLike
from ._errors import TrackerCompError, file_error

TC_E_NOT_IMPLEMENTED = -7


def function(name: str) -> Any:
    """The C function `name` of the loaded library."""
    found = getattr(_loader.load(), name, None)
    if found is None:
        raise TrackerCompError(
            TC_E_NOT_IMPLEMENTED, f"{name}: the loaded library does not provide it"
        )
    return found


def status_text(status: int) -> str:
    text: bytes = function("tc_status_string")(int(status)) or b""
    return text.decode("utf-8", "replace")


def last_error_text() -> str:
    """The library's text for the calling thread's last failing call ("" if none)."""
    try:
        text: bytes = function("tc_last_error_message")() or b""
    except TrackerCompError:  # a library without it
        return ""
    return text.decode("utf-8", "replace")


def check(status: int, what: str, path: Optional[PathLike] = None) -> None:
    """Raises `TrackerCompError` for a failure status.

    The message is the library's own text for the failure (which names the
    file, line and value of a refused file), else `what` and the status
    text. With `path`, a file that does not exist raises
    `TrackerCompFileNotFoundError`.
    """
    if status != 0:
        text = last_error_text()
        message = f"{what}: {text}" if text and path is None and not text.startswith(what) else (
            text or f"{what}: {status_text(status)}")
        raise file_error(status, message, path)


# The C interface's TC_FILE_KIND_... numbers.
FILE_KIND_PRM = 1
FILE_KIND_BSPLINE = 2
FILE_KIND_LANDFORM = 3
FILE_KIND_FLY_TABLE = 4
FILE_KIND_SAMPLES = 5


def kind_check(path: Optional[PathLike], kind: int) -> None:
    """Raises `TrackerCompError` naming both kinds when the file at `path` is
    of a known kind other than `kind` (the library's detection, the tool's)."""
    if path is None:
        return
    try:
        call = function("tc_file_kind_check")
    except TrackerCompError:
        return  # an older library
    status = call(path_argument(path), kind)
    if status == _TC_E_BAD_FILE:
        raise TrackerCompError(_STATUS_NOT_LOADED, last_error_text())


_TC_E_BAD_FILE = -9
_STATUS_NOT_LOADED = 304


def path_argument(path: Optional[PathLike]) -> Optional[bytes]:
    """A path as the UTF-8 bytes the C interface takes (None stays None).

    A path that is no valid UTF-8 (a Linux file name of other bytes) keeps
    its bytes, and the library refuses it with TC_E_INVALID_UTF8; a NUL
    would cut the path short unseen, so it is refused here.
    """
    if path is None:
        return None
    text = os.fspath(path)
    data = text if isinstance(text, bytes) else text.encode("utf-8", "surrogateescape")
    if b"\0" in data:
        raise ValueError(f"path {text!r} contains a NUL character")
    return data


def float_arrays(
    names: Tuple[str, ...], values: Tuple[Any, ...], dtype: Any
) -> Tuple[Tuple[NDArray[Any], ...], Tuple[int, ...], bool]:
    """Broadcasts the arguments to one shape as C-contiguous arrays of `dtype`.

    Returns the flat arrays, the common shape and whether every argument was
    a scalar (the caller then returns a scalar). Refuses what is not real
    numbers (TypeError) and arguments that do not broadcast (ValueError),
    naming them.
    """
    arrays = []
    for name, value in zip(names, values):
        array = np.asarray(value)
        if array.dtype.kind not in "biuf":
            raise TypeError(f"{name}: real numbers, not {array.dtype}")
        arrays.append(array)
    try:
        shape = np.broadcast_shapes(*(a.shape for a in arrays))
    except ValueError:
        shapes = ", ".join(f"{n} {a.shape}" for n, a in zip(names, arrays))
        raise ValueError(f"the arguments do not broadcast to one shape: {shapes}") from None
    flat = tuple(
        np.ascontiguousarray(np.broadcast_to(a, shape), dtype=dtype).reshape(-1) for a in arrays
    )
    return flat, shape, all(a.ndim == 0 for a in arrays)


def address(array: Optional[NDArray[Any]]) -> Optional[int]:
    return None if array is None else array.ctypes.data


class Owner:
    """Keeps a library object alive while calls use it from other threads.

    Batch calls release the interpreter lock, so another thread may call
    `close` while the library still works on the object: `close` waits
    until every call that uses it has returned, and a call after `close`
    raises ValueError. Classes hold one as `_owner` and mark their methods
    with `uses_object`.
    """

    def __init__(self, what: str) -> None:
        self.what = what
        self.users = 0  # threads inside a call
        self.closed = False
        self.condition = threading.Condition()
        self.depth = threading.local()  # a call's calls of further methods

    def enter(self) -> None:
        depth = getattr(self.depth, "value", 0)
        if depth == 0:
            with self.condition:
                if self.closed:
                    raise ValueError(f"the {self.what} is closed")
                self.users += 1
        self.depth.value = depth + 1

    def leave(self) -> None:
        self.depth.value -= 1
        if self.depth.value == 0:
            with self.condition:
                self.users -= 1
                self.condition.notify_all()

    def close(self) -> bool:
        """Marks the object closed once no call uses it; False when it already was."""
        with self.condition:
            if self.closed:
                return False
            self.closed = True
            while self.users:
                self.condition.wait()
            return True


_H = TypeVar("_H", bound="Handle")


class Handle:
    """What every object holding a library handle shares: `close` on garbage
    collection and at the end of a `with` block, and the handle while open.

    A subclass sets `_handle` and `_closed_text` and defines `close`.
    """

    _handle: ctypes.c_void_p
    _closed_text = "the object is closed"

    def close(self) -> None:
        raise NotImplementedError

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:  # the interpreter may be shutting down
            pass

    def __enter__(self: _H) -> _H:
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    def _closed_repr(self, text: str) -> str:
        owner = getattr(self, "_owner", None)
        closed = not self._handle or (owner is not None and owner.closed)
        return f"<{text} closed>" if closed else text

    def _live(self) -> ctypes.c_void_p:
        if not self._handle:
            raise ValueError(self._closed_text)
        return self._handle


def uses_object(cls: Any) -> Any:
    """Wraps every public method and property of `cls` in its `_owner`'s enter and leave."""

    def guard(method: Any) -> Any:
        @functools.wraps(method)
        def guarded(self: Any, *args: Any, **kwargs: Any) -> Any:
            self._owner.enter()
            try:
                return method(self, *args, **kwargs)
            finally:
                self._owner.leave()

        return guarded

    for name, member in list(vars(cls).items()):
        if name.startswith("_") or name == "close":
            continue
        if isinstance(member, property):
            setattr(cls, name, property(guard(member.fget), doc=member.__doc__))
        elif callable(member) and not isinstance(member, (staticmethod, classmethod)):
            setattr(cls, name, guard(member))
    return cls
