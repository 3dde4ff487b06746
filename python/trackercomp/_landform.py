"""The ADM landform surface: z(intensity, distance) over a curvilinear grid."""
from __future__ import annotations

import ctypes
from typing import Any, Tuple

import numpy as np
from numpy.typing import NDArray

from ._core import (
    FILE_KIND_LANDFORM,
    Handle,
    Owner,
    PathLike,
    address,
    check,
    float_arrays,
    function,
    kind_check,
    path_argument,
    uses_object,
)


@uses_object
class Landform(Handle):
    """A landform file loaded as the ADM module loads it, ready to evaluate.

    Parameters
    ----------
    path : str or os.PathLike
        The landform file.

    Attributes
    ----------
    shape : tuple of int
        The grid's (nx, ny) intervals; its points are `grid_x` and `grid_y`,
        arrays of shape (ny + 1, nx + 1) (row j, column i), and
        `coefficients` has shape (ny + 3, nx + 3).

    Raises
    ------
    TrackerCompFileNotFoundError
        The file does not exist.
    TrackerCompError
        The module does not take the file (a file of another kind is named
        as what it is).

    Notes
    -----
    x is the intensity (V), y the distance after the thermal stage (mm), z
    the correction (mm). Evaluation may run on many threads at once; the
    object holds the library's surface until it is garbage-collected or
    `close` is called (which waits for calls running on other threads).
    """

    _closed_text = "the landform is closed"

    def __init__(self, path: PathLike) -> None:
        self._owner = Owner("landform")
        self._handle = ctypes.c_void_p()
        self.path = path
        status = function("tc_landform_load")(path_argument(path), ctypes.byref(self._handle))
        if status != 0:
            kind_check(path, FILE_KIND_LANDFORM)
            check(status, f"landform {path}", path)
        nx, ny = ctypes.c_int32(), ctypes.c_int32()
        check(function("tc_landform_shape")(self._handle, ctypes.byref(nx), ctypes.byref(ny)),
              f"landform {path}")
        self.shape: Tuple[int, int] = (nx.value, ny.value)

    def close(self) -> None:
        """Frees the library's surface (once no other thread's call uses it); the
        object is unusable afterwards."""
        if getattr(self, "_owner", None) is not None and self._owner.close():
            function("tc_landform_free")(self._handle)
            self._handle = ctypes.c_void_p()

    def __repr__(self) -> str:
        text = f"Landform({str(self.path)!r}, shape={self.shape})"
        return self._closed_repr(text)

    def eval(self, x: Any, y: Any) -> Any:
        """The surface's correction z (mm) at intensities and distances.

        Parameters
        ----------
        x : float or array_like
            Intensities, V.
        y : float or array_like
            Distances after the thermal stage, mm; broadcasts with `x`
            (numpy rules).

        Returns
        -------
        float or numpy.ndarray
            z, float64, of the arguments' common shape (a float when both
            are scalars); NaN where the surface has no cell.

        Notes
        -----
        One library call for all the points, with the interpreter lock
        released.
        """
        (xs, ys), shape, scalar = float_arrays(("x", "y"), (x, y), np.float64)
        z = np.empty(xs.size, dtype=np.float64)
        evaluated = ctypes.c_size_t()
        check(
            function("tc_landform_eval")(
                self._live(), address(xs), address(ys), address(z), xs.size, ctypes.byref(evaluated)
            ),
            "landform eval",
        )
        return float(z[0]) if scalar else z.reshape(shape)

    @property
    def grid_x(self) -> NDArray[Any]:
        """The intensities (V) of the grid points, shape (ny + 1, nx + 1)."""
        return self._grid()[0]

    @property
    def grid_y(self) -> NDArray[Any]:
        """The distances (mm) of the grid points, shape (ny + 1, nx + 1)."""
        return self._grid()[1]

    def _grid(self) -> Tuple[NDArray[Any], NDArray[Any]]:
        nx, ny = self.shape
        x = np.empty((ny + 1, nx + 1))
        y = np.empty((ny + 1, nx + 1))
        check(function("tc_landform_grid")(self._live(), address(x), address(y), x.size),
              "landform grid")
        return x, y

    @property
    def coefficients(self) -> NDArray[Any]:
        """The B-spline coefficients, shape (ny + 3, nx + 3): [r, c] for row r, column c."""
        nx, ny = self.shape
        c = np.empty((ny + 3, nx + 3))
        check(function("tc_landform_coefficients")(self._live(), address(c), c.size),
              "landform coefficients")
        return c

    def write(self, path: PathLike) -> None:
        """Writes the surface to `path` in the landform file layout (CR LF line ends)."""
        check(function("tc_landform_write")(self._live(), path_argument(path)),
              f"landform write {path}")
