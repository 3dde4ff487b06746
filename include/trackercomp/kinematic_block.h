/// @file
/// The entries of the 24-float kinematic block that have names.
///
/// CPrmManager::getCalibrationFactors hands the block out as the PRM file
/// gives it; CTracker::setCalibFactors takes it, and the tracker's angle
/// correction (CTracker::CalibrationProcedure) reads the entries below. B is
/// the elevation and d the distance of the correction. Angles are kept in
/// radians, lengths in the caller's length unit (millimetres in the PRM
/// file). The library's correction reads no entry without a name; those
/// are the derived driver class's to use.
#ifndef TRACKERCOMP_KINEMATIC_BLOCK_H
#define TRACKERCOMP_KINEMATIC_BLOCK_H

namespace ZORVIN {
namespace kinematic {

/// Indexes of the named entries of the kinematic block.
enum KinematicEntry {
  kEntryTiltLength = 2,        ///< length: sin(B)*P2/d on the elevation, cos(B)*P2 on the distance
  kEntryAzimuthTanConst = 3,   ///< radians: constant of the tan(B) azimuth term
  kEntryAzimuthOffsetLen = 4,  ///< length: P4/(d*cos B) on the azimuth
  kEntryElevOffsetLen = 5,     ///< length: -P5/d on the elevation
  kEntryAzimuthSecConst = 6,   ///< radians: P6/cos B on the azimuth
  kEntryBirdbathCalib = 14,    ///< the birdbath calibration value (CTracker::UpdateBirdBathCalib)
  kEntryAzHarmonicCos = 15,    ///< azimuth second-harmonic term, divided by entry 19
  kEntryAzHarmonicSin = 16,    ///< azimuth second-harmonic term, divided by entry 19
  kEntryElHarmonicCos = 17,    ///< elevation second-harmonic term, divided by entry 20
  kEntryElHarmonicSin = 18,    ///< elevation second-harmonic term, divided by entry 20
  kEntryAzHarmonicDiv = 19,    ///< divisor of the azimuth second-harmonic terms
  kEntryElHarmonicDiv = 20,    ///< divisor of the elevation second-harmonic terms
  kEntryElevConst = 23,        ///< radians: constant elevation term
};
/// The block's length in floats.
constexpr int kBlockSize = 24;

}  // namespace kinematic
}  // namespace ZORVIN

#endif
