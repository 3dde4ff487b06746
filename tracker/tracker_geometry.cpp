#include "tracker/tracker_geometry.h"

#include <cmath>

namespace ZORVIN {
namespace geometry {

float degToRadFloat(float degrees) {
  return static_cast<float>(static_cast<double>(degrees) * kDegToRad);
}

double envCompFactor(float pressure, float temperature, float humidity) {
  const double p = pressure;
  const double t = temperature;
  const double h = humidity;

  // Dry-air refractivity: 0.3836391*P*(1 + (0.817 - 0.0133*T)*P*1e-6) / (1 + 0.003661*T).
  double dry = 0.817 - t * 0.0133;
  dry = dry * (p * 1e-6) + 1.0;
  dry = dry / (t * 0.003661 + 1.0);
  dry = dry * (p * 0.3836391);

  // The water-vapour term's exponential was kept in single precision.
  const double vapour = static_cast<float>(std::exp(t * 0.057627));
  const double refractivity = dry - vapour * (h * 0.003033);

  // 1/(1 + N*1e-6), written so that the small difference from 1 is formed
  // before the final 0.999 is added back.
  return (1e12 / (refractivity + 1e6) - 999000.0) / 1e6 + 0.999;
}

namespace {

double resetAngleToRad(float degrees) {
  return static_cast<double>(degrees) * 6.283185307179586 * 0.5 / 180.0;
}

}  // namespace

double calcLaserDistance(const RESET_CARTESIAN& r, float separation) {
  // The common offset cancels in the difference of the two readings.
  const double b = static_cast<float>(r.distance1 - r.distance2);

  const double deltaAz = resetAngleToRad(r.azimuth2) - resetAngleToRad(r.azimuth1);
  const double z1 = resetAngleToRad(r.vertical1);
  const double z2 = resetAngleToRad(r.vertical2);

  // Cosine of the angle between the two directions, minus one (never positive).
  const double cosMinusOne =
      std::cos(deltaAz) * (std::sin(z1) * std::sin(z2)) + std::cos(z1) * std::cos(z2) - 1.0;

  // Law of cosines for the two rays: x^2 + b*x + k = 0 with x the distance to
  // the second point.
  const double s = separation;
  double k = 0.0;
  if (cosMinusOne != 0.0) {
    k = (std::pow(s, 2.0) - std::pow(b, 2.0)) * 0.5 / cosMinusOne;
  }
  const double discriminant = std::pow(b, 2.0) - 4.0 * k;
  const double root = discriminant >= 0.0 ? std::sqrt(discriminant) : 0.0;
  return (root - b) * 0.5;
}

void kinematicCorrection(float* distance, double* azimuth, double* elevation,
                         const float* p, float slopeAbove, float slopeBelow, bool face) {
  const double a = *azimuth;
  const double b = *elevation;
  const double d = *distance;

  // The harmonic coefficients are stored as ratios formed in single precision.
  const double q15 = p[kEntryAzHarmonicCos] / p[kEntryAzHarmonicDiv];
  const double q16 = p[kEntryAzHarmonicSin] / p[kEntryAzHarmonicDiv];
  const double q17 = p[kEntryElHarmonicCos] / p[kEntryElHarmonicDiv];
  const double q18 = p[kEntryElHarmonicSin] / p[kEntryElHarmonicDiv];

  const double cosB = std::cos(b);

  const double deltaElevation =
      (1.0 - std::cos(2.0 * b)) * q17 + std::sin(2.0 * b) * q18 +
      (std::sin(b) * p[kEntryTiltLength] - p[kEntryElevOffsetLen]) / d + p[kEntryElevConst];
  *elevation = b - deltaElevation;

  const double faceAngle = face ? b : kHalfTurn - b;
  const float slope = b > 0.0 ? slopeAbove : slopeBelow;
  const double tanTerm =
      static_cast<float>(slope * faceAngle + p[kEntryAzimuthTanConst]);

  const double deltaAzimuth =
      p[kEntryAzimuthOffsetLen] / (cosB * d) + p[kEntryAzimuthSecConst] / cosB -
      std::tan(b) * tanTerm +
      (std::sin(2.0 * a) * q16 - (1.0 - std::cos(2.0 * a)) * q15);
  *azimuth = a - deltaAzimuth;

  *distance = *distance + static_cast<float>(cosB * p[kEntryTiltLength]);
}

}  // namespace geometry
}  // namespace ZORVIN
