// The cell index's search as an inline function over the index's arrays,
// so that Zxy runs the search, the cell test and the evaluation in one
// piece, with nothing passed through memory between them.
// LandformCellIndex::Locate is the same search behind the exported name.
#ifndef TRACKERCOMP_ADM_LANDFORM_CELL_SEARCH_H
#define TRACKERCOMP_ADM_LANDFORM_CELL_SEARCH_H

#include <cstddef>
#include <cstdint>

#include "adm/internal/landform_cell_test.h"
#include "adm/internal/landform_fast_paths.h"

namespace tclandform {

// What the search reads of a built index: the grid's box, the bucket
// scales and counts, and the index array (bucket b's list of (i, j) pairs
// is index[index[b] .. index[b + 1])).
struct CellSearch {
  const std::uint32_t* index;
  double minX, maxX, minY, maxY;
  double scaleX, scaleY;
  int columns, rows;
};

// Bucket of coordinate w in [low, high]: truncated (w - low) * scale, at
// most count - 1. Each step (subtraction, product, truncation, cap) is
// monotone in w, so w <= w' gives bucketOf(w) <= bucketOf(w'): a point
// inside a cell's box falls between the buckets of the box's ends.
inline int bucketOf(double w, double low, double scale, int count) {
  const double f = (w - low) * scale;
  if (!(f < static_cast<double>(count - 1))) return count - 1;
  return f > 0.0 ? static_cast<int>(f) : 0;
}

// The first cell of (x, y)'s bucket, in list order, whose box holds the
// point and whose test answers: 1 with the cell (i, j) and (u, v); 0 when
// none does or that cell's inverse map did not converge.
TCLANDFORM_INLINE int findCell(const CellSearch& search, const double* gridX, const double* gridY,
                               std::size_t rowPoints, double x, double y, int& i, int& j, double& u,
                               double& v) {
  // Outside the grid's box (or NaN) every cell fails the box test.
  if (!(x >= search.minX && x <= search.maxX && y >= search.minY && y <= search.maxY)) return 0;
  const std::size_t bucket =
      static_cast<std::size_t>(bucketOf(y, search.minY, search.scaleY, search.rows)) *
          static_cast<std::size_t>(search.columns) +
      static_cast<std::size_t>(bucketOf(x, search.minX, search.scaleX, search.columns));
  const std::uint32_t* index = search.index;
  const std::uint32_t begin = index[bucket];
  const std::uint32_t end = index[bucket + 1];
  const std::uint32_t* list = index + begin;
  const unsigned count = (end - begin) / 2;
  for (unsigned k = 0; k < count; ++k) {
    i = static_cast<int>(list[2 * k]);
    j = static_cast<int>(list[2 * k + 1]);
    if (outsideCellBox(gridX, gridY, rowPoints, i, j, x, y)) continue;
    const int found = testCellInBox(gridX, gridY, rowPoints, i, j, x, y, u, v);
    if (found != 0) return found > 0 ? 1 : 0;
  }
  return 0;
}

}  // namespace tclandform

#endif
