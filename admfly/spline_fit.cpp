#include "admfly/spline_fit.h"

#include <cmath>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

// Quotient of the recursion; an empty knot span contributes nothing.
double span(double numerator, double denominator) {
  return denominator == 0.0 ? 0.0 : numerator / denominator;
}

// The degree-1 and degree-2 functions of the recursion on the middle pieces
// [t1, t2) and [t2, t3). L0 .. L2 are the hat functions on t0..t2, t1..t3,
// t2..t4; Q0 and Q1 the quadratics on t0..t3 and t1..t4.
struct MiddlePiece {
  double l0, l1, l2;
  double q0, q1;
};

MiddlePiece middlePiece(const double* t, double x) {
  MiddlePiece p{};
  if (x < t[2]) {
    p.l0 = span(t[2] - x, t[2] - t[1]);
    p.l1 = span(x - t[1], t[2] - t[1]);
    p.l2 = 0.0;
  } else {
    p.l0 = 0.0;
    p.l1 = span(t[3] - x, t[3] - t[2]);
    p.l2 = span(x - t[2], t[3] - t[2]);
  }
  p.q0 = span(x - t[0], t[2] - t[0]) * p.l0 + span(t[3] - x, t[3] - t[1]) * p.l1;
  p.q1 = span(x - t[1], t[3] - t[1]) * p.l1 + span(t[4] - x, t[4] - t[2]) * p.l2;
  return p;
}

enum class Piece { kOutside, kFirst, kMiddle, kLast };

Piece pieceOf(const double* t, double x) {
  if (!(x >= t[0]) || x >= t[4]) return Piece::kOutside;
  if (x < t[1]) return Piece::kFirst;
  if (x < t[3]) return Piece::kMiddle;
  return Piece::kLast;
}

}  // namespace

double SplineBBasis(const double* t, double x) {
  switch (pieceOf(t, x)) {
    case Piece::kFirst: {
      const double a = x - t[0];
      return span(a * a * a, (t[1] - t[0]) * (t[2] - t[0]) * (t[3] - t[0]));
    }
    case Piece::kMiddle: {
      const MiddlePiece p = middlePiece(t, x);
      return span(x - t[0], t[3] - t[0]) * p.q0 + span(t[4] - x, t[4] - t[1]) * p.q1;
    }
    case Piece::kLast: {
      const double a = t[4] - x;
      return span(a * a * a, (t[4] - t[1]) * (t[4] - t[2]) * (t[4] - t[3]));
    }
    case Piece::kOutside:
      break;
  }
  return 0.0;
}

double SplineBBasisD1(const double* t, double x) {
  switch (pieceOf(t, x)) {
    case Piece::kFirst: {
      const double a = x - t[0];
      return span(3.0 * a * a, (t[1] - t[0]) * (t[2] - t[0]) * (t[3] - t[0]));
    }
    case Piece::kMiddle: {
      const MiddlePiece p = middlePiece(t, x);
      return span(3.0 * p.q0, t[3] - t[0]) - span(3.0 * p.q1, t[4] - t[1]);
    }
    case Piece::kLast: {
      const double a = t[4] - x;
      return -span(3.0 * a * a, (t[4] - t[1]) * (t[4] - t[2]) * (t[4] - t[3]));
    }
    case Piece::kOutside:
      break;
  }
  return 0.0;
}

double SplineBBasisD2(const double* t, double x) {
  switch (pieceOf(t, x)) {
    case Piece::kFirst:
      return span(6.0 * (x - t[0]), (t[1] - t[0]) * (t[2] - t[0]) * (t[3] - t[0]));
    case Piece::kMiddle: {
      const MiddlePiece p = middlePiece(t, x);
      const double q0Slope = span(2.0 * p.l0, t[2] - t[0]) - span(2.0 * p.l1, t[3] - t[1]);
      const double q1Slope = span(2.0 * p.l1, t[3] - t[1]) - span(2.0 * p.l2, t[4] - t[2]);
      return span(3.0 * q0Slope, t[3] - t[0]) - span(3.0 * q1Slope, t[4] - t[1]);
    }
    case Piece::kLast:
      return span(6.0 * (t[4] - x), (t[4] - t[1]) * (t[4] - t[2]) * (t[4] - t[3]));
    case Piece::kOutside:
      break;
  }
  return 0.0;
}

CMatrix::CMatrix(std::uint32_t rows, std::uint32_t columns)
    : rows_(rows == 0 ? 1 : rows),
      columns_(columns == 0 ? 1 : columns),
      data_(static_cast<std::size_t>(rows_) * columns_, 0.0) {}

void CMatrix::Zero() {
  for (double& value : data_) value = 0.0;
}

int GaussSolve(CMatrix& A, CMatrix& B, double tolerance) {
  const std::uint32_t n = A.Rows();
  if (A.Columns() != n || B.Rows() != n) return 0;
  const std::uint32_t m = B.Columns();
  try {
    CMatrix x(B);
    std::vector<std::uint32_t> order(n);
    for (std::uint32_t i = 0; i < n; ++i) order[i] = i;

    for (std::uint32_t c = 0; c < n; ++c) {
      std::uint32_t best = c;
      double bestMagnitude = std::fabs(A[order[c]][c]);
      for (std::uint32_t r = c + 1; r < n; ++r) {
        const double magnitude = std::fabs(A[order[r]][c]);
        if (magnitude > bestMagnitude) {
          bestMagnitude = magnitude;
          best = r;
        }
      }
      if (tolerance > bestMagnitude) return 0;
      std::swap(order[best], order[c]);

      double* pivotRow = A[order[c]];
      double* pivotRhs = x[order[c]];
      const double pivot = pivotRow[c];
      for (std::uint32_t k = c + 1; k < n; ++k) pivotRow[k] /= pivot;
      for (std::uint32_t j = 0; j < m; ++j) pivotRhs[j] /= pivot;

      for (std::uint32_t r = c + 1; r < n; ++r) {
        double* row = A[order[r]];
        double* rhs = x[order[r]];
        const double f = row[c];
        for (std::uint32_t k = c + 1; k < n; ++k) row[k] -= f * pivotRow[k];
        for (std::uint32_t j = 0; j < m; ++j) rhs[j] -= f * pivotRhs[j];
      }
    }

    for (std::uint32_t j = 0; j < m; ++j) {
      for (std::uint32_t i = n - 1; i-- > 0;) {
        for (std::uint32_t k = i + 1; k < n; ++k) {
          x[order[i]][j] -= A[order[i]][k] * x[order[k]][j];
        }
      }
    }

    for (std::uint32_t i = 0; i < n; ++i) {
      for (std::uint32_t j = 0; j < m; ++j) B[i][j] = x[order[i]][j];
    }
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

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

bool EvaluateFlyCurve(const FlyCurve& curve, double x, double& value) {
  const int n = curve.n;
  if (n < 1 || curve.knots.size() != static_cast<std::size_t>(n) + 1 ||
      curve.coefficients.size() != static_cast<std::size_t>(n) + 3) {
    return false;
  }
  const std::vector<double>& xi = curve.knots;
  double tau = 0.0;
  int k = 0;
  if (!indexPosition(n, xi.data(), x, tau, k)) return false;
  double sum = 0.0;
  for (int r = 0; r < 4; ++r) {
    const double knots[5] = {k + r - 3.0, k + r - 2.0, k + r - 1.0, k + r + 0.0, k + r + 1.0};
    sum += curve.coefficients[k + r] * SplineBBasis(knots, tau);
  }
  value = sum;
  return true;
}
