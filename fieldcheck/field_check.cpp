// The field volumetric check: the six values updateRzt applies, solved from a
// two-face survey, and the simulated survey the tests and the demo use.
#include "trackercomp/field_check.h"

namespace ZORVIN {

FieldCheckResult solveFieldCheck(CTracker& /*tracker*/, const FieldObservation* /*observations*/,
                                 size_t /*count*/, const FieldCheckOptions& /*options*/) {
  FieldCheckResult result;
  result.status = -1;
  result.message = "the field check is not built yet";
  return result;
}

FieldSurvey simulateFieldSurvey(CTracker& /*tracker*/, const FieldSurveyPlan& /*plan*/) {
  FieldSurvey survey;
  survey.status = -1;
  survey.message = "the survey simulation is not built yet";
  return survey;
}

}  // namespace ZORVIN
