// Cubic B-spline curves over a knot list, and their penalised least-squares
// fit.
//
// A curve is described in index space: the n + 1 knots xi[0] .. xi[n] map
// to tau = 0 .. n (tau is linear between neighbouring knots), and the curve
// is sum_j c[j] B_j(tau) with B_j the uniform cubic B-spline on the index
// knots j - 3 .. j + 1, j = 0 .. n + 2. At a knot the three non-zero basis
// values are 1/6, 4/6, 1/6.
//
// The fly calibration fits its relative-error curve with SplineBCurveFit,
// built from the basis and the solver of numeric/. Everything is double
// precision; nothing here allocates except the fit and the solver (a dense
// N by N system, N = n + 3).
#ifndef TRACKERCOMP_ADMFLY_SPLINE_FIT_H
#define TRACKERCOMP_ADMFLY_SPLINE_FIT_H

#include <cstdint>
#include <vector>

#include "trackercomp/fly_curve.h"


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

#endif
