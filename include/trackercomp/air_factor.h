/// @file
/// The air's factor on a distance: the reciprocal of the refractive index,
/// as the tracker scales its interferometer and reset distances with it.
///
/// A plain function of its three inputs, for a caller that has air values
/// and no tracker (CTracker::EnvCompFactor gives the same value, and
/// GetRefIndex the value for the air in realtimeInfo).
#ifndef TRACKERCOMP_AIR_FACTOR_H
#define TRACKERCOMP_AIR_FACTOR_H

#include "trackercomp/export.h"

namespace ZORVIN {
namespace geometry {

/// Reciprocal of the air refractive index, 1 / (1 + N*1e-6), from pressure
/// (mm of mercury), temperature (degrees Celsius) and relative humidity
/// (percent). N is the refractivity in parts per million: the dry-air term
/// 0.3836391*P*(1 + (0.817 - 0.0133*T)*P*1e-6) / (1 + 0.003661*T) less the
/// water-vapour term 0.003033*H*exp(0.057627*T), the exponential rounded to
/// float, as the instrument's calibration was fitted with. Any finite inputs
/// give a value; none is checked.
TRACKERCOMP_API double envCompFactor(float pressure, float temperature, float humidity);

}  // namespace geometry
}  // namespace ZORVIN

#endif
