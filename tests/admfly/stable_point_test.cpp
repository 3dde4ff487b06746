// The ring buffer, the intensity limit table and the stable-point detector.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "admfly/internal/stable_point.h"

namespace {

// Checks stable-point detection from its parts upwards: a ring that yields range and trimmed mean
// of its newest window, a table that interpolates the least intensity for a distance, and the
// detector that combines them. Each accepted sample makes the detector push the sample remembered
// before it, so its rings lag by one. A movement empties the rings; a full, steady window with
// enough intensity gives a stable point, after which the rings are held for a time and then
// restarted. Many expectations compare doubles exactly, so they repeat the order of the
// arithmetic.
TEST(RingBufferTest, JudgesTheNewestWindowWithATrimmedMean) {
  CRingBuffer ring;
  ASSERT_TRUE(ring.Reset(12, 10));
  double out = -1.0;
  // Older values that fall out of the window.
  ASSERT_EQ(ring.Push(1000.0), 1);
  ASSERT_EQ(ring.Push(-1000.0), 1);
  const double values[] = {7, 3, 10, 1, 5, 9, 2, 8, 6};
  for (double v : values) ASSERT_EQ(ring.Push(v), 1);
  // 11 pushed, window 10: judged are 7..6 above plus -1000.
  ASSERT_EQ(ring.Range(out), 1);
  // The first 1000 has left the window but -1000 has not: 10 - (-1000) = 1010. With 1000 still
  // judged the range would be 2000.
  EXPECT_EQ(out, 1010.0);
  ASSERT_EQ(ring.Push(4.0), 1);
  ASSERT_EQ(ring.Range(out), 1);
  // The twelfth push drops -1000 and leaves the numbers 1 to 10 in mixed order, so the range is 10
  // - 1.
  EXPECT_EQ(out, 9.0);
  ASSERT_EQ(ring.TrimmedMean(out), 1);
  EXPECT_EQ(out, 5.5);  // the middle eight, 2 .. 9

  // A reset forgets the values: nothing is judged until the window is full.
  ring.Restart();
  out = -1.0;
  for (int i = 0; i < 9; ++i) ASSERT_EQ(ring.Push(i), 1);
  EXPECT_EQ(ring.Range(out), 0);
  EXPECT_EQ(ring.TrimmedMean(out), 0);
  EXPECT_EQ(out, -1.0);
}

TEST(RingBufferTest, TrimBoundsFollowTheWindowSize) {
  struct Case {
    int capacity;
    int window;
    std::vector<double> pushed;
    double mean;
  };
  // The expected trims agree with bounds of a tenth and nine tenths of m, both rounded down, the
  // upper one excluded. For m = 10 ranks 1 to 8 remain, for m = 20 ranks 2 to 17, for m = 4 ranks
  // 0 to 2, and for m = 1 both bounds are 0, so nothing remains.
  const Case cases[] = {
      // m = 20: the two lowest and two highest are dropped.
      {20, 20, {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 50, 50}, 1.0},
      // m = 1: no value lies between the bounds, the mean stays 0.
      {1, 1, {42}, 0.0},
      // A window wider than the ring: judged once six were pushed, over the
      // four the ring holds (m = 4: only the highest is trimmed).
      {4, 6, {100, 100, 1, 2, 3, 6}, 1.0 / 3 + 2.0 / 3 + 3.0 / 3},
  };
  for (const Case& c : cases) {
    CRingBuffer ring;
    ASSERT_TRUE(ring.Reset(c.capacity, c.window));
    double out = -1.0;
    for (std::size_t i = 0; i < c.pushed.size(); ++i) {
      if (i + 1 < c.pushed.size()) {
        ring.Push(c.pushed[i]);
        continue;
      }
      // Fullness goes by the number of pushes, not by the slots in use: in the 4/6 case the ring
      // has been full since the fourth push, yet five pushes are not enough.
      EXPECT_EQ(ring.TrimmedMean(out), 0) << "judged before the window was full";
      ring.Push(c.pushed[i]);
    }
    ASSERT_EQ(ring.TrimmedMean(out), 1) << c.capacity << "/" << c.window;
    EXPECT_EQ(out, c.mean) << c.capacity << "/" << c.window;
  }
}

TEST(RingBufferTest, RefusesSizesBelowOneAndCapacitiesPastTheLimit) {
  // A capacity past the limit would be gigabytes of slots from one table value.
  const int sizes[][2] = {{0, 10},
                          {10, 0},
                          {-3, 5},
                          {5, -1},
                          {CRingBuffer::kMaxCapacity + 1, 10},
                          {666666610, 10}};
  for (const auto& size : sizes) {
    CRingBuffer ring;
    EXPECT_FALSE(ring.Reset(size[0], size[1]));
    EXPECT_EQ(ring.Push(1.0), 0);
    double out = -1.0;
    EXPECT_EQ(ring.Range(out), 0);
    EXPECT_EQ(ring.TrimmedMean(out), 0);
    // A refused Reset leaves the ring without slots to judge, and a failing query must not write
    // its output.
    EXPECT_EQ(out, -1.0);
  }
}

TEST(IntensityLimitTableTest, InterpolatesInsideAndFailsOutside) {
  CIntensityLimitTable table;
  const double d[] = {0.0, 10000.0, 20000.0, 40000.0};
  const double v[] = {0.8, 0.4, 0.3, 0.1};
  ASSERT_EQ(table.Set(4, d, v), 1);
  struct Case {
    double x;
    int ok;
    double limit;
  };
  // Both end distances belong to the table. At 5000 the limit is halfway from 0.8 to 0.4, so 0.6;
  // at 30000 it is halfway from 0.3 to 0.1, so 0.2. The formulas are spelled out because the
  // comparison is exact.
  const Case cases[] = {
      {0.0, 1, 0.8},       {40000.0, 1, 0.1}, {10000.0, 1, 0.4},
      {5000.0, 1, (5000.0 - 0.0) / (10000.0 - 0.0) * (0.4 - 0.8) + 0.8},
      {30000.0, 1, (30000.0 - 20000.0) / (40000.0 - 20000.0) * (0.1 - 0.3) + 0.3},
      {-0.001, 0, 0.0},    {40000.001, 0, 0.0},
      {std::numeric_limits<double>::quiet_NaN(), 0, 0.0},
  };
  for (const Case& c : cases) {
    double out = -7.0;
    EXPECT_EQ(table.Lookup(c.x, out), c.ok) << c.x;
    EXPECT_EQ(out, c.ok ? c.limit : -7.0) << c.x;
  }
  // Fewer than two entries leave the table empty and every lookup failing.
  EXPECT_EQ(table.Set(1, d, v), 0);
  double out = 0.0;
  // Distance 0 gave 0.8 before, so this failure shows that the refused Set also discarded the four
  // earlier entries.
  EXPECT_EQ(table.Lookup(0.0, out), 0);
  EXPECT_EQ(table.Set(-1, d, v), 0);
  EXPECT_EQ(table.Set(0, d, v), 0);
}

FlySample sampleAt(double timeMs, double ifm, double adm, double intensity = 1.0) {
  FlySample s;
  s.time = timeMs;
  s.ifmDistance = ifm;
  s.admDistance = adm;
  s.admIntensity = intensity;
  s.valid = true;
  return s;
}

// The limit is a flat 0.5 up to 100000, so samples with the default intensity of 1.0 pass and the
// tests that use these settings unchanged depend on distance and time.
CStablePoint::Settings settings(int buffer, int window, double changeRange = 1.0,
                                double stableRange = 0.05) {
  CStablePoint::Settings s;
  s.limitDistances = {0.0, 100000.0};
  s.limitIntensities = {0.5, 0.5};
  s.changeRange = changeRange;
  s.stableRange = stableRange;
  s.bufferSize = buffer;
  s.windowSize = window;
  return s;
}

// The mean of the middle eight of ten values, summed in ascending order.
double middleEightMean(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  double mean = 0.0;
  // Each value is divided before it is added, in ascending order. Adding first and dividing once
  // could round differently and break the exact comparisons that use this mean.
  for (int i = 1; i < 9; ++i) mean += v[static_cast<std::size_t>(i)] / 8;
  return mean;
}

TEST(StablePointTest, CycleAtOneRestingPlace) {
  CStablePoint detector;
  ASSERT_TRUE(detector.Configure(settings(10, 10)));
  // The noise spans 0.04, inside the stable range of 0.05. ADM gets half of it with the opposite
  // sign, so mixing up the two rings would change the means.
  const double noise[] = {0.01, -0.02, 0.0, 0.02, -0.01, 0.005, -0.005, 0.015, -0.015, 0.004,
                          0.012, -0.003};
  std::vector<int> stableAt;
  std::vector<double> ifm;
  std::vector<double> adm;
  std::vector<double> firstMeans;
  for (int k = 1; k <= 80; ++k) {
    const double n = noise[(k - 1) % 12];
    ifm.push_back(5000.0 + n);
    adm.push_back(5000.3 - n / 2);
    if (detector.AddSample(sampleAt(100.0 * k, ifm.back(), adm.back())) == 1) {
      stableAt.push_back(k);
      double x = 0.0;
      double y = 0.0;
      ASSERT_EQ(detector.GetStablePoint(x, y), 1);
      if (k == 11) {
        // The rings run one sample behind: the eleventh sample judges the
        // first ten.
        EXPECT_EQ(x, middleEightMean({ifm.begin(), ifm.begin() + 10}));
        EXPECT_EQ(y, middleEightMean({adm.begin(), adm.begin() + 10}));
        firstMeans = {x, y};
      }
      if (k == 12) {
        // The twelfth pushes the remembered eleventh sample, which by then
        // holds the first stable point's means.
        std::vector<double> ifmWindow(ifm.begin() + 1, ifm.begin() + 10);
        std::vector<double> admWindow(adm.begin() + 1, adm.begin() + 10);
        ifmWindow.push_back(firstMeans[0]);
        admWindow.push_back(firstMeans[1]);
        EXPECT_EQ(x, middleEightMean(ifmWindow));
        EXPECT_EQ(y, middleEightMean(admWindow));
      }
    }
    if (k == 61) {
      // Sample k pushes sample k - 1, so the count reached 11 at sample 12. It has stood still
      // since: held samples are not pushed.
      EXPECT_EQ(detector.ringCount(), 11);
    }
    if (k == 62) {  // 5000 ms after sample 12
      EXPECT_EQ(detector.ringCount(), 0);
    }
  }
  // A rest gives two stable points and then a hold. The restart at sample 62 empties the rings,
  // sample 63 pushes the first value again, and sample 72 pushes the tenth, which fills the
  // window.
  EXPECT_EQ(stableAt, (std::vector<int>{11, 12, 72, 73}));
}

TEST(StablePointTest, AnUnsteadyWindowEndsTheHoldTwoSecondsAfterItsFirstHeldSample) {
  CStablePoint detector;
  ASSERT_TRUE(detector.Configure(settings(10, 10)));
  std::vector<int> stableAt;
  for (int k = 1; k <= 50; ++k) {
    // Spread 0.1: no movement, but beyond the stable range.
    const double ifm = k <= 11 ? 5000.0 + 0.1 * (k % 2) : 5000.05;
    if (detector.AddSample(sampleAt(100.0 * k, ifm, ifm + 0.3)) == 1) stableAt.push_back(k);
    if (k == 12) {
      EXPECT_EQ(detector.lastStableTime(), -1.0);
    }
    if (k == 13) {
      // The first held sample sets a time 3000 ms in the past. The hold ends 5000 ms after that
      // time, so 1300 - 3000 + 5000 = 3300 ms, which is sample 33. After a real stable point the
      // full 5000 ms would pass.
      EXPECT_EQ(detector.lastStableTime(), 1300.0 - 3000.0);
    }
    if (k == 32) {
      EXPECT_EQ(detector.ringCount(), 11);
    }
    if (k == 33) {
      EXPECT_EQ(detector.ringCount(), 0);
    }
  }
  // Sample 34 pushes the remembered sample 33, and ten equal values are in the ring at sample 43.
  EXPECT_EQ(stableAt, (std::vector<int>{43, 44}));
}

TEST(StablePointTest, AHoldWhoseTimesCannotBeComparedEndsAtOnce) {
  // Stable points with a NaN time leave no time to wait from: the first
  // held sample must restart the collection, not hold it until the target
  // moves.
  CStablePoint detector;
  ASSERT_TRUE(detector.Configure(settings(2, 2)));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Samples 3 and 4 are accepted in spite of their NaN time and become stable points. At 500 the
  // elapsed time is NaN, and a plain test for 5000 ms or more would be false from then on, so the
  // rings must be emptied there; 700 is then stable again.
  const double times[] = {100.0, 200.0, nan, nan, 500.0, 600.0, 700.0};
  const int results[] = {0, 0, 1, 1, 0, 0, 1};
  const int ringCounts[] = {0, 1, 2, 3, 0, 1, 2};
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(detector.AddSample(sampleAt(times[i], 5000.0, 5000.3)), results[i]) << i;
    EXPECT_EQ(detector.ringCount(), ringCounts[i]) << i;
  }
}

TEST(StablePointTest, ThresholdsAreInclusiveWhereTheyShouldBe) {
  CStablePoint::Settings s = settings(2, 2, 1.0, 0.5);
  s.limitDistances = {0.0, 10000.0};
  s.limitIntensities = {0.25, 0.75};  // 0.5 at 5000 mm, exactly
  struct Step {
    double ifm;
    double intensity;
    int result;
    int ringCount;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Steps read as IFM distance, intensity, expected result, expected ring count. A sample refused
  // for its intensity still advances the count, as the last two cases show: there the window is
  // full at 2 but no point results. The sample at 0.5 is compared with a remembered distance of 0
  // and, being no movement, pushes that remembered sample, hence a count of 1 at once.
  const Case cases[] = {
      {"first sample moves, stable after window + 1",
       {{5000.0, 1.0, 0, 0}, {5000.0, 1.0, 0, 1}, {5000.0, 1.0, 1, 2}, {5000.0, 1.0, 1, 3}}},
      {"a first sample closer than ChangeRange to 0 is no movement",
       {{0.5, 1.0, 0, 1}}},
      {"a change of exactly ChangeRange is a movement",
       {{5000.0, 1.0, 0, 0}, {5000.0, 1.0, 0, 1}, {5000.0, 1.0, 1, 2}, {5001.0, 1.0, 0, 0}}},
      {"a range of exactly StableRange is stable",
       {{5000.0, 1.0, 0, 0}, {5000.5, 1.0, 0, 1}, {5000.5, 1.0, 1, 2}}},
      {"an intensity exactly at the limit is taken",
       {{5000.0, 0.5, 0, 0}, {5000.0, 0.5, 0, 1}, {5000.0, 0.5, 1, 2}}},
      {"an intensity below the limit is not",
       {{5000.0, 0.5, 0, 0}, {5000.0, 0.5, 0, 1}, {5000.0, 0.4999, 0, 2}}},
      {"beyond the intensity table",
       {{10000.5, 1.0, 0, 0}, {10000.5, 1.0, 0, 1}, {10000.5, 1.0, 0, 2}}},
  };
  for (const Case& c : cases) {
    CStablePoint detector;
    ASSERT_TRUE(detector.Configure(s));
    double t = 0.0;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      t += 100.0;
      EXPECT_EQ(detector.AddSample(sampleAt(t, step.ifm, step.ifm + 0.3, step.intensity)),
                step.result)
          << c.name << ", step " << i;
      EXPECT_EQ(detector.ringCount(), step.ringCount) << c.name << ", step " << i;
    }
  }
}

TEST(StablePointTest, InvalidAndNonFiniteSamplesAreNotEvenRemembered) {
  CStablePoint detector;
  ASSERT_TRUE(detector.Configure(settings(3, 3)));
  ASSERT_EQ(detector.AddSample(sampleAt(100.0, 5000.0, 5000.3)), 0);
  ASSERT_EQ(detector.AddSample(sampleAt(200.0, 5000.0, 5000.3)), 0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // At 9000 this sample would count as a movement from 5000 and empty the rings, so an unchanged
  // count of 1 proves it was dropped before that check.
  FlySample invalid = sampleAt(300.0, 9000.0, 9000.3);
  invalid.valid = false;
  const FlySample refused[] = {invalid, sampleAt(300.0, nan, 5000.3), sampleAt(300.0, 5000.0, nan),
                               sampleAt(300.0, 5000.0, 5000.3, nan), sampleAt(300.0, inf, 5000.3)};
  for (const FlySample& s : refused) {
    EXPECT_EQ(detector.AddSample(s), 0);
    EXPECT_EQ(detector.ringCount(), 1);
    EXPECT_EQ(detector.remembered().time, 200.0);
  }
  EXPECT_EQ(detector.AddSample(sampleAt(300.0, 5000.0, 5000.3)), 0);
  // Samples 100, 200 and 300 fill the window of three as if the refused ones had not arrived.
  EXPECT_EQ(detector.AddSample(sampleAt(400.0, 5000.0, 5000.3)), 1);
}

TEST(StablePointTest, ConfigureRefusesUnusableSettingsAndKeepsTheRememberedSample) {
  CStablePoint detector;
  ASSERT_TRUE(detector.Configure(settings(2, 2)));
  ASSERT_EQ(detector.AddSample(sampleAt(100.0, 5000.0, 5000.3)), 0);
  CStablePoint::Settings oneEntry = settings(2, 2);
  oneEntry.limitDistances = {0.0};
  oneEntry.limitIntensities = {0.1};
  CStablePoint::Settings fewIntensities = settings(2, 2);
  fewIntensities.limitIntensities = {0.1};
  // In turn: no buffer, no window, a table with a single entry, and two distances with one
  // intensity.
  const CStablePoint::Settings refused[] = {settings(0, 2), settings(2, 0), oneEntry,
                                            fewIntensities};
  for (const CStablePoint::Settings& s : refused) EXPECT_FALSE(detector.Configure(s));
  // A new configuration empties the rings but keeps the remembered sample.
  ASSERT_EQ(detector.AddSample(sampleAt(200.0, 5000.0, 5000.3)), 0);
  ASSERT_TRUE(detector.Configure(settings(2, 2)));
  EXPECT_EQ(detector.ringCount(), 0);
  EXPECT_EQ(detector.remembered().time, 200.0);
  // The expected -2900 counts back from the first sample's 100 ms, not from the remembered 200 ms.
  EXPECT_EQ(detector.lastStableTime(), 100.0 - 3000.0);
  EXPECT_EQ(detector.AddSample(sampleAt(300.0, 5000.0, 5000.3)), 0);
  // The remembered sample at 200 is pushed by the one at 300, and that one by this, which fills
  // the window of two. Had the configuration forgotten it, the sample at 300 would have counted as
  // a movement from 0 and no stable point would come before 500.
  EXPECT_EQ(detector.AddSample(sampleAt(400.0, 5000.0, 5000.3)), 1);
}

}  // namespace
