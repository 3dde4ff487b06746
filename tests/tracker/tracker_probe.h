// A tracker as a driver derives it, opening the protected members to the
// tests: the tests play the driver's part.
#ifndef TRACKERCOMP_TESTS_TRACKER_TRACKER_PROBE_H
#define TRACKERCOMP_TESTS_TRACKER_TRACKER_PROBE_H

#include "trackercomp/tracker.h"

namespace trackertest {

// Stands where a driver's subclass would: it derives from the tracker and republishes protected
// members through using-declarations, which change their access but add no state. Tests can
// therefore read and write the tracker's locks, records and factors directly, and no lock is taken
// for them on the way. The lock queries and the neutral block are small helpers on top of those
// members.
class ProbeTracker : public ZORVIN::CTracker {
 public:
  // Has to be spelled out, since declaring the constructor below suppresses the implicit default
  // one.
  ProbeTracker() = default;
  explicit ProbeTracker(unsigned long reserved) : ZORVIN::CTracker(reserved) {}

  using CTracker::CalibrationProcedure;
  using CTracker::InitTrackerData;
  using CTracker::MemAlloc;

  using CTracker::admModule;
  using CTracker::auxLock;
  using CTracker::azEncoder;
  using CTracker::bbResetDistance;
  using CTracker::calibFactors;
  using CTracker::cte;
  using CTracker::dataFileOn;
  using CTracker::distanceError;
  using CTracker::elEncoder;
  using CTracker::homeOffset;
  using CTracker::levelX;
  using CTracker::levelY;
  using CTracker::paramLock;
  using CTracker::photoFactors;
  using CTracker::photoSensor;
  using CTracker::prmManager;
  using CTracker::rawDataLock;
  using CTracker::realtimeInfo;
  using CTracker::realtimeInfoInternal;
  using CTracker::realtimeLock;
  using CTracker::realtimeRawInfo;
  using CTracker::reservedBlock1;
  using CTracker::reservedBlock2;
  using CTracker::reservedBlock3;
  using CTracker::reservedBlock5;
  using CTracker::reservedFlag1;
  using CTracker::reservedFlag2;
  using CTracker::reservedValue1;
  using CTracker::resetDistance;
  using CTracker::resetDistanceLock;
  using CTracker::resetHumidity;
  using CTracker::resetPressure;
  using CTracker::resetTemperature;
  using CTracker::rotationMatrix;
  using CTracker::rztSlopes;
  using CTracker::rztSlopesOff;
  using CTracker::translation;
  using CTracker::virtualLevelMatrix;
  using CTracker::virtualLevelOn;

  bool allLocksReady() const {
    return auxLock.initialized() && paramLock.initialized() && rawDataLock.initialized() &&
           realtimeLock.initialized() && resetDistanceLock.initialized();
  }
  // Not the opposite of allLocksReady: with some of the five locks initialised and others not,
  // this is true and that is false.
  bool anyLockReady() const {
    return auxLock.initialized() || paramLock.initialized() || rawDataLock.initialized() ||
           realtimeLock.initialized() || resetDistanceLock.initialized();
  }

  // A kinematic block with every entry zero except the two harmonic
  // divisors, which must not be zero.
  void setNeutralBlock() {
    float block[24] = {};
    block[19] = 1.0f;
    block[20] = 1.0f;
    // The count must match the length of block above.
    setCalibFactors(block, 24);
  }
};

}  // namespace trackertest

#endif
