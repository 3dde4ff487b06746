// A simulated two-face survey: the raw readings a tracker with given six
// values would give for a spread of targets, with noise.
//
// The noise must be the same on every platform for one seed, so that a
// survey made on one machine is the survey made on another: std::mt19937's
// output is fixed by the standard, but the normal distributions of the
// standard libraries are not, and their logarithm and cosine may differ in
// the last bit. The normal deviates therefore come from Box-Muller over the
// generator's raw output with a logarithm and sine/cosine of our own, built
// from the four basic operations only (each exactly rounded, no contraction),
// which give the same bits everywhere.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "fieldcheck/internal/correction_chain.h"
#include "fieldcheck/internal/no_storage.h"
#include "fieldcheck/internal/number_text.h"
#include "fieldcheck/internal/two_face.h"
#include "trackercomp/field_check.h"

namespace ZORVIN {
namespace {

constexpr int kMaxTargets = 100000;
// The layout: distances and elevations from two low-discrepancy sequences
// (golden ratio and the plastic number's inverse), azimuths evenly around,
// so that even a few targets differ in distance and in elevation.
constexpr double kNearMm = 2000.0, kFarMm = 25000.0;
constexpr double kLowDeg = -20.0, kHighDeg = 45.0;
constexpr double kDistanceStep = 0.6180339887498949;
constexpr double kElevationStep = 0.7548776662466927;
// The chain is the identity up to arcseconds, so each inversion step gains
// at least three digits; it reads the raw angles as floats, so past about
// 1e-5 degrees there is nothing more to gain.
constexpr int kInversionSteps = 8;

double fraction(double x) { return x - std::floor(x); }

// ln(x) for 0 < x <= 1: x = m·2^e exactly, m moved into [sqrt(1/2), sqrt(2)),
// and ln m = 2·atanh(s) with s = (m - 1)/(m + 1), |s| < 0.172, by its series
// to below 1e-17.
double portableLog(double x) {
  int exponent = 0;
  double m = std::frexp(x, &exponent);
  if (m < 0.70710678118654752) {
    m *= 2.0;
    exponent -= 1;
  }
  const double s = (m - 1.0) / (m + 1.0);
  const double s2 = s * s;
  double term = s, sum = 0.0;
  for (int k = 1; k <= 29; k += 2) {
    sum += term / k;
    term *= s2;
  }
  return exponent * 0.69314718055994531 + 2.0 * sum;
}

// cos(2·pi·u) and sin(2·pi·u) for 0 <= u < 1: u reduced to the nearest
// quarter turn, the remaining |r| <= pi/4 by Taylor series to below 1e-17,
// then turned by the quarters.
void portableCosSin(double u, double& c, double& s) {
  const double quarters = std::floor(u * 4.0 + 0.5);
  const double r = (u - quarters * 0.25) * 6.283185307179586;
  const double r2 = r * r;
  double cosR = 1.0, sinR = r, termC = 1.0, termS = r;
  for (int k = 1; k <= 10; ++k) {
    termC *= -r2 / ((2.0 * k - 1.0) * (2.0 * k));
    termS *= -r2 / ((2.0 * k) * (2.0 * k + 1.0));
    cosR += termC;
    sinR += termS;
  }
  switch (static_cast<int>(quarters) & 3) {
    case 0:
      c = cosR;
      s = sinR;
      break;
    case 1:
      c = -sinR;
      s = cosR;
      break;
    case 2:
      c = -cosR;
      s = -sinR;
      break;
    default:
      c = sinR;
      s = -cosR;
      break;
  }
}

class NormalNoise {
 public:
  explicit NormalNoise(uint32_t seed) : engine_(seed) {}
  double next() {
    if (hasSpare_) {
      hasSpare_ = false;
      return spare_;
    }
    // Both uniforms strictly inside (0, 1).
    const double u1 = (static_cast<double>(engine_()) + 0.5) / 4294967296.0;
    const double u2 = (static_cast<double>(engine_()) + 0.5) / 4294967296.0;
    const double radius = std::sqrt(-2.0 * portableLog(u1));
    double c = 0.0, s = 0.0;
    portableCosSin(u2, c, s);
    spare_ = radius * s;
    hasSpare_ = true;
    return radius * c;
  }

 private:
  std::mt19937 engine_;
  double spare_ = 0.0;
  bool hasSpare_ = false;
};

double wrapDegrees(double a) {
  while (a > 180.0) a -= 360.0;
  while (a <= -180.0) a += 360.0;
  return a;
}

double azimuthIn360(double a) {
  while (a >= 360.0) a -= 360.0;
  while (a < 0.0) a += 360.0;
  return a;
}

// The raw reading whose correction through `block` is the corrected one,
// by a fixed-point iteration on the difference.
FieldObservation invert(fieldcheck::CorrectionChain& chain, const float* block, int target,
                        bool backFace, double azimuth, double elevation, double distance) {
  double rawAzimuth = azimuth, rawElevation = elevation;
  float rawDistance = static_cast<float>(distance);
  for (int step = 0; step < kInversionSteps; ++step) {
    const fieldcheck::CorrectedReading c =
        chain.correct(chain.prepare(rawAzimuth, rawElevation, rawDistance, backFace), block);
    const double dA = wrapDegrees(azimuth - c.azimuth), dE = elevation - c.elevation;
    rawAzimuth += dA;
    rawElevation += dE;
    rawDistance = static_cast<float>(rawDistance + (distance - c.distance));
    if (std::fabs(dA) < 1e-10 && std::fabs(dE) < 1e-10) break;
  }
  return FieldObservation{target, backFace, rawAzimuth, rawElevation, rawDistance};
}

}  // namespace

namespace {

FieldSurvey simulate(CTracker& tracker, const FieldSurveyPlan& plan) {
  FieldSurvey survey;
  if (plan.targets < 1 || plan.targets > kMaxTargets) {
    survey.status = kResultInvalidArgument;
    survey.message = "the number of targets " + std::to_string(plan.targets) + " is outside 1 to " +
                     std::to_string(kMaxTargets);
    return survey;
  }
  if (!std::isfinite(plan.angleNoiseArcsec) || plan.angleNoiseArcsec < 0.0 ||
      !std::isfinite(plan.distanceNoiseMm) || plan.distanceNoiseMm < 0.0) {
    survey.status = kResultInvalidArgument;
    survey.message = "the noise must be finite and not negative (angle " +
                     fieldcheck::numberText(plan.angleNoiseArcsec) + " arcsec, distance " +
                     fieldcheck::numberText(plan.distanceNoiseMm) + " mm)";
    return survey;
  }
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(plan.misalign[i])) {
      survey.status = kResultInvalidArgument;
      survey.message = "misalignment value " + std::to_string(i) + " is not finite";
      return survey;
    }
  }

  fieldcheck::CorrectionChain chain(tracker);
  double current[6];
  fieldcheck::readSix(chain.block(), current);
  float block[fieldcheck::kBlockSize];
  std::copy(chain.block(), chain.block() + fieldcheck::kBlockSize, block);
  for (int i = 0; i < 6; ++i) survey.truth[i] = static_cast<float>(current[i] + plan.misalign[i]);
  // The simulated tracker is this one after updateRzt(truth).
  fieldcheck::applySix(survey.truth, block);

  NormalNoise noise(plan.seed);
  const double angleSigmaDeg = plan.angleNoiseArcsec / 3600.0;
  survey.observations.reserve(2 * static_cast<size_t>(plan.targets));
  for (int i = 0; i < plan.targets; ++i) {
    const double distance = kNearMm + (kFarMm - kNearMm) * fraction(0.5 + i * kDistanceStep);
    const double elevation = kLowDeg + (kHighDeg - kLowDeg) * fraction(0.25 + i * kElevationStep);
    const double azimuth = 360.0 * (i + 0.5) / plan.targets;
    for (const bool back : {false, true}) {
      FieldObservation o = back ? invert(chain, block, i + 1, true, azimuthIn360(azimuth + 180.0),
                                         180.0 - elevation, distance)
                                : invert(chain, block, i + 1, false, azimuth, elevation, distance);
      o.azimuth += angleSigmaDeg * noise.next();
      o.elevation += angleSigmaDeg * noise.next();
      o.distance = static_cast<float>(o.distance + plan.distanceNoiseMm * noise.next());
      survey.observations.push_back(o);
    }
  }
  for (const FieldObservation& o : survey.observations) {
    if (!std::isfinite(o.azimuth) || !std::isfinite(o.elevation) || !std::isfinite(o.distance)) {
      survey.observations.clear();
      survey.status = kResultInvalidArgument;
      survey.message =
          "the tracker's correction gives non-finite readings for the survey "
          "(is its kinematic block loaded?)";
      return survey;
    }
  }
  survey.status = kResultOk;
  return survey;
}

}  // namespace

FieldSurvey simulateFieldSurvey(CTracker& tracker, const FieldSurveyPlan& plan) {
  return fieldcheck::orNoStorage<FieldSurvey>([&] { return simulate(tracker, plan); });
}

}  // namespace ZORVIN
