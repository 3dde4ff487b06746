#include "fieldcheck/internal/correction_chain.h"

#include <cstring>
#include <vector>

#include "tracker/tracker_lock.h"

namespace ZORVIN {
namespace fieldcheck {
namespace {

// The field check reaches the tracker's protected correction and state the
// way a derived driver does. Naming the members through a derived class is
// what the language allows for a pointer to a protected member; the call
// through it still dispatches to the most derived CalibrationProcedure.
struct TrackerAccess : CTracker {
  static void calibrate(CTracker& tracker, float* distance, double* azimuth, double* elevation,
                        float* block, bool face) {
    (tracker.*&TrackerAccess::CalibrationProcedure)(distance, azimuth, elevation, block, face);
  }
  static CEncoder& azimuthEncoder(CTracker& tracker) { return tracker.*&TrackerAccess::azEncoder; }
  static CEncoder& elevationEncoder(CTracker& tracker) {
    return tracker.*&TrackerAccess::elEncoder;
  }
  static tcplat::CriticalSection& paramLockOf(CTracker& tracker) {
    return tracker.*&TrackerAccess::paramLock;
  }
  static const float* blockOf(CTracker& tracker) { return tracker.*&TrackerAccess::calibFactors; }
  static F_VECTOR2 homeOffsetOf(CTracker& tracker) { return tracker.*&TrackerAccess::homeOffset; }
};

void copyTable(CEncoder& from, CEncoder& to) {
  int count = from.getCalTableSize();
  if (count < 1) return;
  std::vector<float> table(2 * static_cast<size_t>(count));
  if (from.getCalTable(table.data(), count) == 0) to.setCalTable(table.data(), count);
}

}  // namespace

CorrectionChain::CorrectionChain(CTracker& tracker) : tracker_(tracker) {
  {
    TrackerLockGuard guard(TrackerAccess::paramLockOf(tracker));
    std::memcpy(block_, TrackerAccess::blockOf(tracker), sizeof block_);
    homeOffset_ = TrackerAccess::homeOffsetOf(tracker);
    // The encoder tables are paramLock's too.
    copyTable(TrackerAccess::azimuthEncoder(tracker), azimuthEncoder_);
    copyTable(TrackerAccess::elevationEncoder(tracker), elevationEncoder_);
  }
}

PreparedReading CorrectionChain::prepare(double azimuth, double elevation, float distance,
                                         bool face) {
  // GetCorrectedAngles' stages before the kinematic model, in its order and
  // precision.
  double trialElevation = elevationEncoder_.encCalibration(static_cast<float>(elevation));
  double trialAzimuth = azimuthEncoder_.encCalibration(static_cast<float>(azimuth));
  trialElevation -= homeOffset_.x;
  trialAzimuth -= homeOffset_.y;
  PreparedReading out;
  out.azimuthRad = trialAzimuth * geometry::kDegToRad;
  out.elevationRad = trialElevation * geometry::kDegToRad;
  out.distance = distance;
  out.face = face;
  return out;
}

CorrectedReading CorrectionChain::correct(const PreparedReading& reading,
                                          const float* block) const {
  float copy[kBlockSize];
  std::memcpy(copy, block, sizeof copy);
  double azimuth = reading.azimuthRad;
  double elevation = reading.elevationRad;
  float distance = reading.distance;
  TrackerAccess::calibrate(tracker_, &distance, &azimuth, &elevation, copy, reading.face);
  CorrectedReading out;
  out.azimuth = azimuth * geometry::kRadToDeg;
  out.elevation = elevation * geometry::kRadToDeg;
  out.distance = distance;
  return out;
}

void applySix(const float* values, float* block) {
  for (int i = 0; i < 6; ++i) {
    block[kSixEntries[i]] = kSixIsAngle[i] ? geometry::degToRadFloat(values[i]) : values[i];
  }
}

void readSix(const float* block, double* values) {
  for (int i = 0; i < 6; ++i) {
    const double value = block[kSixEntries[i]];
    values[i] = kSixIsAngle[i] ? value * geometry::kRadToDeg : value;
  }
}

}  // namespace fieldcheck
}  // namespace ZORVIN
