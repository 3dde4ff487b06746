"""The package's type hints: mypy --strict finds nothing in it."""
import os
import shutil
import subprocess
import sys

import pytest

import trackercomp


def test_the_package_type_checks_strictly():
    mypy = shutil.which("mypy")
    if mypy is None:
        pytest.skip("mypy is not installed (Debian: mypy; scripts/setup installs it)")
    package = os.path.dirname(os.path.abspath(trackercomp.__file__))
    done = subprocess.run([mypy, "--strict", "--no-incremental", "--cache-dir", os.devnull, "--python-executable",
                           sys.executable, package], capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
