/*
 * Evaluates one cubic B-spline on five ascending knots, with its first two derivatives. Each
 * public function first classifies x by piece: the two outer pieces use a closed-form cubic, while
 * the middle ones combine the lower-degree values that middlePiece returns. Sharing that
 * classification makes the value and both derivatives switch formula at the same knots.
 */
#include "numeric/bspline_basis.h"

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
  // The negated comparison also sends a NaN x to kOutside, so the result is 0. With repeated knots
  // an empty piece is never chosen: if t[0] == t[1], x = t[0] fails x < t[1] and moves on.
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
      // On knots 0, 1, 2, 3, 4 at x = 2: l1 = 1, q0 = q1 = 0.5, and the sum is 2/3 * 0.5 + 2/3 *
      // 0.5 = 2/3.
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
      // The minus sign comes from differentiating t[4] - x; in the second derivative it occurs
      // twice and cancels.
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
      // The slopes of q0 and q1 follow the same difference rule one degree lower. On knots 0 to 4
      // at x = 2 they are -1 and 1, giving -2.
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
