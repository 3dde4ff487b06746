// Measurement geometry of the tracker: air refractive index, reset distance,
// the two-point laser distance, the kinematic correction and its inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/tracker/tracker_probe.h"
#include "trackercomp/result_codes.h"

namespace {

// M_PI is not standard C++, and the Windows C runtime leaves it out.
constexpr double kPi = 3.14159265358979323846;

using trackertest::ProbeTracker;
using ZORVIN::RESET_CARTESIAN;

// ---- air -------------------------------------------------------------------

// The refractivity formula in its textbook form, 1 / (1 + N*1e-6), with N
// from the dry-air term less the water-vapour term.
double referenceAirFactor(double p, double t, double h) {
  const double dry = 0.3836391 * p * (1.0 + (0.817 - 0.0133 * t) * p * 1e-6) / (1.0 + 0.003661 * t);
  const double vapour = 0.003033 * h * std::exp(0.057627 * t);
  return 1.0 / (1.0 + (dry - vapour) * 1e-6);
}

// The instrument's own evaluation, step by step: each double operation in
// its place and the vapour exponential rounded to float, so the library
// must agree to the bit.
double modelAirFactor(float pressure, float temperature, float humidity) {
  const double p = static_cast<double>(pressure);
  const double t = static_cast<double>(temperature);
  const double h = static_cast<double>(humidity);
  double a = 0.817 - t * 0.0133;
  a = a * (p * 1e-6) + 1.0;
  a = a / (t * 0.003661 + 1.0);
  const double dry = a * (p * 0.3836391);
  const float vapourExp = static_cast<float>(std::exp(t * 0.057627));
  const double n = dry - static_cast<double>(vapourExp) * (h * 0.003033);
  double result = 1e12 / (n + 1e6);
  result = result - 999000.0;
  result = result / 1e6;
  return result + 0.999;
}

TEST(TrackerAir, EnvCompFactorMatchesTheKnownAirConditions) {
  ProbeTracker tracker;
  EXPECT_NEAR(tracker.EnvCompFactor(760.0f, 20.0f, 50.0f), 0.99972876621656, 1e-14);
  EXPECT_NEAR(tracker.EnvCompFactor(760.0f, 20.0f, 0.0f), 0.99972828631922, 1e-14);
}

TEST(TrackerAir, EnvCompFactorOverAGridOfAirConditions) {
  ProbeTracker tracker;
  const float pressures[] = {450.0f, 600.0f, 700.0f, 760.0f, 800.0f};
  const float temperatures[] = {-15.0f, 0.0f, 12.5f, 20.0f, 45.0f};
  const float humidities[] = {0.0f, 35.0f, 100.0f};
  for (float p : pressures) {
    for (float t : temperatures) {
      double previous = 0.0;
      for (float h : humidities) {
        SCOPED_TRACE(testing::Message() << "P=" << p << " T=" << t << " H=" << h);
        const double factor = tracker.EnvCompFactor(p, t, h);
        // The library rounds the vapour exponential to float and forms the
        // result through a difference from 0.999; both stay below 1e-12.
        EXPECT_NEAR(factor, referenceAirFactor(p, t, h), 1e-12);
        EXPECT_EQ(factor, modelAirFactor(p, t, h));
        EXPECT_LT(factor, 1.0);
        // Water vapour lowers the refractivity.
        EXPECT_GT(factor, previous);
        previous = factor;
      }
    }
  }
  // Denser air (higher pressure, colder) refracts more.
  EXPECT_LT(tracker.EnvCompFactor(800.0f, 20.0f, 50.0f), tracker.EnvCompFactor(700.0f, 20.0f, 50.0f));
  EXPECT_LT(tracker.EnvCompFactor(760.0f, 0.0f, 50.0f), tracker.EnvCompFactor(760.0f, 30.0f, 50.0f));
}

TEST(TrackerAir, GetRefIndexUsesTheAirOfTheRealtimeRecordInArgumentOrder) {
  ProbeTracker tracker;
  tracker.setAirValues(18.5f, 742.0f, 61.0f);
  EXPECT_EQ(tracker.GetRefIndex(), tracker.EnvCompFactor(742.0f, 18.5f, 61.0f));
}

// ---- reset distance -----------------------------------------------------------

TEST(TrackerResetDistance, ConvertsFromTheAirOfTheResetToTheCurrentAir) {
  ProbeTracker tracker;
  double out = -1.0;
  ASSERT_EQ(tracker.getResetDistance(out), ZORVIN::kResultOk);
  EXPECT_EQ(out, 0.0);

  // A tiny stored distance comes out as stored, without the air ratio.
  tracker.setAirValues(30.0f, 700.0f, 10.0f);
  EXPECT_EQ(tracker.ResetDistance(0.0000005f, false), ZORVIN::kResultOk);
  tracker.getResetDistance(out);
  EXPECT_EQ(out, static_cast<double>(0.0000005f));

  // Same air as the default reset air: the two factors cancel.
  tracker.setAirValues(20.0f, 760.0f, 50.0f);
  tracker.ResetDistance(1000.0f, true);
  tracker.getResetDistance(out);
  EXPECT_DOUBLE_EQ(out, 1000.0);

  // Other air now, and the reset air given explicitly (temperature first).
  tracker.setResetDistanceAmbient(15.0f, 750.0f, 40.0f);
  tracker.setAirValues(25.0f, 700.0f, 70.0f);
  tracker.getResetDistance(out);
  const double expected = 1000.0 / tracker.EnvCompFactor(750.0f, 15.0f, 40.0f) *
                          tracker.EnvCompFactor(700.0f, 25.0f, 70.0f);
  EXPECT_EQ(out, expected);
}

// A driver that overrides GetRefIndex decides the current air.
class FixedAirTracker : public ProbeTracker {
 public:
  double GetRefIndex() override { return 0.5; }
};

TEST(TrackerResetDistance, UsesTheDerivedRefractiveIndex) {
  FixedAirTracker tracker;
  tracker.ResetDistance(100.0f, false);
  double out = 0.0;
  tracker.getResetDistance(out);
  EXPECT_EQ(out, 100.0 / tracker.EnvCompFactor(760.0f, 20.0f, 50.0f) * 0.5);
}

// ---- two-point laser distance ---------------------------------------------------

struct Point3 {
  double x, y, z;
};

double norm(const Point3& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

// One observation of a point from the tracker at the origin: azimuth and
// vertical angle (from the +z axis) in degrees, and a reading that carries
// an unknown offset common to both observations.
void observe(const Point3& p, double offset, float* azimuth, float* vertical, float* reading) {
  const double r = norm(p);
  *azimuth = static_cast<float>(std::atan2(p.y, p.x) * 180.0 / kPi);
  *vertical = static_cast<float>(std::acos(p.z / r) * 180.0 / kPi);
  *reading = static_cast<float>(r + offset);
}

// The solution as the instrument evaluates it: the reading difference
// rounded to float, each angle converted by 2*pi*0.5/180 in that order, the
// squares by pow.
double modelLaserDistance(const RESET_CARTESIAN& r, float separation) {
  const float bf = r.distance1 - r.distance2;
  const double b = static_cast<double>(bf);
  auto rad = [](float degrees) {
    double x = static_cast<double>(degrees) * 6.283185307179586;
    x = x * 0.5;
    return x / 180.0;
  };
  const double delta = rad(r.azimuth2) - rad(r.azimuth1);
  const double z1 = rad(r.vertical1);
  const double z2 = rad(r.vertical2);
  double c = std::cos(delta) * (std::sin(z1) * std::sin(z2));
  c = c + std::cos(z1) * std::cos(z2);
  c = c - 1.0;
  double k = 0.0;
  if (c != 0.0) {
    k = std::pow(static_cast<double>(separation), 2.0) - std::pow(b, 2.0);
    k = k * 0.5;
    k = k / c;
  }
  const double q = std::pow(b, 2.0) - 4.0 * k;
  double root = 0.0;
  if (q >= 0.0) root = std::sqrt(q);
  return (root - b) * 0.5;
}

TEST(TrackerLaserDistance, RecoversTheTrueDistanceOfTwoPointsAKnownDistanceApart) {
  struct Case {
    Point3 first, second;
    double offset;
  };
  const Case cases[] = {
      {{1000, 0, 0}, {0, 1000, 0}, 0.0},
      {{2500, 300, 400}, {800, -1200, -150}, -1234.5},
      {{-3000, 1500, 900}, {1200, 2200, -600}, 5000.0},
      {{400, 400, 2000}, {-1800, -900, 300}, 17.25},
      {{6000, -200, 100}, {5200, 3100, -1400}, -4000.0},
  };
  ProbeTracker tracker;
  for (const Case& c : cases) {
    RESET_CARTESIAN r = {};
    observe(c.first, c.offset, &r.azimuth1, &r.vertical1, &r.distance1);
    observe(c.second, c.offset, &r.azimuth2, &r.vertical2, &r.distance2);
    const float separation = static_cast<float>(
        norm({c.first.x - c.second.x, c.first.y - c.second.y, c.first.z - c.second.z}));
    const double x = tracker.CalcLaserDis(&r, separation);
    SCOPED_TRACE(testing::Message() << "second point at " << norm(c.second));
    // The inputs are floats (angles to about 1e-5 degree): a few hundredths
    // of a millimetre at these distances.
    EXPECT_NEAR(x, norm(c.second), 0.05);
    EXPECT_NEAR(x + (r.distance1 - r.distance2), norm(c.first), 0.05);
  }
}

TEST(TrackerLaserDistance, MatchesTheModelBitForBit) {
  // Readings of unlike magnitudes, so that their float difference rounds.
  const RESET_CARTESIAN cases[] = {
      {12.5f, 87.25f, 3456.789f, {}, 101.75f, 93.5f, 0.1234567f},
      {-170.3f, 45.1f, 0.3333333f, {}, 175.9f, 120.7f, 2718.2818f},
      {33.3f, 60.0f, 1.0e-3f, {}, 33.4f, 60.1f, 9876.543f},
  };
  const float separations[] = {0.5f, 1234.5678f, 20000.0f};
  ProbeTracker tracker;
  for (const RESET_CARTESIAN& c : cases) {
    for (float s : separations) {
      RESET_CARTESIAN r = c;
      SCOPED_TRACE(testing::Message() << "readings " << r.distance1 << ", " << r.distance2
                                      << " separation " << s);
      EXPECT_EQ(tracker.CalcLaserDis(&r, s), modelLaserDistance(c, s));
    }
  }
}

TEST(TrackerLaserDistance, KnownValuesAndTheUnreadPositions) {
  ProbeTracker tracker;
  RESET_CARTESIAN r = {};
  r.vertical1 = 90.0f;
  r.azimuth2 = 90.0f;
  r.vertical2 = 90.0f;
  EXPECT_NEAR(tracker.CalcLaserDis(&r, 1000.0f), 707.10678118655, 1e-9);

  r.distance1 = 100.0f;
  const double x = tracker.CalcLaserDis(&r, 1000.0f);
  EXPECT_NEAR(x, 655.337, 1e-3);
  EXPECT_NEAR(x * x + (x + 100.0) * (x + 100.0), 1e6, 1e-6);

  // Positions 3 to 6 belong to the caller.
  RESET_CARTESIAN noisy = r;
  for (float& v : noisy.callerSlots) v = 12345.0f;
  EXPECT_EQ(tracker.CalcLaserDis(&noisy, 1000.0f), x);
}

TEST(TrackerLaserDistance, DegenerateGeometry) {
  ProbeTracker tracker;
  // Same direction twice: no angle between the rays, k = 0, x = (|b| - b)/2.
  RESET_CARTESIAN same = {};
  same.azimuth1 = same.azimuth2 = 30.0f;
  same.vertical1 = same.vertical2 = 0.0f;
  same.distance1 = 50.0f;
  same.distance2 = 80.0f;
  EXPECT_EQ(tracker.CalcLaserDis(&same, 30.0f), 30.0);

  // Negative discriminant: the separation is shorter than the readings
  // allow; the result is -b/2.
  RESET_CARTESIAN r = {};
  r.vertical1 = 90.0f;
  r.azimuth2 = 90.0f;
  r.vertical2 = 90.0f;
  r.distance1 = 500.0f;
  r.distance2 = 100.0f;
  EXPECT_EQ(tracker.CalcLaserDis(&r, 100.0f), -(500.0 - 100.0) / 2.0);

  EXPECT_EQ(tracker.CalcLaserDis(nullptr, 100.0f), 0.0);
}

// ---- kinematic correction ---------------------------------------------------------

// The correction written out step by step from its formulas, as the
// instrument model defines it, independently of the library's code.
void modelCorrection(float* distance, double* azimuth, double* elevation, const float* p,
                     const float* activeSlopes, bool face) {
  const double A = *azimuth;
  const double B = *elevation;
  const double d = static_cast<double>(*distance);
  const float q15f = p[15] / p[19];
  const float q16f = p[16] / p[19];
  const float q17f = p[17] / p[20];
  const float q18f = p[18] / p[20];

  double dB = (1.0 - std::cos(B + B)) * static_cast<double>(q17f);
  dB = dB + std::sin(B + B) * static_cast<double>(q18f);
  dB = dB + (std::sin(B) * static_cast<double>(p[2]) - static_cast<double>(p[5])) / d;
  dB = dB + static_cast<double>(p[23]);

  double angle = B;
  if (!face) angle = 3.1415926 - B;
  float slope = activeSlopes[1];
  if (B > 0.0) slope = activeSlopes[0];
  const float tf = static_cast<float>(static_cast<double>(slope) * angle + static_cast<double>(p[3]));

  double dA = static_cast<double>(p[4]) / (std::cos(B) * d);
  dA = dA + static_cast<double>(p[6]) / std::cos(B);
  dA = dA - std::tan(B) * static_cast<double>(tf);
  dA = dA + (std::sin(A + A) * static_cast<double>(q16f) -
             (1.0 - std::cos(A + A)) * static_cast<double>(q15f));

  *elevation = B - dB;
  *azimuth = A - dA;
  const float distanceTerm = static_cast<float>(std::cos(B) * static_cast<double>(p[2]));
  *distance = *distance + distanceTerm;
}

// A block with every term of the model in play, of realistic sizes.
void fillRealisticBlock(float* p) {
  const float values[24] = {0.11f,    -0.07f,  0.0421f,  2.1e-5f, 0.0183f,  -0.0257f,
                            -3.3e-5f, 0.5f,    0.25f,    -0.125f, 0.0625f,  1.0f,
                            2.0f,     3.0f,    -12.5f,   4.2e-6f, -2.7e-6f, 3.1e-6f,
                            1.9e-6f,  1.02f,   0.98f,    7.0f,    8.0e-6f,  -1.5e-5f};
  std::memcpy(p, values, sizeof values);
}

TEST(TrackerKinematics, CalibrationProcedureMatchesTheModelBitForBit) {
  ProbeTracker tracker;
  float block[24];
  fillRealisticBlock(block);
  tracker.setRZTCompSlopeValues(2.5e-6f, -1.5e-6f);
  const float slopes[2] = {2.5e-6f, -1.5e-6f};

  const double azimuths[] = {-2.9, -0.7, 0.0, 0.35, 1.2, 3.0};
  const double elevations[] = {-0.9, -0.2, 0.0, 0.15, 0.6, 1.3};
  const float distances[] = {150.0f, 2345.678f, 40000.0f};
  for (double a : azimuths) {
    for (double b : elevations) {
      for (float d : distances) {
        for (bool face : {true, false}) {
          SCOPED_TRACE(testing::Message() << "A=" << a << " B=" << b << " d=" << d << " face=" << face);
          double la = a, lb = b, ma = a, mb = b;
          float ld = d, md = d;
          tracker.CalibrationProcedure(&ld, &la, &lb, block, face);
          modelCorrection(&md, &ma, &mb, block, slopes, face);
          EXPECT_EQ(la, ma);
          EXPECT_EQ(lb, mb);
          EXPECT_EQ(ld, md);
        }
      }
    }
  }
}

TEST(TrackerKinematics, FaceActsOnlyThroughTheSlopeTerm) {
  ProbeTracker tracker;
  float block[24];
  fillRealisticBlock(block);

  // Slopes zero: face has no effect at all.
  for (double b : {-0.4, 0.0, 0.4}) {
    double a1 = 0.8, b1 = b, a2 = 0.8, b2 = b;
    float d1 = 3000.0f, d2 = 3000.0f;
    tracker.CalibrationProcedure(&d1, &a1, &b1, block, true);
    tracker.CalibrationProcedure(&d2, &a2, &b2, block, false);
    EXPECT_EQ(a1, a2);
    EXPECT_EQ(b1, b2);
    EXPECT_EQ(d1, d2);
  }

  // Slopes set: only the azimuth changes, and the active slope follows the
  // side of the horizontal (B = 0 counts as below).
  tracker.setRZTCompSlopeValues(1e-3f, 0.0f);
  double a1 = 0.8, b1 = 0.4, a2 = 0.8, b2 = 0.4;
  float d1 = 3000.0f, d2 = 3000.0f;
  tracker.CalibrationProcedure(&d1, &a1, &b1, block, true);
  tracker.CalibrationProcedure(&d2, &a2, &b2, block, false);
  EXPECT_NE(a1, a2);
  EXPECT_EQ(b1, b2);
  EXPECT_EQ(d1, d2);
  for (double b : {-0.4, 0.0}) {
    double a3 = 0.8, b3 = b, a4 = 0.8, b4 = b;
    float d3 = 3000.0f, d4 = 3000.0f;
    tracker.CalibrationProcedure(&d3, &a3, &b3, block, true);
    tracker.CalibrationProcedure(&d4, &a4, &b4, block, false);
    EXPECT_EQ(a3, a4) << "below-horizontal slope is zero at B=" << b;
  }
}

TEST(TrackerKinematics, ZeroDivisorsGiveNonFiniteResults) {
  ProbeTracker tracker;
  float block[24] = {};
  block[19] = 1.0f;
  block[20] = 1.0f;
  block[5] = 1.0f;
  double a = 0.1, b = 0.1;
  float d = 0.0f;
  tracker.CalibrationProcedure(&d, &a, &b, block, true);
  EXPECT_FALSE(std::isfinite(b));
}

// ---- forward: raw encoder angles to corrected ones in one call ----------------------

// A realistic block, RZT slopes, a home offset and encoder errors of a few
// arcseconds that vary with the angle.
void setRealisticModel(ProbeTracker& tracker) {
  float block[24];
  fillRealisticBlock(block);
  ASSERT_EQ(tracker.setCalibFactors(block, 24), ZORVIN::kResultOk);
  tracker.setRZTCompSlopeValues(3e-6f, -2e-6f);
  ZORVIN::F_VECTOR2 offset = {0.02f, -0.03f};
  tracker.setHomeOffset(offset);
  const float azTable[] = {-200.0f, 4.0f, -100.0f, -3.0f, 0.0f, 2.0f, 100.0f, 6.0f, 200.0f, -1.0f};
  const float elTable[] = {-100.0f, -2.0f, 0.0f, 5.0f, 100.0f, 1.0f};
  ASSERT_EQ(tracker.updateAzParam(azTable, 5), ZORVIN::kResultOk);
  ASSERT_EQ(tracker.updateElParam(elTable, 3), ZORVIN::kResultOk);
}

// GetCorrectedAngles against the chain a driver wrote by hand: encoder
// tables in float, home offset, the model's own degree factors, the
// kinematic model with the face flag. The order and precision are the
// contract, so the comparison is exact; a derived class's override of
// CalibrationProcedure is honoured.
TEST(TrackerKinematics, GetCorrectedAnglesIsTheDriversChainToTheBit) {
  ProbeTracker tracker;
  setRealisticModel(tracker);
  float block[24];
  std::memcpy(block, tracker.calibFactors, sizeof block);
  const ZORVIN::F_VECTOR2 offset = tracker.homeOffset;

  struct Case {
    double elevation, azimuth;
    float distance;
    bool face;
  };
  const Case cases[] = {{10.0, 30.0, 2500.0f, true},
                        {10.0, 30.0, 2500.0f, false},
                        {-5.0, -120.0, 6000.0f, true},
                        {60.25, 45.5, 1200.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "el=" << c.elevation << " az=" << c.azimuth
                                    << " face=" << c.face);
    double e = tracker.elEncoder.encCalibration(static_cast<float>(c.elevation));
    double a = tracker.azEncoder.encCalibration(static_cast<float>(c.azimuth));
    e -= offset.x;
    a -= offset.y;
    double er = e * 0.01745329251994;
    double ar = a * 0.01745329251994;
    float expectedDistance = c.distance;
    tracker.CalibrationProcedure(&expectedDistance, &ar, &er, block, c.face);

    double elevation = c.elevation;
    double azimuth = c.azimuth;
    float distance = c.distance;
    ASSERT_EQ(tracker.GetCorrectedAngles(elevation, azimuth, distance, c.face), ZORVIN::kResultOk);
    EXPECT_EQ(elevation, er * 57.29577951308);
    EXPECT_EQ(azimuth, ar * 57.29577951308);
    EXPECT_EQ(distance, expectedDistance);

    // And back: the inverse lands within its one-step residual.
    if (!c.face) {
      tracker.GetRawAngles(elevation, azimuth, c.distance);
      EXPECT_NEAR(elevation, c.elevation, 2e-4);
      EXPECT_NEAR(azimuth, c.azimuth, 2e-4);
    }
  }
}

// ---- inverse: from corrected angles back to raw angles -----------------------------

TEST(TrackerKinematics, GetRawAnglesWithANeutralModelAddsOnlyTheHomeOffset) {
  ProbeTracker tracker;
  tracker.setNeutralBlock();
  ZORVIN::F_VECTOR2 offset = {0.25f, -1.5f};
  tracker.setHomeOffset(offset);
  double elevation = 12.345678;
  double azimuth = -98.7654321;
  EXPECT_EQ(tracker.GetRawAngles(elevation, azimuth, 2500.0f), ZORVIN::kResultOk);
  // Step 5 rounds each angle to float once.
  EXPECT_NEAR(elevation, 12.345678 + 0.25, 1e-5);
  EXPECT_NEAR(azimuth, -98.7654321 - 1.5, 1e-5);
}

// The raw-to-corrected chain as a driver applies it: encoder tables, minus
// the home offset, then the kinematic model (degrees at both ends).
void forwardChain(ProbeTracker& tracker, double rawElevation, double rawAzimuth, float distance,
                  double* elevation, double* azimuth) {
  double e = tracker.elEncoder.encCalibration(static_cast<float>(rawElevation));
  double a = tracker.azEncoder.encCalibration(static_cast<float>(rawAzimuth));
  e -= tracker.homeOffset.x;
  a -= tracker.homeOffset.y;
  double er = e * kPi / 180.0;
  double ar = a * kPi / 180.0;
  tracker.CalibrationProcedure(&distance, &ar, &er, tracker.calibFactors, false);
  *elevation = er * 180.0 / kPi;
  *azimuth = ar * 180.0 / kPi;
}

TEST(TrackerKinematics, GetRawAnglesInvertsTheForwardChainToFirstOrder) {
  ProbeTracker tracker;
  setRealisticModel(tracker);

  struct Case {
    double elevation, azimuth;
    float distance;
  };
  const Case cases[] = {{10.0, 45.0, 3000.0f}, {-25.0, -130.0, 8000.0f}, {55.0, 170.0, 1500.0f}};
  for (const Case& c : cases) {
    double elevation = c.elevation;
    double azimuth = c.azimuth;
    tracker.GetRawAngles(elevation, azimuth, c.distance);
    double backElevation = 0.0;
    double backAzimuth = 0.0;
    forwardChain(tracker, elevation, azimuth, c.distance, &backElevation, &backAzimuth);
    SCOPED_TRACE(testing::Message() << "el=" << c.elevation << " az=" << c.azimuth);
    // The corrections are of order 1e-2 degree; one fixed-point step leaves
    // residuals of their square (and the float rounding of the encoders).
    EXPECT_NEAR(backElevation, c.elevation, 2e-4);
    EXPECT_NEAR(backAzimuth, c.azimuth, 2e-4);
    // The step really undid something: the raw angles differ from the
    // corrected ones by more than the residual.
    EXPECT_GT(std::fabs(elevation - c.elevation) + std::fabs(azimuth - c.azimuth), 1e-2);
  }
}

TEST(TrackerKinematics, GetRawAnglesMatchesTheModelStepByStep) {
  ProbeTracker tracker;
  float block[24];
  fillRealisticBlock(block);
  tracker.setCalibFactors(block, 24);
  tracker.setRZTCompSlopeValues(4e-6f, 1e-6f);
  ZORVIN::F_VECTOR2 offset = {0.125f, -0.5f};
  tracker.setHomeOffset(offset);
  const float table[] = {-50.0f, 3.0f, 50.0f, -7.0f};
  tracker.updateAzParam(table, 2);
  tracker.updateElParam(table, 2);

  const double startElevation = 20.5;
  const double startAzimuth = -33.25;
  const float distance = 4321.0f;
  double elevation = startElevation;
  double azimuth = startAzimuth;
  tracker.GetRawAngles(elevation, azimuth, distance);

  const float slopes[2] = {4e-6f, 1e-6f};
  double tE = startElevation * 0.01745329251994;
  double tA = startAzimuth * 0.01745329251994;
  float d = distance;
  modelCorrection(&d, &tA, &tE, block, slopes, false);
  double e = startElevation - (tE * 57.29577951308 - startElevation) + 0.125f;
  double a = startAzimuth - (tA * 57.29577951308 - startAzimuth) + -0.5f;
  // Linear interpolation of the error (arcseconds) between the two pairs.
  auto encoder = [](float angle) {
    const float slope = (-7.0f - 3.0f) / (50.0f - -50.0f);
    const float error = slope * (angle - -50.0f) + 3.0f;
    return angle - error / 3600.0f;
  };
  const float ef = encoder(static_cast<float>(e));
  const float af = encoder(static_cast<float>(a));
  EXPECT_EQ(elevation, (e + e) - ef);
  EXPECT_EQ(azimuth, (a + a) - af);
  // The encoders keep the value of the lookup.
  EXPECT_EQ(tracker.elEncoder.getReading(), ef);
  EXPECT_EQ(tracker.azEncoder.getReading(), af);
}

// A driver's own correction is the one GetRawAngles inverts.
class ShiftingTracker : public ProbeTracker {
 public:
  void CalibrationProcedure(float* distance, double* azimuth, double* elevation, float* params,
                            bool face) override {
    ++calls;
    lastFace = face;
    EXPECT_EQ(std::memcmp(params, calibFactors, sizeof calibFactors), 0);
    *elevation -= 0.001;
    *azimuth += 0.002;
    *distance += 1.0f;
  }
  int calls = 0;
  bool lastFace = true;
};

TEST(TrackerKinematics, GetRawAnglesCallsTheDerivedCorrection) {
  ShiftingTracker tracker;
  tracker.setNeutralBlock();
  double elevation = 10.0;
  double azimuth = 20.0;
  tracker.GetRawAngles(elevation, azimuth, 1000.0f);
  EXPECT_EQ(tracker.calls, 1);
  EXPECT_FALSE(tracker.lastFace);
  EXPECT_NEAR(elevation, 10.0 + 0.001 * 57.29577951308, 1e-5);
  EXPECT_NEAR(azimuth, 20.0 - 0.002 * 57.29577951308, 1e-5);
}

// ---- matrices and settings ------------------------------------------------------------

TEST(TrackerSettings, MatricesOffsetsAndCte) {
  ProbeTracker tracker;
  // Initialisation leaves the identity as virtual-level matrix.
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(tracker.virtualLevelMatrix, identity, sizeof identity), 0);
  EXPECT_TRUE(tracker.virtualLevelOn);

  double m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(tracker.SetVirtualLevelMtx(2, m), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(tracker.SetVirtualLevelMtx(3, nullptr), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(std::memcmp(tracker.virtualLevelMatrix, identity, sizeof identity), 0);
  EXPECT_EQ(tracker.SetVirtualLevelMtx(3, m), ZORVIN::kResultOk);
  EXPECT_EQ(std::memcmp(tracker.virtualLevelMatrix, m, sizeof m), 0);

  EXPECT_EQ(tracker.applyVirtualLevel(false), ZORVIN::kResultOk);
  EXPECT_FALSE(tracker.virtualLevelOn);

  const double rotation[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  tracker.UpdateRotationMatrix(ZORVIN::D_VECTOR3{1.5, -2.5, 3.5}, rotation);
  EXPECT_EQ(std::memcmp(tracker.rotationMatrix, rotation, sizeof rotation), 0);
  EXPECT_EQ(tracker.translation.x, 1.5);
  EXPECT_EQ(tracker.translation.y, -2.5);
  EXPECT_EQ(tracker.translation.z, 3.5);

  ZORVIN::F_VECTOR2 offset = {0.5f, 0.75f};
  EXPECT_EQ(tracker.setHomeOffset(offset), ZORVIN::kResultOk);
  EXPECT_EQ(tracker.homeOffset.x, 0.5f);
  EXPECT_EQ(tracker.homeOffset.y, 0.75f);

  tracker.SetCte(1.15e-5);
  EXPECT_EQ(tracker.cte, 1.15e-5);
}

}  // namespace
