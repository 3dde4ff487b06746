// CTracker's field compensation updates: the kinematic block, the results
// of a volumetric check (RZT) and of a birdbath calibration, the RZT slope
// pair, and the sensor tables. They change only the tracker's memory; the
// driver passes the same results to the parameter manager, which keeps the
// PRM file in step.
#include <cstring>

#include "tracker/tracker_geometry.h"
#include "tracker/tracker_lock.h"
#include "trackercomp/result_codes.h"
#include "trackercomp/tracker.h"

namespace ZORVIN {

using geometry::degToRadFloat;

int CTracker::setCalibFactors(const float* factors, int count) {
  if (factors == nullptr || count != geometry::kKinematicBlockSize) return kResultInvalidArgument;
  TrackerLockGuard guard(paramLock);
  std::memcpy(calibFactors, factors, sizeof calibFactors);
  return kResultOk;
}

int CTracker::getCalibFactors(float* factors, int count) {
  if (factors == nullptr || count != geometry::kKinematicBlockSize) return kResultInvalidArgument;
  TrackerLockGuard guard(paramLock);
  std::memcpy(factors, calibFactors, sizeof calibFactors);
  return kResultOk;
}

int CTracker::updateRzt(const float* values) {
  if (values == nullptr) return kResultInvalidArgument;
  // The check reports three angles (degrees) and three lengths; the block
  // keeps angles in radians.
  TrackerLockGuard guard(paramLock);
  calibFactors[geometry::kEntryTiltLength] = values[5];
  calibFactors[geometry::kEntryAzimuthTanConst] = degToRadFloat(values[0]);
  calibFactors[geometry::kEntryAzimuthOffsetLen] = values[1];
  calibFactors[geometry::kEntryElevOffsetLen] = values[2];
  calibFactors[geometry::kEntryAzimuthSecConst] = degToRadFloat(values[3]);
  calibFactors[geometry::kEntryElevConst] = degToRadFloat(values[4]);
  return kResultOk;
}

// calibFactors has one guard, paramLock, for every writer, so a reader under
// it sees each update whole.
void CTracker::UpdateOnePointRZT(const float* values) {
  if (values == nullptr) return;
  TrackerLockGuard guard(paramLock);
  calibFactors[geometry::kEntryAzimuthSecConst] = degToRadFloat(values[0]);
  calibFactors[geometry::kEntryElevConst] = degToRadFloat(values[1]);
}

void CTracker::UpdateBirdBathCalib(float value) {
  TrackerLockGuard guard(paramLock);
  calibFactors[geometry::kEntryBirdbathCalib] = value;
}

int CTracker::setRZTCompSlopeValues(float above, float below) {
  TrackerLockGuard guard(paramLock);
  rztSlopes[0] = above;
  rztSlopes[1] = below;
  rztSlopes[2] = above;
  rztSlopes[3] = below;
  rztSlopesOff = false;
  return kResultOk;
}

int CTracker::resetRZTCompSlopeValues(bool zero) {
  TrackerLockGuard guard(paramLock);
  if (zero) {
    rztSlopes[0] = 0.0f;
    rztSlopes[1] = 0.0f;
  } else {
    rztSlopes[0] = rztSlopes[2];
    rztSlopes[1] = rztSlopes[3];
  }
  rztSlopesOff = zero;
  return kResultOk;
}

int CTracker::updateAzParam(const float* table, int count) {
  if (table == nullptr || count < 1) return kResultInvalidArgument;
  TrackerLockGuard guard(paramLock);
  return azEncoder.setCalTable(table, count);
}

int CTracker::updateElParam(const float* table, int count) {
  if (table == nullptr || count < 1) return kResultInvalidArgument;
  TrackerLockGuard guard(paramLock);
  return elEncoder.setCalTable(table, count);
}

int CTracker::updateLevelXParam(const float* raw, const float* calibrated, int count) {
  if (raw == nullptr || calibrated == nullptr || count < 1) return kResultInvalidArgument;
  return levelX.setCalTable(raw, calibrated, count);
}

int CTracker::updateLevelYParam(const float* raw, const float* calibrated, int count) {
  if (raw == nullptr || calibrated == nullptr || count < 1) return kResultInvalidArgument;
  return levelY.setCalTable(raw, calibrated, count);
}

int CTracker::resetBBDistance(float value) {
  TrackerLockGuard guard(paramLock);
  bbResetDistance = value;
  return kResultOk;
}

void CTracker::resetDistanceError() {
  TrackerLockGuard guard(realtimeLock);
  distanceError = false;
}

}  // namespace ZORVIN
