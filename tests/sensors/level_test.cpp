/*
 * Checks CLevel against small tables worked by hand, against a second spline computation kept
 * here, and against the properties that define a natural cubic spline. A test typically builds a
 * LevelTable, hands it over with load, then sets a raw reading and converts it with calibrate.
 * expectedSpline and expectedReading compute the same results separately and are compared bit for
 * bit, so their order of operations and their float widening must stay in step with CLevel.
 * Further tests cover refused arguments, reloads and refused storage.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "sensor_test_util.h"
#include "sensors/internal/sensor_storage.h"
#include "trackercomp/level.h"
#include "trackercomp/result_codes.h"

namespace {

using sensortest::bitsOf;

// A level table as the driver hands it over: breakpoints, two range limits
// and the scale, plus the calibrated values.
struct LevelTable {
  std::vector<float> breakpoints;
  std::vector<float> calibrated;
  float scale = 1.0f;

  // Three breakpoints give six floats with the scale at index 5. The count passed along is 3, so
  // the three trailing values are not included in it.
  std::vector<float> rawArray() const {
    std::vector<float> raw = breakpoints;
    raw.push_back(-1000.0f);  // range limits: carried, not used by the model
    raw.push_back(1000.0f);
    raw.push_back(scale);
    return raw;
  }
  int count() const { return static_cast<int>(breakpoints.size()); }
};

// The natural cubic spline written out from its definition, in the same
// precision: h = x[k+1] − x[k] in float widened; the system for c_1..c_N-1
// with rows (2(h[k−1] + h[k]), h[k], 3((y[k+1] − y[k])/h[k] − (y[k] −
// y[k−1])/h[k−1]), h[k−1]); elimination skipped for multipliers up to 1e-20;
// then b and d from c.
struct Spline {
  // Entry k belongs to the interval from x[k] to x[k+1], where the value is ((d·t + c)·t + b)·t +
  // a with t measured from x[k].
  std::vector<double> a, b, c, d;
};

// Needs two or more strictly ascending breakpoints: with one, intervals - 1 wraps around, and a
// repeated one divides by zero. For (0,0), (1,1), (2,0) the single row is 4·c1 = 3·(-1 - 1), so c1
// = -1.5, d = -0.5 and 0.5, b = 1.5 and 0.
Spline expectedSpline(const std::vector<float>& x, const std::vector<float>& y) {
  const std::size_t intervals = x.size() - 1;
  std::vector<double> h(intervals);
  // The subtraction happens in float and the result is widened afterwards; widening first could
  // change low bits and break the bitwise comparisons.
  for (std::size_t k = 0; k < intervals; ++k) h[k] = static_cast<double>(x[k + 1] - x[k]);
  const std::size_t m = intervals - 1;
  std::vector<double> diag(m + 1), super(m + 1), rhs(m + 1), sub(m + 1);
  for (std::size_t k = 1; k <= m; ++k) {
    diag[k] = 2.0 * (h[k - 1] + h[k]);
    super[k] = h[k];
    rhs[k] = 3.0 * ((static_cast<double>(y[k + 1]) - static_cast<double>(y[k])) / h[k] -
                    (static_cast<double>(y[k]) - static_cast<double>(y[k - 1])) / h[k - 1]);
    sub[k] = h[k - 1];
  }
  // Elimination starts at row 2 because the sub-diagonal of row 1 multiplies c[0], which is zero
  // by the end condition.
  for (std::size_t r = 2; r <= m; ++r) {
    const double f = sub[r] / diag[r - 1];
    if (std::fabs(f) > 1e-20) {
      diag[r] = diag[r] - f * super[r - 1];
      rhs[r] = rhs[r] - f * rhs[r - 1];
    }
  }
  // c[0] and c[intervals] keep their zeros, which is the natural end condition: no curvature at
  // either end.
  std::vector<double> c(intervals + 1, 0.0);
  // Two breakpoints leave no row to solve, so c stays zero. The guard also keeps m - 1 from
  // wrapping around.
  if (m >= 1) {
    c[m] = rhs[m] / diag[m];
    for (std::size_t r = m - 1; r >= 1; --r) c[r] = (rhs[r] - super[r] * c[r + 1]) / diag[r];
  }
  Spline s;
  for (std::size_t k = 0; k < intervals; ++k) {
    s.a.push_back(y[k]);
    s.c.push_back(c[k]);
    s.d.push_back((c[k + 1] - c[k]) / (3.0 * h[k]));
    if (k == 0) {
      s.b.push_back((static_cast<double>(y[1]) - static_cast<double>(y[0])) / h[0] -
                    h[0] * c[1] / 3.0);
    } else {
      // The end slope of one interval is the start slope of the next. Computing b directly instead
      // would round differently.
      s.b.push_back(s.b[k - 1] + (c[k - 1] + c[k]) * h[k - 1]);
    }
  }
  return s;
}

// The first interval with x[k] <= v < x[k+1] wins. The last breakpoint therefore belongs to no
// interval, and it, like readings outside the table, is divided by the scale.
float expectedReading(const LevelTable& table, const Spline& s, float v) {
  const std::vector<float>& x = table.breakpoints;
  for (std::size_t k = 0; k + 1 < x.size(); ++k) {
    if (x[k] <= v && v < x[k + 1]) {
      const double t = static_cast<double>(v - x[k]);
      return static_cast<float>(((s.d[k] * t + s.c[k]) * t + s.b[k]) * t + s.a[k]);
    }
  }
  return v / table.scale;
}

void load(CLevel& level, const LevelTable& table) {
  const std::vector<float> raw = table.rawArray();
  ASSERT_EQ(level.setCalTable(raw.data(), table.calibrated.data(), table.count()),
            ZORVIN::kResultOk);
}

float calibrate(CLevel& level, float raw) {
  level.setRawReading(raw);
  return level.levelCalibration();
}

// Steps of at least 0.01 keep the breakpoints strictly ascending, which expectedSpline needs for
// its divisions by h.
LevelTable randomTable(std::mt19937& random, int n) {
  std::uniform_real_distribution<float> step(0.01f, 3.0f);
  std::uniform_real_distribution<float> value(-50.0f, 50.0f);
  LevelTable table;
  float x = std::uniform_real_distribution<float>(-100.0f, 0.0f)(random);
  for (int k = 0; k < n; ++k) {
    table.breakpoints.push_back(x);
    table.calibrated.push_back(value(random));
    x += step(random);
  }
  table.scale = std::uniform_real_distribution<float>(0.5f, 4.0f)(random);
  return table;
}

// Coefficients as the object computes them for arbitrary arrays.
std::vector<double> coefficientsOf(CLevel& level, std::vector<float> x, std::vector<float> y) {
  // There are four coefficients per interval, and the count passed on is that of intervals, not
  // breakpoints. The level must already hold a table, or the call fails.
  std::vector<double> coef(4 * (x.size() - 1), 0.0);
  EXPECT_EQ(level.CubicSplines(x.data(), y.data(), static_cast<int>(x.size()) - 1, coef.data()),
            ZORVIN::kResultOk);
  return coef;
}

// At 0.5 the first interval gives 1.5·0.5 - 0.5·0.125 = 0.6875; 1.5, halfway down the other side,
// gives the same.
const LevelTable kPeak = {{0.0f, 1.0f, 2.0f}, {0.0f, 1.0f, 0.0f}, 2.0f};

TEST(LevelSpline, PeakTableGivesTheKnownCoefficientsAndReadings) {
  CLevel level;
  load(level, kPeak);
  const std::vector<double> coef = coefficientsOf(level, kPeak.breakpoints, kPeak.calibrated);
  EXPECT_EQ(coef, (std::vector<double>{0.0, 1.5, 0.0, -0.5, 1.0, 0.0, -1.5, 0.5}));
  EXPECT_EQ(calibrate(level, 0.5f), 0.6875f);
  EXPECT_EQ(level.getReading(), 0.6875f);
  EXPECT_EQ(calibrate(level, 1.5f), 0.6875f);
  EXPECT_EQ(calibrate(level, 2.0f), 1.0f);  // the last breakpoint is outside: 2 / 2
  EXPECT_EQ(calibrate(level, -1.0f), -0.5f);
  EXPECT_EQ(calibrate(level, 0.0f), 0.0f);
  EXPECT_EQ(calibrate(level, 1.0f), 1.0f);
}

// Long random tables: coefficients and readings to the bit.
TEST(LevelSpline, MatchesTheDefinitionOnLongRandomTables) {
  std::mt19937 random(77031u);
  for (int round = 0; round < 12; ++round) {
    // Sizes run from 2, which has no inner breakpoint to solve for, to 409.
    const int n = 2 + 37 * round;
    const LevelTable table = randomTable(random, n);
    const Spline s = expectedSpline(table.breakpoints, table.calibrated);
    CLevel level;
    load(level, table);

    const std::vector<double> coef = coefficientsOf(level, table.breakpoints, table.calibrated);
    for (int k = 0; k + 1 < n; ++k) {
      ASSERT_EQ(bitsOf(coef[4 * k]), bitsOf(s.a[k])) << "interval " << k;
      ASSERT_EQ(bitsOf(coef[4 * k + 1]), bitsOf(s.b[k])) << "interval " << k;
      ASSERT_EQ(bitsOf(coef[4 * k + 2]), bitsOf(s.c[k])) << "interval " << k;
      ASSERT_EQ(bitsOf(coef[4 * k + 3]), bitsOf(s.d[k])) << "interval " << k;
    }

    std::vector<float> readings(table.breakpoints);
    std::uniform_real_distribution<float> inside(table.breakpoints.front() - 2.0f,
                                                 table.breakpoints.back() + 2.0f);
    for (int i = 0; i < 4 * n; ++i) readings.push_back(inside(random));
    for (float v : readings) {
      ASSERT_EQ(bitsOf(calibrate(level, v)), bitsOf(expectedReading(table, s, v)))
          << "n " << n << " raw " << v;
    }
  }
}

// What makes it a natural cubic spline, independent of the order of
// evaluation: it passes through the points, value, slope and curvature are
// continuous at the inner knots, and the curvature is zero at both ends.
// Tolerance: double rounding over a few hundred operations, scaled by the
// size of the values.
TEST(LevelSpline, IsAnInterpolatingNaturalCubic) {
  std::mt19937 random(5150u);
  const LevelTable table = randomTable(random, 40);
  CLevel level;
  load(level, table);
  const std::vector<double> coef = coefficientsOf(level, table.breakpoints, table.calibrated);
  const std::size_t intervals = table.breakpoints.size() - 1;
  const double tolerance = 1e-8 * 1000.0;
  auto at = [&](std::size_t k, int which) { return coef[4 * k + which]; };
  for (std::size_t k = 0; k < intervals; ++k) {
    const double h = static_cast<double>(table.breakpoints[k + 1] - table.breakpoints[k]);
    const double a = at(k, 0), b = at(k, 1), c = at(k, 2), d = at(k, 3);
    EXPECT_EQ(a, static_cast<double>(table.calibrated[k]));
    EXPECT_NEAR(a + b * h + c * h * h + d * h * h * h, table.calibrated[k + 1], tolerance);
    // At an inner knot the derivatives at t = h must equal those of the next interval at t = 0,
    // which are b and 2c. The last interval has no successor.
    if (k + 1 < intervals) {
      EXPECT_NEAR(b + 2 * c * h + 3 * d * h * h, at(k + 1, 1), tolerance) << "slope at " << k + 1;
      EXPECT_NEAR(2 * c + 6 * d * h, 2 * at(k + 1, 2), tolerance) << "curvature at " << k + 1;
    } else {
      EXPECT_NEAR(2 * c + 6 * d * h, 0.0, tolerance);
    }
  }
  EXPECT_EQ(at(0, 2), 0.0);
}

// The slope is (10 - 2) / (3 - -1) = 2, so a reading of 1 lies 2 past the start and gives 2 + 2·2
// = 6.
TEST(LevelSpline, TwoBreakpointsGiveTheStraightLine) {
  const LevelTable table = {{-1.0f, 3.0f}, {2.0f, 10.0f}, 4.0f};
  CLevel level;
  load(level, table);
  EXPECT_EQ(calibrate(level, -1.0f), 2.0f);
  EXPECT_EQ(calibrate(level, 1.0f), 6.0f);
  EXPECT_EQ(calibrate(level, 2.0f), 8.0f);
  EXPECT_EQ(calibrate(level, 3.0f), 0.75f);   // the last breakpoint: 3 / 4
  EXPECT_EQ(calibrate(level, -2.0f), -0.5f);  // below the range: -2 / 4
}

TEST(LevelSpline, OneBreakpointAlwaysDividesByTheScale) {
  const LevelTable table = {{1.0f}, {42.0f}, 8.0f};
  CLevel level;
  load(level, table);
  for (float v : {0.0f, 1.0f, 2.0f, -16.0f}) EXPECT_EQ(calibrate(level, v), v / 8.0f);
}

// Without a table the raw value is returned but not stored as the calibrated reading, which keeps
// its initial 0.
TEST(LevelSpline, WithoutATablePassesTheRawReading) {
  CLevel level;
  EXPECT_EQ(calibrate(level, 3.25f), 3.25f);
  EXPECT_EQ(level.getReading(), 0.0f);
  EXPECT_EQ(level.getRawReading(), 3.25f);
}

TEST(LevelTable, BadArgumentsChangeNothing) {
  CLevel level;
  load(level, kPeak);
  const std::vector<float> raw = kPeak.rawArray();
  EXPECT_EQ(level.setCalTable(nullptr, kPeak.calibrated.data(), 3), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(level.setCalTable(raw.data(), nullptr, 3), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(level.setCalTable(raw.data(), kPeak.calibrated.data(), 0),
            ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(calibrate(level, 0.5f), 0.6875f);
}

// The -7 left in the fourth element shows that the values behind the breakpoints are not copied
// out. The failed call leaves n at 99.
TEST(LevelTable, GetCopiesOnlyTheBreakpoints) {
  CLevel level;
  float out[8];
  std::fill(out, out + 8, -7.0f);
  int n = 99;
  EXPECT_EQ(level.getCalTable(out, n), ZORVIN::kResultLevelTableNotLoaded);
  EXPECT_EQ(n, 99);
  load(level, kPeak);
  EXPECT_EQ(level.getCalTable(nullptr, n), ZORVIN::kResultInvalidArgument);
  ASSERT_EQ(level.getCalTable(out, n), ZORVIN::kResultOk);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0.0f, 1.0f, 2.0f, -7.0f}));
}

// Longer and shorter tables after each other: each reload sizes the storage
// for its own count (the sanitizer build catches writes past the old one).
TEST(LevelTable, ReloadingReplacesTableAndSpline) {
  std::mt19937 random(99u);
  CLevel level;
  // The sequence grows, repeats a size, shrinks, and passes through a single breakpoint, which has
  // no spline, before growing again.
  for (int n : {3, 12, 12, 2, 30, 1, 5}) {
    const LevelTable table = randomTable(random, n);
    load(level, table);
    std::vector<float> out(n);
    int count = 0;
    ASSERT_EQ(level.getCalTable(out.data(), count), ZORVIN::kResultOk);
    EXPECT_EQ(count, n);
    EXPECT_EQ(out, table.breakpoints);
    if (n > 1) {
      const Spline s = expectedSpline(table.breakpoints, table.calibrated);
      const float v = 0.5f * (table.breakpoints[0] + table.breakpoints[1]);
      EXPECT_EQ(bitsOf(calibrate(level, v)), bitsOf(expectedReading(table, s, v)));
    } else {
      EXPECT_EQ(calibrate(level, 2.0f), 2.0f / table.scale);
    }
  }
}

// Each of the four allocations of a load (breakpoints, coefficients, the
// calibrated values, the spline's work storage) may be refused; the level
// is then without a table whatever it held before.
TEST(LevelTable, StorageNotObtainedLeavesNoTable) {
  const LevelTable fiveBreakpoints = {{0.0f, 1.0f, 2.0f, 3.0f, 4.0f},
                                      {0.0f, 1.0f, 0.0f, 1.0f, 0.0f}, 2.0f};
  const std::vector<float> raw = fiveBreakpoints.rawArray();
  for (int refused = 1; refused <= 4; ++refused) {
    CLevel level;
    load(level, kPeak);
    {
      tcsensors::StorageRefusalGuard refuse(refused);
      EXPECT_EQ(level.setCalTable(raw.data(), fiveBreakpoints.calibrated.data(), 5),
                ZORVIN::kResultNoStorage)
          << "allocation " << refused;
    }
    // 0.5 coming back unchanged rules out both leftovers of the peak table: its spline would give
    // 0.6875 and its scale 0.25.
    EXPECT_EQ(calibrate(level, 0.5f), 0.5f) << "allocation " << refused;
    float out[5];
    int n = 5;
    EXPECT_EQ(level.getCalTable(out, n), ZORVIN::kResultLevelTableNotLoaded);
    load(level, fiveBreakpoints);
    EXPECT_EQ(calibrate(level, 1.0f), 1.0f);
  }
}

TEST(LevelSpline, CubicSplinesChecksTheObjectThenTheArguments) {
  std::vector<float> x = {0.0f, 1.0f};
  std::vector<float> y = {0.0f, 1.0f};
  // Stays zero to the end of the test, which shows that none of the refused calls wrote a
  // coefficient.
  double coef[4] = {};
  CLevel empty;
  EXPECT_EQ(empty.CubicSplines(x.data(), y.data(), 1, coef), ZORVIN::kResultLevelTableNotLoaded);
  CLevel level;
  load(level, kPeak);
  EXPECT_EQ(level.CubicSplines(x.data(), y.data(), 0, coef), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(level.CubicSplines(nullptr, y.data(), 1, coef), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(level.CubicSplines(x.data(), y.data(), 1, nullptr), ZORVIN::kResultInvalidArgument);
  {
    tcsensors::StorageRefusalGuard refuse;
    EXPECT_EQ(level.CubicSplines(x.data(), y.data(), 1, coef), ZORVIN::kResultNoStorage);
  }
  EXPECT_EQ(std::vector<double>(coef, coef + 4), std::vector<double>(4, 0.0));
}

TEST(LevelSpline, TridiagSolvesAndSkipsNegligibleMultipliers) {
  CLevel level;
  // Rows 1..3 of [4 1 0; 1 4 1; 0 1 4] x = [5 6 5]: x = (1, 1, 1).
  double rows[16] = {-9, -9, -9, -9,  4, 1, 5, 0,  4, 1, 6, 1,  4, 0, 5, 1};
  double x[4] = {-9, 0, 0, 0};
  // A row holds diagonal, super-diagonal, right side, sub-diagonal. Row 2 is reduced with 1/4 to
  // diagonal 3.75 and right side 4.75, row 3 with 1/3.75; going back, x3 = 1, x2 = (4.75 - 1) /
  // 3.75 = 1 and x1 = (5 - 1) / 4 = 1.
  level.tridiag(rows, 3, x);
  EXPECT_DOUBLE_EQ(x[1], 1.0);
  EXPECT_DOUBLE_EQ(x[2], 1.0);
  EXPECT_DOUBLE_EQ(x[3], 1.0);
  EXPECT_EQ(x[0], -9.0);  // row 0 and solution[0] are not touched
  EXPECT_EQ(rows[0], -9.0);
  EXPECT_EQ(rows[11], 0.25);  // the multiplier replaces the sub-diagonal

  // A sub-diagonal of 1e-30 over a diagonal of 2 is negligible: the row stays.
  double decoupled[12] = {0, 0, 0, 0,  2, 0, 4, 0,  2, 0, 6, 1e-30};
  double y[3] = {};
  level.tridiag(decoupled, 2, y);
  EXPECT_EQ(y[1], 2.0);
  EXPECT_EQ(y[2], 3.0);
  // A skipped multiplier is stored as zero, not as the 5e-31 that the division yields.
  EXPECT_EQ(decoupled[11], 0.0);

  level.tridiag(nullptr, 3, y);  // no effect, no fault
  level.tridiag(rows, 0, y);
}

// The last argument is the degree, not the number of coefficients, so degree 2 reads three: (3·2 +
// 2)·2 + 1 = 17. A null array or a negative degree yields 0.
TEST(LevelHelpers, PolyCalcIsHorner) {
  CLevel level;
  double c[] = {1.0, 2.0, 3.0};
  EXPECT_EQ(level.PolyCalc(2.0, c, 2), 17.0);
  EXPECT_EQ(level.PolyCalc(5.0, c, 0), 1.0);
  double d[] = {0.1, -0.3, 0.7, 1.3};
  const double x = 0.37;
  EXPECT_EQ(bitsOf(level.PolyCalc(x, d, 3)), bitsOf(((1.3 * x + 0.7) * x - 0.3) * x + 0.1));
  EXPECT_EQ(level.PolyCalc(2.0, nullptr, 2), 0.0);
  EXPECT_EQ(level.PolyCalc(2.0, c, -1), 0.0);
}

// The first member of the pair is the maximum; swapping them would set the minimum to 5.
TEST(LevelHelpers, LimitsTakeMaximumFirst) {
  CLevel level;
  EXPECT_EQ(level.getMaxLimit(), 0.0f);
  EXPECT_EQ(level.getMinLimit(), 0.0f);
  EXPECT_TRUE(level.setLimits({5.0f, -5.0f}));
  EXPECT_EQ(level.getMaxLimit(), 5.0f);
  EXPECT_EQ(level.getMinLimit(), -5.0f);
  float factors[1];
  int count = 0;
  EXPECT_TRUE(level.getFactors(factors, count));
  EXPECT_TRUE(level.setFactors(factors, count));
}

}  // namespace
