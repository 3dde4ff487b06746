// CTracker's measurement geometry: air, reset distance, kinematic angle
// correction and its inverse, and the geometric settings the driver keeps
// in the tracker. The arithmetic itself is in tracker_geometry.cpp.
#include <cmath>
#include <cstring>

#include "tracker/tracker_geometry.h"
#include "tracker/tracker_lock.h"
#include "trackercomp/result_codes.h"
#include "trackercomp/tracker.h"

namespace ZORVIN {

double CTracker::EnvCompFactor(float pressure, float temperature, float humidity) {
  return geometry::envCompFactor(pressure, temperature, humidity);
}

double CTracker::GetRefIndex() {
  float temperature;
  float pressure;
  float humidity;
  {
    // realtimeInfo has one guard, the lock its getter and its writer take.
    TrackerLockGuard guard(realtimeLock);
    temperature = realtimeInfo.airTemperature;
    pressure = realtimeInfo.airPressure;
    humidity = realtimeInfo.humidity;
  }
  return EnvCompFactor(pressure, temperature, humidity);
}

int CTracker::ResetDistance(float distance, bool /*flag: kept for the driver's interface*/) {
  TrackerLockGuard guard(resetDistanceLock);
  resetDistance = distance;
  return kResultOk;
}

void CTracker::setResetDistanceAmbient(float temperature, float pressure, float humidity) {
  TrackerLockGuard guard(resetDistanceLock);
  resetTemperature = temperature;
  resetPressure = pressure;
  resetHumidity = humidity;
}

int CTracker::getResetDistance(double& distance) {
  double stored;
  float temperature;
  float pressure;
  float humidity;
  {
    TrackerLockGuard guard(resetDistanceLock);
    stored = resetDistance;
    temperature = resetTemperature;
    pressure = resetPressure;
    humidity = resetHumidity;
  }
  distance = stored;
  // A distance that was never set stays zero instead of picking up the
  // ratio of two air factors.
  if (std::fabs(distance) < 1e-6) return kResultOk;
  // The lock is released before GetRefIndex takes its own.
  distance = distance / EnvCompFactor(pressure, temperature, humidity) * GetRefIndex();
  return kResultOk;
}

double CTracker::CalcLaserDis(RESET_CARTESIAN* const observations, float separation) {
  if (observations == nullptr) return 0.0;
  return geometry::calcLaserDistance(*observations, separation);
}

void CTracker::CalibrationProcedure(float* distance, double* azimuth, double* elevation,
                                    float* params, bool face) {
  if (distance == nullptr || azimuth == nullptr || elevation == nullptr || params == nullptr) {
    return;
  }
  float slopeAbove;
  float slopeBelow;
  {
    TrackerLockGuard guard(paramLock);
    slopeAbove = rztSlopes[0];
    slopeBelow = rztSlopes[1];
  }
  geometry::kinematicCorrection(distance, azimuth, elevation, params, slopeAbove, slopeBelow,
                                face);
}

int CTracker::GetCorrectedAngles(double& elevation, double& azimuth, float& distance, bool face) {
  // One hold of paramLock for the encoders (each keeps its last reading,
  // which the lock guards with the tables) and a consistent copy of the
  // block and the home offset, so that no lock is held across the (possibly
  // overridden) correction. The encoder tables work in single precision;
  // the rest in double.
  double trialElevation;
  double trialAzimuth;
  float block[geometry::kKinematicBlockSize];
  F_VECTOR2 offset;
  {
    TrackerLockGuard guard(paramLock);
    trialElevation = elEncoder.encCalibration(static_cast<float>(elevation));
    trialAzimuth = azEncoder.encCalibration(static_cast<float>(azimuth));
    std::memcpy(block, calibFactors, sizeof block);
    offset = homeOffset;
  }
  trialElevation -= offset.x;
  trialAzimuth -= offset.y;

  trialAzimuth *= geometry::kDegToRad;
  trialElevation *= geometry::kDegToRad;
  CalibrationProcedure(&distance, &trialAzimuth, &trialElevation, block, face);
  azimuth = trialAzimuth * geometry::kRadToDeg;
  elevation = trialElevation * geometry::kRadToDeg;
  return kResultOk;
}

int CTracker::GetRawAngles(double& elevation, double& azimuth, float distance) {
  // A consistent copy of the block and the home offset, so that no lock is
  // held across the (possibly overridden) correction.
  float block[geometry::kKinematicBlockSize];
  F_VECTOR2 offset;
  {
    TrackerLockGuard guard(paramLock);
    std::memcpy(block, calibFactors, sizeof block);
    offset = homeOffset;
  }

  double trialElevation = elevation * geometry::kDegToRad;
  double trialAzimuth = azimuth * geometry::kDegToRad;
  float trialDistance = distance;
  CalibrationProcedure(&trialDistance, &trialAzimuth, &trialElevation, block, false);

  // One fixed-point step: move against the correction the model applies.
  elevation = elevation - (trialElevation * geometry::kRadToDeg - elevation);
  azimuth = azimuth - (trialAzimuth * geometry::kRadToDeg - azimuth);

  elevation += offset.x;
  azimuth += offset.y;

  float elevationCorrected;
  float azimuthCorrected;
  {
    // The encoders' tables and last readings are paramLock's.
    TrackerLockGuard guard(paramLock);
    elevationCorrected = elEncoder.encCalibration(static_cast<float>(elevation));
    azimuthCorrected = azEncoder.encCalibration(static_cast<float>(azimuth));
  }
  elevation = (elevation + elevation) - elevationCorrected;
  azimuth = (azimuth + azimuth) - azimuthCorrected;
  return kResultOk;
}

void CTracker::UpdateRotationMatrix(D_VECTOR3 newTranslation, const double* matrix) {
  TrackerLockGuard guard(rawDataLock);
  translation = newTranslation;
  if (matrix == nullptr) return;
  std::memcpy(rotationMatrix, matrix, sizeof rotationMatrix);
}

int CTracker::SetVirtualLevelMtx(int size, double* matrix) {
  if (matrix == nullptr || size != 3) return kResultInvalidArgument;
  TrackerLockGuard guard(realtimeLock);
  std::memcpy(virtualLevelMatrix, matrix, sizeof virtualLevelMatrix);
  return kResultOk;
}

int CTracker::applyVirtualLevel(bool on) {
  TrackerLockGuard guard(realtimeLock);
  virtualLevelOn = on;
  return kResultOk;
}

void CTracker::SetCte(double value) { cte = value; }

int CTracker::setHomeOffset(F_VECTOR2& offset) {
  TrackerLockGuard guard(paramLock);
  homeOffset = offset;
  return kResultOk;
}

int CTracker::getHomeOffset(F_VECTOR2& offset) {
  TrackerLockGuard guard(paramLock);
  offset = homeOffset;
  return kResultOk;
}

}  // namespace ZORVIN
