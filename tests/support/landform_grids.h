// Landform grids generated for the cell-search tests and the benchmarks:
// a seeded grid of a chosen shape over the ADM's working range (intensity
// 0.15 .. 2.5 V, distance 0 .. 60 m), random coefficients, and the landform
// file text that loads it bit for bit.
#ifndef TRACKERCOMP_TESTS_SUPPORT_LANDFORM_GRIDS_H
#define TRACKERCOMP_TESTS_SUPPORT_LANDFORM_GRIDS_H

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace tcgrids {

enum class Shape {
  kRectangular,  // straight rows and columns, even spacing
  kUneven,       // straight rows and columns, random spacing
  kCurvilinear,  // rows and columns bent by a few tenths of a cell, as measured maps are
  kSheared,      // parallelogram cells, no side parallel to an axis
  kFan,          // a sector of an annulus: cells of every orientation
  kJittered,     // corners moved up to 0.6 of a cell: overlapping, folded and clockwise cells
  kCollapsed,    // rectangular with two columns and one row on top of their neighbours
  kClockwise,    // x falling along a row: every cell runs clockwise and holds no point
};

inline const char* shapeName(Shape shape) {
  switch (shape) {
    case Shape::kRectangular: return "rectangular";
    case Shape::kUneven: return "uneven";
    case Shape::kCurvilinear: return "curvilinear";
    case Shape::kSheared: return "sheared";
    case Shape::kFan: return "fan";
    case Shape::kJittered: return "jittered";
    case Shape::kCollapsed: return "collapsed";
    case Shape::kClockwise: return "clockwise";
  }
  return "?";
}

struct Grid {
  int nx = 0;
  int ny = 0;
  std::vector<double> x;      // point (i, j) at j (nx + 1) + i
  std::vector<double> y;
  std::vector<double> coefs;  // (nx + 3)(ny + 3), row after row
  double px(int i, int j) const { return x[static_cast<std::size_t>(j) * (nx + 1) + i]; }
  double py(int i, int j) const { return y[static_cast<std::size_t>(j) * (nx + 1) + i]; }
};

constexpr double kIntensityLow = 0.15;
constexpr double kIntensityHigh = 2.5;
constexpr double kDistanceHigh = 60000.0;
constexpr double kPi = 3.14159265358979323846;

// Ascending positions 0 .. 1 with random gaps between half and one and a
// half of the even gap.
inline std::vector<double> unevenSteps(int n, std::mt19937& random) {
  std::uniform_real_distribution<double> gap(0.5, 1.5);
  std::vector<double> at(static_cast<std::size_t>(n) + 1, 0.0);
  for (int k = 1; k <= n; ++k) at[k] = at[k - 1] + gap(random);
  for (double& value : at) value /= at[n];
  return at;
}

inline Grid makeGrid(Shape shape, int nx, int ny, unsigned seed) {
  std::mt19937 random(seed);
  Grid grid;
  grid.nx = nx;
  grid.ny = ny;
  const double width = kIntensityHigh - kIntensityLow;
  std::vector<double> stepX = unevenSteps(nx, random);
  std::vector<double> stepY = unevenSteps(ny, random);
  std::uniform_real_distribution<double> jitter(-0.6, 0.6);
  for (int j = 0; j <= ny; ++j) {
    for (int i = 0; i <= nx; ++i) {
      const double a = static_cast<double>(i) / nx;
      const double b = ny > 0 ? static_cast<double>(j) / ny : 0.0;
      double u = a;  // 0 .. 1 across the intensity range
      double v = b;  // 0 .. 1 across the distance range
      switch (shape) {
        case Shape::kRectangular:
        case Shape::kClockwise:
          break;
        case Shape::kUneven:
          u = stepX[i];
          v = stepY[j];
          break;
        case Shape::kCurvilinear:
          u = a + 0.2 / nx * std::sin(2.0 * kPi * b) * std::sin(kPi * a) + 0.02 * b * (1.0 - a);
          v = b + (ny > 0 ? 0.3 / ny : 0.0) * std::sin(2.0 * kPi * a) * std::sin(kPi * b);
          break;
        case Shape::kSheared:
          u = a + 0.3 * b;
          v = b + 0.2 * a;
          break;
        case Shape::kFan: {
          // i runs outwards and j around, so that the cells turn counterclockwise.
          const double radius = 1.0 + a;
          const double angle = 0.1 + 1.3 * b;
          u = radius * std::cos(angle) / 2.0;
          v = radius * std::sin(angle) / 2.0;
          break;
        }
        case Shape::kJittered:
          u = a + (i > 0 && i < nx ? jitter(random) / nx : 0.0);
          v = b + (ny > 0 && j > 0 && j < ny ? jitter(random) / ny : 0.0);
          break;
        case Shape::kCollapsed: {
          const int column = (i == nx / 2 && nx > 1) ? i - 1 : (i == nx - 1 && nx > 2 ? i + 1 : i);
          const int row = (j == ny / 2 && ny > 1) ? j - 1 : j;
          u = static_cast<double>(column) / nx;
          v = ny > 0 ? static_cast<double>(row) / ny : 0.0;
          break;
        }
      }
      if (shape == Shape::kClockwise) u = 1.0 - u;
      grid.x.push_back(kIntensityLow + width * u);
      grid.y.push_back(kDistanceHigh * v);
    }
  }
  std::uniform_real_distribution<double> coefficient(-0.05, 0.05);
  grid.coefs.resize(static_cast<std::size_t>(nx + 3) * (ny + 3));
  for (double& c : grid.coefs) c = coefficient(random);
  return grid;
}

// The landform file text, every number with 17 significant digits so that it
// reads back to the same double.
inline std::string landformText(const Grid& grid) {
  std::string text = std::to_string(grid.nx) + " " + std::to_string(grid.ny) + "\n";
  char number[64];
  for (std::size_t k = 0; k < grid.x.size(); ++k) {
    std::snprintf(number, sizeof number, "%.17g %.17g\n", grid.x[k], grid.y[k]);
    text += number;
  }
  for (std::size_t k = 0; k < grid.coefs.size(); ++k) {
    std::snprintf(number, sizeof number, "%.17g%s", grid.coefs[k],
                  (k + 1) % static_cast<std::size_t>(grid.nx + 3) == 0 ? "\n" : " ");
    text += number;
  }
  return text;
}

// The point of cell (i, j) at bilinear cell coordinates (s, t).
inline void cellPoint(const Grid& grid, int i, int j, double s, double t, double& x, double& y) {
  const double a = (1 - s) * (1 - t);
  const double b = s * (1 - t);
  const double c = (1 - s) * t;
  const double e = s * t;
  x = a * grid.px(i, j) + b * grid.px(i + 1, j) + c * grid.px(i, j + 1) + e * grid.px(i + 1, j + 1);
  y = a * grid.py(i, j) + b * grid.py(i + 1, j) + c * grid.py(i, j + 1) + e * grid.py(i + 1, j + 1);
}

}  // namespace tcgrids

#endif
