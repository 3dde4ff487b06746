// Shared pieces of the benchmarks: seeded inputs, generated landform files in
// a scratch directory, and a cyclic walk over a prepared input array (so
// that the measured loop is the call and nothing else).
#ifndef TRACKERCOMP_BENCH_BENCH_SUPPORT_H
#define TRACKERCOMP_BENCH_BENCH_SUPPORT_H

#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/landform_grids.h"
#include "support/test_support.h"
#include "trackercomp/landform.h"

namespace tcbench {

// Inputs per benchmark: a power of two, large enough that a branch predictor
// cannot learn the sequence, small enough to stay in the first-level cache.
constexpr std::size_t kInputCount = 1024;

template <typename T>
class Cycle {
 public:
  explicit Cycle(std::vector<T> values) : values_(std::move(values)) {}
  const T& next() {
    const T& value = values_[at_];
    at_ = (at_ + 1) & (values_.size() - 1);
    return value;
  }

 private:
  std::vector<T> values_;
  std::size_t at_ = 0;
};

// One scratch directory for the whole benchmark run.
inline const tcsupport::TempDir& scratch() {
  static const tcsupport::TempDir dir;
  return dir;
}

// A generated landform of nx by nx cells as a file in the scratch directory
// (written once per shape and size).
inline std::string landformFile(tcgrids::Shape shape, int n) {
  const std::string path =
      scratch().file(std::string("landform_") + tcgrids::shapeName(shape) + "_" + std::to_string(n) + ".dat");
  static std::vector<std::string> written;
  for (const std::string& done : written) {
    if (done == path) return path;
  }
  tcsupport::writeFile(path, tcgrids::landformText(tcgrids::makeGrid(shape, n, n, 20260 + n)));
  written.push_back(path);
  return path;
}

// Points on the grid: random cells at random cell coordinates.
struct SurfacePoint {
  double x;
  double y;
};

inline std::vector<SurfacePoint> pointsOnGrid(tcgrids::Shape shape, int n, unsigned seed) {
  const tcgrids::Grid grid = tcgrids::makeGrid(shape, n, n, 20260 + n);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> cell(0, n - 1);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<SurfacePoint> points(kInputCount);
  for (SurfacePoint& p : points) {
    const int i = cell(random);
    const int j = cell(random);
    tcgrids::cellPoint(grid, i, j, unit(random), unit(random), p.x, p.y);
  }
  return points;
}

inline std::unique_ptr<JSplineBLandform> loadedLandform(tcgrids::Shape shape, int n) {
  auto surface = std::make_unique<JSplineBLandform>();
  float maxFirstX = 0.0f;
  const std::wstring path = tcsupport::widen(landformFile(shape, n));
  if (surface->Load(path.c_str(), maxFirstX) != 1 || surface->SetKnot() != 1) return nullptr;
  return surface;
}

}  // namespace tcbench

#endif
