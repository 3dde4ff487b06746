// Zxy against the surface's evaluation written out plainly, with none of
// its shortcuts: the linear cell scan with the box test, the inside test's
// four arccosines, the Newton steps with their convergence test as a
// formula, SplineBBasis on the knots and the sum in its order. The two must
// agree to the bit on grids of every shape, at corners, on sides and a hair
// beside them, inside cells and off the grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "adm/internal/landform_fast_paths.h"
#include "numeric/bspline_basis.h"
#include "support/landform_grids.h"
#include "support/test_support.h"
#include "trackercomp/landform.h"

namespace {

using tcgrids::Shape;

std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

struct V {
  double x, y;
};

bool outsideBox(const V q[4], V p) {
  auto allAbove = [](double a, double b, double c, double d, double v) { return a > v && b > v && c > v && d > v; };
  auto allBelow = [](double a, double b, double c, double d, double v) { return a < v && b < v && c < v && d < v; };
  return allAbove(q[0].x, q[1].x, q[2].x, q[3].x, p.x) || allBelow(q[0].x, q[1].x, q[2].x, q[3].x, p.x) ||
         allAbove(q[0].y, q[1].y, q[2].y, q[3].y, p.y) || allBelow(q[0].y, q[1].y, q[2].y, q[3].y, p.y);
}

double angle(V a, V b) {
  const double la = std::sqrt(a.x * a.x + a.y * a.y);
  const double lb = std::sqrt(b.x * b.x + b.y * b.y);
  if (la == 0.0 || lb == 0.0) return 0.0;
  double c = (a.x * b.x + a.y * b.y) / (la * lb);
  if (c > 1.0) c = 1.0;
  if (c < -1.0) c = -1.0;
  const double value = std::acos(c);
  return a.x * b.y - a.y * b.x < 0.0 ? -value : value;
}

int inside(const V q[4], V p) {
  if (outsideBox(q, p)) return -1;
  V d[4];
  for (int k = 0; k < 4; ++k) {
    d[k] = V{q[k].x - p.x, q[k].y - p.y};
    if (d[k].x == 0.0 && d[k].y == 0.0) return 0;
  }
  for (int k = 0; k < 4; ++k) {
    const V a = d[k];
    const V b = d[(k + 1) % 4];
    if (a.x * b.y - a.y * b.x == 0.0 && a.x * b.x + a.y * b.y < 0.0) return 0;
  }
  const double sum = ((angle(d[1], d[2]) + angle(d[0], d[1])) + angle(d[2], d[3])) + angle(d[3], d[0]);
  return sum > 3.1415926 ? 1 : -1;
}

// The library's Newton: box start (its middle when the box has no width),
// at most 50 steps, a step that leaves the numbers fails.
bool inverse(V p00, V p10, V p01, V p11, V p, double& s, double& t) {
  const double x0 = std::fmin(p00.x, p01.x);
  const double y0 = std::fmin(p00.y, p10.y);
  s = (p.x - x0) / (std::fmax(p10.x, p11.x) - x0);
  t = (p.y - y0) / (std::fmax(p01.y, p11.y) - y0);
  if (!std::isfinite(s)) s = 0.5;
  if (!std::isfinite(t)) t = 0.5;
  for (int step = 0; step < 50; ++step) {
    const double a = (1 - s) * (1 - t), b = s * (1 - t), c = (1 - s) * t, e = s * t;
    const V r{a * p00.x + b * p10.x + c * p01.x + e * p11.x - p.x,
              a * p00.y + b * p10.y + c * p01.y + e * p11.y - p.y};
    const V js{(1 - t) * (p10.x - p00.x) + t * (p11.x - p01.x), (1 - t) * (p10.y - p00.y) + t * (p11.y - p01.y)};
    const V jt{(1 - s) * (p01.x - p00.x) + s * (p11.x - p10.x), (1 - s) * (p01.y - p00.y) + s * (p11.y - p10.y)};
    const double det = js.x * jt.y - jt.x * js.y;
    const double ds = -(jt.y * r.x - jt.x * r.y) / det;
    const double dt = -(js.x * r.y - js.y * r.x) / det;
    const double before = std::sqrt(s * s + t * t);
    s += ds;
    t += dt;
    if (!std::isfinite(s) || !std::isfinite(t)) return false;
    if (!(std::sqrt(ds * ds + dt * dt) / (before + 1) > 1e-11)) return true;
  }
  return false;
}

int interval(double w, int n) {
  if (!(w >= 0.0)) return 0;
  if (w >= n - 1) return n - 1;
  return static_cast<int>(w);
}

// 1 with z, or 0 off the grid (z = 0).
int plainZxy(const JSplineBLandform& f, double x, double y, double& z) {
  z = 0.0;
  const V p{x, y};
  const auto at = [&](int i, int j) {
    const std::size_t k = static_cast<std::size_t>(j) * (f.nx + 1) + i;
    return V{f.gridX[k], f.gridY[k]};
  };
  for (int j = 0; j < f.ny; ++j) {
    for (int i = 0; i < f.nx; ++i) {
      const V q[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
      if (outsideBox(q, p) || inside(q, p) < 0) continue;
      double s = 0.0, t = 0.0;
      if (!inverse(q[0], q[1], q[3], q[2], p, s, t)) return 0;
      const double u = i + s, v = j + t;
      const int i0 = interval(u, f.nx), j0 = interval(v, f.ny);
      for (int a = 0; a < 4; ++a) {
        for (int b = 0; b < 4; ++b) {
          const double n = SplineBBasis(&f.knotsX[static_cast<std::size_t>(i0 + a)], u);
          const double m = SplineBBasis(&f.knotsY[static_cast<std::size_t>(j0 + b)], v);
          z = z + (n * f.coefs[static_cast<std::size_t>(j0 + b) * (f.nx + 3) + (i0 + a)]) * m;
        }
      }
      return 1;
    }
  }
  return 0;
}

// Corners, sides (on them, a hair beside, their middles), random inside
// points and points off the grid.
std::vector<V> probes(const JSplineBLandform& f, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<V> points;
  const auto at = [&](int i, int j) {
    const std::size_t k = static_cast<std::size_t>(j) * (f.nx + 1) + i;
    return V{f.gridX[k], f.gridY[k]};
  };
  for (int j = 0; j <= f.ny; ++j) {
    for (int i = 0; i <= f.nx; ++i) {
      const V c = at(i, j);
      points.push_back(c);
      points.push_back({std::nextafter(c.x, inf), c.y});
      points.push_back({c.x, std::nextafter(c.y, -inf)});
      for (const V& e : {i < f.nx ? at(i + 1, j) : c, j < f.ny ? at(i, j + 1) : c}) {
        const double t = unit(random);
        const V on{c.x + t * (e.x - c.x), c.y + t * (e.y - c.y)};
        points.push_back(on);
        points.push_back({std::nextafter(on.x, inf), on.y});
        points.push_back({(c.x + e.x) * 0.5, (c.y + e.y) * 0.5});
      }
      if (i < f.nx && j < f.ny) {
        const V q[4] = {c, at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)};
        for (int k = 0; k < 6; ++k) {
          const double s = unit(random), t = unit(random);
          points.push_back({(1 - s) * (1 - t) * q[0].x + s * (1 - t) * q[1].x + (1 - s) * t * q[2].x + s * t * q[3].x,
                            (1 - s) * (1 - t) * q[0].y + s * (1 - t) * q[1].y + (1 - s) * t * q[2].y + s * t * q[3].y});
        }
      }
    }
  }
  points.push_back({-1.0, -1.0});
  points.push_back({1e300, 0.0});
  points.push_back({std::nan(""), 0.5});
  return points;
}

// Zxy against the plain evaluation on every probe of the surface; the
// count of probes on the grid.
int expectPlainEverywhere(const JSplineBLandform& f) {
  int onGrid = 0;
  for (const V& p : probes(f, 5u)) {
    double z = 0.0;
    const int want = plainZxy(f, p.x, p.y, z);
    double q[3] = {p.x, p.y, 99.0};
    EXPECT_EQ(f.Zxy(q), want) << "(" << p.x << ", " << p.y << ")";
    EXPECT_EQ(bitsOf(q[2]), bitsOf(z)) << "(" << p.x << ", " << p.y << ")";
    if (::testing::Test::HasFailure()) return onGrid;
    onGrid += want;
  }
  return onGrid;
}

TEST(LandformPlain, ZxyIsThePlainEvaluationToTheBitOnEveryShape) {
  // A small grid and one with more buckets than cells along each side.
  const struct {
    int nx, ny;
  } sizes[] = {{9, 7}, {16, 12}};
  for (const auto& size : sizes) {
    for (Shape shape : {Shape::kRectangular, Shape::kUneven, Shape::kCurvilinear, Shape::kSheared, Shape::kFan,
                        Shape::kJittered, Shape::kCollapsed, Shape::kClockwise}) {
      SCOPED_TRACE(std::string(tcgrids::shapeName(shape)) + " " + std::to_string(size.nx) + "x" +
                   std::to_string(size.ny));
      tcsupport::TempDir dir;
      const std::string path = dir.file("grid.dat");
      tcsupport::writeFile(path, tcgrids::landformText(tcgrids::makeGrid(shape, size.nx, size.ny, 77u)));
      JSplineBLandform f;
      float lowLimit = 0.0f;
      ASSERT_EQ(f.Load(tcsupport::widen(path).c_str(), lowLimit), 1);
      ASSERT_EQ(f.SetKnot(), 1);
      const int onGrid = expectPlainEverywhere(f);
      ASSERT_FALSE(HasFailure());
      if (shape != Shape::kClockwise) {
        EXPECT_GT(onGrid, size.nx * size.ny * 6);
      }
    }
  }
}

// Straight rows and columns whose spacing leaves some buckets meeting many
// intervals (a cluster of narrow ones) and others one or two: the cell
// chosen from the buckets, where it is chosen so, is the plain search's.
TEST(LandformPlain, ZxyOnStraightGridsWithClusteredLinesIsThePlainEvaluation) {
  const std::vector<double> xs = {0.0, 1e-3, 2e-3, 3e-3, 4e-3, 1.0, 2.0, 2.5, 4.0, 5.0};
  const std::vector<double> ys = {-1.0, 0.5, 0.5000001, 0.5000002, 1.0, 3.0, 3.25};
  std::mt19937 random(79u);
  std::uniform_real_distribution<double> coef(-2.0, 2.0);
  std::vector<std::vector<double>> coefs(ys.size() + 2, std::vector<double>(xs.size() + 2));
  for (std::vector<double>& row : coefs) {
    for (double& c : row) c = coef(random);
  }
  JSplineBLandform f;
  ASSERT_EQ(f.LoadFrom(xs, ys, coefs), 1);
  ASSERT_EQ(f.SetKnot(), 1);
  EXPECT_GT(expectPlainEverywhere(f), 9 * 6 * 6);
}

// Knots changed after SetKnot leave the uniform basis to SplineBBasis on
// the knots as they are, in every window that holds a changed one.
TEST(LandformPlain, ZxyFollowsKnotsChangedAfterSetKnot) {
  tcsupport::TempDir dir;
  const std::string path = dir.file("grid.dat");
  tcsupport::writeFile(path, tcgrids::landformText(tcgrids::makeGrid(Shape::kCurvilinear, 9, 7, 78u)));
  JSplineBLandform f;
  float lowLimit = 0.0f;
  ASSERT_EQ(f.Load(tcsupport::widen(path).c_str(), lowLimit), 1);
  ASSERT_EQ(f.SetKnot(), 1);
  f.knotsX[6] += 0.25;
  f.knotsY[4] -= 0.5;
  EXPECT_GT(expectPlainEverywhere(f), 9 * 7 * 6);
}

// The Newton steps' convergence test without its roots and division,
// against the formula: steps far from the limit, at it, a hair to either
// side, and numbers that are not finite.
TEST(LandformPlain, TheConvergenceShortcutIsTheFormula) {
  const auto formula = [](double ds, double dt, double s0, double t0) {
    return std::sqrt(ds * ds + dt * dt) / (std::sqrt(s0 * s0 + t0 * t0) + 1) > 1e-11;
  };
  std::mt19937 random(99u);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> starts = {0.0, -0.0, 1e-300, 0.5, 1.0, 1.5, -3.0, 1e10, 1e200, inf};
  for (int k = 0; k < 40; ++k) starts.push_back(4.0 * unit(random) - 1.0);
  for (double s0 : starts) {
    for (double t0 : {0.0, 0.25, 1.0, -2.0, 1e5}) {
      const double limit = 1e-11 * (std::sqrt(s0 * s0 + t0 * t0) + 1);
      std::vector<double> steps = {0.0, 1e-300, 1e-20, 1e-12, 1e-9, 1e-3, 1.0, 1e200, inf, std::nan("")};
      // Exactly at the limit and the neighbouring doubles, in one and in
      // both components.
      double at = limit;
      for (int n = 0; n < 8; ++n) at = std::nextafter(at, 0.0);
      for (int n = 0; n < 16; ++n, at = std::nextafter(at, inf)) steps.push_back(at);
      steps.push_back(limit / std::sqrt(2.0));
      for (int k = 0; k < 200; ++k) steps.push_back(limit * std::exp(6.0 * unit(random) - 3.0));
      for (double ds : steps) {
        for (double dt : {0.0, ds, -ds, ds * 0.5}) {
          ASSERT_EQ(tclandform::stepAboveLimit(ds, dt, s0, t0), formula(ds, dt, s0, t0))
              << ds << " " << dt << " " << s0 << " " << t0;
        }
      }
    }
  }
}

}  // namespace
