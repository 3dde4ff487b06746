/*
 * Fits a straight line through points while discarding outliers, and fills identity matrices. The
 * fit's entry point checks its arguments and picks storage for a byte mask with one entry per
 * point. The fitting loop then alternates between a least-squares solve over the masked-in points
 * and a residual pass that clears mask entries. The points themselves are never moved or changed.
 */
#include "utility/zorvin_utility.h"

#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

void EyeMatrix(double* m, int n) {
  if (m == nullptr || n < 1) return;
  for (int r = 0; r < n; ++r) {
    // Widening r first keeps the index product from overflowing int.
    for (int c = 0; c < n; ++c) m[static_cast<std::size_t>(r) * n + c] = (r == c) ? 1.0 : 0.0;
  }
}

namespace {

struct Line {
  double a;
  double b;
};

// Least squares through the kept points; false when their x are all equal
// or the result is not finite.
bool fitLine(const double* points, const unsigned char* kept, int count, Line& line) {
  double sumX = 0.0;
  double sumY = 0.0;
  int k = 0;
  bool xVaries = false;
  double firstX = 0.0;
  for (int i = 0; i < count; ++i) {
    if (!kept[i]) continue;
    const double x = points[2 * i];
    if (k == 0) {
      // Equal x values are detected exactly, since a rounded mean could leave sxx slightly above
      // zero.
      firstX = x;
    } else if (x != firstX) {
      xVaries = true;
    }
    sumX += x;
    sumY += points[2 * i + 1];
    ++k;
  }
  if (k < 2 || !xVaries) return false;
  const double meanX = sumX / k;
  const double meanY = sumY / k;
  double sxx = 0.0;
  double sxy = 0.0;
  for (int i = 0; i < count; ++i) {
    if (!kept[i]) continue;
    const double dx = points[2 * i] - meanX;
    sxx += dx * dx;
    sxy += dx * (points[2 * i + 1] - meanY);
  }
  // Written as a negation so that a NaN sxx is refused too.
  if (!(sxx > 0.0)) return false;
  const double b = sxy / sxx;
  const double a = meanY - b * meanX;
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  line = Line{a, b};
  return true;
}

int robustFit(int count, const double* points, unsigned char* kept, double* coefficients) {
  for (int i = 0; i < count; ++i) kept[i] = 1;
  Line line{};
  if (!fitLine(points, kept, count, line)) return 0;
  // Ends because every repeat has cleared at least one mask entry.
  for (;;) {
    double sumSquares = 0.0;
    int k = 0;
    for (int i = 0; i < count; ++i) {
      if (!kept[i]) continue;
      const double r = points[2 * i + 1] - (line.a + line.b * points[2 * i]);
      sumSquares += r * r;
      ++k;
    }
    // With few points nothing can be dropped: sumSquares 16 over 4 points gives limit 6, yet no
    // residual exceeds 4.
    const double limit = 3.0 * std::sqrt(sumSquares / k);
    int remaining = 0;
    int dropped = 0;
    for (int i = 0; i < count; ++i) {
      if (!kept[i]) continue;
      const double r = points[2 * i + 1] - (line.a + line.b * points[2 * i]);
      if (std::fabs(r) > limit) {
        kept[i] = 2;  // marked for this pass
        ++dropped;
      } else {
        ++remaining;
      }
    }
    if (dropped == 0) break;
    for (int i = 0; i < count; ++i) {
      if (kept[i] == 2) kept[i] = 0;
    }
    // A separate result keeps the last good line if this solve fails.
    Line refit{};
    if (remaining < 2 || !fitLine(points, kept, count, refit)) break;
    line = refit;
  }
  coefficients[0] = line.a;
  coefficients[1] = line.b;
  return 1;
}

}  // namespace

int JPolyfitRemoverOutlier(int count, double* points, int degree, double* coefficients, bool& flag) {
  static_cast<void>(flag);
  if (degree != 1 || points == nullptr || coefficients == nullptr || count < 2) return 0;
  constexpr int kStackPoints = 1024;
  if (count <= kStackPoints) {
    // Left uninitialised because robustFit sets every entry it uses.
    unsigned char kept[kStackPoints];
    return robustFit(count, points, kept, coefficients);
  }
  try {
    std::vector<unsigned char> kept(static_cast<std::size_t>(count));
    return robustFit(count, points, kept.data(), coefficients);
  } catch (const std::bad_alloc&) {
    // Running out of memory looks like a failed fit to the caller.
    return 0;
  }
}
