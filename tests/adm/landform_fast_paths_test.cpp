// The landform's shortcuts against the steps they stand for: the winding
// decision against the angle sum of the inside test, the uniform basis
// against SplineBBasis, bit for bit. Inputs are seeded and lean on the hard
// cases: points on and beside sides and corners, nearly collinear corners,
// folded and clockwise quadrilaterals, extreme scales.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "adm/internal/landform_fast_paths.h"
#include "numeric/bspline_basis.h"

namespace {

// The inside test's angle sum, written out from its description: A(a, b) is
// 0 for a zero-length side, else acos of the clamped cosine, negative when
// a.x b.y - a.y b.x < 0; S = ((A(d1, d2) + A(d0, d1)) + A(d2, d3)) + A(d3, d0).
double signedAngle(double ax, double ay, double bx, double by) {
  const double la = std::sqrt(ax * ax + ay * ay);
  const double lb = std::sqrt(bx * bx + by * by);
  if (la == 0.0 || lb == 0.0) return 0.0;
  double c = (ax * bx + ay * by) / (la * lb);
  if (c > 1.0) c = 1.0;
  if (c < -1.0) c = -1.0;
  const double angle = std::acos(c);
  return ax * by - ay * bx < 0.0 ? -angle : angle;
}

int angleSumDecision(const double dx[4], const double dy[4]) {
  auto A = [&](int a, int b) { return signedAngle(dx[a], dy[a], dx[b], dy[b]); };
  const double sum = ((A(1, 2) + A(0, 1)) + A(2, 3)) + A(3, 0);
  return sum > 3.1415926 ? 1 : -1;
}

struct Quad {
  double x[4];
  double y[4];
};

// Offsets from p, as the inside test forms them.
void offsets(const Quad& q, double px, double py, double dx[4], double dy[4]) {
  for (int k = 0; k < 4; ++k) {
    dx[k] = q.x[k] - px;
    dy[k] = q.y[k] - py;
  }
}

// Counts of decided and undecided cases, for the check that the shortcut
// is taken on ordinary points.
struct Tally {
  int decided = 0;
  int undecided = 0;
};

void checkPoint(const Quad& q, double px, double py, Tally& tally) {
  double dx[4];
  double dy[4];
  offsets(q, px, py, dx, dy);
  for (int k = 0; k < 4; ++k) {
    if (dx[k] == 0.0 && dy[k] == 0.0) return;  // the inside test answers before the sum
  }
  const int quick = tclandform::windingDecision(dx, dy);
  // The usual case that the cell test takes without the rest of the
  // decision is one the decision answers with 1.
  if (tclandform::fourSureLeftTurns(tclandform::loadPair(dx), tclandform::loadPair(dx + 2), tclandform::loadPair(dy),
                                    tclandform::loadPair(dy + 2))) {
    ASSERT_EQ(quick, 1);
  }
  if (quick == 0) {
    ++tally.undecided;
    return;
  }
  ++tally.decided;
  ASSERT_EQ(quick, angleSumDecision(dx, dy))
      << "quad (" << q.x[0] << "," << q.y[0] << ") (" << q.x[1] << "," << q.y[1] << ") (" << q.x[2] << ","
      << q.y[2] << ") (" << q.x[3] << "," << q.y[3] << ") point (" << px << "," << py << ")";
}

Quad randomQuad(std::mt19937& random, double scale, double centreX, double centreY) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  Quad q;
  for (int k = 0; k < 4; ++k) {
    q.x[k] = centreX + scale * unit(random);
    q.y[k] = centreY + scale * unit(random);
  }
  return q;
}

TEST(LandformWindingDecision, AgreesWithTheAngleSum) {
  std::mt19937 random(4242u);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Tally ordinary;
  Tally hard;
  const double scales[] = {1.0, 1e-6, 1e6, 1e-90, 1e90, 1e-120, 1e120};
  for (double scale : scales) {
    for (int round = 0; round < 3000; ++round) {
      // Quads of every kind: random corners give convex, concave, folded and
      // clockwise ones; the centre is far from 0 for some, so that offsets
      // lose digits.
      const double centre = (round % 3 == 0) ? 0.0 : scale * 1e3 * unit(random);
      const Quad q = randomQuad(random, scale, centre, -centre);
      for (int k = 0; k < 4; ++k) {
        checkPoint(q, centre + scale * (2 * unit(random) - 1), -centre + scale * (2 * unit(random) - 1),
                   scale == 1.0 ? ordinary : hard);
      }
      // Points on each side, a hair beside it, at its ends and on its
      // extension.
      for (int k = 0; k < 4; ++k) {
        const int n = (k + 1) % 4;
        const double t = unit(random);
        const double sx = q.x[k] + t * (q.x[n] - q.x[k]);
        const double sy = q.y[k] + t * (q.y[n] - q.y[k]);
        const double inf = std::numeric_limits<double>::infinity();
        checkPoint(q, sx, sy, hard);
        checkPoint(q, std::nextafter(sx, inf), sy, hard);
        checkPoint(q, sx, std::nextafter(sy, -inf), hard);
        checkPoint(q, (q.x[k] + q.x[n]) * 0.5, (q.y[k] + q.y[n]) * 0.5, hard);
        checkPoint(q, std::nextafter(q.x[k], inf), q.y[k], hard);
        checkPoint(q, q.x[k] + 2.0 * (q.x[n] - q.x[k]), q.y[k] + 2.0 * (q.y[n] - q.y[k]), hard);
      }
    }
  }
  // Ordinary points are decided without the sum (else the shortcut would be
  // dead code); near-collinear ones may be left to it.
  EXPECT_GT(ordinary.decided, 100 * ordinary.undecided);
  EXPECT_GT(hard.decided, 0);
}

TEST(LandformWindingDecision, AgreesOnAxisAlignedCellsAndTheirSides) {
  // Cells of a rectangular grid and points on the lattice of their quarter
  // points: corners (left to the caller), sides, inside and outside.
  const double xs[] = {0.15, 0.39, 0.6275, 1.1};
  const double ys[] = {0.0, 5000.0, 12500.0, 20000.0};
  Tally tally;
  for (int i = 0; i + 1 < 4; ++i) {
    for (int j = 0; j + 1 < 4; ++j) {
      const Quad q = {{xs[i], xs[i + 1], xs[i + 1], xs[i]}, {ys[j], ys[j], ys[j + 1], ys[j + 1]}};
      for (int a = -2; a <= 6; ++a) {
        for (int b = -2; b <= 6; ++b) {
          checkPoint(q, xs[i] + (xs[i + 1] - xs[i]) * a / 4.0, ys[j] + (ys[j + 1] - ys[j]) * b / 4.0, tally);
        }
      }
    }
  }
  EXPECT_GT(tally.decided, 0);
}

TEST(LandformWindingDecision, LeavesUnusableOffsetsToTheSum) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double cases[][8] = {
      {nan, 1, -1, -1, 1, 1, -1, 1},        // NaN offset
      {inf, 1, -1, -1, 1, 1, -1, 1},        // infinite offset
      {1e-200, 0, 0, 1e-200, -1e-200, 0, 0, -1e-200},  // lengths whose squares underflow
      {1, 0, 2, 0, 3, 0, 4, 0},             // all corners on one line through p
  };
  for (const auto& c : cases) {
    const double dx[4] = {c[0], c[2], c[4], c[6]};
    const double dy[4] = {c[1], c[3], c[5], c[7]};
    EXPECT_EQ(tclandform::windingDecision(dx, dy), 0);
  }
}

std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The start value's minimum and maximum are fmin's and fmax's, NaN
// included; for two zeros the language leaves the sign open, so only the
// value is compared there.
TEST(LandformMinMax, AreFminAndFmax) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {0.0, -0.0, 1.0, -1.0, 2.5, 2.5, 1e-310, -1e-310, inf, -inf, nan, 0.15, 60000.0};
  for (double a : values) {
    for (double b : values) {
      if (a == 0.0 && b == 0.0) {
        EXPECT_EQ(tclandform::minOf(a, b), 0.0);
        EXPECT_EQ(tclandform::maxOf(a, b), 0.0);
        continue;
      }
      EXPECT_EQ(bitsOf(tclandform::minOf(a, b)), bitsOf(std::fmin(a, b))) << a << " " << b;
      EXPECT_EQ(bitsOf(tclandform::maxOf(a, b)), bitsOf(std::fmax(a, b))) << a << " " << b;
    }
  }
}

// Where minOf and maxOf answer without the call, the lane-wise minimum and
// maximum give their bits; the call is left for zeros and NaN.
TEST(LandformMinMax, LanesAgreeWhereNoCallIsNeeded) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {0.0, -0.0, 1.0, -1.0, 2.5, 1e-310, -1e-310, inf, -inf, nan, 0.15, 60000.0};
  int answered = 0;
  for (double a : values) {
    for (double b : values) {
      const tclandform::Pair pa = tclandform::pairOf(a, b);
      const tclandform::Pair pb = tclandform::pairOf(b, a);
      const bool lanes = tclandform::allLanes(tclandform::answeredWithoutCall(pa, pb));
      const bool zerosOrNan = (a == 0.0 && b == 0.0) || std::isnan(a) || std::isnan(b);
      EXPECT_EQ(lanes, !zerosOrNan) << a << " " << b;
      if (!lanes) continue;
      ++answered;
      EXPECT_EQ(bitsOf(tclandform::minLanes(pa, pb)[0]), bitsOf(tclandform::minOf(a, b))) << a << " " << b;
      EXPECT_EQ(bitsOf(tclandform::maxLanes(pa, pb)[1]), bitsOf(tclandform::maxOf(b, a))) << a << " " << b;
    }
  }
  EXPECT_GT(answered, 100);
}

TEST(LandformUniformBasis, IsSplineBBasisOnTheSurfaceKnots) {
  constexpr int kIntervals = 60;
  std::vector<double> knots(kIntervals + 7);
  for (std::size_t k = 0; k < knots.size(); ++k) knots[k] = static_cast<double>(k) - 3.0;
  std::mt19937 random(99u);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double inf = std::numeric_limits<double>::infinity();
  for (int first = 0; first < kIntervals; ++first) {
    // The coordinate lies in [first, first + 1] but for rounding; also the
    // whole knot span, the knots themselves and their neighbours.
    std::vector<double> at = {static_cast<double>(first), static_cast<double>(first + 1),
                              std::nextafter(static_cast<double>(first), -inf),
                              std::nextafter(static_cast<double>(first), inf),
                              std::nextafter(static_cast<double>(first + 1), -inf),
                              std::nextafter(static_cast<double>(first + 1), inf),
                              first - 3.5, first + 4.5, -0.0, std::nan(""), inf, -inf};
    for (int k = -3; k <= 4; ++k) at.push_back(first + k);
    for (int k = 0; k < 40; ++k) at.push_back(first + unit(random));
    for (int k = 0; k < 10; ++k) at.push_back(first - 3.0 + 8.0 * unit(random));
    for (double w : at) {
      double fast[4];
      ASSERT_TRUE(tclandform::uniformBasis(&knots[first], first, w, fast));
      for (int a = 0; a < 4; ++a) {
        ASSERT_EQ(bitsOf(fast[a]), bitsOf(SplineBBasis(&knots[first + a], w)))
            << "first " << first << " a " << a << " w " << w;
      }
    }
  }
}

TEST(LandformUniformBasis, RefusesOtherKnots) {
  std::vector<double> knots(20);
  for (std::size_t k = 0; k < knots.size(); ++k) knots[k] = static_cast<double>(k) - 3.0;
  double out[4] = {7.0, 7.0, 7.0, 7.0};
  // Knots from another index than the one named.
  EXPECT_FALSE(tclandform::uniformBasis(&knots[2], 3, 3.5, out));
  // One knot of the eight moved.
  knots[9] = 6.5;
  EXPECT_FALSE(tclandform::uniformBasis(&knots[4], 4, 4.5, out));
  EXPECT_EQ(out[0], 7.0);
}

}  // namespace
