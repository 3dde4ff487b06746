"""The file names of the shared library on each platform (first: the one a build places)."""
import sys
from typing import List

# The library's major version: its soname's number.
MAJOR = 2


def library_names(platform: str = sys.platform) -> List[str]:
    if platform.startswith("win") or platform == "cygwin":
        return ["trackercomp.dll", "libtrackercomp.dll"]
    if platform == "darwin":
        return [f"libtrackercomp.{MAJOR}.dylib", "libtrackercomp.dylib"]
    return [f"libtrackercomp.so.{MAJOR}", "libtrackercomp.so"]
