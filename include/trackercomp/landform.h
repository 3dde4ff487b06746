/// @file
/// The ADM's two-dimensional compensation surface: a bicubic B-spline z(x, y)
/// over a curvilinear grid, x the ADM intensity in volts, y the ADM distance
/// after the thermal stage in mm, z the correction that sample processing
/// subtracts.
///
/// The spline lives in index space: grid point (i, j) has parameter
/// coordinates (u, v) = (i, j), and a point inside the quadrilateral cell
/// (i, j) has u = i + s, v = j + t with (s, t) its bilinear cell coordinates.
/// Evaluation finds the cell, inverts the bilinear map by Newton steps, and
/// sums the 4 x 4 tensor-product basis values on the uniform knots -3 .. n + 3.
///
/// Landform file: whitespace-separated numbers, CR LF or LF line ends:
///   nx ny
///   (nx + 1)(ny + 1) grid points "x y", row j = 0 .. ny, within a row i = 0 .. nx
///   (nx + 3)(ny + 3) coefficients, row r = 0 .. ny + 2, within a row c = 0 .. nx + 2
/// WriteBack writes the same structure in the fixed layout described there.
///
/// The surface has no lock: it is loaded before samples are fed, and the ADM
/// module evaluates it under its own lock. Evaluation never allocates.
#ifndef TRACKERCOMP_LANDFORM_H
#define TRACKERCOMP_LANDFORM_H

#include <cstdio>
#include <vector>

#include "trackercomp/export.h"
#include "trackercomp/landform_cell_index.h"
#include "trackercomp/load_finding.h"

/// The landform surface: a bicubic B-spline over (intensity, distance) on a curvilinear grid.
class TRACKERCOMP_API JSplineBLandform {
 public:
  JSplineBLandform();
  ~JSplineBLandform();
  /// Copies are deep: each surface owns its arrays.
  JSplineBLandform(const JSplineBLandform&) = default;
  /// Deep copy, as the copy constructor.
  JSplineBLandform& operator=(const JSplineBLandform&) = default;

  /// Reads a landform file. 1 on success, with maxFirstX = the largest x at
  /// which a grid row begins (never below 0.0). 0 on failure: a file that
  /// cannot be opened leaves the surface as it was; negative or implausible
  /// counts, a missing or unreadable number leave it reset. The last number
  /// need not be followed by a line end. SetKnot must follow before Zxy.
  int Load(const wchar_t* path, float& maxFirstX);
  /// Loads as Load does, with the same result, and on failure appends one
  /// "error" finding that names the line and the value where the file stops
  /// being a landform (or that it does not open).
  int LoadWithFindings(const wchar_t* path, float& maxFirstX,
                       std::vector<ZORVIN::LoadFinding>& findings);
  /// The same from an open stream (read as bytes from its current position,
  /// where a UTF-8 byte-order mark is skipped as Load skips it).
  /// 0 and the surface unchanged when the stream is null or has nothing left
  /// to read; 0 and the surface reset on bad counts or a missing or
  /// unreadable grid value or coefficient.
  int LoadFrom(std::FILE* file);
  /// A rectangular grid: point (i, j) = (xs[i], ys[j]), so nx = xs.size() - 1
  /// and ny = ys.size() - 1. coefs is given row by row in the file's order:
  /// ny + 3 outer vectors (r = 0 .. ny + 2, along y), each holding the nx + 3
  /// coefficients of that row (c = 0 .. nx + 2, along x). 1 on success; 0 with
  /// the surface reset when xs or ys is empty or coefs has another shape.
  int LoadFrom(const std::vector<double>& xs, const std::vector<double>& ys,
               const std::vector<std::vector<double>>& coefs);
  /// Empties the surface (nx = ny = 0, no arrays). Returns 1.
  int Reset();
  /// Builds the uniform knots -3 .. nx + 3 and -3 .. ny + 3, and the cell
  /// index of the grid as it now is (grid arrays changed directly afterwards
  /// need another SetKnot). Returns 1.
  int SetKnot();
  /// Writes the surface in the landform file layout with CR LF line ends:
  /// header "%d     %d  ", each grid point "%.9lf  %.9lf " on its own line and
  /// an empty line after each grid row, each coefficient row on one line with
  /// every value as "%.9lf" followed by four spaces, and a final empty line.
  /// 1 when written; 0 when nx < 1, ny < 1, the stream is null or the write
  /// fails. The non-const form is the one the driver links against.
  int WriteBack(std::FILE* file) { return static_cast<const JSplineBLandform&>(*this).WriteBack(file); }
  /// The same, const.
  int WriteBack(std::FILE* file) const;
  /// p[0] = x (intensity), p[1] = y (distance) in; p[2] = z out. 1 when the
  /// point lies on the grid; 0 with p[2] = 0.0 when it does not, when the
  /// surface has no knots, or when the inverse bilinear map does not converge.
  /// The non-const form is the one the driver links against.
  int Zxy(double* p) { return static_cast<const JSplineBLandform&>(*this).Zxy(p); }
  /// The same, const.
  int Zxy(double* p) const;

  /// Building blocks of Zxy, kept apart so that a faster cell search can be
  /// checked against the reference one.
  ///
  /// Tests cell (i, j) for the point: 1 inside or on its boundary with (u, v)
  /// set, 0 not in this cell, -1 in the cell but the inverse bilinear map did
  /// not converge. Precondition: 0 <= i < nx, 0 <= j < ny, and the grid
  /// arrays match the counts (Zxy checks this before it searches).
  int TestCell(int i, int j, double x, double y, double& u, double& v) const;
  /// The reference search: cells row by row (j outer, i inner), the first cell
  /// that holds the point wins. 1 found with (u, v); 0 not found (also when
  /// that cell's inverse map did not converge).
  int LocateCellLinear(double x, double y, double& u, double& v) const;
  /// The spline at index coordinates (u, v). Precondition: knots are set.
  double EvaluateAt(double u, double v) const;

  int nx = 0;  ///< grid intervals along x (nx + 1 columns of points)
  int ny = 0;  ///< grid intervals along y (ny + 1 rows of points)
  std::vector<double> gridX;   ///< point (i, j) at j (nx + 1) + i
  /// point (i, j) at j (nx + 1) + i
  std::vector<double> gridY;
  std::vector<double> coefs;   ///< coefficient (c, r) at r (nx + 3) + c
  std::vector<double> knotsX;  ///< entry k holds k - 3, nx + 7 entries
  std::vector<double> knotsY;  ///< ny + 7 entries
  /// Zxy's cell search; finds what LocateCellLinear finds.
  LandformCellIndex cellIndex;

 private:
  int load(const wchar_t* path, float& maxFirstX, std::vector<ZORVIN::LoadFinding>* findings);
  friend class LandformCellIndex;
  /// TestCell for a point already inside the cell's bounding box (the
  /// index tests the box it stores, which is the same box).
  int TestCellInBox(int i, int j, double x, double y, double& u, double& v) const;
};

#endif
