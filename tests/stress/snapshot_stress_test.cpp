// A driver thread feeds ADM samples and writes the tracker's snapshot
// records under their locks while reader threads copy them out and read the
// ADM results. Every record the driver writes is stamped with the sample's
// number in all its driver-owned slots, and with every compensation term off
// the ADM results equal the raw distance, so a reader that ever sees a torn
// record (slots of two different samples, or an ADM block whose stages
// belong to different samples) has caught a missing lock. Under
// ThreadSanitizer the same runs prove the locking itself.
//
// The runs stop by themselves: the driver feeds a fixed number of samples
// and each reader makes a fixed number of reads, plus as many as it takes
// until the driver has finished.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "trackercomp/adm_module.h"
#include "trackercomp/critical_section.h"
#include "trackercomp/records.h"
#include "trackercomp/tracker.h"

namespace {

constexpr std::uint32_t kSamples = 20000;
constexpr int kMinReads = 5000;
constexpr float kBaseDistance = 1000.0f;  // sample k has raw distance 1000 + k (exact in float)
constexpr int kReferenceEvery = 40;       // a reference sample now and then exercises the trend path

// The driver's class, as a real driver derives it: it writes the records it
// owns under the locks that the matching getters take.
class DriverTracker : public ZORVIN::CTracker {
 public:
  CADMModule& adm() { return admModule; }

  void feed(std::uint32_t k) {
    ZORVIN::ADM_RAWINFO raw = {};
    raw.intensityCounts = 16384.0f;  // 1.25 V, above every intensity threshold
    raw.temperature1 = 1.0f;
    raw.distance = kBaseDistance + static_cast<float>(k);
    raw.timeStamp = k * 100;
    const bool reference = k % kReferenceEvery == 0;
    ASSERT_EQ(admModule.setRawData(&raw, 0, reference, 0), 0);
  }

  void writeSnapshots(std::uint32_t k) {
    {
      tcplat::ScopedLock guard(realtimeLock);
      for (std::uint32_t& slot : realtimeInfo.slotsBeforeAir) slot = k;
      for (std::uint32_t& slot : realtimeInfo.slotsAfterAir) slot = k;
      realtimeInfo.airTemperature = 20.0f;
      realtimeInfo.airPressure = 760.0f;
      realtimeInfo.humidity = 50.0f;
      // The ADM block of the internal record comes from the module (its own
      // lock, taken inside this one: no reader holds both in the other order).
      admModule.getADMInfoInternal(realtimeInfoInternal);
      realtimeInfoInternal.slot0 = k;
      for (std::uint32_t& slot : realtimeInfoInternal.driverSlots) slot = k;
    }
    {
      tcplat::ScopedLock guard(rawDataLock);
      for (std::uint32_t& slot : realtimeRawInfo.slot) slot = k;
    }
  }
};

bool isSampleDistance(float d) {
  const float k = d - kBaseDistance;
  return k >= 0.0f && k <= static_cast<float>(kSamples) && k == std::floor(k);
}

struct Outcome {
  std::atomic<int> tornRecords{0};
  std::atomic<int> wrongDistances{0};
  std::atomic<int> backwards{0};
};

template <std::size_t N>
bool allEqual(const std::uint32_t (&slots)[N], std::uint32_t value) {
  for (std::uint32_t slot : slots) {
    if (slot != value) return false;
  }
  return true;
}

// One reader's view of the stamps of one record: a record whose slots do not
// all hold one stamp is torn, and a stamp older than the last one seen went
// backwards.
class StampCheck {
 public:
  explicit StampCheck(Outcome& outcome) : outcome_(outcome) {}
  void see(bool uniform, std::uint32_t stamp) {
    if (!uniform) ++outcome_.tornRecords;
    if (stamp < last_) ++outcome_.backwards;
    last_ = stamp;
  }

 private:
  Outcome& outcome_;
  std::uint32_t last_ = 0;
};

class ReadLoop {
 public:
  explicit ReadLoop(const std::atomic<bool>& driverDone) : driverDone_(driverDone) {}
  bool more(int done) const { return done < kMinReads || !driverDone_.load(); }

 private:
  const std::atomic<bool>& driverDone_;
};

TEST(SnapshotStress, ReadersNeverSeeTornRecords) {
  DriverTracker tracker;
  std::atomic<bool> start{false};
  std::atomic<bool> driverDone{false};
  Outcome outcome;
  const ReadLoop loop(driverDone);
  // Stamp 0 everywhere first: the records start out with defaults of their
  // own (3.0 in the raw record, -1 in the internal one) that are no stamp.
  tracker.writeSnapshots(0);

  std::thread driver([&] {
    while (!start.load()) std::this_thread::yield();
    for (std::uint32_t k = 1; k <= kSamples; ++k) {
      tracker.feed(k);
      tracker.writeSnapshots(k);
    }
    driverDone.store(true);
  });

  std::thread realtimeReader([&] {
    while (!start.load()) std::this_thread::yield();
    StampCheck stamps(outcome);
    for (int i = 0; loop.more(i); ++i) {
      ZORVIN::REALTIME_INFO_STRUCT info;
      EXPECT_EQ(tracker.getRealtimeData(info), 0);
      const std::uint32_t k = info.slotsBeforeAir[0];
      stamps.see(allEqual(info.slotsBeforeAir, k) && allEqual(info.slotsAfterAir, k), k);

      ZORVIN::REALTIMEINFOINTERNAL internal;
      EXPECT_EQ(tracker.getRealtimeDataInternal(internal), 0);
      const std::uint32_t n = internal.slot0;
      bool torn = !allEqual(internal.driverSlots, n);
      if (n != 0) {
        // The ADM block was taken for sample n within the same lock.
        torn |= internal.rawDistance != kBaseDistance + static_cast<float>(n);
        torn |= internal.finalDistance != internal.rawDistance;
        torn |= internal.afterThermal != internal.rawDistance;
      }
      if (torn) ++outcome.tornRecords;
    }
  });

  std::thread rawReader([&] {
    while (!start.load()) std::this_thread::yield();
    StampCheck stamps(outcome);
    for (int i = 0; loop.more(i); ++i) {
      ZORVIN::REALTIME_RAWINFO raw;
      EXPECT_EQ(tracker.getRealtimeRawData(raw), 0);
      stamps.see(allEqual(raw.slot, raw.slot[0]), raw.slot[0]);
    }
  });

  std::thread admReader([&] {
    while (!start.load()) std::this_thread::yield();
    float lastDistance = 0.0f;
    for (int i = 0; loop.more(i); ++i) {
      const float distance = tracker.adm().getADMDistance();
      if (distance != 0.0f) {
        if (!isSampleDistance(distance)) ++outcome.wrongDistances;
        if (distance < lastDistance) ++outcome.backwards;
        lastDistance = distance;
      }

      ZORVIN::ADM_INFO info = {};
      EXPECT_TRUE(tracker.adm().getADMInfo(info));
      if (info.distance != 0.0f) {
        if (!isSampleDistance(info.distance)) ++outcome.wrongDistances;
        if (info.intensity != 1.25f || info.hwFail || info.belowWarning) ++outcome.tornRecords;
      }

      ZORVIN::REALTIMEINFOINTERNAL internal = {};
      EXPECT_TRUE(tracker.adm().getADMInfoInternal(internal));
      if (internal.rawDistance != 0.0f) {
        bool torn = internal.finalDistance != internal.rawDistance ||
                    internal.afterThermal != internal.rawDistance ||
                    internal.intensity != 1.25f || internal.rawIntensity != 16384.0f;
        if (torn) ++outcome.tornRecords;
        if (!isSampleDistance(internal.rawDistance)) ++outcome.wrongDistances;
      }
    }
  });

  start.store(true);
  driver.join();
  realtimeReader.join();
  rawReader.join();
  admReader.join();

  EXPECT_EQ(outcome.tornRecords.load(), 0);
  EXPECT_EQ(outcome.wrongDistances.load(), 0);
  EXPECT_EQ(outcome.backwards.load(), 0);
  // The last sample is what everyone sees at the end.
  EXPECT_EQ(tracker.adm().getADMDistance(), kBaseDistance + static_cast<float>(kSamples));
  ZORVIN::REALTIME_RAWINFO raw;
  tracker.getRealtimeRawData(raw);
  EXPECT_EQ(raw.slot[21], kSamples);
}

}  // namespace
