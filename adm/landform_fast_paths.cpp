#include "adm/landform_fast_paths.h"

#include <cmath>

namespace tclandform {

namespace {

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
// sectors [0, pi/2), [pi/2, pi), [pi, 3pi/2), [3pi/2, 2pi).
int quadrant(double x, double y) {
  if (x > 0.0 && y >= 0.0) return 0;
  if (x <= 0.0 && y > 0.0) return 1;
  if (x < 0.0 && y <= 0.0) return 2;
  return 3;
}

}  // namespace

int windingDecision(const double dx[4], const double dy[4]) {
  for (int k = 0; k < 4; ++k) {
    const double size = std::fmax(std::fabs(dx[k]), std::fabs(dy[k]));
    if (!(size >= kSmallestOffset && size <= kLargestOffset)) return 0;
  }
  // Each side turns the offset by less than half a turn, so the sectors it
  // passes follow from where it starts and ends, and from the sign of its
  // cross product when they are opposite. Four quarter turns make one turn.
  int quarterTurns = 0;
  for (int k = 0; k < 4; ++k) {
    const int n = (k + 1) & 3;
    const double p1 = dx[k] * dy[n];
    const double p2 = dy[k] * dx[n];
    const double cross = p1 - p2;
    if (!(std::fabs(cross) > kCrossRelative * (std::fabs(p1) + std::fabs(p2)) + kCrossAbsolute)) return 0;
    const int turn = (quadrant(dx[n], dy[n]) - quadrant(dx[k], dy[k])) & 3;
    if (turn == 1) {
      quarterTurns += 1;
    } else if (turn == 3) {
      quarterTurns -= 1;
    } else if (turn == 2) {
      quarterTurns += cross > 0.0 ? 2 : -2;
    }
  }
  // Winding number 1: the sum is 2 pi; 0 or -1: it is 0 or -2 pi.
  return quarterTurns == 4 ? 1 : -1;
}

namespace {

// SplineBBasis on five knots that are consecutive whole numbers: every knot
// difference it divides by is then exactly 1, 2 or 3 (and the products 6),
// and the expressions below are its own, in its order.
double uniformPiece(const double* t, double x) {
  const double t0 = t[0];
  const double t1 = t[1];
  const double t2 = t[2];
  const double t3 = t[3];
  const double t4 = t[4];
  if (!(x >= t0) || x >= t4) return 0.0;
  if (x < t1) {
    const double a = x - t0;
    return a * a * a / 6.0;
  }
  if (x < t3) {
    double l0;
    double l1;
    double l2;
    if (x < t2) {
      l0 = t2 - x;
      l1 = x - t1;
      l2 = 0.0;
    } else {
      l0 = 0.0;
      l1 = t3 - x;
      l2 = x - t2;
    }
    const double q0 = (x - t0) / 2.0 * l0 + (t3 - x) / 2.0 * l1;
    const double q1 = (x - t1) / 2.0 * l1 + (t4 - x) / 2.0 * l2;
    return (x - t0) / 3.0 * q0 + (t4 - x) / 3.0 * q1;
  }
  const double a = t4 - x;
  return a * a * a / 6.0;
}

}  // namespace

bool uniformBasis(const double* knots, int first, double w, double out[4]) {
  for (int k = 0; k < 8; ++k) {
    if (knots[k] != static_cast<double>(first + k) - 3.0) return false;
  }
  for (int a = 0; a < 4; ++a) out[a] = uniformPiece(knots + a, w);
  return true;
}

}  // namespace tclandform
