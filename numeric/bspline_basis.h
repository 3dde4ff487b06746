// The cubic B-spline basis: one function on five knots, and its first two
// derivatives.
//
// Both users sit above this layer: the landform surface evaluates its
// bicubic tensor product with it, and the fly calibration builds its
// penalised curve fit from it. Double precision; nothing here allocates.
#ifndef TRACKERCOMP_NUMERIC_BSPLINE_BASIS_H
#define TRACKERCOMP_NUMERIC_BSPLINE_BASIS_H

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

#endif
