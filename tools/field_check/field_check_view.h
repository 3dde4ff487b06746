// The field check as the tool shows it: the six values of a volumetric
// check, the survey's targets with their two-face errors, and the judgement
// against a maximum permissible error. Shared by `field-check solve`, its
// HTML report and the demo, so that they name and round the values alike.
#ifndef TRACKERCOMP_TOOLS_FIELD_CHECK_VIEW_H
#define TRACKERCOMP_TOOLS_FIELD_CHECK_VIEW_H

#include <optional>
#include <string>
#include <vector>

#include "tools/session/session.h"
#include "trackercomp/field_check.h"

namespace tctools {

// One of the six values, in updateRzt's order and units.
struct RztValueInfo {
  int entry;         // its entry in the kinematic block
  bool angle;        // degrees; otherwise mm
  const char* unit;  // "deg" or "mm"
};
constexpr int kRztValues = 6;
extern const RztValueInfo kRztValueInfo[kRztValues];

// "entry 3" and the value with the decimals its unit is shown with
// (1e-7 deg is 0.4 milliarcseconds, 1e-5 mm ten nanometres: below what a
// survey resolves, so that nothing shown is rounded away).
std::string rztLabel(int value);
std::string rztNumber(int value, double number, bool sign = false);

// A correlation to three decimals, without the sign of one that rounds to 0.
std::string correlationText(double value);

// The six values the tracker uses now, as updateRzt takes them.
void currentRzt(ToolTracker& tracker, float* values);
// "entry 3 0.0012350 deg, entry 4 ...": six values in updateRzt's order.
std::string rztValuesText(const float* values);

// The PRM file's device number (printable characters only).
std::string deviceText(ZORVIN::CPrmManager& parameters);
// The time now as a report shows it: "2027-01-04 02:33 UTC".
std::string utcNow();

// A maximum permissible error of A + B·L micrometres, L in metres.
struct MaxPermissibleError {
  double constantUm = 0.0;
  double perMetreUm = 0.0;
  double atMm(double distanceMm) const {
    return (constantUm + perMetreUm * distanceMm / 1000.0) / 1000.0;
  }
};
// "A,B" as --mpe-um takes it; nothing when it is not two finite numbers
// that are not negative.
std::optional<MaxPermissibleError> parseMpe(const std::string& text);

// A target of the survey with its two-face errors.
struct SurveyTarget {
  int target = 0;
  double azimuthDeg = 0.0;    // the front face's raw readings
  double elevationDeg = 0.0;
  double distanceMm = 0.0;
  double beforeMm = 0.0;
  double afterMm = 0.0;
};
// The targets the solver used, in its order, with the front-face readings
// of each (the back face's when a target has no front one).
std::vector<SurveyTarget> surveyTargets(const ZORVIN::FieldCheckResult& result,
                                        const std::vector<ZORVIN::FieldObservation>& observations);

double rms(const std::vector<double>& values);

// How many targets exceed the MPE with the estimate in place.
int countFailures(const std::vector<SurveyTarget>& targets, const MaxPermissibleError& mpe);

}  // namespace tctools

#endif
