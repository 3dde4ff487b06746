/*
 * Checks the angle correction of CEncoder, which subtracts an error interpolated from a table of
 * (angle in degrees, error in arcseconds) pairs, and its inverse, which adds it. A second
 * implementation in this file supplies the expected values, and most comparisons are of bit
 * patterns, so the order of float and double steps matters. The tests load a table, correct angles
 * and read back the stored reading. The rest cover the table itself: refused arguments, reloading,
 * and a reload that gets no storage.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "sensor_test_util.h"
#include "sensors/internal/sensor_storage.h"
#include "trackercomp/encoder.h"
#include "trackercomp/result_codes.h"

namespace {

using sensortest::bitsOf;

// The correction written straight from its definition: p = 3600·a rounded
// to float then widened; outside the table p / 3600 in double; on a
// breakpoint (p ∓ y) / 3600 in double; between breakpoints a float line
// m·(a − x0) + y0 and a ∓ e / 3600 in float.
float expectedCorrection(const std::vector<float>& pairs, float a, bool inverse) {
  // The pairs lie flat: the breakpoint of pair i is at 2 * i and its error at 2 * i + 1. The
  // breakpoints must rise strictly, since equal ones would make the slope divide by zero.
  const std::size_t n = pairs.size() / 2;
  if (n == 0) return a;
  const double p = static_cast<float>(3600.0f * a);
  // The angle is not returned as it came: the trip through 3600 and back may change its last bit,
  // and the tests compare bits.
  if (a < pairs[0] || a > pairs[2 * (n - 1)]) return static_cast<float>(p / 3600.0);
  for (std::size_t i = 0; i < n; ++i) {
    const float x = pairs[2 * i];
    const float y = pairs[2 * i + 1];
    // Finds the first breakpoint at or above the angle. A NaN fails this comparison for each pair
    // and leaves the loop for the last return, which gives NaN.
    if (!(a <= x)) continue;
    if (a == x) {
      return static_cast<float>(inverse ? (static_cast<double>(y) + p) / 3600.0
                                        : (p - static_cast<double>(y)) / 3600.0);
    }
    // Here i is at least 1, because an angle below or on the first breakpoint has already
    // returned, so the index cannot go below 0.
    const float x0 = pairs[2 * i - 2];
    const float y0 = pairs[2 * i - 1];
    const float m = (y - y0) / (x - x0);
    const float e = m * (a - x0) + y0;
    return inverse ? a + e / 3600.0f : a - e / 3600.0f;
  }
  return static_cast<float>(p / 3600.0);
}

// Takes the flat pairs and passes their number, half the length. A failed ASSERT_EQ leaves only
// this helper, not the test that called it.
void load(CEncoder& encoder, const std::vector<float>& pairs) {
  ASSERT_EQ(encoder.setCalTable(pairs.data(), static_cast<int>(pairs.size() / 2)),
            ZORVIN::kResultOk);
}

TEST(EncoderCalibration, TwoPointTableInterpolatesInArcseconds) {
  CEncoder encoder;
  // At 5 the error is halfway between 0 and 36, 18 arcseconds or 0.005 degrees: 4.995 forward and
  // 5.005 inverse. At 10 the full 36 arcseconds give 9.99. Angles of -1 and 11 are outside and
  // come back unchanged.
  load(encoder, {0.0f, 0.0f, 10.0f, 36.0f});
  EXPECT_FLOAT_EQ(encoder.encCalibration(5.0f), 4.995f);
  EXPECT_FLOAT_EQ(encoder.getReading(), 4.995f);
  EXPECT_FLOAT_EQ(encoder.inverseEncCalibration(5.0f), 5.005f);
  EXPECT_FLOAT_EQ(encoder.encCalibration(10.0f), 9.99f);
  EXPECT_EQ(encoder.encCalibration(-1.0f), -1.0f);
  EXPECT_EQ(encoder.encCalibration(11.0f), 11.0f);
}

// Hand-made tables, including uneven spacing, negative angles and errors,
// a breakpoint at the angle, and angles just inside and outside the ends.
TEST(EncoderCalibration, MatchesTheDefinitionOnChosenTables) {
  struct Case {
    std::vector<float> pairs;
    std::vector<float> angles;
  } cases[] = {
      {{-180.0f, 12.5f, -90.0f, -3.25f, 0.0f, 0.0f, 45.0f, 7.0f, 180.0f, 12.5f},
       {-180.0f, -179.99f, -135.0f, -90.0f, -0.001f, 0.0f, 22.5f, 45.0f, 100.0f, 180.0f,
        180.0001f, -180.0001f}},
      {{0.0f, 1.0f, 0.1f, -2.0f, 0.35f, 4.5f, 359.9f, 0.25f},
       {0.05f, 0.1f, 0.2f, 0.35f, 100.0f, 359.9f, 360.0f, -0.0f}},
      {{10.0f, 5.0f}, {9.0f, 10.0f, 11.0f}},
  };
  for (const Case& c : cases) {
    CEncoder encoder;
    load(encoder, c.pairs);
    for (float a : c.angles) {
      // Bits are compared because == would take -0 for 0. The angle -0.0f in the second table
      // equals the first breakpoint 0, so it gets that breakpoint's error and does not count as
      // outside.
      EXPECT_EQ(bitsOf(encoder.encCalibration(a)), bitsOf(expectedCorrection(c.pairs, a, false)))
          << "angle " << a;
      EXPECT_EQ(bitsOf(encoder.inverseEncCalibration(a)),
                bitsOf(expectedCorrection(c.pairs, a, true)))
          << "angle " << a;
    }
  }
}

// Long random tables at breakpoints, between them, at the ends and outside.
TEST(EncoderCalibration, MatchesTheDefinitionOnLongRandomTables) {
  // The fixed seed makes the engine's sequence the same on each run, so a failure can be repeated.
  std::mt19937 random(20240611u);
  std::uniform_real_distribution<float> step(0.001f, 2.0f);
  std::uniform_real_distribution<float> error(-60.0f, 60.0f);
  for (int table = 0; table < 20; ++table) {
    // From 100 pairs up to 955 in the last table.
    const int count = 100 + 45 * table;
    std::vector<float> pairs;
    float x = std::uniform_real_distribution<float>(-200.0f, -100.0f)(random);
    for (int i = 0; i < count; ++i) {
      pairs.push_back(x);
      pairs.push_back(error(random));
      // The table stays below 2048, where neighbouring floats are at most about 0.00012 apart, so
      // a step of 0.001 or more always raises x and no breakpoint occurs twice.
      x += step(random);
    }
    CEncoder encoder;
    load(encoder, pairs);
    // Reaches one degree past both ends, so some of the random angles may fall outside the table.
    std::uniform_real_distribution<float> angle(pairs.front() - 1.0f, pairs[2 * count - 2] + 1.0f);
    std::vector<float> angles;
    for (int i = 0; i < count; ++i) angles.push_back(pairs[2 * i]);
    for (int i = 0; i < 3 * count; ++i) angles.push_back(angle(random));
    for (float a : angles) {
      ASSERT_EQ(bitsOf(encoder.encCalibration(a)), bitsOf(expectedCorrection(pairs, a, false)))
          << "table " << table << " angle " << a;
      // Read directly after the forward correction, whose result it must hold.
      ASSERT_EQ(bitsOf(encoder.getReading()), bitsOf(expectedCorrection(pairs, a, false)));
      ASSERT_EQ(bitsOf(encoder.inverseEncCalibration(a)),
                bitsOf(expectedCorrection(pairs, a, true)))
          << "table " << table << " angle " << a;
    }
  }
}

TEST(EncoderCalibration, OnAFirstBreakpointUsesItsErrorUninterpolated) {
  CEncoder encoder;
  load(encoder, {2.0f, 7.2f, 3.0f, 100.0f});
  // There is no pair before the first breakpoint to interpolate from; its own error applies, in
  // double: (7200 - 7.2) / 3600, about 1.998.
  EXPECT_EQ(encoder.encCalibration(2.0f), static_cast<float>((7200.0 - 7.2f) / 3600.0));
  EXPECT_EQ(encoder.inverseEncCalibration(2.0f), static_cast<float>((7.2f + 7200.0) / 3600.0));
}

TEST(EncoderCalibration, OnePairTableCorrectsOnlyItsBreakpoint) {
  CEncoder encoder;
  // A single pair has no interval, so only the exact angle 30 is corrected, by 36 arcseconds or
  // 0.01 degrees; half a degree to either side passes through.
  load(encoder, {30.0f, 36.0f});
  EXPECT_FLOAT_EQ(encoder.encCalibration(30.0f), 29.99f);
  EXPECT_EQ(encoder.encCalibration(29.5f), 29.5f);
  EXPECT_EQ(encoder.encCalibration(30.5f), 30.5f);
}

TEST(EncoderCalibration, WithoutATablePassesAnglesAndKeepsTheReading) {
  CEncoder encoder;
  EXPECT_EQ(encoder.getReading(), 0.0f);
  EXPECT_EQ(encoder.encCalibration(12.25f), 12.25f);
  EXPECT_EQ(encoder.inverseEncCalibration(-3.5f), -3.5f);
  // Still 0 and not 12.25: without a table the forward call returns the angle but does not store
  // it.
  EXPECT_EQ(encoder.getReading(), 0.0f);
}

TEST(EncoderCalibration, NaNAngleGivesNaNWithoutReadingPastTheTable) {
  CEncoder encoder;
  load(encoder, {0.0f, 1.0f, 10.0f, 2.0f});
  // NaN is neither below the first breakpoint nor above the last, so range tests alone let it
  // through; the search has to stop at the end of the table by itself.
  EXPECT_TRUE(std::isnan(encoder.encCalibration(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(encoder.inverseEncCalibration(std::numeric_limits<float>::quiet_NaN())));
}

TEST(EncoderTable, BadArgumentsChangeNothing) {
  CEncoder encoder;
  const std::vector<float> pairs = {0.0f, 0.0f, 10.0f, 36.0f};
  load(encoder, pairs);
  EXPECT_EQ(encoder.setCalTable(nullptr, 2), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(encoder.setCalTable(pairs.data(), 0), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(encoder.setCalTable(pairs.data(), -4), ZORVIN::kResultInvalidArgument);
  float out[4] = {};
  // The count goes in as 1 and comes back as 2, with both pairs written. It is therefore no limit
  // on the output, and the buffer must have room for the whole table.
  int count = 1;
  ASSERT_EQ(encoder.getCalTable(out, count), ZORVIN::kResultOk);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(std::vector<float>(out, out + 4), pairs);
}

TEST(EncoderTable, GetRefusesWithoutATableOrACountBelowOne) {
  CEncoder encoder;
  float out[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  int count = 2;
  EXPECT_EQ(encoder.getCalTable(out, count), ZORVIN::kResultEncoderTableNotLoaded);
  EXPECT_EQ(count, 2);
  load(encoder, {0.0f, 0.0f, 10.0f, 36.0f});
  // A count of 0 gives the same code as a missing table, even with one loaded; a null buffer with
  // a good count gives the invalid argument code instead.
  count = 0;
  EXPECT_EQ(encoder.getCalTable(out, count), ZORVIN::kResultEncoderTableNotLoaded);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(out[0], -1.0f);
  count = 2;
  EXPECT_EQ(encoder.getCalTable(nullptr, count), ZORVIN::kResultInvalidArgument);
}

// Reloading replaces the whole table: shorter, longer (the storage must grow;
// the sanitizer build catches a write past the old storage) and equal sizes.
TEST(EncoderTable, ReloadingReplacesTheWholeTable) {
  CEncoder encoder;
  // The pair counts go 2, 5, 1, 2, so the table grows once, shrinks to a single pair and grows
  // again.
  const std::vector<std::vector<float>> tables = {
      {0.0f, 0.0f, 10.0f, 36.0f},
      {0.0f, 1.0f, 1.0f, 2.0f, 2.0f, 3.0f, 3.0f, 4.0f, 4.0f, 5.0f},
      {5.0f, 9.0f},
      {-1.0f, -3.0f, 7.0f, 11.0f},
  };
  for (const auto& pairs : tables) {
    load(encoder, pairs);
    std::vector<float> out(pairs.size(), 0.0f);
    int count = 1;
    ASSERT_EQ(encoder.getCalTable(out.data(), count), ZORVIN::kResultOk);
    EXPECT_EQ(count, static_cast<int>(pairs.size() / 2));
    EXPECT_EQ(out, pairs);
    // Half a degree past the first breakpoint is inside the first interval, except for the
    // one-pair table, where it lies outside. A pair left from the table before would show there.
    const float a = pairs[0] + 0.5f;
    EXPECT_EQ(bitsOf(encoder.encCalibration(a)), bitsOf(expectedCorrection(pairs, a, false)));
  }
}

// A reload whose storage is refused leaves the encoder without a table: it
// passes angles through and keeps the reading of the last correction.
TEST(EncoderTable, StorageNotObtainedLeavesNoTable) {
  CEncoder encoder;
  load(encoder, {0.0f, 0.0f, 10.0f, 36.0f});
  const float corrected = encoder.encCalibration(5.0f);
  // Three pairs where two are held, so the reload has to ask for storage.
  const std::vector<float> longer = {0.0f, 0.0f, 5.0f, 1.0f, 10.0f, 2.0f};
  {
    // The refusal lasts only for this block, so the load at the end of the test can succeed.
    tcsensors::StorageRefusalGuard refuse;
    EXPECT_EQ(encoder.setCalTable(longer.data(), 3), ZORVIN::kResultNoStorage);
  }
  // 7 is inside both tables; the old one would have given 7 - 25.2 / 3600 = 6.993, so an unchanged
  // 7 shows that neither is in use.
  EXPECT_EQ(encoder.encCalibration(7.0f), 7.0f);
  EXPECT_EQ(encoder.inverseEncCalibration(7.0f), 7.0f);
  EXPECT_EQ(encoder.getReading(), corrected);
  float out[6];
  int count = 3;
  EXPECT_EQ(encoder.getCalTable(out, count), ZORVIN::kResultEncoderTableNotLoaded);

  load(encoder, longer);
  EXPECT_EQ(bitsOf(encoder.encCalibration(7.0f)), bitsOf(expectedCorrection(longer, 7.0f, false)));
}

TEST(EncoderReadings, RawReadingAndFactorsAreCarried) {
  CEncoder encoder;
  EXPECT_EQ(encoder.getRawReading(), 0.0f);
  encoder.setRawReading(123.456f);
  EXPECT_EQ(encoder.getRawReading(), 123.456f);
  // Only the return values are checked: what getFactors hands out, count included, must be
  // accepted by setFactors.
  float factors[2] = {};
  int count = 0;
  EXPECT_TRUE(encoder.getFactors(factors, count));
  EXPECT_TRUE(encoder.setFactors(factors, count));
}

}  // namespace
