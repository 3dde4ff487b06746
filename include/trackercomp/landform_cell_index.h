/// @file
/// A bucket grid over the landform's cells, so that finding the cell of a
/// point costs the same on a 100 x 100 grid as on a 10 x 10 one.
///
/// The grid's bounding box is cut into buckets; each bucket lists, in the
/// order the reference search visits them (rows j, within a row cells i),
/// every cell whose bounding box meets it. A cell whose bounding box does not
/// hold the point is skipped by the reference search's own first test, so
/// testing only the listed cells, in the listed order, finds exactly the cell
/// the reference search finds: the same cell for a point on a shared side or
/// corner, the same (u, v), the same refusal. The bucket of a coordinate is
/// a monotone function of it, so a cell's bounding box and a point inside it
/// always land in the same bucket, rounding included.
///
/// Built once per grid (JSplineBLandform::SetKnot), read-only afterwards:
/// Locate allocates nothing and takes no lock.
#ifndef TRACKERCOMP_LANDFORM_CELL_INDEX_H
#define TRACKERCOMP_LANDFORM_CELL_INDEX_H

#include <cstdint>
#include <vector>

#include "trackercomp/export.h"

class JSplineBLandform;

/// A bucket index over the landform grid's cells, built once by SetKnot.
class TRACKERCOMP_API LandformCellIndex {
 public:
  /// Indexes the surface's grid as it is now. False, with the index left
  /// empty, when the grid has no cell, its arrays do not match its counts, a
  /// coordinate is not finite, or storage is not obtained: the surface then
  /// uses its linear search.
  bool Build(const JSplineBLandform& surface);
  /// Empties the index.
  void Clear();
  /// True when built for a grid of these counts.
  bool IndexesGrid(int nx, int ny) const { return !bucketStart_.empty() && nx == nx_ && ny == ny_; }
  /// The reference search's contract (JSplineBLandform::LocateCellLinear): 1
  /// with (u, v) of the first cell in visiting order that holds (x, y); 0
  /// when none does or that cell's inverse map did not converge.
  /// Precondition: IndexesGrid(surface.nx, surface.ny), and the grid has not
  /// changed since Build.
  int Locate(const JSplineBLandform& surface, double x, double y, double& u, double& v) const;

  /// Number of buckets along x and y (for tests).
  int BucketColumns() const { return columns_; }
  /// Number of buckets along y (for tests).
  int BucketRows() const { return rows_; }

 private:
  /// The surface's evaluation runs the search inline.
  friend class JSplineBLandform;
  /// A record of cells_; the lists live in bucketStart_, a few times
  /// smaller. Kept so that the class keeps its binary layout.
  struct CellRef {
    double minX;
    double maxX;
    double minY;
    double maxY;
    std::int32_t i;
    std::int32_t j;
  };
  /// Bucket of coordinate w in [low, high]: truncated (w - low) * scale, at
  /// most count - 1.
  static int bucketOf(double w, double low, double scale, int count);
  bool fill(const JSplineBLandform& surface, int columns, int rows, std::size_t maxEntries);

  int nx_ = 0;
  int ny_ = 0;
  int columns_ = 0;
  int rows_ = 0;
  double minX_ = 0.0;
  double maxX_ = 0.0;
  double minY_ = 0.0;
  double maxY_ = 0.0;
  double scaleX_ = 0.0;
  double scaleY_ = 0.0;
  /// The start offsets of the buckets' lists (bucket b = row * columns_ +
  /// column), then the lists: bucket b lists the cells (i, j) held in the
  /// words bucketStart_[bucketStart_[b] .. bucketStart_[b + 1]), two words
  /// a cell.
  std::vector<std::uint32_t> bucketStart_;
  /// For a grid of straight rows and columns, one record per bucket
  /// column, then one per bucket row: the first interval of lines the
  /// bucket meets (i), its ends (minX, maxX), the end of the next one
  /// (minY; maxX again when it meets only one), and j = 1 when the bucket
  /// meets no more than these two (j = 0: the lists decide). Empty for any
  /// other grid.
  std::vector<CellRef> cells_;
};

#endif
