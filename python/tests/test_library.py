"""Finding the library, its version and its status texts."""
import os
import subprocess
import sys

import pytest

import trackercomp
from trackercomp import _core, _loader


def test_the_version_is_the_loaded_librarys():
    library = _loader.load()
    assert trackercomp.__version__ == library.tc_version_string().decode()
    major, minor, patch = map(int, trackercomp.__version__.split("."))
    assert library.tc_version() == major * 10000 + minor * 100 + patch


def test_every_failure_status_has_a_text_and_unknown_ones_say_so():
    assert _core.status_text(-1) != _core.status_text(-2)
    assert "unknown" in _core.status_text(123456)
    with pytest.raises(trackercomp.TrackerCompError) as raised:
        _core.check(301, "opening x")
    assert raised.value.code == 301 and raised.value.message.startswith("opening x: ")


def run_loader(environment):
    code = "import trackercomp; print(trackercomp.__version__)"
    env = {**os.environ, **environment}
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True)


@pytest.mark.parametrize(
    "named, message",
    [("/nonexistent/libtrackercomp.so.1", "no such file"), ("/", "the folder has none of")],
)
def test_a_library_named_in_the_environment_must_be_there(named, message):
    done = run_loader({"TRACKERCOMP_LIBRARY": named})
    assert done.returncode != 0 and message in done.stderr


def test_a_folder_in_the_environment_is_searched_for_the_library():
    folder = os.path.dirname(_loader.library_path())
    done = run_loader({"TRACKERCOMP_LIBRARY": folder})
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == trackercomp.__version__


def test_the_data_file_reader_works_without_a_library(tmp_path):
    path = tmp_path / "ORTrendCalc_3.dat"
    path.write_bytes(b"Frame#\t3\r\nTime\tLength\r\n0.5\t1.0\r\n1.0\t2.0\r\n")
    code = f"import trackercomp; print(len(trackercomp.read_data_file({str(path)!r})))"
    env = {**os.environ, "TRACKERCOMP_LIBRARY": "/nonexistent"}
    done = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True)
    assert done.returncode == 0 and done.stdout.strip() == "1", done.stderr
