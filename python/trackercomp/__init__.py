"""trackercomp: the laser tracker compensation library from Python, numpy in, numpy out.

The package calls the library's C interface through ctypes: one binary
boundary, the same package over the Linux shared library and the Windows
DLL. Batch operations hand whole arrays to the library in one call (no
per-point Python work) and release the interpreter lock while it runs.

    import trackercomp
    tracker = trackercomp.Tracker("example.prm", bspline="example_bspline.dat",
                                  landform="landform.dat")
    result = tracker.process_adm(trackercomp.read_samples("session.tsv"))
    result["compensated_mm"]

numpy is the one requirement; pandas (DataFrames in and out) is used when
present. The library is found inside the package, through the environment
variable TRACKERCOMP_LIBRARY (the library file or its build folder), or among
the system's libraries; `trackercomp.__version__` is the loaded library's.
The data-file reader works without the library; the sample readers parse in it.
"""
from ._air import air_factor
from ._capi import ADM_SAMPLE_DTYPE
from ._data_files import DATA_COLUMNS, DataFileArray, iter_data_file, read_data_file
from ._errors import (
    STATUS_FILE,
    STATUS_NOT_LOADED,
    TrackerCompError,
    TrackerCompFileNotFoundError,
    TrackerCompWarning,
)
from ._indexes import Birdbath, ServoSelector
from ._field_check import SURVEY_COLUMNS, SURVEY_DTYPE, FieldCheck, read_survey
from ._landform import Landform
from ._prm import ITEMS as PRM_ITEMS
from ._prm import Prm
from ._samples import (
    REQUIRED_COLUMNS,
    SAMPLE_COLUMNS,
    SAMPLE_DTYPE,
    iter_samples,
    read_samples,
    sample_columns,
    write_samples,
)
from ._tracker import ADM_RESULT_DTYPE, BELOW_WARNING, HW_FAIL, NO_READING, FlyFit, Tracker

__all__ = [
    "ADM_RESULT_DTYPE",
    "ADM_SAMPLE_DTYPE",
    "BELOW_WARNING",
    "Birdbath",
    "DATA_COLUMNS",
    "DataFileArray",
    "FieldCheck",
    "FlyFit",
    "HW_FAIL",
    "Landform",
    "NO_READING",
    "PRM_ITEMS",
    "Prm",
    "REQUIRED_COLUMNS",
    "SAMPLE_COLUMNS",
    "SAMPLE_DTYPE",
    "STATUS_FILE",
    "STATUS_NOT_LOADED",
    "SURVEY_COLUMNS",
    "SURVEY_DTYPE",
    "ServoSelector",
    "Tracker",
    "TrackerCompError",
    "TrackerCompFileNotFoundError",
    "TrackerCompWarning",
    "air_factor",
    "iter_data_file",
    "iter_samples",
    "read_data_file",
    "read_samples",
    "read_survey",
    "sample_columns",
    "write_samples",
]


def __getattr__(name: str) -> str:
    # The version is the loaded library's: read only when asked, so that
    # importing the package needs no library.
    if name == "__version__":
        from ._loader import load

        version: bytes = load().tc_version_string()
        return version.decode("utf-8")
    raise AttributeError(f"module 'trackercomp' has no attribute '{name}'")
