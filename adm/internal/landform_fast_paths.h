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
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tclandform {

// The compiler's own choice leaves the two largest of these as calls, which
// pass the corner offsets and the basis through memory on every evaluation.
#if defined(__GNUC__)
#define TCLANDFORM_INLINE __attribute__((always_inline)) inline
#else
#define TCLANDFORM_INLINE inline
#endif

// Two doubles worked on lane by lane. Each lane's operation is the scalar
// operation on that lane's numbers (IEEE arithmetic is correctly rounded
// either way), so a pair gives the bits two scalar computations give, in
// about half the instructions. With GCC and Clang a pair is one vector
// register (SSE2 on x86-64); elsewhere the same operations run on a
// struct. Comparisons give a PairMask, one truth value a lane.
#if defined(__GNUC__)
typedef double Pair __attribute__((vector_size(16)));
#else
struct Pair {
  double lane[2];
  double operator[](int k) const { return lane[k]; }
  double& operator[](int k) { return lane[k]; }
};
inline Pair operator+(Pair a, Pair b) { return Pair{{a[0] + b[0], a[1] + b[1]}}; }
inline Pair operator-(Pair a, Pair b) { return Pair{{a[0] - b[0], a[1] - b[1]}}; }
inline Pair operator*(Pair a, Pair b) { return Pair{{a[0] * b[0], a[1] * b[1]}}; }
inline Pair operator/(Pair a, Pair b) { return Pair{{a[0] / b[0], a[1] / b[1]}}; }
inline Pair operator-(Pair a) { return Pair{{-a[0], -a[1]}}; }
#endif

TCLANDFORM_INLINE Pair pairOf(double a, double b) {
  Pair p;
  p[0] = a;
  p[1] = b;
  return p;
}
TCLANDFORM_INLINE Pair both(double a) { return pairOf(a, a); }
TCLANDFORM_INLINE Pair loadPair(const double* at) { return pairOf(at[0], at[1]); }

#if defined(__GNUC__) && defined(__SSE2__)
// The SSE2 instructions themselves: the compiler's own lowering of vector
// comparisons goes through the integer registers lane by lane.
struct PairMask {
  __m128d bits;
};
TCLANDFORM_INLINE PairMask equalLanes(Pair a, Pair b) { return PairMask{_mm_cmpeq_pd(a, b)}; }
TCLANDFORM_INLINE PairMask notEqualLanes(Pair a, Pair b) { return PairMask{_mm_cmpneq_pd(a, b)}; }
TCLANDFORM_INLINE PairMask lessLanes(Pair a, Pair b) { return PairMask{_mm_cmplt_pd(a, b)}; }
TCLANDFORM_INLINE PairMask lessEqualLanes(Pair a, Pair b) { return PairMask{_mm_cmple_pd(a, b)}; }
TCLANDFORM_INLINE PairMask operator&(PairMask a, PairMask b) { return PairMask{_mm_and_pd(a.bits, b.bits)}; }
TCLANDFORM_INLINE PairMask operator|(PairMask a, PairMask b) { return PairMask{_mm_or_pd(a.bits, b.bits)}; }
TCLANDFORM_INLINE bool allLanes(PairMask m) { return _mm_movemask_pd(m.bits) == 3; }
// Bit k set where lane k's truth value holds.
TCLANDFORM_INLINE int laneBits(PairMask m) { return _mm_movemask_pd(m.bits); }
// m ? a : b lane by lane, without a branch.
TCLANDFORM_INLINE Pair selectLanes(PairMask m, Pair a, Pair b) {
  return _mm_or_pd(_mm_and_pd(m.bits, a), _mm_andnot_pd(m.bits, b));
}
// a < b ? a : b and a > b ? a : b lane by lane, and |a|.
TCLANDFORM_INLINE Pair minLanes(Pair a, Pair b) { return _mm_min_pd(a, b); }
TCLANDFORM_INLINE Pair maxLanes(Pair a, Pair b) { return _mm_max_pd(a, b); }
TCLANDFORM_INLINE Pair absLanes(Pair a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
#else
struct PairMask {
  bool lane[2];
};
TCLANDFORM_INLINE PairMask equalLanes(Pair a, Pair b) { return PairMask{{a[0] == b[0], a[1] == b[1]}}; }
TCLANDFORM_INLINE PairMask notEqualLanes(Pair a, Pair b) { return PairMask{{a[0] != b[0], a[1] != b[1]}}; }
TCLANDFORM_INLINE PairMask lessLanes(Pair a, Pair b) { return PairMask{{a[0] < b[0], a[1] < b[1]}}; }
TCLANDFORM_INLINE PairMask lessEqualLanes(Pair a, Pair b) { return PairMask{{a[0] <= b[0], a[1] <= b[1]}}; }
TCLANDFORM_INLINE PairMask operator&(PairMask a, PairMask b) {
  return PairMask{{a.lane[0] && b.lane[0], a.lane[1] && b.lane[1]}};
}
TCLANDFORM_INLINE PairMask operator|(PairMask a, PairMask b) {
  return PairMask{{a.lane[0] || b.lane[0], a.lane[1] || b.lane[1]}};
}
TCLANDFORM_INLINE bool allLanes(PairMask m) { return m.lane[0] && m.lane[1]; }
TCLANDFORM_INLINE int laneBits(PairMask m) { return static_cast<int>(m.lane[0]) + 2 * static_cast<int>(m.lane[1]); }
TCLANDFORM_INLINE Pair selectLanes(PairMask m, Pair a, Pair b) {
  return pairOf(m.lane[0] ? a[0] : b[0], m.lane[1] ? a[1] : b[1]);
}
TCLANDFORM_INLINE Pair minLanes(Pair a, Pair b) { return pairOf(a[0] < b[0] ? a[0] : b[0], a[1] < b[1] ? a[1] : b[1]); }
TCLANDFORM_INLINE Pair maxLanes(Pair a, Pair b) { return pairOf(a[0] > b[0] ? a[0] : b[0], a[1] > b[1] ? a[1] : b[1]); }
TCLANDFORM_INLINE Pair absLanes(Pair a) { return pairOf(std::fabs(a[0]), std::fabs(a[1])); }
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

// The lanes where minOf and maxOf answer without the call: values that are
// ordered, or equal and not zero. There minLanes and maxLanes give what
// they give.
TCLANDFORM_INLINE PairMask answeredWithoutCall(Pair a, Pair b) {
  return lessLanes(a, b) | lessLanes(b, a) | (equalLanes(a, b) & notEqualLanes(a, both(0.0)));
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


// The winding decision past its common case: counts quarter turns. A side
// turns the offset by less than half a turn, so the sectors it passes
// follow from where it starts and ends, and from the sign of its cross
// product when they are opposite.
inline int windingByQuarterTurns(const double dx[4], const double dy[4], const double cross[4]) {
  static constexpr int kQuarterTurns[4] = {0, 1, 0, -1};
  int sector[4];
  for (int k = 0; k < 4; ++k) sector[k] = quadrant(dx[k], dy[k]);
  int quarterTurns = 0;
  for (int k = 0; k < 4; ++k) {
    const int turn = (sector[(k + 1) & 3] - sector[k]) & 3;
    quarterTurns += turn == 2 ? (cross[k] > 0.0 ? 2 : -2) : kQuarterTurns[turn];
  }
  // Winding number 1: the sum is 2 pi; 0 or -1: it is 0 or -2 pi.
  return quarterTurns == 4 ? 1 : -1;
}

}  // namespace detail

namespace detail {

// What the winding decision reads of the offsets (in pairs: dx01 =
// (dx[0], dx[1]), dx23 = (dx[2], dx[3]), and so for dy): whether every
// offset is usable (no length under- or overflows; a NaN fails), the cross
// products cross[k] = dx[k] dy[k+1] - dy[k] dx[k+1] (the index taken
// modulo 4), whether each one's sign is beyond doubt, and whether each is
// a left turn.
struct Turns {
  PairMask usable;
  PairMask sure;
  PairMask left;
  Pair cross01;
  Pair cross23;
};

TCLANDFORM_INLINE Turns turnsOf(Pair dx01, Pair dx23, Pair dy01, Pair dy23) {
  const Pair largest = both(kLargestOffset);
  const Pair smallest = both(kSmallestOffset);
  const Pair ax01 = absLanes(dx01);
  const Pair ax23 = absLanes(dx23);
  const Pair ay01 = absLanes(dy01);
  const Pair ay23 = absLanes(dy23);
  const Pair p1_01 = dx01 * pairOf(dy01[1], dy23[0]);
  const Pair p2_01 = dy01 * pairOf(dx01[1], dx23[0]);
  const Pair p1_23 = dx23 * pairOf(dy23[1], dy01[0]);
  const Pair p2_23 = dy23 * pairOf(dx23[1], dx01[0]);
  Turns turns;
  turns.cross01 = p1_01 - p2_01;
  turns.cross23 = p1_23 - p2_23;
  const Pair relative = both(kCrossRelative);
  const Pair absolute = both(kCrossAbsolute);
  turns.usable = lessEqualLanes(ax01, largest) & lessEqualLanes(ay01, largest) &
                 (lessEqualLanes(smallest, ax01) | lessEqualLanes(smallest, ay01)) &
                 lessEqualLanes(ax23, largest) & lessEqualLanes(ay23, largest) &
                 (lessEqualLanes(smallest, ax23) | lessEqualLanes(smallest, ay23));
  turns.sure = lessLanes(relative * (absLanes(p1_01) + absLanes(p2_01)) + absolute, absLanes(turns.cross01)) &
               lessLanes(relative * (absLanes(p1_23) + absLanes(p2_23)) + absolute, absLanes(turns.cross23));
  turns.left = lessLanes(both(0.0), turns.cross01) & lessLanes(both(0.0), turns.cross23);
  return turns;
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
// and the caller must form the sum. The offsets come in pairs as for
// detail::turnsOf.
TCLANDFORM_INLINE int windingDecisionPairs(Pair dx01, Pair dx23, Pair dy01, Pair dy23) {
  const detail::Turns turns = detail::turnsOf(dx01, dx23, dy01, dy23);
  if (!allLanes(turns.usable & turns.sure)) return 0;
  // Four left turns of less than half a turn each make exactly one turn:
  // the usual case of a point inside a counterclockwise cell.
  if (allLanes(turns.left)) return 1;
  const double dx[4] = {dx01[0], dx01[1], dx23[0], dx23[1]};
  const double dy[4] = {dy01[0], dy01[1], dy23[0], dy23[1]};
  const double cross[4] = {turns.cross01[0], turns.cross01[1], turns.cross23[0], turns.cross23[1]};
  return detail::windingByQuarterTurns(dx, dy, cross);
}

// The winding decision's usual case alone: true exactly where it returns 1
// because every offset is usable and all four turns are sure left turns.
TCLANDFORM_INLINE bool fourSureLeftTurns(Pair dx01, Pair dx23, Pair dy01, Pair dy23) {
  const detail::Turns turns = detail::turnsOf(dx01, dx23, dy01, dy23);
  return allLanes(turns.usable & turns.sure & turns.left);
}

// The same on the offsets as four x and four y values.
inline int windingDecision(const double dx[4], const double dy[4]) {
  return windingDecisionPairs(loadPair(dx), loadPair(dx + 2), loadPair(dy), loadPair(dy + 2));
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

namespace detail {

// usualPieces on both directions at once: lane 0 is u on the knots from
// index i0 on, lane 1 is v on those from j0 on, both windows uniform, so
// knot k of a window is b + k with b = first - 3 (whole numbers: exact).
TCLANDFORM_INLINE void usualPiecesPair(Pair b, Pair w, Pair out[4]) {
  const Pair t1 = b + both(1.0);
  const Pair t2 = b + both(2.0);
  const Pair t3 = b + both(3.0);
  const Pair t4 = b + both(4.0);
  const Pair t5 = b + both(5.0);
  const Pair t6 = b + both(6.0);
  // Halving is exact (x / 2 and x * 0.5 are the same number, rounding of
  // subnormals included); the compiler makes this change for single
  // doubles by itself but not for pairs.
  const Pair half = both(0.5);
  const Pair three = both(3.0);
  const Pair six = both(6.0);
  {
    const Pair a = t4 - w;
    out[0] = a * a * a / six;
  }
  {
    // middleRightPiece(t1, t2, t3, t4, t5)
    const Pair l1 = t4 - w;
    const Pair l2 = w - t3;
    const Pair q0 = (t4 - w) * half * l1;
    const Pair q1 = (w - t2) * half * l1 + (t5 - w) * half * l2;
    out[1] = (w - t1) / three * q0 + (t5 - w) / three * q1;
  }
  {
    // middleLeftPiece(t2, t3, t4, t5, t6)
    const Pair l0 = t4 - w;
    const Pair l1 = w - t3;
    const Pair q0 = (w - t2) * half * l0 + (t5 - w) * half * l1;
    const Pair q1 = (w - t3) * half * l1;
    out[2] = (w - t2) / three * q0 + (t6 - w) / three * q1;
  }
  {
    const Pair a = w - t3;
    out[3] = a * a * a / six;
  }
}

}  // namespace detail

// Both directions at once in the common case: each window uniform (as
// uniformBasis requires) and each coordinate inside its window's middle
// span [first, first + 1). Writes out[k] = (the k-th u basis value, the
// k-th v basis value), each what uniformBasis gives, and returns true;
// otherwise returns false and leaves out alone.
TCLANDFORM_INLINE bool uniformBasisPair(const double* knotsU, int firstU, double u, const double* knotsV, int firstV,
                                        double v, Pair out[4]) {
  // The uniform window of each direction, two knots to a pair: whole
  // numbers, so every b + k is exact.
  const double bu = static_cast<double>(firstU) - 3.0;
  const double bv = static_cast<double>(firstV) - 3.0;
  PairMask same = equalLanes(loadPair(knotsU), pairOf(bu, bu + 1.0));
  same = same & equalLanes(loadPair(knotsU + 2), pairOf(bu + 2.0, bu + 3.0));
  same = same & equalLanes(loadPair(knotsU + 4), pairOf(bu + 4.0, bu + 5.0));
  same = same & equalLanes(loadPair(knotsU + 6), pairOf(bu + 6.0, bu + 7.0));
  same = same & equalLanes(loadPair(knotsV), pairOf(bv, bv + 1.0));
  same = same & equalLanes(loadPair(knotsV + 2), pairOf(bv + 2.0, bv + 3.0));
  same = same & equalLanes(loadPair(knotsV + 4), pairOf(bv + 4.0, bv + 5.0));
  same = same & equalLanes(loadPair(knotsV + 6), pairOf(bv + 6.0, bv + 7.0));
  const Pair base = pairOf(bu, bv);
  const Pair w = pairOf(u, v);
  // Each coordinate in its middle span [b + 3, b + 4).
  same = same & lessEqualLanes(base + both(3.0), w) & lessLanes(w, base + both(4.0));
  if (!allLanes(same)) return false;
  detail::usualPiecesPair(base, w, out);
  return true;
}

// The bicubic sum z = sum over a, then b, of (bu[a] c(a, b)) bv[b], in that
// order from z = 0, with basis[k] = (bu[k], bv[k]) and row0 the first of
// the four coefficient rows (stride coefRow). The sixteen products are
// formed in pairs; the additions stay one after the other, in their order.
TCLANDFORM_INLINE double tensorSum(const Pair basis[4], const double* row0, std::size_t coefRow) {
  const Pair bu01 = pairOf(basis[0][0], basis[1][0]);
  const Pair bu23 = pairOf(basis[2][0], basis[3][0]);
  Pair low[4];
  Pair high[4];
  for (int b = 0; b < 4; ++b) {
    const double* row = row0 + static_cast<std::size_t>(b) * coefRow;
    const Pair bv = both(basis[b][1]);
    low[b] = bu01 * loadPair(row) * bv;
    high[b] = bu23 * loadPair(row + 2) * bv;
  }
  double z = 0.0;
  for (int b = 0; b < 4; ++b) z = z + low[b][0];
  for (int b = 0; b < 4; ++b) z = z + low[b][1];
  for (int b = 0; b < 4; ++b) z = z + high[b][0];
  for (int b = 0; b < 4; ++b) z = z + high[b][1];
  return z;
}

}  // namespace tclandform

#endif
