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

// The compiler's own choice leaves the two largest of these as calls, which
// pass the corner offsets and the basis through memory on every evaluation.
#if defined(__GNUC__)
#define TCLANDFORM_INLINE __attribute__((always_inline)) inline
#else
#define TCLANDFORM_INLINE inline
#endif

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

namespace detail {

// Lengths of the corner offsets within which no square, product of lengths
// or cosine loses precision to underflow or overflow.
constexpr double kSmallestOffset = 1e-100;
constexpr double kLargestOffset = 1e100;
// A rounded cross product a.x b.y - a.y b.x has the sign of the exact one
// when it exceeds this share of its two products (a few units in the last
// place would do; the margin is wide) plus what underflow can lose.
constexpr double kCrossRelative = 1e-14;
constexpr double kCrossAbsolute = 1e-300;

// Quarter of the plane a non-zero vector points into, as half-open angular
// sectors [0, pi/2), [pi/2, pi), [pi, 3pi/2), [3pi/2, 2pi): the lower half
// plane (y < 0, or y = 0 with x < 0) holds 2 and 3.
inline int quadrant(double x, double y) {
  const int lower = static_cast<int>(y < 0.0) | static_cast<int>(y == 0.0 && x < 0.0);
  const int second = lower != 0 ? static_cast<int>(x >= 0.0) : static_cast<int>(x <= 0.0);
  return 2 * lower + second;
}

}  // namespace detail

// d[k] = (dx[k], dy[k]) = Q_k - p for the corners Q_0 .. Q_3 of a
// quadrilateral, none of them (0, 0). The inside test sums the four signed
// angles A(d_k, d_(k+1)) and calls p inside when the sum exceeds 3.1415926.
// Mathematically the sum is 2 pi w, w the winding number of the corners
// around p, and the rounded sum stays within 3e-7 of it when every cross
// product's sign is beyond doubt and no length under- or overflows; w then
// follows exactly from the quadrants the d_k lie in. Returns 1 (sum above
// the threshold), -1 (not above), or 0 when those conditions do not hold
// and the caller must form the sum.
TCLANDFORM_INLINE int windingDecision(const double dx[4], const double dy[4]) {
  for (int k = 0; k < 4; ++k) {
    const double ax = std::fabs(dx[k]);
    const double ay = std::fabs(dy[k]);
    // Written so that a NaN fails it too.
    if (!(ax <= detail::kLargestOffset && ay <= detail::kLargestOffset && (ax >= detail::kSmallestOffset || ay >= detail::kSmallestOffset))) {
      return 0;
    }
  }
  double cross[4];
  int turningLeft = 0;
  for (int k = 0; k < 4; ++k) {
    const int n = (k + 1) & 3;
    const double p1 = dx[k] * dy[n];
    const double p2 = dy[k] * dx[n];
    cross[k] = p1 - p2;
    if (!(std::fabs(cross[k]) > detail::kCrossRelative * (std::fabs(p1) + std::fabs(p2)) + detail::kCrossAbsolute)) return 0;
    turningLeft += cross[k] > 0.0 ? 1 : 0;
  }
  // Four left turns of less than half a turn each make exactly one turn:
  // the usual case of a point inside a counterclockwise cell.
  if (turningLeft == 4) return 1;
  // Otherwise count quarter turns: a side turns the offset by less than
  // half a turn, so the sectors it passes follow from where it starts and
  // ends, and from the sign of its cross product when they are opposite.
  static constexpr int kQuarterTurns[4] = {0, 1, 0, -1};
  int sector[4];
  for (int k = 0; k < 4; ++k) sector[k] = detail::quadrant(dx[k], dy[k]);
  int quarterTurns = 0;
  for (int k = 0; k < 4; ++k) {
    const int turn = (sector[(k + 1) & 3] - sector[k]) & 3;
    quarterTurns += turn == 2 ? (cross[k] > 0.0 ? 2 : -2) : kQuarterTurns[turn];
  }
  // Winding number 1: the sum is 2 pi; 0 or -1: it is 0 or -2 pi.
  return quarterTurns == 4 ? 1 : -1;
}

// The inverse bilinear map's test for going on after a Newton step (ds, dt)
// from (s0, t0): sqrt(ds^2 + dt^2) / (sqrt(s0^2 + t0^2) + 1) > 1e-11, with
// the same result, rounding included. Steps far above or below the limit
// are told apart from the two squared sums alone; only a step within a
// factor of a few of it takes the two roots and the division, which would
// otherwise hold up every step.
inline bool stepAboveLimit(double ds, double dt, double s0, double t0) {
  constexpr double kLimit = 1e-11;
  const double step = ds * ds + dt * dt;
  const double start = s0 * s0 + t0 * t0;
  // The denominator is at least 1, so the quotient is at most the rounded
  // root of `step`, which stays at or below the limit while `step` is below
  // the limit's square (rounding is monotone and the limit is a double).
  if (step < 0.99999e-22) return false;
  // sqrt(start) is at most max(1, start): the denominator is at most
  // 1 + max(1, start) but for roundings, far inside the margin of 1e-7.
  const double denominator = (1.0 + (start > 1.0 ? start : 1.0)) * (1.0 + 1e-12);
  if (step > 1.0000001e-22 * (denominator * denominator)) return true;
  // Near the limit, and every case with a number that is not finite: the
  // formula itself.
  return std::sqrt(step) / (std::sqrt(start) + 1) > kLimit;
}

namespace detail {

// SplineBBasis on five knots t0 .. t4 that are consecutive whole numbers,
// piece by piece: every knot difference it divides by is then exactly 1, 2
// or 3 (and the products 6), and the expressions below are its own, in its
// order (a division by 1 is left out, one by 2 is exact either way).
inline double firstPiece(double t0, double x) {
  const double a = x - t0;
  return a * a * a / 6.0;
}

// [t1, t2): the hat functions on t0..t2 and t1..t3, then the quadratics.
// The hat that is zero on this piece adds (t4 - x) / 2 * 0 = +0 to a
// product of two factors that are not negative here: the sum is that
// product, bit for bit, so the term is left out (x is a finite number
// inside [t0, t4) for every caller).
inline double middleLeftPiece(double t0, double t1, double t2, double t3, double t4, double x) {
  const double l0 = t2 - x;
  const double l1 = x - t1;
  const double q0 = (x - t0) / 2.0 * l0 + (t3 - x) / 2.0 * l1;
  const double q1 = (x - t1) / 2.0 * l1;
  return (x - t0) / 3.0 * q0 + (t4 - x) / 3.0 * q1;
}

// [t2, t3): the hat functions on t1..t3 and t2..t4; the zero hat's term
// (x - t0) / 2 * 0 = +0 is left out as above.
inline double middleRightPiece(double t0, double t1, double t2, double t3, double t4, double x) {
  const double l1 = t3 - x;
  const double l2 = x - t2;
  const double q0 = (t3 - x) / 2.0 * l1;
  const double q1 = (x - t1) / 2.0 * l1 + (t4 - x) / 2.0 * l2;
  return (x - t0) / 3.0 * q0 + (t4 - x) / 3.0 * q1;
}

inline double lastPiece(double t4, double x) {
  const double a = t4 - x;
  return a * a * a / 6.0;
}

// The four functions on the knot window t[0 .. 7] at x in [t[3], t[4]):
// each is on the piece its position gives.
TCLANDFORM_INLINE void usualPieces(const double t[8], double x, double out[4]) {
  out[0] = lastPiece(t[4], x);
  out[1] = middleRightPiece(t[1], t[2], t[3], t[4], t[5], x);
  out[2] = middleLeftPiece(t[2], t[3], t[4], t[5], t[6], x);
  out[3] = firstPiece(t[3], x);
}

// SplineBBasis' choice of piece, half-open on the right, 0 outside.
inline double uniformPiece(const double* t, double x) {
  if (!(x >= t[0]) || x >= t[4]) return 0.0;
  if (x < t[1]) return firstPiece(t[0], x);
  if (x < t[2]) return middleLeftPiece(t[0], t[1], t[2], t[3], t[4], x);
  if (x < t[3]) return middleRightPiece(t[0], t[1], t[2], t[3], t[4], x);
  return lastPiece(t[4], x);
}

// The knots first - 3 .. first + 4, as SetKnot makes them (whole numbers,
// so b + k is exact). Written out, the eight comparisons are independent.
inline bool uniformWindow(const double* t, int first) {
  const double b = static_cast<double>(first) - 3.0;
  return (t[0] == b) & (t[1] == b + 1.0) & (t[2] == b + 2.0) & (t[3] == b + 3.0) & (t[4] == b + 4.0) &
         (t[5] == b + 5.0) & (t[6] == b + 6.0) & (t[7] == b + 7.0);
}

TCLANDFORM_INLINE void oneDirection(const double* knots, double w, double out[4]) {
  if (w >= knots[3] && w < knots[4]) {
    usualPieces(knots, w, out);
  } else {
    for (int a = 0; a < 4; ++a) out[a] = uniformPiece(knots + a, w);
  }
}

}  // namespace detail

// knots[0 .. 7] are the knots from knot index `first` on. When they are the
// uniform knots first - 3, first - 2, .. (as SetKnot makes them), writes
// out[a] = SplineBBasis(knots + a, w) for a = 0 .. 3, bit for bit, and
// returns true; otherwise returns false and leaves out alone.
TCLANDFORM_INLINE bool uniformBasis(const double* knots, int first, double w, double out[4]) {
  if (!detail::uniformWindow(knots, first)) return false;
  detail::oneDirection(knots, w, out);
  return true;
}

}  // namespace tclandform

#endif
