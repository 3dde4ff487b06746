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

The library build runs TRACKERCOMP_JOBS compile jobs at once (default: the
machine's processors, at most 4). It is made in build/native beside this
file, or, when the checkout cannot be written (a read-only mount, another
user's tree), in a temporary folder, together with everything else the
install writes, so that installing never writes into the sources.

The bundled library needs TinyXML at run time (Debian: libtinyxml2.6.2v5),
as the system's library does.

The version is the library's (the project() line of the top CMakeLists.txt),
which the package's __version__ reports from the loaded library.
"""
import atexit
import os
import re
import shutil
import subprocess
import sys
import tempfile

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


def writable(folder):
    """Whether files can be made in `folder` (tried: root may lack the right
    on a read-only mount although the mode bits say otherwise)."""
    try:
        with tempfile.TemporaryFile(dir=folder):
            return True
    except OSError:
        return False


# Where this install writes: beside the sources, or a scratch folder when
# they cannot be written.
SCRATCH = None if writable(HERE) else tempfile.mkdtemp(prefix="trackercomp-build-")
if SCRATCH is not None:
    atexit.register(shutil.rmtree, SCRATCH, True)


def build_jobs():
    """The compile jobs of the library build: TRACKERCOMP_JOBS, else the
    processors, at most 4 (a shared machine stays usable)."""
    named = os.environ.get("TRACKERCOMP_JOBS", "").strip()
    if named:
        if not named.isdigit() or int(named) < 1:
            raise SystemExit(f"trackercomp: TRACKERCOMP_JOBS={named} is not a whole number of 1 or more")
        return int(named)
    return max(1, min(4, os.cpu_count() or 1))


def build_library():
    """A shared, optimised build of the library from the source tree."""
    build = os.path.join(SCRATCH or HERE, "build", "native")
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    subprocess.check_call(
        ["cmake", "-S", SOURCE_TREE, "-B", build, *generator,
         "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_SHARED_LIBS=ON",
         "-DTRACKERCOMP_BUILD_TESTS=OFF", "-DTRACKERCOMP_BUILD_TOOLS=OFF",
         "-DTRACKERCOMP_BUILD_BENCH=OFF"])
    subprocess.check_call(["cmake", "--build", build, "--target", "trackercomp",
                           "-j", str(build_jobs())])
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

# A checkout that cannot be written keeps setuptools' build and egg-info
# folders out of it too.
options = {} if SCRATCH is None else {
    "build": {"build_base": os.path.join(SCRATCH, "build")},
    "egg_info": {"egg_base": SCRATCH},
    "bdist_wheel": {"bdist_dir": os.path.join(SCRATCH, "bdist")},
}
VERSION = project_version()
# The loader names the library by its major number and refuses another one;
# a version raised in CMakeLists.txt alone would build a package that cannot
# load its own library.
if int(VERSION.split(".")[0]) != _names.MAJOR:
    raise SystemExit(f"trackercomp: the library's version {VERSION} is not of the major "
                     f"version {_names.MAJOR} that trackercomp/_names.py declares")

setup(version=VERSION, options=options,
      cmdclass={"build_py": build_py_with_library, **wheel_commands})
