"""Finding and loading the shared library that carries the C interface.

Searched in this order; the first that exists is loaded:
  1. TRACKERCOMP_LIBRARY: the library file, or a folder holding it (a build
     folder, for tests and development);
  2. the package's own folder (where an install places it);
  3. the system's library search (the library installed as a system package).
A TRACKERCOMP_LIBRARY that names nothing loadable is an error, not a reason
to fall back to another copy: a test run must use the library it names.
"""
from __future__ import annotations

import ctypes
import ctypes.util
import os
import threading
from typing import List, Optional

from ._names import library_names

ENVIRONMENT = "TRACKERCOMP_LIBRARY"
_lock = threading.Lock()
_library: Optional[ctypes.CDLL] = None


def _in_folder(folder: str) -> Optional[str]:
    for name in library_names():
        candidate = os.path.join(folder, name)
        if os.path.isfile(candidate):
            return candidate
    return None


def library_path() -> str:
    """The path of the library `load` loads (or the system name it asks for)."""
    named = os.environ.get(ENVIRONMENT)
    if named:
        if os.path.isdir(named):
            found = _in_folder(named)
            if found is None:
                raise OSError(
                    f"{ENVIRONMENT}={named}: the folder has none of {', '.join(library_names())}"
                )
            return found
        if not os.path.isfile(named):
            raise OSError(f"{ENVIRONMENT}={named}: no such file")
        return named
    found = _in_folder(os.path.dirname(os.path.abspath(__file__)))
    if found is not None:
        return found
    system = ctypes.util.find_library("trackercomp")
    if system is None:
        searched: List[str] = [os.path.dirname(os.path.abspath(__file__)), "the system's libraries"]
        raise OSError(
            "the trackercomp library was not found (looked in "
            + " and ".join(searched)
            + f"); set {ENVIRONMENT} to the library file or its build folder"
        )
    return system


def load() -> ctypes.CDLL:
    """The library, loaded once per process and its functions declared."""
    global _library
    with _lock:
        if _library is None:
            path = library_path()
            library = ctypes.CDLL(path)
            from . import _capi

            _capi.declare(library, path)
            _library = library
        return _library
