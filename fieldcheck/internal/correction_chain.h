// A tracker's angle correction chain, copied once so that the field check
// can run it with trial values of the six field-check entries without
// changing the tracker.
//
// GetCorrectedAngles runs: encoder tables (as floats), minus the home
// offset, to radians with the model's factor, CalibrationProcedure with the
// block and the face flag, back to degrees. The first three stages do not
// depend on the block, so prepare() runs them once per reading on private
// copies of the encoder tables (the tracker's own encoders would record each
// angle as their last reading); correct() then runs the tracker's own,
// possibly overridden, CalibrationProcedure with the block it is given. With
// the tracker's own block the result equals GetCorrectedAngles to the bit.
#ifndef TRACKERCOMP_FIELDCHECK_CORRECTION_CHAIN_H
#define TRACKERCOMP_FIELDCHECK_CORRECTION_CHAIN_H

#include "tracker/tracker_geometry.h"
#include "trackercomp/encoder.h"
#include "trackercomp/tracker.h"

namespace ZORVIN {
namespace fieldcheck {

constexpr int kBlockSize = geometry::kKinematicBlockSize;

// The six entries in updateRzt's order of its values, and whether each is an
// angle (degrees in the values, radians in the block).
constexpr int kSixEntries[6] = {geometry::kEntryAzimuthTanConst, geometry::kEntryAzimuthOffsetLen,
                                geometry::kEntryElevOffsetLen,   geometry::kEntryAzimuthSecConst,
                                geometry::kEntryElevConst,       geometry::kEntryTiltLength};
constexpr bool kSixIsAngle[6] = {true, false, false, true, true, false};

// One reading after the stages that do not depend on the block: the
// arguments CalibrationProcedure receives.
struct PreparedReading {
  double azimuthRad = 0.0;
  double elevationRad = 0.0;
  float distance = 0.0f;
  bool face = false;
};

// A corrected reading as GetCorrectedAngles gives it: degrees and mm.
struct CorrectedReading {
  double azimuth = 0.0;
  double elevation = 0.0;
  float distance = 0.0f;
};

class CorrectionChain {
 public:
  // Copies the tracker's block and home offset (under paramLock) and its
  // encoder tables. The tracker must outlive the chain.
  explicit CorrectionChain(CTracker& tracker);

  CorrectionChain(const CorrectionChain&) = delete;
  CorrectionChain& operator=(const CorrectionChain&) = delete;

  // The tracker's kinematic block as copied.
  const float* block() const { return block_; }

  PreparedReading prepare(double azimuth, double elevation, float distance, bool face);
  CorrectedReading correct(const PreparedReading& reading, const float* block) const;

 private:
  CTracker& tracker_;
  float block_[kBlockSize] = {};
  F_VECTOR2 homeOffset_ = {0.0f, 0.0f};
  CEncoder azimuthEncoder_;
  CEncoder elevationEncoder_;
};

// The block with the six entries set from values in updateRzt's order and
// units, converted exactly as updateRzt converts them.
void applySix(const float* values, float* block);
// The six entries of a block in updateRzt's units (angles in degrees).
void readSix(const float* block, double* values);

}  // namespace fieldcheck
}  // namespace ZORVIN

#endif
