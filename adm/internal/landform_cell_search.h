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
// scales and counts, and the index array. Bucket b's list of (i, j) pairs
// is index[index[b] .. index[b + 1]): first its lead cell, the one that
// holds the bucket's middle (or its first cell when none does), then the
// others in visiting order. kListPadding zero words end the array.
struct CellSearch {
  const std::uint32_t* index;
  double minX, maxX, minY, maxY;
  double scaleX, scaleY;
  int columns, rows;
};

// Lists of up to this many cells are searched by the quick path; the words
// after the last list let it read that many entries of any list.
constexpr unsigned kQuickEntries = 4;
constexpr std::size_t kListPadding = 2 * kQuickEntries;

// Bucket of coordinate w in [low, high]: truncated (w - low) * scale, at
// most count - 1. Each step (subtraction, product, truncation, cap) is
// monotone in w, so w <= w' gives bucketOf(w) <= bucketOf(w'): a point
// inside a cell's box falls between the buckets of the box's ends.
inline int bucketOf(double w, double low, double scale, int count) {
  const double f = (w - low) * scale;
  if (!(f < static_cast<double>(count - 1))) return count - 1;
  return f > 0.0 ? static_cast<int>(f) : 0;
}

namespace detail {

// The reference search over one list (lead cell first, the others in
// visiting order): the cells in visiting order, the lead at its place.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
inline int findInVisitingOrder(const std::uint32_t* list, unsigned count, const double* gridX, const double* gridY,
                               std::size_t rowPoints, double x, double y, int& i, int& j, double& u, double& v) {
  const std::size_t nx = rowPoints - 1;
  const auto rankOf = [&](unsigned k) { return static_cast<std::size_t>(list[2 * k + 1]) * nx + list[2 * k]; };
  const std::size_t leadRank = rankOf(0);
  bool leadDone = false;
  unsigned next = 1;
  for (;;) {
    unsigned at = 0;
    if (!leadDone && (next == count || leadRank < rankOf(next))) {
      leadDone = true;
    } else if (next < count) {
      at = next++;
    } else {
      return 0;
    }
    const int ci = static_cast<int>(list[2 * at]);
    const int cj = static_cast<int>(list[2 * at + 1]);
    if (!cellBoxHolds(gridX, gridY, rowPoints, list[2 * at], list[2 * at + 1], x, y)) continue;
    const int found = testCellInBox(gridX, gridY, rowPoints, ci, cj, x, y, u, v);
    if (found != 0) {
      i = ci;
      j = cj;
      return found > 0 ? 1 : 0;
    }
  }
}

}  // namespace detail

// The first cell of (x, y)'s bucket in visiting order whose box holds the
// point and whose test answers: 1 with the cell (i, j) and (u, v); 0 when
// none does or that cell's inverse map did not converge.
//
// The quick path asks the lead cell first: when its box holds the point
// and no cell before it in visiting order has a box that does, the lead is
// the reference search's first candidate. The boxes of the other cells are
// tested all at once, without a branch per cell, so that the usual point
// (inside the lead, on no side) meets no branch that depends on where in
// the list its cell stands. Anything else takes the search in visiting
// order.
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
  const std::uint32_t* list = index + begin;
  const unsigned count = (index[bucket + 1] - begin) / 2;
  if (count == 0) return 0;
  if (count <= kQuickEntries) {
    const std::size_t nx = rowPoints - 1;
    const std::size_t leadRank = static_cast<std::size_t>(list[1]) * nx + list[0];
    unsigned earlierHolds = 0;
    for (unsigned k = 1; k < kQuickEntries; ++k) {
      // Entries past the list belong to other lists or the padding: real
      // cells, read and left out.
      const std::size_t rank = static_cast<std::size_t>(list[2 * k + 1]) * nx + list[2 * k];
      const unsigned before = static_cast<unsigned>(k < count) * static_cast<unsigned>(rank < leadRank);
      const bool holds = cellBoxHolds(gridX, gridY, rowPoints, list[2 * k], list[2 * k + 1], x, y);
      earlierHolds |= before * static_cast<unsigned>(holds);
    }
    if (earlierHolds == 0 && cellBoxHolds(gridX, gridY, rowPoints, list[0], list[1], x, y)) {
      const int leadI = static_cast<int>(list[0]);
      const int leadJ = static_cast<int>(list[1]);
      const int found = testCellInBox(gridX, gridY, rowPoints, leadI, leadJ, x, y, u, v);
      if (found != 0) {
        i = leadI;
        j = leadJ;
        return found > 0 ? 1 : 0;
      }
    }
  }
  // The results come back through values of their own, so that the usual
  // path keeps (i, j) and (u, v) out of memory.
  int foundI = 0;
  int foundJ = 0;
  double foundU = 0.0;
  double foundV = 0.0;
  const int found = detail::findInVisitingOrder(list, count, gridX, gridY, rowPoints, x, y, foundI, foundJ, foundU,
                                                foundV);
  if (found == 1) {
    i = foundI;
    j = foundJ;
    u = foundU;
    v = foundV;
  }
  return found;
}

// A grid of straight rows and columns (every point of column i has the x of
// point (i, 0), bit for bit, every point of row j the y of point (0, j),
// both rising strictly) has box [x_i, x_(i+1)] x [y_j, y_(j+1)] for cell
// (i, j). The first cell in visiting order whose box holds a point of the
// grid's box is then (i, j) with i the smallest interval whose closed span
// holds x and j the same for y: a cell of an earlier row or of the same row
// further left holds no such point. Bucket columns and rows are monotone in
// the coordinate, so a bucket's coordinates lie in the intervals whose ends'
// buckets enclose it; where those are at most two, one comparison with the
// first one's end picks the interval.
//
// StraightSpans is what the search reads of the bucket column of x (lane 0)
// and the bucket row of y (lane 1): the first interval's ends (start, split)
// and the second one's end (end, the split again when there is no second),
// and the first interval's number.
struct StraightSpans {
  Pair start, split, end;
  int firstI, firstJ;
};

// The cell (i, j) of (x, y), and its corners as the grid holds them.
TCLANDFORM_INLINE void straightCell(const StraightSpans& spans, double x, double y, int& i, int& j,
                                    detail::CellCorners& corners) {
  const PairMask beyond = lessLanes(spans.split, pairOf(x, y));
  const Pair low = selectLanes(beyond, spans.split, spans.start);
  const Pair high = selectLanes(beyond, spans.end, spans.split);
  const int which = laneBits(beyond);
  i = spans.firstI + (which & 1);
  j = spans.firstJ + (which >> 1);
  const Pair along = pairOf(low[0], high[0]);
  corners = detail::CellCorners{along, both(low[1]), along, both(high[1])};
}

}  // namespace tclandform

#endif
