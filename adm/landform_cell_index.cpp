#include "trackercomp/landform_cell_index.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "adm/internal/landform_cell_search.h"
#include "trackercomp/landform.h"

namespace {

// Two buckets per cell interval in each direction keep a bucket's list at one
// to four cells on a regular grid; the caps bound the index of a huge grid.
constexpr int kBucketsPerInterval = 2;
constexpr int kMaxBucketsPerSide = 2048;
constexpr std::size_t kMaxBuckets = std::size_t{1} << 20;
// A grid whose cells are far larger than a bucket (folded or overlapping
// cells) would list each cell in many buckets; past this many entries per
// cell the buckets are made coarser instead.
constexpr std::size_t kMaxEntriesPerCell = 16;

struct Box {
  double minX, maxX, minY, maxY;
};

// The bounding box of cell (i, j): the box the reference search's first
// test compares the point with.
Box cellBox(const JSplineBLandform& s, int i, int j) {
  const std::size_t rowPoints = static_cast<std::size_t>(s.nx) + 1;
  const std::size_t k00 = static_cast<std::size_t>(j) * rowPoints + static_cast<std::size_t>(i);
  const std::size_t corners[4] = {k00, k00 + 1, k00 + rowPoints, k00 + rowPoints + 1};
  Box box{s.gridX[k00], s.gridX[k00], s.gridY[k00], s.gridY[k00]};
  for (std::size_t k : corners) {
    box.minX = std::min(box.minX, s.gridX[k]);
    box.maxX = std::max(box.maxX, s.gridX[k]);
    box.minY = std::min(box.minY, s.gridY[k]);
    box.maxY = std::max(box.maxY, s.gridY[k]);
  }
  return box;
}

// Buckets across [low, high] and the scale that maps a coordinate to its
// bucket; a range of no width (or one too wide for a double) is one bucket.
void bucketScale(double low, double high, int wanted, int& count, double& scale) {
  const double width = high - low;
  if (wanted > 1 && width > 0.0 && std::isfinite(width)) {
    count = wanted;
    scale = static_cast<double>(wanted) / width;
    if (std::isfinite(scale)) return;
  }
  count = 1;
  scale = 0.0;
}

// The lead of a bucket: the first listed cell that holds the bucket's
// middle, moved to the front of the list (the others keep their order).
// Which cell leads decides only how fast the search is, not what it finds.
void leadEachList(const JSplineBLandform& surface, std::vector<std::uint32_t>& index, int columns, int rows,
                  double minX, double maxX, double minY, double maxY) {
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const std::size_t bucket = static_cast<std::size_t>(r) * columns + c;
      const double x = minX + (maxX - minX) * ((c + 0.5) / columns);
      const double y = minY + (maxY - minY) * ((r + 0.5) / rows);
      std::uint32_t* list = index.data() + index[bucket];
      const std::uint32_t count = (index[bucket + 1] - index[bucket]) / 2;
      for (std::uint32_t k = 0; k < count; ++k) {
        double u = 0.0;
        double v = 0.0;
        if (surface.TestCell(static_cast<int>(list[2 * k]), static_cast<int>(list[2 * k + 1]), x, y, u, v) != 1) {
          continue;
        }
        const std::uint32_t lead[2] = {list[2 * k], list[2 * k + 1]};
        std::copy_backward(list, list + 2 * k, list + 2 * k + 2);
        list[0] = lead[0];
        list[1] = lead[1];
        break;
      }
    }
  }
}

// The same number, to the bit: +0 and -0 differ here.
bool sameBits(double a, double b) {
  std::uint64_t ba = 0;
  std::uint64_t bb = 0;
  std::memcpy(&ba, &a, sizeof ba);
  std::memcpy(&bb, &b, sizeof bb);
  return ba == bb;
}

// The ends of the columns (x, taken along the first row) and of the rows
// (y, along the first column) of a grid of straight rows and columns, each
// rising strictly; false for any other grid.
bool straightLines(const JSplineBLandform& s, std::vector<double>& xs, std::vector<double>& ys) {
  const std::size_t rowPoints = static_cast<std::size_t>(s.nx) + 1;
  const std::size_t rowCount = static_cast<std::size_t>(s.ny) + 1;
  xs.assign(s.gridX.begin(), s.gridX.begin() + static_cast<std::ptrdiff_t>(rowPoints));
  ys.resize(rowCount);
  for (std::size_t j = 0; j < rowCount; ++j) ys[j] = s.gridY[j * rowPoints];
  for (std::size_t j = 0; j < rowCount; ++j) {
    for (std::size_t i = 0; i < rowPoints; ++i) {
      if (!sameBits(s.gridX[j * rowPoints + i], xs[i]) || !sameBits(s.gridY[j * rowPoints + i], ys[j])) return false;
    }
  }
  for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
    if (!(xs[k] < xs[k + 1])) return false;
  }
  for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
    if (!(ys[k] < ys[k + 1])) return false;
  }
  return true;
}

// One record per bucket along one direction, for tclandform::straightCell
// (the index's unused cell records, their fields taken as named below):
// the intervals [ends[k], ends[k + 1]] whose ends' buckets enclose the
// bucket, at most two of them, or none (j = 0) where there are more.
template <typename Record>
void spansOf(const std::vector<double>& ends, double low, double scale, int count, std::vector<Record>& out) {
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(count), Record{0.0, 0.0, 0.0, 0.0, 0, 0});
  std::vector<int> first(static_cast<std::size_t>(count), -1);
  std::vector<int> last(static_cast<std::size_t>(count), -1);
  for (std::size_t k = 0; k + 1 < ends.size(); ++k) {
    const int from = tclandform::bucketOf(ends[k], low, scale, count);
    const int to = tclandform::bucketOf(ends[k + 1], low, scale, count);
    for (int b = from; b <= to; ++b) {
      if (first[static_cast<std::size_t>(b)] < 0) first[static_cast<std::size_t>(b)] = static_cast<int>(k);
      last[static_cast<std::size_t>(b)] = static_cast<int>(k);
    }
  }
  for (int b = 0; b < count; ++b) {
    const int k = first[static_cast<std::size_t>(b)];
    const int more = last[static_cast<std::size_t>(b)] - k;
    // The first bucket holds the first end and the last one the last end,
    // and neighbouring intervals share an end: every bucket has one.
    if (k < 0 || more > 1) continue;
    const std::size_t at = static_cast<std::size_t>(k);
    Record& record = out[start + static_cast<std::size_t>(b)];
    record.minX = ends[at];                                        // the first interval's start
    record.maxX = ends[at + 1];                                    // its end: the split
    record.minY = ends[at + 1 + static_cast<std::size_t>(more)];  // the second one's end
    record.i = k;                                                  // the first interval
    record.j = 1;                                                  // usable
  }
}

}  // namespace

int LandformCellIndex::bucketOf(double w, double low, double scale, int count) {
  return tclandform::bucketOf(w, low, scale, count);
}

void LandformCellIndex::Clear() {
  nx_ = 0;
  ny_ = 0;
  columns_ = 0;
  rows_ = 0;
  bucketStart_ = std::vector<std::uint32_t>();
  cells_ = std::vector<CellRef>();
}

bool LandformCellIndex::Build(const JSplineBLandform& surface) {
  Clear();
  const int nx = surface.nx;
  const int ny = surface.ny;
  if (nx < 1 || ny < 1) return false;
  const std::size_t points = (static_cast<std::size_t>(nx) + 1) * (static_cast<std::size_t>(ny) + 1);
  const std::size_t cellCount = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  if (surface.gridX.size() != points || surface.gridY.size() != points ||
      cellCount > (std::size_t{0xFFFFFFFFu} - kMaxBuckets - 1 - tclandform::kListPadding) / (2 * kMaxEntriesPerCell)) {
    return false;
  }
  // A coordinate that is not a finite number defeats the bounding-box
  // argument; such a grid keeps the linear search.
  for (std::size_t k = 0; k < points; ++k) {
    if (!std::isfinite(surface.gridX[k]) || !std::isfinite(surface.gridY[k])) return false;
  }
  minX_ = *std::min_element(surface.gridX.begin(), surface.gridX.end());
  maxX_ = *std::max_element(surface.gridX.begin(), surface.gridX.end());
  minY_ = *std::min_element(surface.gridY.begin(), surface.gridY.end());
  maxY_ = *std::max_element(surface.gridY.begin(), surface.gridY.end());

  int columns = static_cast<int>(std::min<long long>(static_cast<long long>(nx) * kBucketsPerInterval, kMaxBucketsPerSide));
  int rows = static_cast<int>(std::min<long long>(static_cast<long long>(ny) * kBucketsPerInterval, kMaxBucketsPerSide));
  while (static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows) > kMaxBuckets) {
    if (columns >= rows) {
      columns = (columns + 1) / 2;
    } else {
      rows = (rows + 1) / 2;
    }
  }
  const std::size_t maxEntries = cellCount * kMaxEntriesPerCell;
  try {
    for (;;) {
      if (fill(surface, columns, rows, maxEntries)) {
        std::vector<double> xs;
        std::vector<double> ys;
        if (straightLines(surface, xs, ys)) {
          spansOf(xs, minX_, scaleX_, columns_, cells_);
          spansOf(ys, minY_, scaleY_, rows_, cells_);
        }
        nx_ = nx;
        ny_ = ny;
        return true;
      }
      // One bucket holds every cell once, so this ends.
      if (columns == 1 && rows == 1) break;
      columns = (columns + 1) / 2;
      rows = (rows + 1) / 2;
    }
  } catch (const std::bad_alloc&) {
  }
  Clear();
  return false;
}

bool LandformCellIndex::fill(const JSplineBLandform& surface, int columns, int rows, std::size_t maxEntries) {
  bucketScale(minX_, maxX_, columns, columns_, scaleX_);
  bucketScale(minY_, maxY_, rows, rows_, scaleY_);
  const std::size_t buckets = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
  const int nx = surface.nx;
  const int ny = surface.ny;

  // Calls list(bucket, box, i, j) for every bucket that the box of cell
  // (i, j) meets, the cells in visiting order; false as soon as list is.
  const auto eachListing = [&](auto&& list) {
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        const Box box = cellBox(surface, i, j);
        const int c0 = bucketOf(box.minX, minX_, scaleX_, columns_);
        const int c1 = bucketOf(box.maxX, minX_, scaleX_, columns_);
        const int r0 = bucketOf(box.minY, minY_, scaleY_, rows_);
        const int r1 = bucketOf(box.maxY, minY_, scaleY_, rows_);
        for (int r = r0; r <= r1; ++r) {
          for (int c = c0; c <= c1; ++c) {
            if (!list(static_cast<std::size_t>(r) * columns_ + c, box, i, j)) return false;
          }
        }
      }
    }
    return true;
  };

  // First pass: how many cells each bucket lists (shifted by one, so that
  // the running sum below turns the counts into start offsets).
  std::vector<std::uint32_t> count(buckets + 1, 0u);
  std::size_t entries = 0;
  const bool fits = eachListing([&](std::size_t bucket, const Box&, int, int) {
    ++count[bucket + 1];
    return ++entries <= maxEntries;
  });
  if (!fits) return false;

  // One array: the buckets' start offsets, then every list's cells as
  // (i, j) pairs, each list in visiting order (the second pass visits in
  // that order), then the search's padding. The whole index stays a few
  // times smaller than a table of boxes would be, so that a search mostly
  // finds it in the cache.
  const std::size_t head = buckets + 1;
  std::vector<std::uint32_t> index(head + 2 * entries + tclandform::kListPadding, 0u);
  index[0] = static_cast<std::uint32_t>(head);
  for (std::size_t b = 0; b < buckets; ++b) index[b + 1] = index[b] + 2 * count[b + 1];
  std::vector<std::uint32_t> next(index.begin(), index.begin() + static_cast<std::ptrdiff_t>(buckets));
  eachListing([&](std::size_t bucket, const Box&, int i, int j) {
    index[next[bucket]++] = static_cast<std::uint32_t>(i);
    index[next[bucket]++] = static_cast<std::uint32_t>(j);
    return true;
  });
  leadEachList(surface, index, columns_, rows_, minX_, maxX_, minY_, maxY_);
  bucketStart_ = std::move(index);
  return true;
}

int LandformCellIndex::Locate(const JSplineBLandform& surface, double x, double y, double& u, double& v) const {
  const tclandform::CellSearch search{bucketStart_.data(), minX_, maxX_, minY_, maxY_,
                                      scaleX_, scaleY_, columns_, rows_};
  int i = 0;
  int j = 0;
  return tclandform::findCell(search, surface.gridX.data(), surface.gridY.data(),
                              static_cast<std::size_t>(surface.nx) + 1, x, y, i, j, u, v);
}
