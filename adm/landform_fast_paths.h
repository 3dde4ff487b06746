// Shortcuts for the two costly steps of a landform evaluation, each giving
// exactly what the step it stands for gives, and saying so when it cannot.
//
// windingDecision decides the inside test's angle sum without its four
// arccosines. uniformBasis computes the four cubic B-spline basis values on
// the surface's uniform integer knots with the very operations SplineBBasis
// performs on them, without its branches on empty spans and general knots.
#ifndef TRACKERCOMP_ADM_LANDFORM_FAST_PATHS_H
#define TRACKERCOMP_ADM_LANDFORM_FAST_PATHS_H

#include <cmath>

namespace tclandform {

// std::fmin and std::fmax, with the call left for the cases where it
// decides something: zeros of either sign and NaN. Distinct ordered values
// have one minimum and one maximum, and equal non-zero values are the same
// number. (Which zero comes back is the compiler's choice even for the
// plain call; the Newton start never carries that sign into u = i + s.)
inline double minOf(double a, double b) {
  if (a < b) return a;
  if (b < a) return b;
  if (a == b && a != 0.0) return a;
  return std::fmin(a, b);
}

inline double maxOf(double a, double b) {
  if (a > b) return a;
  if (b > a) return b;
  if (a == b && a != 0.0) return a;
  return std::fmax(a, b);
}

// d[k] = (dx[k], dy[k]) = Q_k - p for the corners Q_0 .. Q_3 of a
// quadrilateral, none of them (0, 0). The inside test sums the four signed
// angles A(d_k, d_(k+1)) and calls p inside when the sum exceeds 3.1415926.
// Mathematically the sum is 2 pi w, w the winding number of the corners
// around p, and the rounded sum stays within 3e-7 of it when every cross
// product's sign is beyond doubt and no length under- or overflows; w then
// follows exactly from the quadrants the d_k lie in. Returns 1 (sum above
// the threshold), -1 (not above), or 0 when those conditions do not hold
// and the caller must form the sum.
int windingDecision(const double dx[4], const double dy[4]);

// knots[0 .. 7] are the knots from knot index `first` on. When they are the
// uniform knots first - 3, first - 2, .. (as SetKnot makes them), writes
// out[a] = SplineBBasis(knots + a, w) for a = 0 .. 3, bit for bit, and
// returns true; otherwise returns false and leaves out alone.
bool uniformBasis(const double* knots, int first, double w, double out[4]);

}  // namespace tclandform

#endif
