// The stated uncertainties checked by Monte Carlo: over many simulated
// surveys of one misaligned example tracker, each with its own noise, the
// 95 % intervals (k = 1.96) cover the truth about 95 % of the time and the
// errors spread as the stated standard uncertainties say.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fieldcheck_support.h"
#include "trackercomp/field_check.h"

namespace {

TEST(FieldCheckUncertainty, NinetyFivePercentIntervalsCoverTheTruthAndMatchTheSpread) {
  fieldcheck_test::ExampleTracker example;
  // 200 surveys keep the test to about a second under the sanitizers; the
  // tolerances below are about three standard errors of that many, and the
  // seeds are fixed, so the outcome is the same on every run.
  constexpr int kSurveys = 200;
  ZORVIN::FieldSurveyPlan plan;
  const float misalign[6] = {0.0015f, -0.02f, 0.03f, 0.001f, -0.002f, 0.015f};
  std::memcpy(plan.misalign, misalign, sizeof misalign);
  int covered[6] = {};
  double sum[6] = {}, sumSquares[6] = {};
  for (int k = 0; k < kSurveys; ++k) {
    plan.seed = 1000u + static_cast<uint32_t>(k);
    const ZORVIN::FieldSurvey survey = ZORVIN::simulateFieldSurvey(example.tracker, plan);
    ASSERT_EQ(survey.status, 0) << survey.message;
    const ZORVIN::FieldCheckResult r = ZORVIN::solveFieldCheck(
        example.tracker, survey.observations.data(), survey.observations.size());
    ASSERT_EQ(r.status, 0) << r.message;
    for (int i = 0; i < 6; ++i) {
      const double z = (r.rzt[i] - static_cast<double>(survey.truth[i])) / r.uncertainty[i];
      if (std::fabs(z) <= 1.96) ++covered[i];
      sum[i] += z;
      sumSquares[i] += z * z;
    }
  }
  int coveredAll = 0;
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    coveredAll += covered[i];
    // One value: coverage 0.95 has a standard error of 0.015 over 200.
    EXPECT_GE(covered[i], 180);
    EXPECT_LE(covered[i], 198);
    // The standardised errors: mean 0 (standard error 0.07), spread 1
    // (standard error about 0.05).
    const double mean = sum[i] / kSurveys;
    const double spread = std::sqrt(sumSquares[i] / kSurveys - mean * mean);
    EXPECT_LT(std::fabs(mean), 0.25);
    EXPECT_GT(spread, 0.85);
    EXPECT_LT(spread, 1.15);
  }
  // All six together: 1200 intervals, standard error 0.0063.
  EXPECT_GE(coveredAll, 1116);  // 0.93
  EXPECT_LE(coveredAll, 1164);  // 0.97
}

}  // namespace
