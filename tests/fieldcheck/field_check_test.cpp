// The field check: recovery of a known misalignment through the example
// tracker's whole correction chain, the refusals, and that the tracker is
// left exactly as it was.
#include "trackercomp/field_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fieldcheck/internal/correction_chain.h"
#include "fieldcheck_support.h"
#include "trackercomp/startup.h"

namespace {

using fieldcheck_test::ExampleTracker;
using fieldcheck_test::TrackerState;
using ZORVIN::FieldCheckResult;
using ZORVIN::FieldObservation;
using ZORVIN::FieldSurvey;
using ZORVIN::FieldSurveyPlan;

// A driver whose own correction adds to the base one: the solver must run
// the override, as GetCorrectedAngles does.
class OverridingTracker : public fieldcheck_test::ProbeTracker {
 protected:
  void CalibrationProcedure(float* distance, double* azimuth, double* elevation, float* params,
                            bool face) override {
    CTracker::CalibrationProcedure(distance, azimuth, elevation, params, face);
    *azimuth += face ? 2e-6 : -1e-6;
    *distance += 0.25f;
  }
};

// The chain the solver runs is GetCorrectedAngles itself: with the tracker's
// own block it gives the same bits, in both faces, through the example's
// encoder tables, home offset and RZT slopes, and a driver's override.
TEST(FieldCheckChain, EqualsGetCorrectedAnglesToTheBit) {
  fieldcheck_test::ExampleTracker example;
  fieldcheck_test::ExampleTrackerOf<OverridingTracker> overriding;
  for (ZORVIN::CTracker* tracker : {static_cast<ZORVIN::CTracker*>(&example.tracker),
                                    static_cast<ZORVIN::CTracker*>(&overriding.tracker)}) {
    ZORVIN::fieldcheck::CorrectionChain chain(*tracker);
    const struct {
      double azimuth, elevation;
      float distance;
      bool face;
    } cases[] = {{12.5, 10.0, 3000.0f, false},
                 {192.5, 170.0, 3000.0f, true},
                 {300.0, -19.0, 24000.0f, false},
                 {120.0, 199.0, 24000.0f, true},
                 {45.0, 44.9, 2000.0f, false}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.azimuth);
      const ZORVIN::fieldcheck::CorrectedReading mine =
          chain.correct(chain.prepare(c.azimuth, c.elevation, c.distance, c.face), chain.block());
      double elevation = c.elevation, azimuth = c.azimuth;
      float distance = c.distance;
      tracker->GetCorrectedAngles(elevation, azimuth, distance, c.face);
      EXPECT_EQ(mine.azimuth, azimuth);
      EXPECT_EQ(mine.elevation, elevation);
      EXPECT_EQ(mine.distance, distance);
    }
  }
}

// A misaligned example tracker surveyed without noise: the six values come
// back to within what the single-precision distance and block allow, the
// two-face errors fall from millimetres to the float floor, and the tracker
// is untouched by the simulation and the solve alike.
TEST(FieldCheckSolve, RecoversAKnownMisalignmentAndLeavesTheTrackerAsItWas) {
  ExampleTracker example;
  const TrackerState before = TrackerState::of(example.tracker);
  FieldSurveyPlan plan;
  plan.angleNoiseArcsec = 0.0;
  plan.distanceNoiseMm = 0.0;
  const float misalign[6] = {0.002f, 0.03f, -0.025f, -0.0015f, 0.001f, 0.02f};
  std::memcpy(plan.misalign, misalign, sizeof misalign);
  const FieldSurvey survey = ZORVIN::simulateFieldSurvey(example.tracker, plan);
  ASSERT_EQ(survey.status, 0) << survey.message;
  ASSERT_EQ(survey.observations.size(), 48u);

  const FieldCheckResult result = ZORVIN::solveFieldCheck(
      example.tracker, survey.observations.data(), survey.observations.size());
  ASSERT_EQ(result.status, 0) << result.message;
  EXPECT_TRUE(result.message.empty()) << result.message;
  EXPECT_TRUE(TrackerState::of(example.tracker) == before);
  // Noise-free: the residue is the float rounding of the raw angles and
  // distances, far inside one stated uncertainty.
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(result.rzt[i], survey.truth[i], 0.05 * result.uncertainty[i]);
    EXPECT_GT(result.uncertainty[i], 0.0);
    EXPECT_EQ(result.correlation[7 * i], 1.0);
  }
  ASSERT_EQ(result.targets.size(), 24u);
  ASSERT_EQ(result.twoFaceBeforeMm.size(), 24u);
  ASSERT_EQ(result.twoFaceAfterMm.size(), 24u);
  double worstBefore = 0.0, worstAfter = 0.0;
  for (size_t t = 0; t < 24; ++t) {
    EXPECT_EQ(result.targets[t], static_cast<int>(t + 1));
    worstBefore = std::max(worstBefore, result.twoFaceBeforeMm[t]);
    worstAfter = std::max(worstAfter, result.twoFaceAfterMm[t]);
  }
  EXPECT_GT(worstBefore, 0.05);
  // The floor: GetCorrectedAngles reads the raw angles as floats, 1.5e-5
  // degrees apart beyond 128 degrees (6.7 µm at 25 m); each face's two
  // angles within half a step, and the float distance, make up to 11 µm.
  EXPECT_LT(worstAfter, 0.015);

  // The estimate put in place makes the survey consistent for the tracker.
  ASSERT_EQ(example.tracker.updateRzt(result.rzt), 0);
  const FieldCheckResult again = ZORVIN::solveFieldCheck(
      example.tracker, survey.observations.data(), survey.observations.size());
  ASSERT_EQ(again.status, 0) << again.message;
  for (size_t t = 0; t < 24; ++t) EXPECT_EQ(again.twoFaceBeforeMm[t], result.twoFaceAfterMm[t]);
}

// The two-face errors after the update fall to the noise: with the
// simulated noise, the rms of the after errors is about what the reading
// uncertainties give for a two-face difference, and every value lies within
// four stated uncertainties of the truth.
TEST(FieldCheckSolve, WithNoiseTheEstimateLiesWithinItsUncertaintyAndTheErrorsFallToTheNoise) {
  ExampleTracker example;
  FieldSurveyPlan plan;
  plan.seed = 7;
  const float misalign[6] = {-0.003f, -0.04f, 0.02f, 0.002f, -0.0012f, -0.03f};
  std::memcpy(plan.misalign, misalign, sizeof misalign);
  const FieldSurvey survey = ZORVIN::simulateFieldSurvey(example.tracker, plan);
  ASSERT_EQ(survey.status, 0) << survey.message;
  const FieldCheckResult result = ZORVIN::solveFieldCheck(
      example.tracker, survey.observations.data(), survey.observations.size());
  ASSERT_EQ(result.status, 0) << result.message;
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(result.rzt[i], survey.truth[i], 4.0 * result.uncertainty[i]) << i;
  }
  double before = 0.0, after = 0.0;
  for (size_t t = 0; t < result.targets.size(); ++t) {
    before += result.twoFaceBeforeMm[t] * result.twoFaceBeforeMm[t];
    after += result.twoFaceAfterMm[t] * result.twoFaceAfterMm[t];
  }
  before = std::sqrt(before / result.targets.size());
  after = std::sqrt(after / result.targets.size());
  // One arcsecond at the survey's mean distance (about 13 m) is 0.065 mm;
  // a two-face difference of two noisy readings is about twice that.
  EXPECT_GT(before, 0.2);
  EXPECT_LT(after, 0.2);
}

std::vector<FieldObservation> threeTargets() {
  // Three targets at different distances and elevations, raw readings of an
  // aligned tracker (the example's chain moves them by arcseconds only).
  return {{1, false, 10.0, 5.0, 3000.0f},     {1, true, 190.0, 175.0, 3000.0f},
          {2, false, 130.0, 30.0, 12000.0f},  {2, true, 310.0, 150.0, 12000.0f},
          {3, false, 250.0, -15.0, 22000.0f}, {3, true, 70.0, 195.0, 22000.0f}};
}

// Every refusal says why, names the observation or what the survey lacks,
// and changes nothing.
TEST(FieldCheckSolve, RefusalsNameTheCauseAndChangeNothing) {
  ExampleTracker example;
  const TrackerState before = TrackerState::of(example.tracker);
  const double nan = std::nan("");
  struct Case {
    const char* name;
    std::vector<FieldObservation> survey;
    ZORVIN::FieldCheckOptions options;
    int status;
    std::vector<std::string> says;
  };
  std::vector<FieldObservation> oneDistance;
  for (int t = 0; t < 8; ++t) {
    oneDistance.push_back({t, false, 45.0 * t, 20.0, 10000.0f});
    oneDistance.push_back({t, true, 45.0 * t + 180.0, 160.0, 10000.0f});
  }
  std::vector<FieldObservation> twice = threeTargets();
  twice.push_back({2, false, 131.0, 30.0, 12000.0f});
  std::vector<FieldObservation> notFinite = threeTargets();
  notFinite[3].elevation = nan;
  std::vector<FieldObservation> zenith = threeTargets();
  zenith[2].elevation = 90.0;
  std::vector<FieldObservation> negative = threeTargets();
  negative[4].distance = -5.0f;
  std::vector<FieldObservation> twoAndOneFace = threeTargets();
  twoAndOneFace.pop_back();
  const Case cases[] = {
      {"empty", {}, {}, ZORVIN::kResultFieldSurveyTooSmall, {"no observations"}},
      {"two targets and one face",
       twoAndOneFace,
       {},
       ZORVIN::kResultFieldSurveyTooSmall,
       {"2 targets measured in both faces", "at least 3", "target 3 (front face only)"}},
      {"one distance, one elevation",
       oneDistance,
       {},
       ZORVIN::kResultFieldSurveyInseparable,
       {"entry 3 (rzt[0]", "entry 4 (rzt[1]",
        "and entry 6 (rzt[3], the 1/cos B azimuth constant) "
        "cannot be told apart; entry 5 (rzt[2]",
        "and entry 23 (rzt[4], the elevation constant) cannot be told apart"}},
      {"a face twice",
       twice,
       {},
       ZORVIN::kResultInvalidArgument,
       {"observation 7 (target 2, front face)", "by observation 3"}},
      {"not finite",
       notFinite,
       {},
       ZORVIN::kResultInvalidArgument,
       {"observation 4 (target 2, back face)", "not finite", "nan"}},
      {"zenith",
       zenith,
       {},
       ZORVIN::kResultInvalidArgument,
       {"observation 3 (target 2, front face)", "zenith"}},
      {"negative distance",
       negative,
       {},
       ZORVIN::kResultInvalidArgument,
       {"observation 5 (target 3, front face)", "not positive"}},
      {"zero angle sigma",
       threeTargets(),
       {0.0, 0.005},
       ZORVIN::kResultInvalidArgument,
       {"uncertainties", "angle 0 arcsec"}},
      {"nan distance sigma",
       threeTargets(),
       {1.0, nan},
       ZORVIN::kResultInvalidArgument,
       {"distance nan mm"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FieldCheckResult r =
        ZORVIN::solveFieldCheck(example.tracker, c.survey.data(), c.survey.size(), c.options);
    EXPECT_EQ(r.status, c.status) << r.message;
    for (const std::string& part : c.says)
      EXPECT_NE(r.message.find(part), std::string::npos) << r.message;
    EXPECT_TRUE(r.targets.empty());
    EXPECT_EQ(r.rzt[0], 0.0f);
    EXPECT_TRUE(TrackerState::of(example.tracker) == before);
  }
  // A null array with a count is refused, not read.
  const FieldCheckResult r = ZORVIN::solveFieldCheck(example.tracker, nullptr, 4);
  EXPECT_EQ(r.status, ZORVIN::kResultInvalidArgument);
  EXPECT_NE(r.message.find("null"), std::string::npos);
}

// A target measured in one face only is left out and named; the rest is
// solved.
TEST(FieldCheckSolve, ATargetWithOneFaceIsLeftOutAndNamed) {
  ExampleTracker example;
  FieldSurveyPlan plan;
  plan.targets = 8;
  FieldSurvey survey = ZORVIN::simulateFieldSurvey(example.tracker, plan);
  ASSERT_EQ(survey.status, 0) << survey.message;
  survey.observations.erase(survey.observations.begin() + 5);  // target 3's back face
  const FieldCheckResult r = ZORVIN::solveFieldCheck(example.tracker, survey.observations.data(),
                                                     survey.observations.size());
  ASSERT_EQ(r.status, 0) << r.message;
  EXPECT_EQ(r.message, "target 3 (front face only) is measured in one face only and left out");
  EXPECT_EQ(r.targets, (std::vector<int>{1, 2, 4, 5, 6, 7, 8}));
}

// The survey of an aligned tracker with no correction at all is its layout
// plus the noise, which no library function enters: these bits are the
// same on every platform, and the Windows build checks the same numbers.
TEST(FieldCheckSimulation, TheNoiseIsTheSameOnEveryPlatform) {
  ZORVIN::CTracker tracker;
  float block[24] = {};
  block[19] = block[20] = 1.0f;
  ASSERT_EQ(tracker.setCalibFactors(block, 24), 0);
  FieldSurveyPlan plan;
  plan.targets = 2;
  plan.seed = 42;
  const FieldSurvey survey = ZORVIN::simulateFieldSurvey(tracker, plan);
  ASSERT_EQ(survey.status, 0) << survey.message;
  ASSERT_EQ(survey.observations.size(), 4u);
  const struct {
    double azimuth, elevation;
    float distance;
  } expected[] = {
      {90.000112229489176, -3.7503727686354082, 13500.001f},
      {270.00008070323423, 183.75004069687762, 13499.9961f},
      {269.99976912815401, -19.683112591121912, 4714.77246f},
      {90.000178735043136, 199.68339070444222, 4714.7876f},
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(survey.observations[i].azimuth, expected[i].azimuth);
    EXPECT_EQ(survey.observations[i].elevation, expected[i].elevation);
    EXPECT_EQ(survey.observations[i].distance, expected[i].distance);
  }
  // The same seed gives the same survey; another seed another one.
  const FieldSurvey same = ZORVIN::simulateFieldSurvey(tracker, plan);
  EXPECT_EQ(same.observations[3].azimuth, survey.observations[3].azimuth);
  plan.seed = 43;
  const FieldSurvey other = ZORVIN::simulateFieldSurvey(tracker, plan);
  EXPECT_NE(other.observations[3].azimuth, survey.observations[3].azimuth);
}

TEST(FieldCheckSimulation, RefusesAPlanItCannotMake) {
  ExampleTracker example;
  FieldSurveyPlan noTargets;
  noTargets.targets = 0;
  FieldSurveyPlan negativeNoise;
  negativeNoise.distanceNoiseMm = -1.0;
  FieldSurveyPlan nanMisalign;
  nanMisalign.misalign[2] = std::nanf("");
  const struct {
    const FieldSurveyPlan* plan;
    const char* says;
  } cases[] = {{&noTargets, "number of targets 0"},
               {&negativeNoise, "distance -1 mm"},
               {&nanMisalign, "misalignment value 2"}};
  for (const auto& c : cases) {
    const FieldSurvey s = ZORVIN::simulateFieldSurvey(example.tracker, *c.plan);
    EXPECT_EQ(s.status, ZORVIN::kResultInvalidArgument);
    EXPECT_NE(s.message.find(c.says), std::string::npos) << s.message;
    EXPECT_TRUE(s.observations.empty());
  }
}

}  // namespace
