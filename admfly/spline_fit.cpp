#include "admfly/spline_fit.h"

#include <cmath>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <utility>

#include "numeric/bspline_basis.h"
#include "numeric/matrix.h"

namespace {

// Five-point Gauss-Legendre rule on [-1, 1].
constexpr double kGaussNodes[5] = {-0.906179845938664, -0.538469310105683, 0.0,
                                   0.538469310105683, 0.906179845938664};
constexpr double kGaussWeights[5] = {0.236926885056189, 0.478628670499366, 0.568888888888889,
                                     0.478628670499366, 0.236926885056189};

// Position of x in index space: the interval by bisection, tau on it, and k,
// the first of the four basis functions that are non-zero there (the last
// interval also serves x = xi[n]). False for x outside [xi[0], xi[n]] and
// where coincident knots leave no usable tau.
bool indexPosition(int n, const double* xi, double x, double& tau, int& k) {
  if (!(xi[0] <= x && x <= xi[n])) return false;
  int lo = 0;
  int hi = n;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (xi[mid] >= x) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  tau = lo + (x - xi[lo]) / (xi[hi] - xi[lo]);
  if (!(tau >= 0.0 && tau <= n)) return false;
  k = static_cast<int>(tau);
  if (k == n) k = n - 1;
  return true;
}

// Adds the value and slope pull of one end of the curve: the four basis
// functions first .. first + 3 at tau.
void addEndCondition(CMatrix& a, const std::vector<double>& indexKnots, int first, double tau,
                     double alpha, double beta) {
  double value[4];
  double slope[4];
  for (int r = 0; r < 4; ++r) {
    value[r] = SplineBBasis(&indexKnots[first + r], tau);
    slope[r] = SplineBBasisD1(&indexKnots[first + r], tau);
  }
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      a[first + r][first + c] += alpha * slope[c] * slope[r] + beta * value[c] * value[r];
    }
  }
}

}  // namespace

int SplineBCurveFit(int n, const double* xi, double* coefficients, int m, const double* points,
                    const double* weights, const double* K) {
  if (n < 1 || m < 0 || xi == nullptr || coefficients == nullptr || K == nullptr) return 0;
  if (m > 0 && (points == nullptr || weights == nullptr)) return 0;
  const std::uint32_t size = static_cast<std::uint32_t>(n) + 3;
  try {
    CMatrix a(size, size);
    CMatrix b(size, 1);
    // Index knots t_j = j - 3, j = 0 .. n + 6; B_j lives on t_j .. t_(j+4).
    std::vector<double> t(static_cast<std::size_t>(n) + 7);
    for (std::size_t j = 0; j < t.size(); ++j) t[j] = static_cast<double>(j) - 3.0;

    // Curvature penalty: in tau the second derivative scales by 1/h^2 and
    // dx = h dtau, hence K[1] / h^3.
    for (int i = 0; i < n; ++i) {
      const double h = xi[i + 1] - xi[i];
      const double lambda = K[1] / h / h / h;
      for (int g = 0; g < 5; ++g) {
        const double tau = (kGaussNodes[g] + 1) * 0.5 + i;
        double d[4];
        for (int r = 0; r < 4; ++r) d[r] = SplineBBasisD2(&t[i + r], tau);
        for (int r = 0; r < 4; ++r) {
          for (int c = 0; c < 4; ++c) {
            a[i + r][i + c] += d[r] * lambda * d[c] * kGaussWeights[g] * 0.5;
          }
        }
      }
    }

    for (int p = 0; p < m; ++p) {
      const double x = points[2 * p];
      const double y = points[2 * p + 1];
      const double w = weights[p];
      double tau = 0.0;
      int k = 0;
      if (!indexPosition(n, xi, x, tau, k)) continue;
      double basis[4];
      for (int r = 0; r < 4; ++r) basis[r] = SplineBBasis(&t[k + r], tau);
      for (int r = 0; r < 4; ++r) {
        b[k + r][0] += y * w * basis[r];
        for (int c = 0; c < 4; ++c) a[k + r][k + c] += basis[c] * w * basis[r];
      }
    }

    const double hStart = xi[1] - xi[0];
    addEndCondition(a, t, 0, 0.0, K[3] / hStart / hStart, K[4]);
    const double hEnd = xi[n] - xi[n - 1];
    addEndCondition(a, t, n - 1, static_cast<double>(n), K[5] / hEnd / hEnd, K[6]);

    if (GaussSolve(a, b, 0.0) != 1) return 0;
    for (std::uint32_t j = 0; j < size; ++j) coefficients[j] = b[j][0];
    return 1;
  } catch (const std::length_error&) {
    // A matrix of more elements than a vector can count (n beyond 2^30).
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

bool FlyCurve::eval(double distance_mm, double& value) const {
  if (n < 1 || knots.size() != static_cast<std::size_t>(n) + 1 ||
      coefficients.size() != static_cast<std::size_t>(n) + 3) {
    return false;
  }
  return eval(n, knots.data(), coefficients.data(), distance_mm, value);
}

bool FlyCurve::eval(int n, const double* xi, const double* coefficients, double distance_mm,
                    double& value) {
  if (n < 1 || xi == nullptr || coefficients == nullptr) return false;
  double tau = 0.0;
  int k = 0;
  if (!indexPosition(n, xi, distance_mm, tau, k)) return false;
  double sum = 0.0;
  for (int r = 0; r < 4; ++r) {
    const double knots[5] = {k + r - 3.0, k + r - 2.0, k + r - 1.0, k + r + 0.0, k + r + 1.0};
    sum += coefficients[k + r] * SplineBBasis(knots, tau);
  }
  value = sum;
  return true;
}
