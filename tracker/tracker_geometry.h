// The tracker's measurement geometry as plain functions of their inputs.
//
// CTracker's members wrap these with its own state and locks; keeping the
// arithmetic here, free of members, lets the numbers be read in one place.
// The air factor, which callers outside the library use too, is declared in
// the public "trackercomp/air_factor.h".
// Every function evaluates in the precision and order that the instrument's
// calibration was fitted with: where a float is rounded in the middle of a
// double expression, the rounding is part of the result.
#ifndef TRACKERCOMP_TRACKER_TRACKER_GEOMETRY_H
#define TRACKERCOMP_TRACKER_TRACKER_GEOMETRY_H

#include "trackercomp/air_factor.h"
#include "trackercomp/kinematic_block.h"
#include "trackercomp/records.h"

namespace ZORVIN {
namespace geometry {

// Degrees to radians and back, as the kinematic model uses them. These are
// deliberately not pi/180 and 180/pi to full double precision: the stored
// calibration blocks were produced with exactly these values.
constexpr double kDegToRad = 0.01745329251994;
constexpr double kRadToDeg = 57.29577951308;

// The "face" flag mirrors the elevation about this value, again not pi to
// full precision.
constexpr double kHalfTurn = 3.1415926;

// The kinematic block's entries are named where the parameter file fills it.
using namespace ZORVIN::kinematic;
constexpr int kKinematicBlockSize = kinematic::kBlockSize;

// Degrees to radians for a value kept as float in the kinematic block:
// widened, multiplied, rounded back.
float degToRadFloat(float degrees);

// Distance from the tracker to the second of two points that lie
// `separation` apart, from one observation of each sharing an unknown
// common distance offset. The first point lies at the result plus
// (reading1 - reading2). A negative discriminant gives -(reading1 - reading2)/2.
double calcLaserDistance(const RESET_CARTESIAN& observations, float separation);

// Kinematic correction of a distance, an azimuth and an elevation (radians)
// in place. `params` is the 24-float block; `slopeAbove` and `slopeBelow`
// are the active RZT slopes for elevations above and at or below the
// horizontal. `face` selects which half turn the slope term is measured in.
// No divisor is guarded: a zero distance, cos(B) = 0 or a zero entry 19 or
// 20 gives non-finite results, as the model itself does.
void kinematicCorrection(float* distance, double* azimuth, double* elevation,
                         const float* params, float slopeAbove, float slopeBelow,
                         bool face);

}  // namespace geometry
}  // namespace ZORVIN

#endif
