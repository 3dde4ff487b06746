// Cubic B-spline curves over a knot list, and their penalised least-squares
// fit.
//
// A curve is described in index space: the n + 1 knots xi[0] .. xi[n] map
// to tau = 0 .. n (tau is linear between neighbouring knots), and the curve
// is sum_j c[j] B_j(tau) with B_j the uniform cubic B-spline on the index
// knots j - 3 .. j + 1, j = 0 .. n + 2. At a knot the three non-zero basis
// values are 1/6, 4/6, 1/6.
//
// The fly calibration fits its relative-error curve with SplineBCurveFit;
// the landform surface evaluates its bicubic tensor product with
// SplineBBasis. Everything is double precision; nothing here allocates
// except the fit and the solver (a dense N by N system, N = n + 3).
#ifndef TRACKERCOMP_ADMFLY_SPLINE_FIT_H
#define TRACKERCOMP_ADMFLY_SPLINE_FIT_H

#include <cstdint>
#include <vector>

// The cubic B-spline basis function on the five knots t[0] <= .. <= t[4],
// at x: the Cox-de Boor recursion of degree 3 over half-open intervals
// [t_i, t_(i+1)), so the value is 0 outside [t[0], t[4]) and at a knot the
// piece on its right applies. A quotient whose denominator is an empty knot
// span counts as 0 (the usual convention for repeated knots).
double SplineBBasis(const double* t, double x);
// Its exact first and second derivative with respect to x, piece by piece,
// 0 outside [t[0], t[4]).
double SplineBBasisD1(const double* t, double x);
double SplineBBasisD2(const double* t, double x);

// A dense matrix of doubles stored row after row. A count of 0 is taken as 1;
// every element starts at 0.0. Copies are deep. Construction may throw
// std::bad_alloc, or std::length_error for more elements than a vector can
// hold; the routines below catch both.
class CMatrix {
 public:
  CMatrix(std::uint32_t rows, std::uint32_t columns);

  std::uint32_t Rows() const { return rows_; }
  std::uint32_t Columns() const { return columns_; }
  void Zero();
  // Pointer to the first element of row r (r < Rows()).
  double* operator[](std::uint32_t r) { return data_.data() + static_cast<std::size_t>(r) * columns_; }
  const double* operator[](std::uint32_t r) const {
    return data_.data() + static_cast<std::size_t>(r) * columns_;
  }

 private:
  std::uint32_t rows_;
  std::uint32_t columns_;
  std::vector<double> data_;
};

// Solves A X = B for X by Gaussian elimination with row pivoting through a
// permutation (rows are never moved). The pivot of each column is the first
// row, in the current permutation order, of largest magnitude. A must be
// square with as many rows as B. Refuses (returns 0, B unchanged) on
// mismatched sizes or when a pivot's magnitude is below `tolerance`; with a
// tolerance of 0.0 a zero pivot is divided by (the result then holds
// infinities or NaNs). On success B holds X and the result is 1. A is
// overwritten either way (only its entries right of each pivot column are
// meaningful afterwards).
int GaussSolve(CMatrix& A, CMatrix& B, double tolerance);

// Penalised least-squares fit of a cubic B-spline curve over the knots
// xi[0 .. n] (ascending, n >= 1) to m points (x, y) given as consecutive
// pairs, with a weight per point, into the n + 3 coefficients.
//
// Minimised: sum w (curve(x) - y)^2
//          + K[1] * integral over x of curve''(x)^2 (5-point Gauss-Legendre
//            per interval, in x units),
//          + K[3]/h0^2 * curve'(tau=0)^2 + K[4] * curve(tau=0)^2
//          + K[5]/hn^2 * curve'(tau=n)^2 + K[6] * curve(tau=n)^2,
// where curve' is the slope in index space and h0, hn are the first and last
// knot spans. K[0] and K[2] are not read; K must hold seven values.
// Points outside [xi[0], xi[n]] are ignored.
//
// Returns 1 with the coefficients written; 0, coefficients untouched, when
// the arguments are unusable (n < 1, a null pointer where values are
// needed, m < 0), storage is not obtained, or the solver refuses.
int SplineBCurveFit(int n, const double* xi, double* coefficients, int m, const double* points,
                    const double* weights, const double* K);

// A fitted curve as the fly calibration keeps it.
struct FlyCurve {
  int n = 0;                          // knot intervals
  std::vector<double> knots;          // n + 1 ascending break points (ADM distance)
  std::vector<double> coefficients;   // n + 3, one per basis function
};

// The value of the curve at x. False (value untouched) when x lies outside
// [knots[0], knots[n]] or the curve's arrays do not match n.
bool EvaluateFlyCurve(const FlyCurve& curve, double x, double& value);

#endif
