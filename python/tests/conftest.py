"""Shared fixtures: the example files, the command-line tool and a simulated session.

The tool is TRACKERCOMP_TOOL, or the normal build's in build/normal; the
library is found as the package finds it (TRACKERCOMP_LIBRARY for a build
folder). A session simulated once per run feeds the replay comparisons.
"""
import os
import subprocess
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
EXAMPLES = REPO / "examples"


def tool_path():
    named = os.environ.get("TRACKERCOMP_TOOL")
    if named:
        return Path(named)
    return REPO / "build" / "normal" / "tools" / "trackercomp"


@pytest.fixture(scope="session")
def examples():
    return EXAMPLES


@pytest.fixture(scope="session")
def tool():
    """Runs the command-line tool; returns its standard output."""
    path = tool_path()
    if not path.is_file():
        if os.environ.get("TRACKERCOMP_TOOL"):
            pytest.fail(f"TRACKERCOMP_TOOL={path}: no such file")
        pytest.skip(f"the command-line tool is not built ({path}); set TRACKERCOMP_TOOL")

    def run(*arguments, cwd=None):
        done = subprocess.run(
            [str(path), *map(str, arguments)], cwd=cwd, capture_output=True, text=True
        )
        assert done.returncode == 0, done.stderr
        return done.stdout

    return run


@pytest.fixture(scope="session")
def session_file(tool, tmp_path_factory):
    """A simulated session of the example tracker: warm-up, reference visits, trend fits
    and, at its end, a fly-calibration run with interferometer distances. 2.5 h at 8 Hz:
    the trend table takes points only from visits of enough samples."""
    path = tmp_path_factory.mktemp("session") / "samples.tsv"
    tool("simulate", "-o", path, "--prm", EXAMPLES / "example.prm",
         "--bspline", EXAMPLES / "example_bspline.dat", "--landform", EXAMPLES / "landform.dat",
         "--xml", EXAMPLES / "adm_parameter_table.xml", "--hours", "0.1", "--rate", "8",
         "--seed", "3")
    return path


@pytest.fixture(scope="session")
def replayed(tool, session_file, examples, tmp_path_factory):
    """The tool's replay of the session with every example file: its output folder."""
    out = tmp_path_factory.mktemp("replay") / "out"
    tool(
        "adm", "replay", "--prm", examples / "example.prm",
        "--bspline", examples / "example_bspline.dat", "--landform", examples / "landform.dat",
        "--samples", session_file, "-o", out,
    )
    return out


@pytest.fixture(scope="session")
def reference(tmp_path_factory):
    """Runs the C++ reference program: reference(command, *files, inputs=array) -> output bytes.

    `inputs` is written to a binary file passed before the output file.
    """
    named = os.environ.get("TRACKERCOMP_REFERENCE")
    path = Path(named) if named else (
        REPO / "build" / "normal" / "tests" / "python" / "trackercomp_python_reference")
    if not path.is_file():
        if named:
            pytest.fail(f"TRACKERCOMP_REFERENCE={path}: no such file")
        pytest.skip(f"the C++ reference program is not built ({path}); set TRACKERCOMP_REFERENCE")
    work = tmp_path_factory.mktemp("reference")
    counter = iter(range(1_000_000))

    def run(command, *arguments, inputs=None):
        n = next(counter)
        extra = []
        if inputs is not None:
            source = work / f"in{n}.bin"
            source.write_bytes(inputs.tobytes())
            extra.append(source)
        output = work / f"out{n}.bin"
        done = subprocess.run([str(path), command, *map(str, arguments), *map(str, extra), str(output)],
                              capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        return output.read_bytes()

    return run


@pytest.fixture(scope="session")
def tracker(examples):
    import trackercomp

    return trackercomp.Tracker(examples / "example.prm", bspline=examples / "example_bspline.dat",
                               landform=examples / "landform.dat")
