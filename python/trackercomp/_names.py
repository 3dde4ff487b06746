"""The file names of the shared library, on each platform (first: the one a build places)."""
import sys
from typing import List


def library_names(platform: str = sys.platform) -> List[str]:
    if platform.startswith("win") or platform == "cygwin":
        return ["trackercomp.dll", "libtrackercomp.dll"]
    if platform == "darwin":
        return ["libtrackercomp.0.dylib", "libtrackercomp.dylib"]
    # The soname first: the file the versioned name links to.
    return ["libtrackercomp.so.0", "libtrackercomp.so"]
