// The points set: binning, live and stored points, fit data and export.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "admfly/internal/points_set.h"

namespace {

// Drives a CPointsSet through Configure, AddPoint, BuildFitData and Export against values worked
// out by hand. The helper here supplies a range of 1000 to 9000 in bins of 100, and tests override
// single fields of it. Configure has to succeed before a point is taken; it also loads the stored
// points, which follow a looser bound rule than live ones. Points keep their insertion order, so
// expected lists depend on the order of the calls.
CPointsSet::Settings settings(double maxSeed = 0.0, double minSeed = 100000.0) {
  CPointsSet::Settings s;
  s.minPosition = 1000.0;
  s.maxPosition = 9000.0;
  s.interval = 100.0;
  s.maxSeed = maxSeed;
  s.minSeed = minSeed;
  return s;
}

std::vector<double> ifmOf(const CPointsSet& set) {
  std::vector<double> out;
  for (const FlyPoint& p : set.points()) out.push_back(p.ifmDistance);
  return out;
}

TEST(PointsSetTest, ALivePointReplacesItsBinAndGoesToTheEnd) {
  CPointsSet set;
  ASSERT_TRUE(set.Configure(settings(), {}, {}, {}));
  EXPECT_EQ(set.AddPoint(1150.0, 1150.2, 0.2), 1);  // bin 1
  EXPECT_EQ(set.AddPoint(2000.0, 2000.3, 0.3), 1);  // bin 10
  EXPECT_EQ(set.AddPoint(1199.9, 1200.1, 0.4), 1);  // bin 1 again
  // 1199.9 falls in bin 1 like 1150, since (1199.9 - 1000) / 100 = 1.999 loses its fraction. The
  // newcomer removes the older entry and is appended, so 2000 moves to the front and the list is
  // not sorted by distance.
  EXPECT_EQ(ifmOf(set), (std::vector<double>{2000.0, 1199.9}));
  EXPECT_EQ(set.points().back().relativeError, 0.4);
  EXPECT_EQ(set.points().back().bin, 1);
  // Both bounds excluded for live points.
  EXPECT_EQ(set.AddPoint(1000.0, 1000.0, 0.0), 0);
  EXPECT_EQ(set.AddPoint(9000.0, 9000.0, 0.0), 0);
  // NaN fails ordered comparisons, so a filter that merely rejected values at or beyond a bound
  // would let it in.
  EXPECT_EQ(set.AddPoint(std::numeric_limits<double>::quiet_NaN(), 1.0, 0.0), 0);
  EXPECT_EQ(set.count(), 2u);
}

TEST(PointsSetTest, StoredPointsIncludeBothBoundsWhateverTheirNumber) {
  struct Case {
    std::vector<double> ifm;
    std::vector<double> kept;
  };
  const Case cases[] = {
      {{1000.0}, {1000.0}},
      {{9000.0}, {9000.0}},
      {{999.9}, {}},
      {{1000.0, 9000.0, 9000.1, 500.0}, {1000.0, 9000.0}},
      // The later point of a bin replaces the earlier one of the batch.
      {{1010.0, 5000.0, 1090.0}, {5000.0, 1090.0}},
  };
  for (const Case& c : cases) {
    // An ADM distance of 1.0 lies far outside 1000 to 9000, yet points are kept: the bounds apply
    // to the IFM distance.
    const std::vector<double> adm(c.ifm.size(), 1.0);
    const std::vector<double> error(c.ifm.size(), 0.5);
    CPointsSet set;
    ASSERT_TRUE(set.Configure(settings(), c.ifm, adm, error));
    EXPECT_EQ(ifmOf(set), c.kept);
  }
  // The shortest of the three lists decides the batch.
  CPointsSet set;
  ASSERT_TRUE(set.Configure(settings(), {2000.0, 3000.0, 4000.0}, {2000.1, 3000.1}, {0.1, 0.1, 0.1}));
  EXPECT_EQ(ifmOf(set), (std::vector<double>{2000.0, 3000.0}));
  EXPECT_EQ(set.AddPoints(0, nullptr, nullptr, nullptr), 0);
}

TEST(PointsSetTest, CountsAreNotLimitedTo16Bits) {
  const std::size_t m = 70000;
  std::vector<double> ifm(m);
  // The half offset puts each value mid-bin, from 1000.5 in bin 0 to 70999.5 in bin 69999, so no
  // point replaces another. A 16-bit count would wrap to 70000 - 65536 = 4464.
  for (std::size_t i = 0; i < m; ++i) ifm[i] = 1000.5 + static_cast<double>(i);
  CPointsSet::Settings s = settings();
  s.interval = 1.0;
  s.maxPosition = 1000.0 + static_cast<double>(m);
  CPointsSet set;
  ASSERT_TRUE(set.Configure(s, ifm, ifm, std::vector<double>(m, 0.0)));
  EXPECT_EQ(set.count(), m);
  // More than 1024 points are discarded when fit data is built.
  std::vector<double> pairs;
  EXPECT_EQ(set.BuildFitData(pairs), 0);
  EXPECT_EQ(set.count(), 0u);
}

TEST(PointsSetTest, ConfigureRefusesDegenerateBins) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double minPosition;
    double maxPosition;
    double interval;
  };
  const Case cases[] = {{1000, 9000, 0},   {1000, 9000, -5},  {9000, 9000, 100},
                        {9000, 1000, 100}, {1000, 9000, nan}, {nan, 9000, 100},
                        {0, 9000, 1e-6}};  // more bins than an int bin can number
  CPointsSet set;
  ASSERT_TRUE(set.Configure(settings(), {2000.0}, {2000.1}, {0.1}));
  for (const Case& c : cases) {
    CPointsSet::Settings s = settings();
    s.minPosition = c.minPosition;
    s.maxPosition = c.maxPosition;
    s.interval = c.interval;
    EXPECT_FALSE(set.Configure(s, {}, {}, {})) << c.minPosition << " " << c.maxPosition << " "
                                               << c.interval;
    // The point loaded before the loop is still there: a refused Configure must check its settings
    // before it replaces anything.
    EXPECT_EQ(set.count(), 1u);
  }
  // An unconfigured set takes nothing.
  CPointsSet fresh;
  EXPECT_EQ(fresh.AddPoint(2000.0, 2000.0, 0.0), 0);
}

TEST(PointsSetTest, FitDataEndsWithSevenAnchors) {
  CPointsSet set;
  ASSERT_TRUE(set.Configure(settings(-1.0, 100000.0), {}, {}, {}));
  ASSERT_EQ(set.AddPoint(3000.0, 3000.5, 0.5), 1);
  ASSERT_EQ(set.AddPoint(5000.0, 5000.7, 0.7), 1);
  ASSERT_EQ(set.AddPoint(2000.0, 2000.2, 0.2), 1);
  std::vector<double> pairs;
  ASSERT_EQ(set.BuildFitData(pairs), 1);
  // Points come first as (ADM distance, error) pairs in insertion order, then three lower and four
  // upper anchors. The smallest distance was added last and the largest second, so the end errors
  // 0.2 and 0.7 must come from comparing distances, not from list position.
  const std::vector<double> expected = {
      3000.5, 0.5, 5000.7, 0.7, 2000.2, 0.2,
      -3000.0, 0.2, -2000.0, 0.2, -1000.0, 0.2,
      5000.7 + 1000.0, 0.7, 5000.7 + 2000.0, 0.7, 5000.7 + 3000.0, 0.7, 100000.0, 0.7};
  EXPECT_EQ(pairs, expected);
}

TEST(PointsSetTest, SeedsThatNoPointBeatsKeepThePreviousEndErrors) {
  CPointsSet set;
  // Maximum seed above and minimum seed below every ADM distance.
  ASSERT_TRUE(set.Configure(settings(50000.0, 10.0), {}, {}, {}));
  ASSERT_EQ(set.AddPoint(3000.0, 3000.5, 0.5), 1);
  std::vector<double> pairs;
  ASSERT_EQ(set.BuildFitData(pairs), 1);
  ASSERT_EQ(pairs.size(), 16u);
  EXPECT_EQ(pairs[3], 0.0);               // (-3000, e_min) with e_min still 0
  EXPECT_EQ(pairs[8], 50000.0 + 1000.0);  // the upper anchors follow the seed
  EXPECT_EQ(pairs[15], 0.0);

  // Once a point has set them, the end errors survive a set that no longer
  // beats the seeds, until a clear.
  ASSERT_TRUE(set.Configure(settings(0.0, 100000.0), {2000.0}, {2000.2}, {0.2}));
  ASSERT_EQ(set.BuildFitData(pairs), 1);
  // The one stored point is both smallest and largest, so both ends take its 0.2. Had the second
  // Configure kept the earlier point at 3000, its 0.5 would show here.
  EXPECT_EQ(set.errorAtLargest(), 0.2);
  EXPECT_EQ(set.errorAtSmallest(), 0.2);
  set.Clear();
  EXPECT_EQ(set.errorAtLargest(), 0.0);
  EXPECT_EQ(set.errorAtSmallest(), 0.0);
  EXPECT_EQ(set.BuildFitData(pairs), 0);
}

TEST(PointsSetTest, ExportTakesOneTo682Points) {
  CPointsSet::Settings s = settings();
  // 700 bins leave room for the 683rd point at 69250, so the last Export fails on the count, not
  // on the range.
  s.maxPosition = 1000.0 + 100.0 * 700;
  CPointsSet set;
  ASSERT_TRUE(set.Configure(s, {}, {}, {}));
  std::vector<FlyPoint> out;
  EXPECT_EQ(set.Export(out), 0);
  for (int i = 0; i < 682; ++i) {
    ASSERT_EQ(set.AddPoint(1050.0 + 100.0 * i, 1.0 * i, 0.001 * i), 1);
  }
  ASSERT_EQ(set.Export(out), 1);
  ASSERT_EQ(out.size(), 682u);
  EXPECT_EQ(out[681].ifmDistance, 1050.0 + 100.0 * 681);
  EXPECT_EQ(out[681].relativeError, 0.001 * 681);
  ASSERT_EQ(set.AddPoint(1050.0 + 100.0 * 682, 682.0, 0.682), 1);
  EXPECT_EQ(set.Export(out), 0);
}

}  // namespace
