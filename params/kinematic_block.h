// The entries of the 24-float kinematic block that have names.
//
// The parameter file fills the block at load (params/prm_fields.cpp says
// from which values); the tracker's correction reads it. Angles are kept in
// radians, lengths in millimetres.
#ifndef TRACKERCOMP_PARAMS_KINEMATIC_BLOCK_H
#define TRACKERCOMP_PARAMS_KINEMATIC_BLOCK_H

namespace ZORVIN {
namespace kinematic {

// Entries of the 24-float kinematic block that the correction reads.
enum KinematicEntry {
  kEntryTiltLength = 2,        // sin(B)*P2/d on the elevation, cos(B)*P2 on the distance
  kEntryAzimuthTanConst = 3,   // radians, constant of the tan(B) azimuth term
  kEntryAzimuthOffsetLen = 4,  // length, P4/(d*cos B)
  kEntryElevOffsetLen = 5,     // length, -P5/d
  kEntryAzimuthSecConst = 6,   // radians, P6/cos B
  kEntryBirdbathCalib = 14,
  kEntryAzHarmonicCos = 15,
  kEntryAzHarmonicSin = 16,
  kEntryElHarmonicCos = 17,
  kEntryElHarmonicSin = 18,
  kEntryAzHarmonicDiv = 19,
  kEntryElHarmonicDiv = 20,
  kEntryElevConst = 23,        // radians, constant elevation term
};
constexpr int kBlockSize = 24;

}  // namespace kinematic
}  // namespace ZORVIN

#endif
