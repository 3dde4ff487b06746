// The ADM module's parameters, terms, intensity tests and landform loading.
#include "trackercomp/adm_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>

#include "support/test_support.h"
#include "trackercomp/result_codes.h"

namespace {

// Exercises CADMModule through its setters, correction terms and public fields, with no module
// shared between tests. The term tests load factors through a setter, pass in a distance and
// compare the result with a formula written out in the test. Many of these comparisons are exact
// float equality, so the order of additions and multiplications in the expected expressions is
// part of the check. The thermal and landform tests also depend on call order, because the module
// keeps its stage, offset and low limit between calls. Paths are widened one char at a time, which
// suits plain ASCII names.
std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

TEST(AdmModule, FreshModuleHoldsTheDocumentedDefaults) {
  CADMModule m;
  EXPECT_EQ(m.getThermalCompStage(), 3);
  EXPECT_EQ(m.getThermalStatus(), 3);
  EXPECT_EQ(m.warningIntensity, 0.15f);
  EXPECT_EQ(m.minIntensity, 0.15f);
  EXPECT_EQ(m.get2DMappingIntensityLowLimit(), 0.15f);
  EXPECT_EQ(m.thermRateBK, 0.03f);
  EXPECT_EQ(m.tempThreshold, 1.0f);
  EXPECT_EQ(m.warmUpTime, 310000u);
  EXPECT_TRUE(m.birdbathCalibSwitch);
  EXPECT_TRUE(m.trendAccumulating);
  EXPECT_EQ(m.trendWindowSize, 50u);
  EXPECT_EQ(m.trendWindows, 13u);
  EXPECT_EQ(m.orSign, 1.0f);
  EXPECT_FALSE(m.getADMDataCollectFlag());
  EXPECT_FALSE(m.getADMInitiFlag());
  EXPECT_NE(m.landform, nullptr);
  EXPECT_TRUE(m.admLock.initialized());
  m.setADMInitFlag(true);
  // On a fresh module, passing true to the setter leaves this getter at false. The test pins that,
  // so a change that ties the two together fails here.
  EXPECT_FALSE(m.getADMInitiFlag());
}

// The driver links against these exact member types: a const added to a
// pointer parameter changes the exported symbol.
TEST(AdmModule, ArrayAndPathParametersKeepTheirExportedTypes) {
  // These checks run at compile time: a changed signature stops the build instead of failing a
  // test. Taking the address inside decltype also needs each name to have a single overload, so
  // adding a second one breaks the build too.
  static_assert(std::is_same_v<decltype(&CADMModule::setRotCoefs), int (CADMModule::*)(float*, int)>);
  static_assert(std::is_same_v<decltype(&CADMModule::setADMPiecewisePolyfitFactors),
                               int (CADMModule::*)(int, float*, float*)>);
  static_assert(std::is_same_v<decltype(&CADMModule::setOpticalRefParameters), int (CADMModule::*)(float*)>);
  static_assert(std::is_same_v<decltype(&CADMModule::load2DCompPrm), void (CADMModule::*)(wchar_t*, float&)>);
  static_assert(std::is_same_v<decltype(&CADMModule::initializeORTrendBuffers),
                               void (CADMModule::*)(double*, double*, double*, double*, unsigned int*, int, int)>);
  static_assert(std::is_same_v<decltype(&CADMModule::setIntnFactors), int (CADMModule::*)(const float*, int)>);
  static_assert(std::is_same_v<decltype(&CADMModule::setDistFactors), int (CADMModule::*)(const float*, int)>);
  static_assert(std::is_same_v<decltype(&CADMModule::getDistFactors), int (CADMModule::*)(float*, int&) const>);
  static_assert(std::is_same_v<decltype(&CADMModule::setRawData),
                               int (CADMModule::*)(const ZORVIN::ADM_RAWINFO*, int, bool, unsigned char)>);
  static_assert(std::is_same_v<decltype(&CADMModule::correctORLwithORETrend),
                               void (CADMModule::*)(ZORVIN::ADM_INFO, double)>);
  SUCCEED();
}

TEST(AdmModule, ArraySettersCheckTheirCountsAndChangeNothingOnError) {
  CADMModule m;
  float values[14];
  // Element k holds k + 1, so the last element read back shows that the full count was copied:
  // index 11 must hold 12, index 13 must hold 14.
  for (int i = 0; i < 14; ++i) values[i] = static_cast<float>(i + 1);
  // The accepted counts are 12, 14 and 6. A wrong count in setIntnFactors gives the null-buffer
  // code, the same as a null pointer, while the other setters here answer with invalid argument.
  EXPECT_EQ(m.setIntnFactors(values, 11), ZORVIN::kResultNullBuffer);
  EXPECT_EQ(m.setIntnFactors(nullptr, 12), ZORVIN::kResultNullBuffer);
  EXPECT_EQ(m.setDistFactors(values, 13), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(m.setDistFactors(nullptr, 14), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(m.setRotCoefs(values, 5), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(m.setRotCoefs(nullptr, 6), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(m.setADMPiecewisePolyfitFactors(0, values, values), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(m.setADMPiecewisePolyfitFactors(1, nullptr, values), ZORVIN::kResultInvalidArgument);
  // The rejected calls all come before the first accepted one, so zeros here show that none of
  // them wrote part of its input.
  for (float v : m.intnFactors) EXPECT_EQ(v, 0.0f);
  for (float v : m.distFactors) EXPECT_EQ(v, 0.0f);
  for (float v : m.rotCoefs) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(m.pwSegments, 0);

  EXPECT_EQ(m.setIntnFactors(values, 12), ZORVIN::kResultOk);
  EXPECT_EQ(m.intnFactors[11], 12.0f);
  EXPECT_EQ(m.setDistFactors(values, 14), ZORVIN::kResultOk);
  float out[14] = {};
  int count = 0;
  // The count goes in as 0 and comes back as 14, so it is an output and not the capacity of the
  // buffer. The caller must provide room for 14 floats.
  EXPECT_EQ(m.getDistFactors(out, count), ZORVIN::kResultOk);
  EXPECT_EQ(count, 14);
  EXPECT_EQ(out[13], 14.0f);
  EXPECT_EQ(m.getDistFactors(nullptr, count), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(m.setRotCoefs(values, 6), ZORVIN::kResultOk);
  EXPECT_EQ(m.rotCoefs[5], 6.0f);
}

TEST(AdmModule, CutoffSetsBothThresholdsForTheIntensityTests) {
  CADMModule m;
  m.setADMCutoffIntensity(0.2f);
  EXPECT_TRUE(m.IsWarning(0.19f));
  EXPECT_TRUE(m.IsNoReading(0.19f));
  // The comparison is strict: 0.19 lies below the cutoff of 0.2 and trips both tests, while a
  // reading equal to the cutoff passes.
  EXPECT_FALSE(m.IsWarning(0.2f));
  EXPECT_FALSE(m.IsNoReading(0.2f));

  CADMModule d;
  EXPECT_TRUE(d.IsHWFail(0.0f, 0.5f));
  EXPECT_FALSE(d.IsHWFail(0.001f, 0.5f));
  EXPECT_FALSE(d.IsHWFail(0.0f, 0.15f));
  // The zero test on the first argument has a tolerance: 1e-21 still counts as zero, 0.001 does
  // not. The second argument must also exceed the default threshold, since 0.15 itself gives no
  // failure.
  EXPECT_TRUE(d.IsHWFail(1e-21f, 0.5f));
}

TEST(AdmModule, IntensityTermPicksTheCubicByBreakpoint) {
  CADMModule m;
  const float f[12] = {0.1f, 0.2f, 0.3f, 0.4f, 1.0f, -1.0f, 0.5f, 0.25f, 0.01f, 0.02f, 0.03f, 0.04f};
  ASSERT_EQ(m.setIntnFactors(f, 12), 0);
  m.setIntnBreakpts(0.5f, 1.5f);
  auto cubic = [&](int k, float I) {
    // Each group of four runs from the cubic coefficient down to the constant. For k = 0 and I =
    // 0.3 the sum is 0.0027 + 0.018 + 0.09 + 0.4 = 0.5107. The additions are grouped this way
    // because float addition is not associative and the results are compared exactly.
    return ((f[4 * k + 2] * I + f[4 * k + 3]) + f[4 * k + 1] * (I * I)) + f[4 * k] * (I * I * I);
  };
  const float d = 1234.5f;
  EXPECT_EQ(m.getIntnComp(d, 0.3f), d - cubic(0, 0.3f));
  // A breakpoint belongs to the range below it: 0.5 still takes cubic 0 and 1.5 still takes cubic
  // 1.
  EXPECT_EQ(m.getIntnComp(d, 0.5f), d - cubic(0, 0.5f));
  EXPECT_EQ(m.getIntnComp(d, 1.5f), d - cubic(1, 1.5f));
  EXPECT_EQ(m.getIntnComp(d, 2.0f), d - cubic(2, 2.0f));
  // At or below the minimum intensity and both breakpoints: no distance.
  m.setIntnBreakpts(0.1f, 0.12f);
  // An intensity of 0.15 equals the default minimum but lies above both breakpoints, so the third
  // cubic still applies. With the breakpoints back at 0.5 and 1.5, the same intensity gives 0.
  EXPECT_EQ(m.getIntnComp(d, 0.15f), d - cubic(2, 0.15f));
  m.setIntnBreakpts(0.5f, 1.5f);
  EXPECT_EQ(m.getIntnComp(d, 0.15f), 0.0f);
}

TEST(AdmModule, RotationTermIgnoresTheSixthCoefficient) {
  CADMModule m;
  float c[6] = {1e-3f, 2.0f, 1.2f, 1e-9f, -2e-6f, 0.0f};
  ASSERT_EQ(m.setRotCoefs(c, 6), 0);
  const float d = 2500.0f;
  const float I = 1.7f;
  // The distance part is 15.625 - 12.5 + 2.5 - 0.002 = 5.623. Multiplied by 1.7 - 1.2 = 0.5 it
  // gives about 2.81, so 2500 becomes about 2497.19.
  const float expected = d - (((c[3] * (d * d * d) + c[4] * (d * d)) + c[0] * d) - c[0] * c[1]) * (I - c[2]);
  EXPECT_EQ(m.getRotComp(d, I), expected);
  c[5] = 99.0f;
  ASSERT_EQ(m.setRotCoefs(c, 6), 0);
  EXPECT_EQ(m.getRotComp(d, I), expected);
}

TEST(AdmModule, DistanceTermUsesTheCubicWhoseRangeHoldsTheBreakpoint) {
  CADMModule m;
  // Two breakpoints come first, then three cubics of four coefficients with the constant last. The
  // constants 1, 2 and 3 reveal which cubic was used: 200 gives 198, so a breakpoint belongs to
  // the lower range.
  const float f[14] = {100.0f, 200.0f, 0, 0, 0, 1.0f, 0, 0, 0, 2.0f, 0, 0, 1e-3f, 3.0f};
  ASSERT_EQ(m.setDistFactors(f, 14), 0);
  EXPECT_EQ(m.getDistComp(100.0f), 99.0f);
  EXPECT_EQ(m.getDistComp(150.0f), 148.0f);
  EXPECT_EQ(m.getDistComp(200.0f), 198.0f);
  EXPECT_EQ(m.getDistComp(300.0f), 300.0f - (1e-3f * 300.0f + 3.0f));
}

TEST(AdmModule, PiecewiseTermUsesTheSegmentThatBeginsAtABreakpoint) {
  CADMModule m;
  EXPECT_EQ(m.getADMPiecewisePolyfitComp(12.5f), 12.5f);  // nothing set
  // Two segments need three breakpoints and eight coefficients, four per segment.
  float bp[3] = {0.0f, 10.0f, 20.0f};
  // Segment 0: 1 + u, segment 1: 100 + 2u + 0.5u^2 + 0.01u^3.
  float coefs[8] = {0.0f, 0.0f, 1.0f, 1.0f, 0.01f, 0.5f, 2.0f, 100.0f};
  ASSERT_EQ(m.setADMPiecewisePolyfitFactors(2, bp, coefs), 0);
  // Here u is the distance from the start of the segment, and the polynomial is the result itself,
  // not a correction to subtract. For x = 15, u = 5 and the value is 1.25 + 12.5 + 10 + 100 =
  // 123.75. At x = 10 segment 0 would give 11 and segment 1 gives 100, so a wrong choice shows
  // clearly.
  auto second = [&](float u) { return ((0.01f * (u * u * u) + 0.5f * (u * u)) + 2.0f * u) + 100.0f; };
  struct Case {
    float x;
    float expected;
  };
  const Case cases[] = {
      {5.0f, 6.0f},            // inside segment 0
      {10.0f, second(0.0f)},   // inner breakpoint: the segment that begins there
      {15.0f, second(5.0f)},
      {20.0f, second(10.0f)},  // last breakpoint: last segment
      {25.0f, second(15.0f)},  // beyond it: still the last segment
      {0.0f, 1.0f},            // first breakpoint: segment 0, u = 0
      {-4.0f, -3.0f},          // below: segment 0, u = -4
  };
  for (const Case& c : cases) EXPECT_EQ(m.getADMPiecewisePolyfitComp(c.x), c.expected) << c.x;
}

TEST(AdmModule, LinearAndBirdbathTerms) {
  CADMModule m;
  m.setLinearFactors(1e-4f, 0.05f);
  float a = 0, b = 0;
  EXPECT_EQ(m.getLinearFactors(a, b), 0);
  EXPECT_EQ(a, 1e-4f);
  EXPECT_EQ(m.getLinearComp(1000.0f), 1000.0f - (1e-4f * 1000.0f + 0.05f));
  m.setABCOffset(0.3f);
  m.setABCInitialOffset(0.1f);
  // The term subtracts the change since the initial offset, 0.3 - 0.1, giving 999.8. The data row
  // holds the full offset of 0.3, not the difference.
  EXPECT_EQ(m.getABCComp(1000.0f), 1000.0f - (0.3f - 0.1f));
  EXPECT_EQ(m.dataRow.rtOffset, 0.3f);
}

// Drives the thermal term directly with the values sample processing sets.
float thermalAt(CADMModule& m, std::uint32_t ms, float temperature, float rate, float d) {
  // getThermalComp also advances the stage, so successive calls on one module form a history and
  // cannot be reordered. The hours must match the milliseconds: 360000 ms is 0.1 h.
  m.rawInfo.timeStamp = ms;
  m.elapsedHours = static_cast<float>(ms) / 3600.0f / 1000.0f;
  m.snapTemperature1 = temperature;
  m.thermalRate = rate;
  return m.getThermalComp(d);
}

TEST(AdmModule, ThermalTermWarmsWithF1AndSettlesWithoutAJump) {
  CADMModule m;
  m.setThermalFactors(2.0f, 1.0f);
  m.setTempThreshold(1.0f);
  m.SetParamsLoadedFromPRMFileFlag(true);
  const float d = 5000.0f;
  EXPECT_EQ(thermalAt(m, 100000, 0.5f, 0.0f, d), d - (0.5f - 1.0f) * 2.0f);
  EXPECT_EQ(m.getThermalCompStage(), 1);
  // Past the default warm-up time of 310000 ms and with a zero rate, the factor drops from 2 to 1.
  // The fixed offset (2 - 1) * (0.9 - 1) = -0.1 makes up the difference: 5000 + 0.1 + 0.1 equals
  // the 5000.2 that the first factor alone would give.
  EXPECT_EQ(thermalAt(m, 400000, 0.9f, 0.0f, d), (d - (0.9f - 1.0f) * 1.0f) - (2.0f - 1.0f) * (0.9f - 1.0f));
  EXPECT_EQ(m.getThermalCompStage(), 0);
  EXPECT_FLOAT_EQ(m.thermalOffset, -0.1f);
  EXPECT_FLOAT_EQ(thermalAt(m, 400100, 0.9f, 0.0f, d), d - (0.9f - 1.0f) * 2.0f);
  // Stage 0 is never left, whatever the rate does.
  thermalAt(m, 500000, 0.7f, 1.0f, d);
  EXPECT_EQ(m.getThermalCompStage(), 0);
}

TEST(AdmModule, ThermalTermWaitsInStageTwoAndRetakesTheOffsetForLateParameters) {
  CADMModule m;
  m.setThermalFactors(3.0f, 1.0f);
  // The wait is in hours, so 0.1 means 360000 ms. Unlike in the previous test, the
  // parameters-loaded flag is still unset at this point.
  m.setMaxWaitTime(0.1f);
  const float d = 100.0f;
  thermalAt(m, 300000, 0.5f, 0.0f, d);  // inside the warm-up time, not stable
  EXPECT_EQ(m.getThermalCompStage(), 1);
  thermalAt(m, 320000, 0.5f, 0.1f, d);  // rate above its breakpoint, never settled
  EXPECT_EQ(m.getThermalCompStage(), 1);
  // Stage 2 still corrects with the first factor: 100 + 0.5 * 3 = 101.5.
  EXPECT_EQ(thermalAt(m, 330000, 0.5f, 0.0f, d), d - (0.5f - 1.0f) * 3.0f);
  EXPECT_EQ(m.getThermalCompStage(), 2);
  thermalAt(m, 340000, 0.5f, 0.1f, d);  // settled now: the rate no longer matters
  EXPECT_EQ(m.getThermalCompStage(), 2);
  // 0.1 h after the last stage-1 sample the wait ends: stage 0, offset fixed.
  thermalAt(m, 320000 + 360001, 0.6f, 0.0f, d);
  EXPECT_EQ(m.getThermalCompStage(), 0);
  EXPECT_EQ(m.thermalOffset, (3.0f - 1.0f) * (0.6f - 1.0f));
  // Parameters that arrive later take the offset again, once.
  m.setThermalFactors(4.0f, 1.0f);
  m.SetParamsLoadedFromPRMFileFlag(true);
  EXPECT_EQ(thermalAt(m, 800000, 0.7f, 0.0f, d), (d - (0.7f - 1.0f) * 1.0f) - (0.7f - 1.0f) * (4.0f - 1.0f));
  thermalAt(m, 900000, 0.75f, 0.0f, d);
  // The offset was taken at 0.7 and stays at -0.9. Taking it again at 0.75 would have given -0.75.
  EXPECT_EQ(m.thermalOffset, (0.7f - 1.0f) * (4.0f - 1.0f));
}

TEST(AdmModule, LandformLoadSetsTheMappingLowLimitOnlyOnSuccess) {
  tcsupport::TempDir dir;
  CADMModule m;
  // The starting value of 9 matches no expected limit, so it shows that a failed load still writes
  // the module's current limit to the caller.
  float lowLimit = 9.0f;
  m.load2DCompPrm(widen(dir.file("missing.dat")).data(), lowLimit);
  EXPECT_EQ(lowLimit, 0.15f);
  EXPECT_EQ(m.landformLoaded, 0);
  EXPECT_EQ(m.get2DMappingIntensityLowLimit(), 0.15f);

  const std::string unit = dir.file("unit.dat");
  // One cell by one: four corner points as x y pairs, then 4 x 4 weights. The corner x values
  // start at 0, which becomes the low limit.
  tcsupport::writeFile(unit, "1 1\n0 0 1 0\n0 1 1 1\n1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n");
  m.load2DCompPrm(widen(unit).data(), lowLimit);
  EXPECT_EQ(lowLimit, 0.0f);
  EXPECT_EQ(m.get2DMappingIntensityLowLimit(), 0.0f);
  EXPECT_EQ(m.landformLoaded, 1);

  // Loading again on the same module replaces the unit grid, and the low limit moves from 0 to the
  // new one.
  m.load2DCompPrm(widen(std::string(TRACKERCOMP_EXAMPLES_DIR) + "/landform.dat").data(), lowLimit);
  EXPECT_NEAR(m.get2DMappingIntensityLowLimit(), 0.17f, 1e-6);
  EXPECT_EQ(m.landform->nx, 8);
}

}  // namespace
