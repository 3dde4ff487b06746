/*
 * Reads a survey table into observations and writes observations back as the same kind of table.
 * Both directions use the column list in surveyTable, so the header names cannot drift apart.
 * Reading checks each field as it comes and reports the first bad one through TableReader's bad,
 * with a text that says what was expected. The limits apply to single fields only; nothing here
 * compares one observation with another.
 */
#include "tools/field_check/survey_file.h"

#include <cmath>
#include <limits>

#include "tools/io/text_table.h"
#include "tools/text/errors.h"
#include "tools/text/text.h"

namespace tctools {

namespace {

// The values index the columns of surveyTable, so both must list them in the same order.
enum Column { kTarget, kFace, kAzimuth, kElevation, kDistance };

const TableKind& surveyTable() {
  static const TableKind kind{{{"target", true},
                               {"face", true},
                               {"azimuth_deg", true},
                               {"elevation_deg", true},
                               {"distance_mm", true}},
                              "target, face, azimuth_deg, ...",
                              "observations"};
  return kind;
}

// What the readings can be: an azimuth encoder turns through a few
// revolutions at most, the elevation of a back face runs from the horizon
// over the zenith to 180 degrees and a little beyond, and no target of a
// tracker is a kilometre away.
constexpr double kAzimuthLimitDeg = 720.0;
// Both limits are themselves accepted: an elevation of 270 passes and 270.1 is refused.
constexpr double kElevationLowDeg = -90.0;
constexpr double kElevationHighDeg = 270.0;
constexpr double kDistanceLimitMm = 1e6;

// Relies on table.bad not returning, since the value is read right after the check for a missing
// one.
double angle(const TableReader& table, int column, double low, double high) {
  const auto value = table.number(column);
  if (!value || !std::isfinite(*value)) table.bad(column, "a finite number of degrees");
  if (*value < low || *value > high) {
    table.bad(column, format("an angle from %g to %g degrees", low, high));
  }
  return *value;
}

float distance(const TableReader& table) {
  const auto value = table.number(kDistance);
  // Tested as a float because that is how the distance is kept: 1e39 is finite as a double but not
  // as a float.
  if (!value || !std::isfinite(static_cast<float>(*value))) {
    table.bad(kDistance, "a finite number of mm");
  }
  if (!(*value > 0.0) || *value > kDistanceLimitMm) {
    table.bad(kDistance, format("a distance in mm (above 0, up to %g)", kDistanceLimitMm));
  }
  return static_cast<float>(*value);
}

}  // namespace

SurveyFile readSurveyFile(const std::filesystem::path& path) {
  TableReader table(path, surveyTable());
  SurveyFile survey;
  while (table.next()) {
    ZORVIN::FieldObservation observation{};
    // The upper bound is the largest int, so the cast below cannot lose anything.
    const auto target = table.integer(kTarget, 0, std::numeric_limits<int>::max());
    if (!target) table.bad(kTarget, "a target number (a whole number from 0 to 2147483647)");
    observation.target = static_cast<int>(*target);
    const std::string_view face = table.field(kFace);
    if (face != "front" && face != "back") table.bad(kFace, "'front' or 'back'");
    observation.backFace = face == "back";
    observation.azimuth = angle(table, kAzimuth, -kAzimuthLimitDeg, kAzimuthLimitDeg);
    observation.elevation = angle(table, kElevation, kElevationLowDeg, kElevationHighDeg);
    observation.distance = distance(table);
    // The two lists grow together: lineNumbers[i] is the line of observations[i], so an
    // observation must not be added or removed alone.
    survey.observations.push_back(observation);
    survey.lineNumbers.push_back(table.lineNumber());
  }
  return survey;
}

std::string formatSurveyFile(const std::vector<ZORVIN::FieldObservation>& observations,
                             const std::vector<std::string>& comments) {
  std::string text;
  // Each comment must be a single line, as only its start gets the mark.
  for (const std::string& comment : comments) text += "# " + comment + "\n";
  const auto& columns = surveyTable().columns;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    text += columns[c].name;
    text += c + 1 < columns.size() ? "\t" : "\n";
  }
  for (const ZORVIN::FieldObservation& o : observations) {
    // The fields must follow the column order of surveyTable, since the header above is written
    // from it. The distance is written with a float's digits because reading turns it into a
    // float.
    text += std::to_string(o.target) + (o.backFace ? "\tback\t" : "\tfront\t") +
            exactDouble(o.azimuth) + "\t" + exactDouble(o.elevation) + "\t" +
            exactFloat(o.distance) + "\n";
  }
  return text;
}

}  // namespace tctools
