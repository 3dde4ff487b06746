// The level interval search: an ascending table is searched by halving, any
// other table by the scan from the first breakpoint; both must give exactly
// what the scan gives, on repeated breakpoints, on readings exactly at,
// just beside, below and above the breakpoints, and on NaN and infinities.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "sensor_test_util.h"
#include "trackercomp/level.h"
#include "trackercomp/result_codes.h"

namespace {

using sensortest::bitsOf;

constexpr float kScale = 2.5f;

// The reading by the scan from the first breakpoint, with the coefficients
// the object itself computes for the table.
float scannedReading(CLevel& level, std::vector<float> x, std::vector<float> y, float v) {
  const int n = static_cast<int>(x.size());
  std::vector<double> coef(4 * static_cast<std::size_t>(n), 0.0);
  if (n > 1) level.CubicSplines(x.data(), y.data(), n - 1, coef.data());
  for (int k = 0; k + 1 < n; ++k) {
    if (x[k] <= v && v < x[k + 1]) {
      const double t = v - x[k];
      const double* c = &coef[4 * static_cast<std::size_t>(k)];
      return static_cast<float>(((c[3] * t + c[2]) * t + c[1]) * t + c[0]);
    }
  }
  return v / kScale;
}

std::vector<float> readingsFor(const std::vector<float>& x, std::mt19937& random) {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> readings = {std::nanf(""), inf, -inf, 0.0f, -0.0f};
  float low = x[0];
  float high = x[0];
  for (float b : x) {
    readings.push_back(b);
    readings.push_back(std::nextafter(b, -inf));
    readings.push_back(std::nextafter(b, inf));
    low = std::fmin(low, b);
    high = std::fmax(high, b);
  }
  std::uniform_real_distribution<float> anywhere(low - 1.0f, high + 1.0f);
  for (int k = 0; k < 200; ++k) readings.push_back(anywhere(random));
  return readings;
}

struct SearchCase {
  const char* name;
  std::vector<float> breakpoints;
};

TEST(LevelSearch, EveryTableGivesWhatTheScanGives) {
  std::mt19937 random(8128u);
  std::vector<SearchCase> cases = {
      {"one breakpoint", {1.0f}},
      {"two", {-1.0f, 1.0f}},
      {"three", {0.0f, 1.0f, 2.0f}},
      {"repeated inner", {0.0f, 1.0f, 1.0f, 2.0f, 3.0f}},
      {"repeated first", {0.0f, 0.0f, 1.0f, 2.0f}},
      {"repeated last", {0.0f, 1.0f, 2.0f, 2.0f}},
      {"all equal", {1.0f, 1.0f, 1.0f}},
      {"descending", {3.0f, 2.0f, 1.0f, 0.0f}},
      {"unordered", {0.0f, 2.0f, 1.0f, 3.0f, 2.5f}},
      {"NaN inside", {0.0f, 1.0f, std::nanf(""), 3.0f}},
  };
  // Ascending tables of every length up to 70, so that the halving meets
  // every shape of its steps, some with runs of equal breakpoints.
  for (int n = 4; n <= 70; ++n) {
    SearchCase c{"ascending", {}};
    float x = -10.0f;
    std::uniform_int_distribution<int> repeat(0, 5);
    for (int k = 0; k < n; ++k) {
      c.breakpoints.push_back(x);
      if (repeat(random) != 0) x += std::uniform_real_distribution<float>(0.1f, 2.0f)(random);
    }
    cases.push_back(c);
  }
  for (const SearchCase& c : cases) {
    const std::vector<float>& x = c.breakpoints;
    std::vector<float> y;
    for (std::size_t k = 0; k < x.size(); ++k) y.push_back(std::sin(static_cast<float>(k)));
    std::vector<float> raw = x;
    raw.insert(raw.end(), {-100.0f, 100.0f, kScale});
    CLevel level;
    ASSERT_EQ(level.setCalTable(raw.data(), y.data(), static_cast<int>(x.size())), ZORVIN::kResultOk) << c.name;
    for (float v : readingsFor(x, random)) {
      level.setRawReading(v);
      const float got = level.levelCalibration();
      const float want = scannedReading(level, x, y, v);
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << c.name << " n " << x.size() << " reading " << v;
      } else {
        EXPECT_EQ(bitsOf(got), bitsOf(want)) << c.name << " n " << x.size() << " reading " << v;
      }
    }
  }
}

// A reload of the same size reuses the storage; the search must follow the
// new table's order. On 0, 2, 1, 3 the scan puts 1.5 in the first interval,
// where halving would have landed on the third.
TEST(LevelSearch, ReloadTakesTheNewOrder) {
  CLevel level;
  const std::vector<float> values = {0.0f, 1.0f, 0.0f, 1.0f};
  const std::vector<float> ascending = {0.0f, 1.0f, 2.0f, 3.0f, -100.0f, 100.0f, kScale};
  const std::vector<float> unordered = {0.0f, 2.0f, 1.0f, 3.0f, -100.0f, 100.0f, kScale};
  ASSERT_EQ(level.setCalTable(ascending.data(), values.data(), 4), ZORVIN::kResultOk);
  ASSERT_EQ(level.setCalTable(unordered.data(), values.data(), 4), ZORVIN::kResultOk);
  level.setRawReading(1.5f);
  const float got = level.levelCalibration();
  EXPECT_EQ(bitsOf(got), bitsOf(scannedReading(level, {0.0f, 2.0f, 1.0f, 3.0f}, values, 1.5f)));
}

}  // namespace
