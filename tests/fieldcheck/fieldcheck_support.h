// The example tracker the field-check tests survey, and a snapshot of every
// part of a tracker the field check could change.
#ifndef TRACKERCOMP_TESTS_FIELDCHECK_SUPPORT_H
#define TRACKERCOMP_TESTS_FIELDCHECK_SUPPORT_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "trackercomp/startup.h"
#include "trackercomp/tracker.h"

namespace fieldcheck_test {

// A tracker whose protected state the tests may read, as a driver's class may.
class ProbeTracker : public ZORVIN::CTracker {
 public:
  const float* block() const { return calibFactors; }
  const float* slopes() const { return rztSlopes; }
  bool slopesOff() const { return rztSlopesOff; }
  ZORVIN::F_VECTOR2 offset() const { return homeOffset; }
  float azimuthReading() const { return azEncoder.getReading(); }
  float elevationReading() const { return elEncoder.getReading(); }
};

// The example tracker: its PRM file's block (non-zero six values), encoder
// tables, home offset and RZT slopes.
template <typename Tracker>
struct ExampleTrackerOf {
  Tracker tracker;
  ExampleTrackerOf() {
    ZORVIN::TrackerFiles files;
    files.prm = std::string(TRACKERCOMP_EXAMPLES_DIR) + "/example.prm";
    const ZORVIN::LoadReport report = ZORVIN::loadTrackerFiles(tracker, files);
    EXPECT_TRUE(report.ok);
    // A last reading on each encoder, which a solve must not overwrite.
    tracker.getAzCalib(33.25f);
    tracker.getElCalib(-4.5f);
  }
};
using ExampleTracker = ExampleTrackerOf<ProbeTracker>;

// Bytes of what the field check reads; equal when nothing was changed.
struct TrackerState {
  float block[24];
  float slopes[4];
  bool slopesOff;
  ZORVIN::F_VECTOR2 offset;
  float readings[2];
  static TrackerState of(const ProbeTracker& t) {
    TrackerState s;
    std::memcpy(s.block, t.block(), sizeof s.block);
    std::memcpy(s.slopes, t.slopes(), sizeof s.slopes);
    s.slopesOff = t.slopesOff();
    s.offset = t.offset();
    s.readings[0] = t.azimuthReading();
    s.readings[1] = t.elevationReading();
    return s;
  }
  bool operator==(const TrackerState& o) const {
    return std::memcmp(block, o.block, sizeof block) == 0 &&
           std::memcmp(slopes, o.slopes, sizeof slopes) == 0 && slopesOff == o.slopesOff &&
           std::memcmp(&offset, &o.offset, sizeof offset) == 0 &&
           std::memcmp(readings, o.readings, sizeof readings) == 0;
  }
};

}  // namespace fieldcheck_test

#endif
