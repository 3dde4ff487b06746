// The spline routines against values derived independently: the uniform
// closed forms of the cubic B-spline, partition of unity on uneven knots,
// finite differences, a system solved by hand, and the optimality condition
// of the penalised fit computed from the closed forms.
#include "admfly/spline_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numeric/bspline_basis.h"
#include "numeric/matrix.h"

namespace {

// Uniform cubic B-spline pieces in f = tau - k, k the first non-zero function.
double uniformValue(int a, double f) {
  switch (a) {
    case 0: return (1 - f) * (1 - f) * (1 - f) / 6;
    case 1: return (3 * f * f * f - 6 * f * f + 4) / 6;
    case 2: return (-3 * f * f * f + 3 * f * f + 3 * f + 1) / 6;
    default: return f * f * f / 6;
  }
}
double uniformSlope(int a, double f) {
  switch (a) {
    case 0: return -(1 - f) * (1 - f) / 2;
    case 1: return 1.5 * f * f - 2 * f;
    case 2: return -1.5 * f * f + f + 0.5;
    default: return f * f / 2;
  }
}
double uniformCurvature(int a, double f) {
  switch (a) {
    case 0: return 1 - f;
    case 1: return 3 * f - 2;
    case 2: return -3 * f + 1;
    default: return f;
  }
}

TEST(SplineBBasis, UnitKnotsGiveTheTextbookValues) {
  const double t[5] = {-3, -2, -1, 0, 1};
  EXPECT_EQ(SplineBBasis(t, -3.0), 0.0);
  EXPECT_EQ(SplineBBasis(t, -2.0), 1.0 / 6.0);
  EXPECT_EQ(SplineBBasis(t, -1.0), 4.0 / 6.0);
  EXPECT_EQ(SplineBBasis(t, 0.0), 1.0 / 6.0);
  EXPECT_EQ(SplineBBasis(t, 1.0), 0.0);  // right end excluded
  EXPECT_EQ(SplineBBasis(t, -3.5), 0.0);
  EXPECT_EQ(SplineBBasis(t, std::nan("")), 0.0);
  EXPECT_EQ(SplineBBasisD1(t, 1.0), 0.0);
  EXPECT_EQ(SplineBBasisD2(t, -4.0), 0.0);

  // Every piece against the uniform closed form: piece a of the function
  // starting at -3 is uniformValue(3 - a) on [-3 + a, -2 + a).
  for (int piece = 0; piece < 4; ++piece) {
    for (double f : {0.0, 0.125, 0.3, 0.5, 0.77, 0.999}) {
      const double x = -3 + piece + f;
      SCOPED_TRACE(x);
      EXPECT_NEAR(SplineBBasis(t, x), uniformValue(3 - piece, f), 1e-15);
      EXPECT_NEAR(SplineBBasisD1(t, x), uniformSlope(3 - piece, f), 1e-14);
      EXPECT_NEAR(SplineBBasisD2(t, x), uniformCurvature(3 - piece, f), 1e-14);
    }
  }
}

TEST(SplineBBasis, UnevenKnotsSumToOneAndDerivativesMatchDifferences) {
  // Knots -1 .. 9 unevenly spaced; inside [k3, k_{n-3}) the cubic functions
  // on consecutive five-knot windows sum to one.
  const std::vector<double> k = {-1.0, 0.0, 0.4, 1.5, 1.6, 3.0, 4.2, 6.0, 6.5, 8.0, 9.0};
  for (double x = k[3]; x < k[k.size() - 4]; x += 0.0371) {
    double sum = 0.0;
    double slopeSum = 0.0;
    double curvatureSum = 0.0;
    for (std::size_t j = 0; j + 4 < k.size(); ++j) {
      sum += SplineBBasis(&k[j], x);
      slopeSum += SplineBBasisD1(&k[j], x);
      curvatureSum += SplineBBasisD2(&k[j], x);
    }
    EXPECT_NEAR(sum, 1.0, 1e-14) << x;
    EXPECT_NEAR(slopeSum, 0.0, 1e-12) << x;
    EXPECT_NEAR(curvatureSum, 0.0, 1e-11) << x;
  }
  const double h = 1e-6;
  for (std::size_t j = 0; j + 4 < k.size(); ++j) {
    for (double x = k[j] + 0.013; x < k[j + 4]; x += 0.051) {
      // Stay away from the knots, where the second derivative jumps.
      bool nearKnot = false;
      for (int q = 0; q < 5; ++q) nearKnot = nearKnot || std::fabs(x - k[j + q]) < 1e-4;
      if (nearKnot) continue;
      const double d1 = (SplineBBasis(&k[j], x + h) - SplineBBasis(&k[j], x - h)) / (2 * h);
      const double d2 = (SplineBBasisD1(&k[j], x + h) - SplineBBasisD1(&k[j], x - h)) / (2 * h);
      EXPECT_NEAR(SplineBBasisD1(&k[j], x), d1, 1e-7) << j << " " << x;
      EXPECT_NEAR(SplineBBasisD2(&k[j], x), d2, 1e-6) << j << " " << x;
    }
  }
}

TEST(GaussSolve, SolvesAHandSolvedSystem) {
  // 2a + b + c = 5, 4a - 6b = -2, -2a + 7b + 2c = 9  =>  a = 1, b = 1, c = 2;
  // the second right-hand side is twice the first.
  CMatrix a(3, 3);
  const double values[3][3] = {{2, 1, 1}, {4, -6, 0}, {-2, 7, 2}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) a[r][c] = values[r][c];
  }
  CMatrix b(3, 2);
  const double rhs[3] = {5, -2, 9};
  for (int r = 0; r < 3; ++r) {
    b[r][0] = rhs[r];
    b[r][1] = 2 * rhs[r];
  }
  ASSERT_EQ(GaussSolve(a, b, 0.0), 1);
  const double expected[3] = {1, 1, 2};
  for (int r = 0; r < 3; ++r) {
    EXPECT_NEAR(b[r][0], expected[r], 1e-14);
    EXPECT_NEAR(b[r][1], 2 * expected[r], 1e-14);
  }
}

TEST(GaussSolve, FirstOfEqualPivotsWinsAndRowsStayInPlace) {
  // Column 0 has |1| and |-1|: the first row must be the pivot, which leaves
  // row 0 scaled (a01 = 2) and row 1 eliminated (a11 = 3 + 2 = 5).
  CMatrix a(2, 2);
  a[0][0] = 1;
  a[0][1] = 2;
  a[1][0] = -1;
  a[1][1] = 3;
  CMatrix b(2, 1);
  b[0][0] = 3;   // x + 2y = 3
  b[1][0] = 2;   // -x + 3y = 2  => x = 1, y = 1
  ASSERT_EQ(GaussSolve(a, b, 0.0), 1);
  EXPECT_EQ(a[0][1], 2.0);
  EXPECT_EQ(a[1][1], 5.0);
  EXPECT_DOUBLE_EQ(b[0][0], 1.0);
  EXPECT_DOUBLE_EQ(b[1][0], 1.0);
}

TEST(GaussSolve, RefusesMismatchedSizesAndSmallPivotsWithoutTouchingB) {
  CMatrix notSquare(2, 3);
  CMatrix b2(2, 1);
  b2[0][0] = 7;
  EXPECT_EQ(GaussSolve(notSquare, b2, 0.0), 0);
  CMatrix square(3, 3);
  EXPECT_EQ(GaussSolve(square, b2, 0.0), 0);
  EXPECT_EQ(b2[0][0], 7.0);

  CMatrix singular(2, 2);
  singular[0][0] = 1e-3;
  singular[1][0] = -1e-3;
  EXPECT_EQ(GaussSolve(singular, b2, 1e-2), 0);
  EXPECT_EQ(b2[0][0], 7.0);

  CMatrix zeroCounts(0, 0);
  EXPECT_EQ(zeroCounts.Rows(), 1u);
  EXPECT_EQ(zeroCounts.Columns(), 1u);
  EXPECT_EQ(zeroCounts[0][0], 0.0);
}

struct KnotCase {
  const char* name;
  std::vector<double> knots;
};

class SplineBCurveFitTest : public ::testing::TestWithParam<KnotCase> {};

// Index position of x, found independently by a linear search.
void locate(const std::vector<double>& xi, double x, int& k, double& f) {
  const int n = static_cast<int>(xi.size()) - 1;
  k = n - 1;
  for (int i = 0; i < n; ++i) {
    if (x < xi[i + 1]) {
      k = i;
      break;
    }
  }
  f = (x - xi[k]) / (xi[k + 1] - xi[k]);
}

TEST_P(SplineBCurveFitTest, ReproducesACubicOfTauWithoutPenalties) {
  const std::vector<double>& xi = GetParam().knots;
  const int n = static_cast<int>(xi.size()) - 1;
  auto cubic = [](double tau) { return 0.5 - 1.2 * tau + 0.3 * tau * tau + 0.05 * tau * tau * tau; };
  std::vector<double> points;
  for (int i = 0; i < n; ++i) {
    for (int q = 0; q <= 4; ++q) {  // five per interval, both ends included
      const double x = xi[i] + (xi[i + 1] - xi[i]) * q / 4.0;
      points.push_back(x);
      points.push_back(cubic(i + q / 4.0));
    }
  }
  // Off-curve points outside the knot range must be ignored.
  points.insert(points.end(), {xi[0] - 1.0, 100.0, xi[n] + 0.5, -100.0});
  const int m = static_cast<int>(points.size() / 2);
  const std::vector<double> weights(m, 1.0);
  const double K[7] = {0, 0, 0, 0, 0, 0, 0};
  FlyCurve curve;
  curve.n = n;
  curve.knots = xi;
  curve.coefficients.assign(n + 3, -1.0);
  ASSERT_EQ(SplineBCurveFit(n, xi.data(), curve.coefficients.data(), m, points.data(),
                            weights.data(), K),
            1);
  for (int p = 0; p < m - 2; ++p) {
    double value = 0.0;
    ASSERT_TRUE(curve.eval(points[2 * p], value));
    EXPECT_NEAR(value, points[2 * p + 1], 1e-9) << points[2 * p];
  }
  double value = 0.0;
  EXPECT_FALSE(curve.eval(xi[n] + 1e-9, value));
}

TEST_P(SplineBCurveFitTest, SatisfiesTheOptimalityConditionOfThePenalisedObjective) {
  // The fit minimises data misfit + K1 * integral of curve''(x)^2 + the end
  // pulls; at the minimum every partial derivative of that objective, built
  // here from the uniform closed forms, vanishes.
  const std::vector<double>& xi = GetParam().knots;
  const int n = static_cast<int>(xi.size()) - 1;
  std::vector<double> points;
  std::vector<double> weights;
  for (int p = 0; p < 7 * n; ++p) {
    const double x = xi[0] + (xi[n] - xi[0]) * (p + 0.37) / (7.0 * n);
    points.push_back(x);
    points.push_back(std::sin(x) + 0.1 * std::cos(7 * x));
    weights.push_back(0.5 + (p % 3));
  }
  const int m = static_cast<int>(weights.size());
  const double K[7] = {99, 0.3, 99, 0.2, 0.7, 0.4, 1.1};
  std::vector<double> c(n + 3);
  ASSERT_EQ(SplineBCurveFit(n, xi.data(), c.data(), m, points.data(), weights.data(), K), 1);

  std::vector<double> gradient(n + 3, 0.0);
  for (int p = 0; p < m; ++p) {
    int k;
    double f;
    locate(xi, points[2 * p], k, f);
    double curve = 0.0;
    for (int a = 0; a < 4; ++a) curve += c[k + a] * uniformValue(a, f);
    for (int a = 0; a < 4; ++a) {
      gradient[k + a] += 2 * weights[p] * (curve - points[2 * p + 1]) * uniformValue(a, f);
    }
  }
  for (int i = 0; i < n; ++i) {
    // curve'' in tau is linear on the interval, so Simpson's rule is exact.
    const double h = xi[i + 1] - xi[i];
    const double fs[3] = {0.0, 0.5, 1.0};
    const double ws[3] = {1.0 / 6, 4.0 / 6, 1.0 / 6};
    for (int q = 0; q < 3; ++q) {
      double curvature = 0.0;
      for (int a = 0; a < 4; ++a) curvature += c[i + a] * uniformCurvature(a, fs[q]);
      for (int a = 0; a < 4; ++a) {
        gradient[i + a] += 2 * K[1] / (h * h * h) * ws[q] * curvature * uniformCurvature(a, fs[q]);
      }
    }
  }
  struct End {
    int first;
    double f, slopeWeight, valueWeight;
  };
  const double h0 = xi[1] - xi[0];
  const double hn = xi[n] - xi[n - 1];
  for (const End& end : {End{0, 0.0, K[3] / (h0 * h0), K[4]}, End{n - 1, 1.0, K[5] / (hn * hn), K[6]}}) {
    double value = 0.0;
    double slope = 0.0;
    for (int a = 0; a < 4; ++a) {
      value += c[end.first + a] * uniformValue(a, end.f);
      slope += c[end.first + a] * uniformSlope(a, end.f);
    }
    for (int a = 0; a < 4; ++a) {
      gradient[end.first + a] += 2 * end.slopeWeight * slope * uniformSlope(a, end.f) +
                                 2 * end.valueWeight * value * uniformValue(a, end.f);
    }
  }
  for (int j = 0; j < n + 3; ++j) EXPECT_NEAR(gradient[j], 0.0, 1e-9) << j;
}

INSTANTIATE_TEST_SUITE_P(
    Knots, SplineBCurveFitTest,
    ::testing::Values(KnotCase{"OneInterval", {2.0, 5.0}},
                      KnotCase{"Uniform", {0.0, 1.0, 2.0, 3.0, 4.0, 5.0}},
                      KnotCase{"Uneven", {-1.0, 0.5, 0.9, 3.0, 7.5, 8.0, 12.0}}),
    [](const ::testing::TestParamInfo<KnotCase>& info) { return info.param.name; });

TEST(SplineBCurveFit, RefusesUnusableArgumentsAndLeavesTheCoefficients) {
  const double xi[2] = {0.0, 1.0};
  const double K[7] = {0, 1, 0, 0, 0, 0, 0};
  const double pts[2] = {0.5, 1.0};
  const double w[1] = {1.0};
  double c[4] = {9, 9, 9, 9};
  EXPECT_EQ(SplineBCurveFit(0, xi, c, 1, pts, w, K), 0);
  EXPECT_EQ(SplineBCurveFit(1, xi, c, 1, nullptr, w, K), 0);
  EXPECT_EQ(SplineBCurveFit(1, xi, c, -1, pts, w, K), 0);
  EXPECT_EQ(SplineBCurveFit(1, xi, c, 1, pts, w, nullptr), 0);
  for (double v : c) EXPECT_EQ(v, 9.0);
  // No point inside: the penalty and end terms alone still solve.
  const double outside[2] = {3.0, 1.0};
  const double pull[7] = {0, 1, 0, 1, 1, 1, 1};
  EXPECT_EQ(SplineBCurveFit(1, xi, c, 1, outside, w, pull), 1);
  for (double v : c) EXPECT_NEAR(v, 0.0, 1e-12);
}

}  // namespace
