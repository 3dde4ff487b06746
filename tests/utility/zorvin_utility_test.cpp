/*
 * Checks the identity-matrix writer and the straight-line fit with outlier removal. The fit takes
 * its points as interleaved x, y pairs, returns 1 on success and 0 on failure, and delivers the
 * intercept in c[0] and the slope in c[1]. trendPoints supplies repeatable near-linear data, and
 * referenceLine computes the expected line from the points a test marks as kept. A test thus
 * states which points the routine must drop by comparing coefficients.
 */
#include "utility/zorvin_utility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(EyeMatrix, WritesTheIdentityRowAfterRow) {
  double m[9];
  // The filler differs from both 0 and 1, so an element that is left unwritten shows up.
  for (double& v : m) v = 7.0;
  EyeMatrix(m, 3);
  const double expected[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], expected[i]) << i;
  double one = 5.0;
  EyeMatrix(&one, 1);
  EXPECT_EQ(one, 1.0);
  EyeMatrix(nullptr, 3);  // nothing to write, no crash
  EyeMatrix(&one, 0);
  EXPECT_EQ(one, 1.0);
}

// Plain least squares by the normal equations in long double, for a
// reference independent of the routine's centred sums.
void referenceLine(const std::vector<double>& pts, const std::vector<bool>& use, double& a,
                   double& b) {
  long double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  // `use` sets the number of points, so `pts` must hold at least twice as many values.
  for (std::size_t i = 0; i < use.size(); ++i) {
    if (!use[i]) continue;
    const long double x = pts[2 * i], y = pts[2 * i + 1];
    n += 1;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  // Needs two distinct x among the used points, or `det` is zero. For (1,3) and (3,7) the sums are
  // n=2, sx=4, sy=10, sxx=10, sxy=24, so det = 20 - 16 = 4, b = (48 - 40) / 4 = 2 and a = (100 -
  // 96) / 4 = 1.
  const long double det = n * sxx - sx * sx;
  b = static_cast<double>((n * sxy - sx * sy) / det);
  a = static_cast<double>((sy * sxx - sx * sxy) / det);
}

// Points on y = 0.4 + 0.02 t with a small deterministic ripple.
std::vector<double> trendPoints(int count) {
  std::vector<double> pts;
  for (int i = 0; i < count; ++i) {
    const double t = 0.25 * i;
    pts.push_back(t);
    // The ripple stays within 0.001, about 1.4 times its own rms, so a three-sigma limit leaves
    // the unaltered points in.
    pts.push_back(0.4 + 0.02 * t + 0.001 * std::sin(1.7 * i));
  }
  return pts;
}

TEST(JPolyfitRemoverOutlier, CleanDataGivesTheLeastSquaresLine) {
  std::vector<double> pts = trendPoints(40);
  const std::vector<double> copy = pts;
  double c[2] = {0.0, 0.0};
  bool flag = true;
  ASSERT_EQ(JPolyfitRemoverOutlier(40, pts.data(), 1, c, flag), 1);
  double a, b;
  referenceLine(pts, std::vector<bool>(40, true), a, b);
  EXPECT_NEAR(c[0], a, 1e-12);
  EXPECT_NEAR(c[1], b, 1e-12);
  EXPECT_TRUE(flag);
  EXPECT_EQ(pts, copy);  // input is read only
}

TEST(JPolyfitRemoverOutlier, DropsOutliersRepeatedlyUntilNoneRemains) {
  // The gross outlier hides the moderate one in the first pass (sigma is
  // large); once it is gone the moderate one exceeds three sigma as well.
  std::vector<double> pts = trendPoints(30);
  // Index 2 * 7 + 1 is the y of point 7. With the error of 50 present sigma is about 9, which
  // hides 0.05; without it sigma falls to about 0.009, and 0.05 lies beyond three times that.
  pts[2 * 7 + 1] += 50.0;
  pts[2 * 19 + 1] += 0.05;
  std::vector<bool> use(30, true);
  use[7] = false;
  use[19] = false;
  double a, b;
  referenceLine(pts, use, a, b);

  // The first pass alone would keep point 19.
  std::vector<bool> firstPass(30, true);
  firstPass[7] = false;
  double a1, b1;
  referenceLine(pts, firstPass, a1, b1);
  // Makes sure the test can tell the two outcomes apart: the intercepts with and without point 19
  // differ by far more than the 1e-12 allowed below.
  ASSERT_GT(std::fabs(a1 - a), 1e-4);

  double c[2] = {0.0, 0.0};
  bool flag = true;
  ASSERT_EQ(JPolyfitRemoverOutlier(30, pts.data(), 1, c, flag), 1);
  EXPECT_NEAR(c[0], a, 1e-12);
  EXPECT_NEAR(c[1], b, 1e-12);
}

TEST(JPolyfitRemoverOutlier, TwoPointsAreFittedExactly) {
  double pts[4] = {1.0, 3.0, 3.0, 7.0};
  double c[2] = {0, 0};
  bool flag = true;
  ASSERT_EQ(JPolyfitRemoverOutlier(2, pts, 1, c, flag), 1);
  EXPECT_DOUBLE_EQ(c[0], 1.0);
  EXPECT_DOUBLE_EQ(c[1], 2.0);
}

TEST(JPolyfitRemoverOutlier, FailsWithoutTouchingTheCoefficients) {
  struct Case {
    const char* name;
    std::vector<double> pts;
    int degree;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"no point", {}, 1},
      {"one point", {1.0, 2.0}, 1},
      {"equal x", {2.0, 1.0, 2.0, 5.0, 2.0, 3.0}, 1},
      {"degree 2", {0.0, 1.0, 1.0, 2.0, 2.0, 5.0}, 2},
      {"NaN value", {0.0, 1.0, 1.0, nan, 2.0, 5.0}, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<double> pts = test.pts;
    // Start values that no fit would leave by chance, so any write on a failing path is noticed.
    double c[2] = {-4.0, -5.0};
    bool flag = true;
    EXPECT_EQ(JPolyfitRemoverOutlier(static_cast<int>(pts.size() / 2), pts.data(), test.degree, c,
                                     flag),
              0);
    EXPECT_EQ(c[0], -4.0);
    EXPECT_EQ(c[1], -5.0);
  }
  double c[2] = {-4.0, -5.0};
  bool flag = true;
  EXPECT_EQ(JPolyfitRemoverOutlier(3, nullptr, 1, c, flag), 0);
  EXPECT_EQ(c[0], -4.0);
}

TEST(JPolyfitRemoverOutlier, LargeCountsUseHeapStorage) {
  std::vector<double> pts = trendPoints(3000);
  double c[2] = {0, 0};
  bool flag = true;
  ASSERT_EQ(JPolyfitRemoverOutlier(3000, pts.data(), 1, c, flag), 1);
  // Compared with the generating slope and not with referenceLine, so the tolerance has to leave
  // room for the ripple.
  EXPECT_NEAR(c[1], 0.02, 1e-5);
}

}  // namespace
