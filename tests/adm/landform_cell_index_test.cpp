// The cell index against the reference search, bit for bit: on the example
// landform and on generated grids of every shape and several sizes, at
// every grid corner, on and a hair beside every side, inside random cells,
// all over the grid's box and beyond it, and at NaN and infinities. Which
// cell wins a point on a shared side or corner shows in (u, v), so equal
// (u, v) bits mean the same cell.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/landform_grids.h"
#include "support/test_support.h"
#include "trackercomp/landform.h"
#include "trackercomp/landform_cell_index.h"

namespace {

using tcgrids::Shape;

std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

struct Point {
  double x;
  double y;
};

double px(const JSplineBLandform& s, int i, int j) { return s.gridX[static_cast<std::size_t>(j) * (s.nx + 1) + i]; }
double py(const JSplineBLandform& s, int i, int j) { return s.gridY[static_cast<std::size_t>(j) * (s.nx + 1) + i]; }

// Corners, sides and cells of the loaded grid, its box and beyond. `share`
// thins the per-cell points of large grids.
std::vector<Point> probePoints(const JSplineBLandform& s, unsigned seed, int randomPerCell) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<Point> points;
  double minX = inf, maxX = -inf, minY = inf, maxY = -inf;
  for (int j = 0; j <= s.ny; ++j) {
    for (int i = 0; i <= s.nx; ++i) {
      const double x = px(s, i, j);
      const double y = py(s, i, j);
      points.push_back({x, y});
      points.push_back({std::nextafter(x, inf), y});
      points.push_back({x, std::nextafter(y, -inf)});
      minX = std::fmin(minX, x);
      maxX = std::fmax(maxX, x);
      minY = std::fmin(minY, y);
      maxY = std::fmax(maxY, y);
      // The sides leaving this corner along i and along j.
      const int ends[2][2] = {{i + 1, j}, {i, j + 1}};
      for (const auto& e : ends) {
        if (e[0] > s.nx || e[1] > s.ny) continue;
        const double ex = px(s, e[0], e[1]);
        const double ey = py(s, e[0], e[1]);
        const double t = unit(random);
        const double sx = x + t * (ex - x);
        const double sy = y + t * (ey - y);
        points.push_back({(x + ex) * 0.5, (y + ey) * 0.5});
        points.push_back({sx, sy});
        points.push_back({std::nextafter(sx, -inf), sy});
        points.push_back({sx, std::nextafter(sy, inf)});
      }
    }
  }
  for (int j = 0; j < s.ny; ++j) {
    for (int i = 0; i < s.nx; ++i) {
      for (int k = 0; k < randomPerCell; ++k) {
        const double a = unit(random);
        const double b = unit(random);
        const double w[4] = {(1 - a) * (1 - b), a * (1 - b), (1 - a) * b, a * b};
        points.push_back({w[0] * px(s, i, j) + w[1] * px(s, i + 1, j) + w[2] * px(s, i, j + 1) +
                              w[3] * px(s, i + 1, j + 1),
                          w[0] * py(s, i, j) + w[1] * py(s, i + 1, j) + w[2] * py(s, i, j + 1) +
                              w[3] * py(s, i + 1, j + 1)});
      }
    }
  }
  // The box, its edges and corners exactly, and a margin around it.
  const double wx = maxX - minX;
  const double wy = maxY - minY;
  std::uniform_real_distribution<double> boxX(minX - 0.1 * wx, maxX + 0.1 * wx);
  std::uniform_real_distribution<double> boxY(minY - 0.1 * wy, maxY + 0.1 * wy);
  for (int k = 0; k < 500; ++k) points.push_back({boxX(random), boxY(random)});
  const double edgeX[] = {minX, maxX, std::nextafter(minX, -inf), std::nextafter(maxX, inf)};
  const double edgeY[] = {minY, maxY, std::nextafter(minY, -inf), std::nextafter(maxY, inf)};
  for (double x : edgeX) {
    for (int k = 0; k < 20; ++k) points.push_back({x, boxY(random)});
    for (double y : edgeY) points.push_back({x, y});
  }
  for (double y : edgeY) {
    for (int k = 0; k < 20; ++k) points.push_back({boxX(random), y});
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double specials[] = {nan, inf, -inf, 0.0, -0.0, 1e300, -1e300};
  for (double a : specials) {
    for (double b : specials) points.push_back({a, b});
    points.push_back({a, (minY + maxY) / 2});
    points.push_back({(minX + maxX) / 2, a});
  }
  return points;
}

// Both searches on every point: same result, same (u, v) bits when found.
// Returns how many points were found on the grid.
int expectSameCells(const JSplineBLandform& s, const LandformCellIndex& index, const std::vector<Point>& points,
                    const std::string& what) {
  int found = 0;
  for (const Point& p : points) {
    double u0 = -7.0, v0 = -7.0, u1 = -7.0, v1 = -7.0;
    const int reference = s.LocateCellLinear(p.x, p.y, u0, v0);
    const int indexed = index.Locate(s, p.x, p.y, u1, v1);
    EXPECT_EQ(indexed, reference) << what << " at (" << p.x << ", " << p.y << ")";
    if (reference == 1 && indexed == 1) {
      ++found;
      EXPECT_EQ(bitsOf(u1), bitsOf(u0)) << what << " at (" << p.x << ", " << p.y << ")";
      EXPECT_EQ(bitsOf(v1), bitsOf(v0)) << what << " at (" << p.x << ", " << p.y << ")";
    }
    if (::testing::Test::HasFailure()) return found;
  }
  return found;
}

void loadGrid(JSplineBLandform& s, const tcgrids::Grid& grid) {
  tcsupport::TempDir dir;
  const std::string path = dir.file("grid.dat");
  tcsupport::writeFile(path, tcgrids::landformText(grid));
  float maxFirstX = 0.0f;
  ASSERT_EQ(s.Load(tcsupport::widen(path).c_str(), maxFirstX), 1);
  ASSERT_EQ(s.SetKnot(), 1);
}

TEST(LandformCellIndex, ExampleLandformFindsTheReferenceCells) {
  JSplineBLandform s;
  float maxFirstX = 0.0f;
  ASSERT_EQ(s.Load(tcsupport::widen(std::string(TRACKERCOMP_EXAMPLES_DIR) + "/landform.dat").c_str(), maxFirstX), 1);
  ASSERT_EQ(s.SetKnot(), 1);
  LandformCellIndex index;
  ASSERT_TRUE(index.Build(s));
  EXPECT_GT(index.BucketColumns() * index.BucketRows(), 1);
  const int found = expectSameCells(s, index, probePoints(s, 1u, 40), "example");
  EXPECT_GT(found, 1000);
}

struct GridCase {
  Shape shape;
  int nx;
  int ny;
};

class GeneratedGrids : public ::testing::TestWithParam<Shape> {};

TEST_P(GeneratedGrids, FindTheReferenceCells) {
  const GridCase sizes[] = {{GetParam(), 1, 1}, {GetParam(), 1, 6}, {GetParam(), 7, 1},
                            {GetParam(), 9, 13}, {GetParam(), 24, 20}};
  for (const GridCase& c : sizes) {
    JSplineBLandform s;
    loadGrid(s, tcgrids::makeGrid(c.shape, c.nx, c.ny, 1000u + static_cast<unsigned>(c.nx * 31 + c.ny)));
    LandformCellIndex index;
    ASSERT_TRUE(index.Build(s));
    const std::string what = std::string(tcgrids::shapeName(c.shape)) + " " + std::to_string(c.nx) + "x" +
                             std::to_string(c.ny);
    const int found = expectSameCells(s, index, probePoints(s, 77u + c.nx, 6), what);
    if (::testing::Test::HasFailure()) return;
    // Clockwise cells hold only the points on their boundary.
    if (c.shape != Shape::kClockwise) {
      EXPECT_GT(found, c.nx * c.ny) << what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllShapes, GeneratedGrids,
                         ::testing::Values(Shape::kRectangular, Shape::kUneven, Shape::kCurvilinear,
                                           Shape::kSheared, Shape::kFan, Shape::kJittered, Shape::kCollapsed,
                                           Shape::kClockwise),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                           return std::string(tcgrids::shapeName(info.param));
                         });

// The benchmark's largest grids, on fewer points per cell.
TEST(LandformCellIndex, LargeGridsFindTheReferenceCells) {
  for (Shape shape : {Shape::kRectangular, Shape::kCurvilinear}) {
    JSplineBLandform s;
    loadGrid(s, tcgrids::makeGrid(shape, 100, 100, 20360u));
    LandformCellIndex index;
    ASSERT_TRUE(index.Build(s));
    std::vector<Point> points = probePoints(s, 5u, 0);
    // Every corner and side of the big grid is too many for the reference
    // scan; a seeded fiftieth of them keeps every kind of point.
    std::mt19937 random(6u);
    std::vector<Point> some;
    for (const Point& p : points) {
      if (random() % 50 == 0) some.push_back(p);
    }
    EXPECT_GT(expectSameCells(s, index, some, tcgrids::shapeName(shape)), 1000);
  }
}

// Zxy searches through the index that SetKnot builds, and its value is the
// reference search's followed by the spline, to the bit.
TEST(LandformCellIndex, ZxyGivesTheReferenceValue) {
  for (Shape shape : {Shape::kCurvilinear, Shape::kFan, Shape::kJittered}) {
    JSplineBLandform s;
    loadGrid(s, tcgrids::makeGrid(shape, 12, 9, 31u));
    ASSERT_TRUE(s.cellIndex.IndexesGrid(12, 9));
    for (const Point& p : probePoints(s, 12u, 4)) {
      double u = 0.0, v = 0.0;
      const int found = s.LocateCellLinear(p.x, p.y, u, v);
      const double want = found == 1 ? s.EvaluateAt(u, v) : 0.0;
      double q[3] = {p.x, p.y, 99.0};
      ASSERT_EQ(s.Zxy(q), found) << tcgrids::shapeName(shape) << " at (" << p.x << ", " << p.y << ")";
      ASSERT_EQ(bitsOf(q[2]), bitsOf(want)) << tcgrids::shapeName(shape) << " at (" << p.x << ", " << p.y << ")";
    }
  }
}

// The index follows the grid: built by SetKnot, dropped with the grid.
TEST(LandformCellIndex, FollowsLoadsAndResets) {
  JSplineBLandform s;
  loadGrid(s, tcgrids::makeGrid(Shape::kRectangular, 5, 4, 2u));
  EXPECT_TRUE(s.cellIndex.IndexesGrid(5, 4));
  s.Reset();
  EXPECT_FALSE(s.cellIndex.IndexesGrid(5, 4));
  const std::vector<std::vector<double>> rows(3 + 2, std::vector<double>(4 + 2, 0.5));
  ASSERT_EQ(s.LoadFrom({0.0, 1.0, 2.0, 3.0}, {0.0, 1.0, 2.0}, rows), 1);
  EXPECT_FALSE(s.cellIndex.IndexesGrid(3, 2));  // not before SetKnot
  ASSERT_EQ(s.SetKnot(), 1);
  EXPECT_TRUE(s.cellIndex.IndexesGrid(3, 2));
  double p[3] = {2.5, 1.5, 0.0};
  ASSERT_EQ(s.Zxy(p), 1);
  EXPECT_NEAR(p[2], 0.5, 1e-12);  // the weights sum to 1
  // A failed load resets the surface, index included.
  tcsupport::TempDir dir;
  tcsupport::writeFile(dir.file("bad.dat"), "-1 2\n");
  float maxFirstX = 0.0f;
  EXPECT_EQ(s.Load(tcsupport::widen(dir.file("bad.dat")).c_str(), maxFirstX), 0);
  EXPECT_FALSE(s.cellIndex.IndexesGrid(3, 2));
  EXPECT_EQ(s.Zxy(p), 0);
}

// Grids the index does not take: the surface keeps its linear search.
TEST(LandformCellIndex, RefusesGridsWithoutCellsOrFiniteCoordinates) {
  LandformCellIndex index;
  JSplineBLandform empty;
  EXPECT_FALSE(index.Build(empty));
  EXPECT_FALSE(index.IndexesGrid(0, 0));

  JSplineBLandform row;
  ASSERT_EQ(row.LoadFrom(std::vector<double>{0.0, 1.0, 2.0}, std::vector<double>{5.0},
                         std::vector<std::vector<double>>(3, std::vector<double>(5, 0.0))),
            1);
  EXPECT_FALSE(index.Build(row));  // ny = 0: no cell

  JSplineBLandform s;
  tcgrids::Grid grid = tcgrids::makeGrid(Shape::kRectangular, 4, 4, 3u);
  grid.x[7] = std::numeric_limits<double>::infinity();
  loadGrid(s, grid);
  EXPECT_FALSE(index.Build(s));
  EXPECT_FALSE(index.IndexesGrid(4, 4));
}

// A cell spanning the whole grid lists itself in every bucket; the index
// coarsens its buckets instead of growing without bound, and still agrees.
TEST(LandformCellIndex, FoldedGridCoarsensAndAgrees) {
  tcgrids::Grid grid = tcgrids::makeGrid(Shape::kRectangular, 20, 20, 8u);
  // Drag corners of a few cells across the whole range.
  for (int k = 0; k < 8; ++k) {
    const std::size_t at = static_cast<std::size_t>(2 * k + 3) * 21 + static_cast<std::size_t>(2 * k + 2);
    grid.x[at] = (k % 2 == 0) ? tcgrids::kIntensityHigh : tcgrids::kIntensityLow;
    grid.y[at] = (k % 2 == 0) ? 0.0 : tcgrids::kDistanceHigh;
  }
  JSplineBLandform s;
  loadGrid(s, grid);
  LandformCellIndex index;
  ASSERT_TRUE(index.Build(s));
  EXPECT_LT(index.BucketColumns(), 2 * 20);
  expectSameCells(s, index, probePoints(s, 9u, 3), "folded");
}

}  // namespace
