"""Build of the trackercomp package: the Python code plus the library itself.

The package calls the library's C interface through ctypes, so the one
binary it carries is the shared library (libtrackercomp.so.N on Linux,
trackercomp.dll on Windows), placed inside the package at build time. It
comes from, in this order:

  TRACKERCOMP_LIBRARY=FILE   a shared library built elsewhere (copied as it is);
  TRACKERCOMP_LIBRARY=none   no library in the package: the installed package
                             loads the system's (a distribution package does
                             this, with the library in a package of its own);
  otherwise                  a shared build of the source tree this folder sits
                             in (cmake and ninja or make), made in build/native.

The version is the library's (the project() line of the top CMakeLists.txt),
which the package's __version__ reports from the loaded library.
"""
import os
import re
import shutil
import subprocess
import sys

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_TREE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(HERE, "trackercomp"))
import _names  # noqa: E402  (the library's file names, shared with the loader)


def project_version():
    try:
        with open(os.path.join(SOURCE_TREE, "CMakeLists.txt"), encoding="utf-8") as f:
            match = re.search(r"project\(trackercomp\s+VERSION\s+([0-9.]+)", f.read())
    except OSError:
        match = None
    if match:
        return match.group(1)
    # Outside the source tree (an unpacked sdist): the version it was made with.
    try:
        with open(os.path.join(HERE, "PKG-INFO"), encoding="utf-8") as f:
            return re.search(r"^Version: (\S+)", f.read(), re.M).group(1)
    except (OSError, AttributeError):
        raise SystemExit("trackercomp: no CMakeLists.txt above python/ to take the version from")


def build_library():
    """A shared, optimised build of the library from the source tree."""
    build = os.path.join(HERE, "build", "native")
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    subprocess.check_call(
        ["cmake", "-S", SOURCE_TREE, "-B", build, *generator,
         "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_SHARED_LIBS=ON",
         "-DTRACKERCOMP_BUILD_TESTS=OFF", "-DTRACKERCOMP_BUILD_TOOLS=OFF",
         "-DTRACKERCOMP_BUILD_BENCH=OFF"])
    subprocess.check_call(["cmake", "--build", build, "--target", "trackercomp",
                           "-j", str(os.cpu_count() or 2)])
    for name in _names.library_names():
        if os.path.exists(os.path.join(build, name)):
            return os.path.join(build, name)
    raise SystemExit(f"trackercomp: the build in {build} made none of {_names.library_names()}")


class build_py_with_library(build_py):
    def run(self):
        # pip builds in python/build beside the sources, and build_py only
        # adds to what is there: a library or a module an earlier build left
        # would come along into this one (a TRACKERCOMP_LIBRARY=none package
        # carrying a library, a removed module still installed).
        shutil.rmtree(os.path.join(self.build_lib, "trackercomp"), ignore_errors=True)
        super().run()
        choice = os.environ.get("TRACKERCOMP_LIBRARY", "")
        if choice == "none":
            return
        library = choice or build_library()
        if not os.path.isfile(library):
            raise SystemExit(f"trackercomp: TRACKERCOMP_LIBRARY={library} is not a file")
        target = os.path.join(self.build_lib, "trackercomp", _names.library_names()[0])
        self.copy_file(library, target)


try:
    from wheel.bdist_wheel import bdist_wheel

    class platform_wheel(bdist_wheel):
        """Pure Python on any interpreter, but carrying one platform's library."""

        def finalize_options(self):
            super().finalize_options()
            self.root_is_pure = False

        def run(self):
            # The wheel is staged in build/bdist.*, which an interrupted
            # earlier build may have left filled.
            shutil.rmtree(self.bdist_dir, ignore_errors=True)
            super().run()

        def get_tag(self):
            return ("py3", "none", super().get_tag()[2])

    wheel_commands = {"bdist_wheel": platform_wheel}
except ImportError:
    wheel_commands = {}

setup(version=project_version(), cmdclass={"build_py": build_py_with_library, **wheel_commands})
