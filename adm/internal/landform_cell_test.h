// The test of one landform cell for a point already inside the cell's
// bounding box: the inside test (winding decision, else the angle sum),
// then the inverse bilinear map by Newton steps. Inline, so that the cell
// index's search runs it without a call; JSplineBLandform::TestCellInBox
// is the same function behind the exported name.
#ifndef TRACKERCOMP_ADM_LANDFORM_CELL_TEST_H
#define TRACKERCOMP_ADM_LANDFORM_CELL_TEST_H

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "adm/internal/landform_fast_paths.h"

namespace tclandform {

// The inverse bilinear map converges in a few steps from its start value on
// convex cells; a cell that needs more than this is not accepted.
constexpr int kMaxNewtonSteps = 50;

// The angle sum of a point inside a counterclockwise quadrilateral is 2 pi,
// outside 0; this threshold halfway is the one the surface has always used.
constexpr double kInsideAngleSum = 3.1415926;

namespace detail {

// Signed angle from a to b in (-pi, pi].
inline double signedAngle(double ax, double ay, double bx, double by) {
  const double la = std::sqrt(ax * ax + ay * ay);
  const double lb = std::sqrt(bx * bx + by * by);
  if (la == 0.0 || lb == 0.0) return 0.0;
  double c = (ax * bx + ay * by) / (la * lb);
  if (c > 1.0) c = 1.0;
  if (c < -1.0) c = -1.0;
  const double angle = std::acos(c);
  return (ax * by - ay * bx < 0.0) ? -angle : angle;
}

// The inside test where the winding decision leaves it open: 0 for a
// point on a corner or on a side, else the angle sum's verdict. Rare, so
// kept out of the common path.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
inline int insideByAngleSum(const double dx[4], const double dy[4]) {
  for (int k = 0; k < 4; ++k) {
    if (dx[k] == 0.0 && dy[k] == 0.0) return 0;
  }
  for (int k = 0; k < 4; ++k) {
    const int n = (k + 1) % 4;
    if (dx[k] * dy[n] - dy[k] * dx[n] == 0.0 && dx[k] * dx[n] + dy[k] * dy[n] < 0.0) return 0;
  }
  const double sum = ((signedAngle(dx[1], dy[1], dx[2], dy[2]) + signedAngle(dx[0], dy[0], dx[1], dy[1])) +
                      signedAngle(dx[2], dy[2], dx[3], dy[3])) +
                     signedAngle(dx[3], dy[3], dx[0], dy[0]);
  return sum > kInsideAngleSum ? 1 : -1;
}

// Newton inversion of F(s, t) = (1-s)(1-t) p00 + s(1-t) p10 + (1-s)t p01 + st p11
// from the box-proportional start value (p - low) / (high - low), low =
// (min(p00.x, p01.x), min(p00.y, p10.y)), high = (max(p10.x, p11.x),
// max(p01.y, p11.y)); corners and point as (x, y) pairs. False when it does
// not converge. The x and y rows of each step (and s and t) share a pair's
// two lanes; every lane computes what the scalar step computes, in its
// order.
TCLANDFORM_INLINE bool inverseBilinear(Pair p00, Pair p10, Pair p01, Pair p11, Pair p, Pair low, Pair high,
                                       double& s, double& t) {
  Pair st = (p - low) / (high - low);
  // A cell whose x or y does not grow along its own sides has no usable
  // box start; its middle is as good as any.
  if (!std::isfinite(st[0])) st[0] = 0.5;
  if (!std::isfinite(st[1])) st[1] = 0.5;
  const Pair alongS0 = p10 - p00;  // the sides the Jacobian blends
  const Pair alongS1 = p11 - p01;
  const Pair alongT0 = p01 - p00;
  const Pair alongT1 = p11 - p10;
  for (int step = 0; step < kMaxNewtonSteps; ++step) {
    const Pair rest = both(1.0) - st;        // (1 - s, 1 - t)
    const Pair sRow = pairOf(rest[0], st[0]);  // (1 - s, s)
    const Pair ab = sRow * both(rest[1]);
    const Pair ce = sRow * both(st[1]);
    // r = a p00 + b p10 + c p01 + e p11 - p; js and jt the Jacobian's columns.
    const Pair r = both(ab[0]) * p00 + both(ab[1]) * p10 + both(ce[0]) * p01 + both(ce[1]) * p11 - p;
    const Pair js = both(rest[1]) * alongS0 + both(st[1]) * alongS1;
    const Pair jt = both(rest[0]) * alongT0 + both(st[0]) * alongT1;
    const double det = js[0] * jt[1] - jt[0] * js[1];
    // (jt.y r.x - jt.x r.y, js.x r.y - js.y r.x), negated, over det. The
    // sign goes to the divisor, which is ready sooner: -(n) / d and n / -d
    // are the same number (a NaN, whatever its sign, ends the steps alike).
    const Pair numerator = pairOf(jt[1], js[0]) * r - pairOf(jt[0], js[1]) * pairOf(r[1], r[0]);
    const Pair delta = numerator / both(-det);
    const Pair before = st;
    st = st + delta;
    if (!std::isfinite(st[0]) || !std::isfinite(st[1])) return false;
    // Converged: |(ds, dt)| / (|(s0, t0)| + 1) is no longer above 1e-11.
    if (!stepAboveLimit(delta[0], delta[1], before[0], before[1])) {
      s = st[0];
      t = st[1];
      return true;
    }
  }
  return false;
}

// The corners of cell (i, j): each row's two are neighbours in memory,
// (p00, p10) and (p01, p11), x and y apart.
struct CellCorners {
  Pair x0, y0, x1, y1;
};

TCLANDFORM_INLINE CellCorners cornersOf(const double* gridX, const double* gridY, std::size_t rowPoints, int i,
                                        int j) {
  const std::size_t k00 = static_cast<std::size_t>(j) * rowPoints + static_cast<std::size_t>(i);
  const std::size_t k01 = k00 + rowPoints;
  return CellCorners{loadPair(gridX + k00), loadPair(gridY + k00), loadPair(gridX + k01), loadPair(gridY + k01)};
}

// The cell test in full, every case: the winding decision and, where it
// leaves the answer open, the angle sum; the Newton start with minOf and
// maxOf. testCellInBox takes it wherever its own shortcuts do not hold.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
inline int testCellInBoxInFull(const double* gridX, const double* gridY, std::size_t rowPoints, int i, int j,
                               double x, double y, double& u, double& v) {
  const CellCorners c = cornersOf(gridX, gridY, rowPoints, i, j);
  // Offsets of the corners from the point in the order p00, p10, p11, p01.
  const Pair dx01 = c.x0 - both(x);
  const Pair dy01 = c.y0 - both(y);
  const Pair dx23 = pairOf(c.x1[1], c.x1[0]) - both(x);
  const Pair dy23 = pairOf(c.y1[1], c.y1[0]) - both(y);
  int inside = windingDecisionPairs(dx01, dx23, dy01, dy23);
  if (inside == 0) {
    const double dx[4] = {dx01[0], dx01[1], dx23[0], dx23[1]};
    const double dy[4] = {dy01[0], dy01[1], dy23[0], dy23[1]};
    inside = insideByAngleSum(dx, dy);
  }
  if (inside < 0) return 0;
  const Pair low = pairOf(minOf(c.x0[0], c.x1[0]), minOf(c.y0[0], c.y0[1]));
  const Pair high = pairOf(maxOf(c.x0[1], c.x1[1]), maxOf(c.y1[0], c.y1[1]));
  double s = 0.0;
  double t = 0.0;
  if (!inverseBilinear(pairOf(c.x0[0], c.y0[0]), pairOf(c.x0[1], c.y0[1]), pairOf(c.x1[0], c.y1[0]),
                       pairOf(c.x1[1], c.y1[1]), pairOf(x, y), low, high, s, t)) {
    return -1;
  }
  u = i + s;
  v = j + t;
  return 1;
}

}  // namespace detail

// The reference search's first test, without a branch: true when the
// box of cell (i, j) holds (x, y), that is when its four corners do not
// all lie on one side of the point in x or in y.
TCLANDFORM_INLINE bool cellBoxHolds(const double* gridX, const double* gridY, std::size_t rowPoints, std::uint32_t i,
                                    std::uint32_t j, double x, double y) {
  const detail::CellCorners c = detail::cornersOf(gridX, gridY, rowPoints, static_cast<int>(i), static_cast<int>(j));
  const Pair px = both(x);
  const Pair py = both(y);
  // Four truth values added up as numbers: no branch between them.
  const int outside = static_cast<int>(allLanes(lessLanes(px, c.x0) & lessLanes(px, c.x1))) +
                      static_cast<int>(allLanes(lessLanes(c.x0, px) & lessLanes(c.x1, px))) +
                      static_cast<int>(allLanes(lessLanes(py, c.y0) & lessLanes(py, c.y1))) +
                      static_cast<int>(allLanes(lessLanes(c.y0, py) & lessLanes(c.y1, py)));
  return outside == 0;
}

// Cell (i, j) of a grid with rowPoints points to a row, for a point inside
// the cell's bounding box: 1 inside or on its boundary with (u, v) set, 0
// not in this cell, -1 in the cell but the inverse map did not converge.
//
// Inside means the corners p00, p10, p11, p01 run counterclockwise around
// the point: 1 inside, 0 on the boundary, -1 outside. The winding number
// settles the angle sum's comparison for all but nearly degenerate
// offsets, without the four arccosines; it decides only when no offset is
// (0, 0) and no cross product is 0, so the boundary tests would not have
// answered first.
//
// testCellWithCorners is the same test on corners c that the caller has
// taken from its own copy of the grid's values (bit for bit those of cell
// (i, j)); the grid itself serves the rare cases.
TCLANDFORM_INLINE int testCellWithCorners(const detail::CellCorners& c, const double* gridX, const double* gridY,
                                          std::size_t rowPoints, int i, int j, double x, double y, double& u,
                                          double& v) {
  const Pair dx01 = c.x0 - both(x);
  const Pair dy01 = c.y0 - both(y);
  const Pair dx23 = pairOf(c.x1[1], c.x1[0]) - both(x);
  const Pair dy23 = pairOf(c.y1[1], c.y1[0]) - both(y);
  // The usual case: a point inside a counterclockwise cell, whose box start
  // needs no call of fmin or fmax. Every other case takes the full test,
  // out of line, so that nothing here waits for it.
  const Pair lowA = pairOf(c.x0[0], c.y0[0]);  // (p00.x, p00.y)
  const Pair lowB = pairOf(c.x1[0], c.y0[1]);  // (p01.x, p10.y)
  const Pair highA = pairOf(c.x0[1], c.y1[0]);  // (p10.x, p01.y)
  const Pair highB = pairOf(c.x1[1], c.y1[1]);  // (p11.x, p11.y)
  if (!fourSureLeftTurns(dx01, dx23, dy01, dy23) ||
      !allLanes(answeredWithoutCall(lowA, lowB) & answeredWithoutCall(highA, highB))) {
    // Its results come back through values of their own, so that u and v
    // need not live in memory on the usual path.
    double fullU = 0.0;
    double fullV = 0.0;
    const int found = detail::testCellInBoxInFull(gridX, gridY, rowPoints, i, j, x, y, fullU, fullV);
    if (found == 1) {
      u = fullU;
      v = fullV;
    }
    return found;
  }
  double s = 0.0;
  double t = 0.0;
  if (!detail::inverseBilinear(lowA, pairOf(c.x0[1], c.y0[1]), pairOf(c.x1[0], c.y1[0]), highB, pairOf(x, y),
                               minLanes(lowA, lowB), maxLanes(highA, highB), s, t)) {
    return -1;
  }
  u = i + s;
  v = j + t;
  return 1;
}

TCLANDFORM_INLINE int testCellInBox(const double* gridX, const double* gridY, std::size_t rowPoints, int i, int j,
                                    double x, double y, double& u, double& v) {
  return testCellWithCorners(detail::cornersOf(gridX, gridY, rowPoints, i, j), gridX, gridY, rowPoints, i, j, x, y,
                             u, v);
}

}  // namespace tclandform

#endif
