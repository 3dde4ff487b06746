/*
 * Turns the raw results of a field check into the values, texts and judgements shown to a person.
 * The functions for the six values go through kRztValueInfo by position 0 to 5, which gives the
 * block entry, the unit and so the decimals. surveyTargets joins the solver's errors with readings
 * from the observations, and countFailures then holds each afterMm against a limit that grows with
 * distanceMm. Errors and distances stay in millimetres, while an MPE is given in micrometres.
 */
#include "tools/field_check/field_check_view.h"

#include <cmath>
#include <ctime>

#include "platform/tool/tool_platform.h"
#include "tools/text/text.h"

namespace tctools {

namespace {

// The library's own degrees-to-radians factor (CTracker's kinematic
// model), so that a block entry shown in degrees is the value updateRzt
// would be given to put it there.
constexpr double kLibraryDegToRad = 0.01745329251994;

}  // namespace

// The position here is the index into every six-value array, so rows must stay in updateRzt's
// order; the entry numbers themselves follow no order.
const RztValueInfo kRztValueInfo[kRztValues] = {
    {3, true, "deg"}, {4, false, "mm"}, {5, false, "mm"},
    {6, true, "deg"}, {23, true, "deg"}, {2, false, "mm"},
};

std::string rztLabel(int value) { return format("entry %d", kRztValueInfo[value].entry); }

std::string rztNumber(int value, double number, bool sign) {
  const bool angle = kRztValueInfo[value].angle;
  if (sign) return format(angle ? "%+.7f" : "%+.5f", number);
  return format(angle ? "%.7f" : "%.5f", number);
}

std::string correlationText(double value) {
  const std::string text = format("%+.3f", value);
  return text == "+0.000" || text == "-0.000" ? std::string("0.000") : text;
}

void currentRzt(ToolTracker& tracker, float* values) {
  // The highest entry read below is 23, so the block needs all 24 places.
  float block[24];
  tracker.getCalibFactors(block, 24);
  for (int k = 0; k < kRztValues; ++k) {
    const RztValueInfo& info = kRztValueInfo[k];
    const double entry = block[info.entry];
    // Angles go from radians to degrees: an entry of 0.01745329251994 comes out as 1. Lengths pass
    // unchanged.
    values[k] = static_cast<float>(info.angle ? entry / kLibraryDegToRad : entry);
  }
}

std::string rztValuesText(const float* values) {
  std::string text;
  for (int k = 0; k < kRztValues; ++k) {
    text += (k > 0 ? ", " : "") + rztLabel(k) + " " + rztNumber(k, values[k]) + " " +
            kRztValueInfo[k].unit;
  }
  return text;
}

std::string deviceText(ZORVIN::CPrmManager& parameters) {
  // The library writes at most 16 wide characters with the terminator.
  wchar_t device[16] = {};
  parameters.getDevNumber(device);
  std::string text;
  for (const wchar_t* c = device; c < device + 16 && *c != L'\0'; ++c) {
    text += *c >= 0x20 && *c < 0x7f ? static_cast<char>(*c) : '?';
  }
  return text;
}

std::string utcNow() {
  const std::time_t now = std::time(nullptr);
  const std::tm utc = os::utcTime(now);
  return format("%04d-%02d-%02d %02d:%02d UTC", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min);
}

std::optional<MaxPermissibleError> parseMpe(const std::string& text) {
  const std::size_t comma = text.find(',');
  // Exactly one comma is accepted: "10,5" gives 10 µm + 5 µm/m, while "10" and "10,5,1" give
  // nothing.
  if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) {
    return std::nullopt;
  }
  const auto a = parseNumber(trim(text.substr(0, comma)));
  const auto b = parseNumber(trim(text.substr(comma + 1)));
  if (!a || !b || !std::isfinite(*a) || !std::isfinite(*b) || *a < 0.0 || *b < 0.0) {
    return std::nullopt;
  }
  return MaxPermissibleError{*a, *b};
}

std::vector<SurveyTarget> surveyTargets(const ZORVIN::FieldCheckResult& result,
                                        const std::vector<ZORVIN::FieldObservation>& observations) {
  std::vector<SurveyTarget> targets;
  for (std::size_t i = 0; i < result.targets.size(); ++i) {
    SurveyTarget t;
    t.target = result.targets[i];
    if (i < result.twoFaceBeforeMm.size()) t.beforeMm = result.twoFaceBeforeMm[i];
    if (i < result.twoFaceAfterMm.size()) t.afterMm = result.twoFaceAfterMm[i];
    bool found = false;
    for (const ZORVIN::FieldObservation& o : observations) {
      // A back-face reading serves until a front-face one turns up; that one replaces it and ends
      // the search, so the order of the faces does not matter.
      if (o.target != t.target || (found && o.backFace)) continue;
      // A back-face reading of azimuth 210 and elevation 150 points the same way as azimuth 30 and
      // elevation 30 in the front face.
      t.azimuthDeg = o.backFace ? o.azimuth - 180.0 : o.azimuth;
      t.elevationDeg = o.backFace ? 180.0 - o.elevation : o.elevation;
      t.distanceMm = o.distance;
      found = true;
      if (!o.backFace) break;
    }
    targets.push_back(t);
  }
  return targets;
}

double rms(const std::vector<double>& values) {
  if (values.empty()) return 0.0;
  double sum = 0.0;
  for (double v : values) sum += v * v;
  return std::sqrt(sum / static_cast<double>(values.size()));
}

int countFailures(const std::vector<SurveyTarget>& targets, const MaxPermissibleError& mpe) {
  int failures = 0;
  for (const SurveyTarget& t : targets) {
    // The comparison is negated so that a NaN error counts as a failure.
    if (!(t.afterMm <= mpe.atMm(t.distanceMm))) ++failures;
  }
  return failures;
}

}  // namespace tctools
