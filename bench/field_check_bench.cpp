// The field check's cost against one pass of GetCorrectedAngles over the
// same 48 observations (24 targets in both faces) of the example tracker.
#include <benchmark/benchmark.h>

#include <string>

#include "trackercomp/field_check.h"
#include "trackercomp/startup.h"

namespace {

// Fixture for the two benchmarks: the constructor loads the example PRM file, then simulates a
// survey on that tracker with two nonzero misalignment terms. The load has to come first, because
// the survey is simulated from the loaded tracker.
struct SurveyedTracker {
  ZORVIN::CTracker tracker;
  ZORVIN::FieldSurvey survey;
  SurveyedTracker() {
    ZORVIN::TrackerFiles files;
    files.prm = std::string(TRACKERCOMP_EXAMPLES_DIR) + "/example.prm";
    ZORVIN::loadTrackerFiles(tracker, files);
    ZORVIN::FieldSurveyPlan plan;
    plan.misalign[1] = 0.02f;
    plan.misalign[3] = -0.001f;
    survey = ZORVIN::simulateFieldSurvey(tracker, plan);
  }
};

// Built on the first call and shared afterwards. Each benchmark calls it before its timed loop, so
// neither the load nor the simulation is measured.
SurveyedTracker& surveyed() {
  static SurveyedTracker s;
  return s;
}

void BM_FieldCheckSolve(benchmark::State& state) {
  SurveyedTracker& s = surveyed();
  for (auto _ : state) {
    const ZORVIN::FieldCheckResult r = ZORVIN::solveFieldCheck(
        s.tracker, s.survey.observations.data(), s.survey.observations.size());
    if (r.status != 0) state.SkipWithError(r.message.c_str());
    benchmark::DoNotOptimize(r.rzt);
  }
}
BENCHMARK(BM_FieldCheckSolve);

// One iteration is a pass over the whole survey, so the reported time is per pass, not per
// observation.
void BM_FieldCheckCorrectionPass(benchmark::State& state) {
  SurveyedTracker& s = surveyed();
  for (auto _ : state) {
    for (const ZORVIN::FieldObservation& o : s.survey.observations) {
      // Fresh copies for each observation, so that every pass starts from the same survey values.
      double elevation = o.elevation, azimuth = o.azimuth;
      float distance = o.distance;
      s.tracker.GetCorrectedAngles(elevation, azimuth, distance, o.backFace);
      benchmark::DoNotOptimize(elevation);
      benchmark::DoNotOptimize(azimuth);
      benchmark::DoNotOptimize(distance);
    }
  }
}
BENCHMARK(BM_FieldCheckCorrectionPass);

}  // namespace
