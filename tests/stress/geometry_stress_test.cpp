// Writers of the tracker's kinematic block, slopes, home offset, rotation
// and virtual-level matrices, reset distance and air values run against
// readers of the kinematic correction (CalibrationProcedure, GetRawAngles),
// the refractive index (GetRefIndex) and the reset distance. Each writer
// alternates between two known states, so every value a reader can see is
// known in advance: a combination that no single update produces, or an
// index factor of air values that were never written together, is a torn
// read. Under ThreadSanitizer the same runs prove the locking.
//
// Bounded by iteration counts: writers make a fixed number of updates and
// readers a fixed number of reads plus as many as it takes until every
// writer has finished.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "trackercomp/critical_section.h"
#include "trackercomp/records.h"
#include "trackercomp/tracker.h"

namespace {

constexpr int kUpdates = 10000;
constexpr int kMinReads = 5000;

using Block = std::array<float, 24>;

class GeometryTracker : public ZORVIN::CTracker {
 public:
  Block block() {
    tcplat::ScopedLock guard(paramLock);
    Block copy;
    std::memcpy(copy.data(), calibFactors, sizeof calibFactors);
    return copy;
  }
  // The derived class's own use of the correction: the block copied under
  // paramLock, the correction run on the copy (it reads the slopes itself).
  bool correct(const Block& block, double& azimuth, double& elevation, float& distance) {
    Block copy = block;
    CalibrationProcedure(&distance, &azimuth, &elevation, copy.data(), true);
    return std::isfinite(azimuth) && std::isfinite(elevation) && std::isfinite(distance);
  }
  // The correction on the live block, holding paramLock for the read of it.
  bool correctLive(double& azimuth, double& elevation, float& distance) {
    tcplat::ScopedLock guard(paramLock);
    CalibrationProcedure(&distance, &azimuth, &elevation, calibFactors, false);
    return std::isfinite(azimuth) && std::isfinite(elevation) && std::isfinite(distance);
  }
};

Block makeBlock(float base) {
  Block b;
  for (int k = 0; k < 24; ++k) b[k] = base + 0.001f * static_cast<float>(k);
  b[19] = 1.0f + base;  // divisors of the second-harmonic terms
  b[20] = 2.0f + base;
  return b;
}

struct AirState {
  float temperature, pressure, humidity;
};
constexpr AirState kAir[2] = {{20.0f, 760.0f, 50.0f}, {26.5f, 712.0f, 35.0f}};
constexpr float kResetDistances[2] = {1500.0f, 2750.5f};
const float kRzt[2][6] = {{0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f},
                          {-0.01f, -0.02f, -0.03f, -0.04f, -0.05f, -0.06f}};
constexpr float kBirdbath[2] = {0.125f, -0.375f};

// Entries that the field updates write; the rest only setCalibFactors does.
constexpr int kRztEntries[4] = {2, 3, 4, 5};
constexpr int kAngleEntries[2] = {6, 23};
constexpr int kBirdbathEntry = 14;

bool updatedByFieldProcedures(int k) {
  return k == 2 || k == 3 || k == 4 || k == 5 || k == 6 || k == 14 || k == 23;
}

// The values every single update leaves in the block, learnt from a tracker
// that runs each update alone.
struct Expected {
  Block a, b;
  std::vector<std::array<float, 4>> rztQuads;  // entries 2..5 together
  std::vector<std::array<float, 2>> anglePairs;  // entries 6, 23 together
  std::vector<float> birdbath;                  // entry 14
  double refIndex[2];
  std::vector<double> resetDistances;
};

Expected learn() {
  Expected e;
  e.a = makeBlock(0.5f);
  e.b = makeBlock(-0.25f);
  GeometryTracker scratch;
  for (const Block* block : {&e.a, &e.b}) {
    e.rztQuads.push_back({(*block)[2], (*block)[3], (*block)[4], (*block)[5]});
    e.anglePairs.push_back({(*block)[6], (*block)[23]});
    e.birdbath.push_back((*block)[14]);
  }
  for (int v = 0; v < 2; ++v) {
    scratch.updateRzt(kRzt[v]);
    Block after = scratch.block();
    e.rztQuads.push_back({after[2], after[3], after[4], after[5]});
    e.anglePairs.push_back({after[6], after[23]});
    const float onePoint[2] = {kRzt[v][3], kRzt[v][4]};
    scratch.UpdateOnePointRZT(onePoint);
    after = scratch.block();
    e.anglePairs.push_back({after[6], after[23]});
    e.birdbath.push_back(kBirdbath[v]);
  }
  for (int air = 0; air < 2; ++air) {
    e.refIndex[air] = scratch.EnvCompFactor(kAir[air].pressure, kAir[air].temperature,
                                            kAir[air].humidity);
  }
  for (float stored : kResetDistances) {
    for (int air = 0; air < 2; ++air) {
      scratch.ResetDistance(stored, false);
      scratch.setAirValues(kAir[air].temperature, kAir[air].pressure, kAir[air].humidity);
      double d = 0.0;
      scratch.getResetDistance(d);
      e.resetDistances.push_back(d);
    }
  }
  return e;
}

template <typename T, std::size_t N>
bool contains(const std::vector<std::array<T, N>>& list, const std::array<T, N>& value) {
  for (const auto& candidate : list) {
    if (candidate == value) return true;
  }
  return false;
}

bool coherent(const Block& seen, const Expected& e) {
  bool allA = true;
  bool allB = true;
  for (int k = 0; k < 24; ++k) {
    if (updatedByFieldProcedures(k)) continue;
    allA &= seen[k] == e.a[k];
    allB &= seen[k] == e.b[k];
  }
  if (!allA && !allB) return false;
  const std::array<float, 4> quad{seen[kRztEntries[0]], seen[kRztEntries[1]], seen[kRztEntries[2]],
                                  seen[kRztEntries[3]]};
  const std::array<float, 2> pair{seen[kAngleEntries[0]], seen[kAngleEntries[1]]};
  bool birdbathKnown = false;
  for (float v : e.birdbath) birdbathKnown |= seen[kBirdbathEntry] == v;
  return contains(e.rztQuads, quad) && contains(e.anglePairs, pair) && birdbathKnown;
}

TEST(GeometryStress, ReadersSeeWholeUpdates) {
  const Expected expected = learn();
  GeometryTracker tracker;
  tracker.setCalibFactors(expected.a.data(), 24);
  tracker.setAirValues(kAir[0].temperature, kAir[0].pressure, kAir[0].humidity);
  tracker.ResetDistance(kResetDistances[0], false);

  std::atomic<bool> start{false};
  std::atomic<int> writersDone{0};
  std::atomic<int> tornBlocks{0};
  std::atomic<int> unknownValues{0};
  std::atomic<int> nonFinite{0};
  auto more = [&](int done) { return done < kMinReads || writersDone.load() < 3; };
  auto waitStart = [&] {
    while (!start.load()) std::this_thread::yield();
  };

  std::thread parameterWriter([&] {
    waitStart();
    for (int i = 0; i < kUpdates; ++i) {
      const Block& block = (i % 2 == 0) ? expected.b : expected.a;
      EXPECT_EQ(tracker.setCalibFactors(block.data(), 24), 0);
      tracker.setRZTCompSlopeValues(0.001f * (i % 3), -0.002f * (i % 2));
      if (i % 5 == 0) tracker.resetRZTCompSlopeValues(i % 10 == 0);
      ZORVIN::F_VECTOR2 offset{0.01f * (i % 2), -0.02f * (i % 2)};
      tracker.setHomeOffset(offset);
      tracker.resetBBDistance(static_cast<float>(i));
    }
    ++writersDone;
  });

  std::thread fieldWriter([&] {
    waitStart();
    for (int i = 0; i < kUpdates; ++i) {
      const int v = i % 2;
      EXPECT_EQ(tracker.updateRzt(kRzt[v]), 0);
      const float onePoint[2] = {kRzt[1 - v][3], kRzt[1 - v][4]};
      tracker.UpdateOnePointRZT(onePoint);
      tracker.UpdateBirdBathCalib(kBirdbath[v]);
    }
    ++writersDone;
  });

  std::thread driverWriter([&] {
    waitStart();
    for (int i = 0; i < kUpdates; ++i) {
      const AirState& air = kAir[i % 2];
      tracker.setAirValues(air.temperature, air.pressure, air.humidity);
      tracker.ResetDistance(kResetDistances[(i / 3) % 2], false);
      const double m = 1.0 + 1e-6 * (i % 7);
      double matrix[9] = {m, 0, 0, 0, m, 0, 0, 0, m};
      tracker.UpdateRotationMatrix(ZORVIN::D_VECTOR3{0.1 * i, 0.2, 0.3}, matrix);
      EXPECT_EQ(tracker.SetVirtualLevelMtx(3, matrix), 0);
      tracker.applyVirtualLevel(i % 2 == 0);
      tracker.resetDistanceError();
    }
    ++writersDone;
  });

  std::thread correctionReader([&] {
    waitStart();
    for (int i = 0; more(i); ++i) {
      const Block seen = tracker.block();
      if (!coherent(seen, expected)) ++tornBlocks;
      double azimuth = 0.7;
      double elevation = 0.3;
      float distance = 2500.0f;
      if (!tracker.correct(seen, azimuth, elevation, distance)) ++nonFinite;
      azimuth = -1.1;
      elevation = -0.2;
      distance = 800.0f;
      if (!tracker.correctLive(azimuth, elevation, distance)) ++nonFinite;
    }
  });

  std::thread airReader([&] {
    waitStart();
    for (int i = 0; more(i); ++i) {
      const double index = tracker.GetRefIndex();
      if (index != expected.refIndex[0] && index != expected.refIndex[1]) ++unknownValues;
      double reset = 0.0;
      EXPECT_EQ(tracker.getResetDistance(reset), 0);
      bool known = false;
      for (double d : expected.resetDistances) known |= reset == d;
      if (!known) ++unknownValues;
    }
  });

  // GetRawAngles against the writers of the block (two threads of it on one
  // tracker are angle_stress_test's).
  std::thread rawAngleReader([&] {
    waitStart();
    for (int i = 0; more(i); ++i) {
      double elevation = 12.5;
      double azimuth = -40.0;
      EXPECT_EQ(tracker.GetRawAngles(elevation, azimuth, 3000.0f), 0);
      if (!std::isfinite(elevation) || !std::isfinite(azimuth)) ++nonFinite;
    }
  });

  start.store(true);
  for (std::thread* t : {&parameterWriter, &fieldWriter, &driverWriter, &correctionReader,
                         &airReader, &rawAngleReader}) {
    t->join();
  }
  EXPECT_EQ(tornBlocks.load(), 0);
  EXPECT_EQ(unknownValues.load(), 0);
  EXPECT_EQ(nonFinite.load(), 0);
}

}  // namespace
