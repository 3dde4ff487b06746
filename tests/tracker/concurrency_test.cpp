// The snapshot records and the kinematic block under concurrent use: a
// driver thread writes them under the locks the getters take while other
// threads copy them out. Every copy must be whole: all its slots from the
// same write. The loops are bounded by iteration counts, not by time.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "tests/tracker/tracker_probe.h"

namespace {

using trackertest::ProbeTracker;

constexpr int kWrites = 20000;
constexpr int kReaders = 3;

template <typename Record>
void fillWith(Record& record, std::uint32_t value) {
  for (std::size_t slot = 0; slot < sizeof(Record) / 4; ++slot) {
    ZORVIN::writeSlot<std::uint32_t>(record, slot, value);
  }
}

// True when every slot holds the same value.
template <typename Record>
bool isWhole(const Record& record) {
  const std::uint32_t first = ZORVIN::readSlot<std::uint32_t>(record, 0);
  for (std::size_t slot = 1; slot < sizeof(Record) / 4; ++slot) {
    if (ZORVIN::readSlot<std::uint32_t>(record, slot) != first) return false;
  }
  return true;
}

TEST(TrackerConcurrency, SnapshotCopiesAreNeverTorn) {
  ProbeTracker tracker;
  // The records start whole too (their defaults are not).
  fillWith(tracker.realtimeInfo, 0);
  fillWith(tracker.realtimeInfoInternal, 0);
  fillWith(tracker.realtimeRawInfo, 0);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};

  std::thread driver([&] {
    for (int i = 1; i <= kWrites; ++i) {
      const std::uint32_t value = static_cast<std::uint32_t>(i);
      {
        tcplat::ScopedLock guard(tracker.realtimeLock);
        fillWith(tracker.realtimeInfo, value);
        fillWith(tracker.realtimeInfoInternal, value);
      }
      {
        tcplat::ScopedLock guard(tracker.rawDataLock);
        fillWith(tracker.realtimeRawInfo, value);
      }
    }
    done.store(true);
  });

  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      ZORVIN::REALTIME_INFO_STRUCT info;
      ZORVIN::REALTIMEINFOINTERNAL internal;
      ZORVIN::REALTIME_RAWINFO raw;
      // Ends when the driver has finished: at most kWrites writes away.
      while (!done.load()) {
        tracker.getRealtimeData(info);
        tracker.getRealtimeDataInternal(internal);
        tracker.getRealtimeRawData(raw);
        if (!isWhole(info) || !isWhole(internal) || !isWhole(raw)) torn.fetch_add(1);
      }
    });
  }
  driver.join();
  for (std::thread& reader : readers) reader.join();

  EXPECT_EQ(torn.load(), 0);
  // After the last write every getter sees it.
  ZORVIN::REALTIME_RAWINFO raw;
  tracker.getRealtimeRawData(raw);
  EXPECT_EQ(ZORVIN::readSlot<std::uint32_t>(raw, 21), static_cast<std::uint32_t>(kWrites));
}

// The air values that GetRefIndex reads belong to the record the driver
// writes under realtimeLock: each result comes from one whole triple.
TEST(TrackerConcurrency, RefractiveIndexSeesOneAirTripleAtATime) {
  ProbeTracker tracker;
  const float air[2][3] = {{10.0f, 700.0f, 20.0f}, {30.0f, 780.0f, 80.0f}};
  const double factors[2] = {tracker.EnvCompFactor(air[0][1], air[0][0], air[0][2]),
                             tracker.EnvCompFactor(air[1][1], air[1][0], air[1][2])};
  std::atomic<bool> done{false};
  std::atomic<int> mixed{0};

  std::thread driver([&] {
    for (int i = 0; i < kWrites; ++i) {
      const float* a = air[i % 2];
      tracker.setAirValues(a[0], a[1], a[2]);
    }
    done.store(true);
  });
  std::thread reader([&] {
    while (!done.load()) {
      const double f = tracker.GetRefIndex();
      if (f != factors[0] && f != factors[1] && f != tracker.EnvCompFactor(0, 0, 0)) {
        mixed.fetch_add(1);
      }
    }
  });
  driver.join();
  reader.join();
  EXPECT_EQ(mixed.load(), 0);
}

// Updates of the kinematic block are seen whole by GetRawAngles, whichever
// of the block's writers runs.
TEST(TrackerConcurrency, RawAnglesSeeOneWholeKinematicBlock) {
  ProbeTracker tracker;
  float blocks[2][24] = {};
  for (int i = 0; i < 24; ++i) {
    blocks[0][i] = 1e-5f;
    blocks[1][i] = -2e-5f;
  }
  for (auto& block : blocks) {
    block[19] = 1.0f;
    block[20] = 1.0f;
  }
  double expected[2][2];
  for (int k = 0; k < 2; ++k) {
    ProbeTracker single;
    single.setCalibFactors(blocks[k], 24);
    expected[k][0] = 15.0;
    expected[k][1] = 40.0;
    single.GetRawAngles(expected[k][0], expected[k][1], 2000.0f);
  }
  tracker.setCalibFactors(blocks[0], 24);

  std::atomic<bool> done{false};
  std::atomic<int> mixed{0};
  std::thread writer([&] {
    for (int i = 0; i < kWrites / 4; ++i) tracker.setCalibFactors(blocks[i % 2], 24);
    done.store(true);
  });
  std::thread reader([&] {
    while (!done.load()) {
      double elevation = 15.0;
      double azimuth = 40.0;
      tracker.GetRawAngles(elevation, azimuth, 2000.0f);
      const bool first = elevation == expected[0][0] && azimuth == expected[0][1];
      const bool second = elevation == expected[1][0] && azimuth == expected[1][1];
      if (!first && !second) mixed.fetch_add(1);
    }
  });
  writer.join();
  reader.join();
  EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
