/// @file
/// The relative-error curve a fly calibration fits, its evaluation, and the
/// points it is fitted to.
///
/// The curve is a cubic B-spline described in index space: the n + 1
/// ascending knots xi[0] .. xi[n] (ADM distances in mm) map to
/// tau = 0 .. n, tau linear between neighbouring knots, and the curve is
/// sum_j c[j] * B_j(tau), j = 0 .. n + 2, with B_j the uniform cubic
/// B-spline on the index knots j - 3 .. j + 1. The knots are therefore not
/// extended beyond xi[0] and xi[n] by repeating them: index space continues
/// uniformly, so at a knot the three non-zero basis values are 1/6, 4/6 and
/// 1/6, whatever the knots' spacing. The curve is defined on [xi[0], xi[n]]
/// only. Its value is the ADM's relative error (mm) at that distance, against
/// the interferometer, relative to the home distance; a driver that applies
/// it subtracts it from a compensated ADM distance (no operation of the
/// library does that on its own).
#ifndef TRACKERCOMP_FLY_CURVE_H
#define TRACKERCOMP_FLY_CURVE_H

#include <cstddef>
#include <vector>

#include "trackercomp/export.h"

/// One point the fly calibration collected: a stable target at one place
/// along the beam. It keeps one point per distance bin,
/// trunc((IFM distance - MinPosition) / Interval), the one taken last.
struct FlyPoint {
  double ifmDistance = 0.0;    ///< interferometer distance, mm
  double admDistance = 0.0;    ///< ADM distance, mm
  double relativeError = 0.0;  ///< ADM - IFM - the home offset, mm (what the curve fits)
  int bin = 0;                 ///< the distance bin
};

/// A fitted curve as the fly calibration keeps and exports it.
struct TRACKERCOMP_API FlyCurve {
  int n = 0;                         ///< knot intervals
  std::vector<double> knots;         ///< n + 1 ascending break points (ADM distance, mm)
  std::vector<double> coefficients;  ///< n + 3, one per basis function

  /// The value at `distance_mm`. False, `value` untouched, outside
  /// [knots[0], knots[n]] (NaN included) or when the arrays do not match n.
  bool eval(double distance_mm, double& value) const;

  /// The same over caller-owned arrays: `knots` holds n + 1 values and
  /// `coefficients` n + 3. Never allocates.
  static bool eval(int n, const double* knots, const double* coefficients, double distance_mm,
                   double& value);
};

#endif
