/*
 * Turns tab-separated sample text into AdmSample records and writes such records back as text. The
 * SampleReader constructor consumes the header line and notes in State::position where the known
 * columns sit; next() then splits one row per call and converts its fields through a short-lived
 * RowReader that looks up those positions. readSampleFile loops over the same reader, so
 * whole-file and row-by-row reading apply the same checks. Bad input leaves through failIn, which
 * does not return, so a sample is counted only once its whole row has passed. The Column order
 * ties the name table, the lookup and formatSampleFile together.
 */
#include "tools/sample_file.h"

#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>

#include "tools/errors.h"
#include "tools/files.h"
#include "tools/text.h"

namespace tctools {

namespace {

// The values index kNames and State::position and give the order in which formatSampleFile writes,
// so a new column needs a name at the same place in kNames and a field at the same place in the
// writer. kColumnCount has to stay last, because it sizes both tables.
enum Column {
  kTime,
  kRef,
  kSource,
  kUseAcc,
  kIntensity,
  kTemperature,
  kThermalRate,
  kAux3,
  kAux4,
  kAux5,
  kDistance,
  kIfm,
  kHomeAge,
  kValid,
  kTrue,
  kColumnCount
};

// Same order as Column. The array size is fixed by kColumnCount, so a forgotten name would compile
// and leave a null pointer in the last entry.
const char* const kNames[kColumnCount] = {"time_ms",
                                          "ref",
                                          "source",
                                          "use_acc",
                                          "intensity_counts",
                                          "temperature_v",
                                          "thermal_rate_counts",
                                          "aux3",
                                          "aux4_counts",
                                          "aux5_counts",
                                          "distance_mm",
                                          "ifm_mm",
                                          "home_age_ms",
                                          "valid",
                                          "true_mm"};

// next() fetches the time and the distance without asking present() first, so for these two the
// header check is what keeps a position of -1 from being used as an index.
bool isRequired(int column) {
  return column == kTime || column == kIntensity || column == kTemperature || column == kDistance;
}

// What the quantities can be: the ADC reads 16 bits (32768 counts are
// 2.5 V), the temperature sensor a few volts, and no distance of a tracker
// comes near a kilometre. Beyond these a value is damage, not a reading.
constexpr double kAdcLimit = 65536.0;
// The limits are inclusive and apply to the magnitude: -100 V and 100 V pass, 100.5 V is refused.
constexpr double kVoltLimit = 100.0;
constexpr double kDistanceLimitMm = 1e6;
// The largest 32-bit unsigned value, the same upper end as time_ms.
constexpr double kAgeLimitMs = 4294967295.0;

// The whole field as a number; from_chars first (fast), strtod for what it
// does not take (a leading '+', blanks), so that both accept the same.
std::optional<double> fieldNumber(std::string_view field) {
  double value = 0.0;
  const char* end = field.data() + field.size();
  const auto result = std::from_chars(field.data(), end, value);
  // The number must reach the end of the field: for "12x" from_chars succeeds but stops at the x,
  // so the field goes on to parseNumber and is not taken as 12.
  if (result.ec == std::errc() && result.ptr == end) return value;
  return parseNumber(std::string(field));
}

// Gives the value only when it lies in low to high, both included; nothing otherwise, and the
// caller words the message.
std::optional<long long> fieldInteger(std::string_view field, long long low, long long high) {
  long long value = 0;
  const char* end = field.data() + field.size();
  const auto result = std::from_chars(field.data(), end, value);
  if (result.ec == std::errc() && result.ptr == end) {
    // A whole number out of range is settled here: 300 for 0 to 255 gives nothing at once. Text
    // that from_chars does not take completely, or a number too large for long long, goes to
    // parseInteger with the same bounds.
    if (value < low || value > high) return std::nullopt;
    return value;
  }
  return parseInteger(std::string(field), low, high);
}

// A view of one split row that owns nothing: it refers to the reader's file name, fields and
// positions, and the fields point into the current line. It must not outlive the next() call that
// builds it.
struct RowReader {
  const std::string& file;
  long line;
  const std::vector<std::string_view>& fields;
  const std::vector<int>& position;  // field index of each column, -1 when absent

  bool present(int column) const { return position[column] >= 0; }
  // Needs a column that is present; an absent one has position -1, which is no index into fields.
  std::string_view field(int column) const { return fields[position[column]]; }

  // Since this never returns, callers may dereference their optional right after the check that
  // leads here. It quotes the field itself, so the column must be present.
  [[noreturn]] void bad(int column, const std::string& expected) const {
    failIn(file, line,
           std::string("column ") + kNames[column] + ": " + quotedToken(std::string(field(column))) +
               " is not " + expected);
  }

  double bounded(int column, double limit, const char* what) const {
    return within(column, fieldNumber(field(column)), limit, what);
  }

  // A value read from the column: finite as a float and within the limit.
  double within(int column, std::optional<double> value, double limit, const char* what) const {
    // The finite test has to come before the limit test: a comparison with NaN is false, so NaN
    // would pass the limit. The cast matters too, as 1e39 is a finite double but infinite as a
    // float.
    if (!value || !std::isfinite(static_cast<float>(*value))) bad(column, "a finite number");
    if (std::abs(*value) > limit) bad(column, format("%s (-%g to %g)", what, limit, limit));
    return *value;
  }

  // The fallback stands in for an absent column only; a field that is there but unreadable is a
  // failure. A limit of 0 means no limit, as for aux3, and what is then unused.
  float finiteFloat(int column, float fallback, double limit = 0.0, const char* what = "") const {
    if (!present(column)) return fallback;
    if (limit > 0.0) return static_cast<float>(bounded(column, limit, what));
    const auto value = fieldNumber(field(column));
    // The library takes floats: a double beyond their range is no number.
    if (!value || !std::isfinite(static_cast<float>(*value))) bad(column, "a finite number");
    return static_cast<float>(*value);
  }

  // NaN is allowed for the distance: a lost ADM reading arrives as one.
  float distance(int column) const {
    const auto value = fieldNumber(field(column));
    if (!value) bad(column, "a number");
    // NaN has to leave here, because within() refuses it. An infinity is no NaN and so still fails
    // there.
    if (std::isnan(*value)) return static_cast<float>(*value);
    return static_cast<float>(within(column, value, kDistanceLimitMm, "a distance in mm"));
  }

  bool flag(int column, bool fallback) const {
    if (!present(column)) return fallback;
    const auto value = fieldInteger(field(column), 0, 1);
    if (!value) bad(column, "0 or 1");
    return *value == 1;
  }

  // Returns whether there is a value. On false, out is left as it was, so the caller's default
  // stays. The "-" must be the entire field, without blanks around it.
  bool optionalDouble(int column, double& out, double limit, const char* what) const {
    if (!present(column) || field(column) == "-") return false;
    const auto value = fieldNumber(field(column));
    // Tested as a double, not as a float, because the result is kept as a double.
    if (!value || !std::isfinite(*value)) bad(column, "a finite number or '-'");
    if (std::abs(*value) > limit) bad(column, format("%s (-%g to %g)", what, limit, limit));
    out = *value;
    return true;
  }
};

// A line with n tabs gives n + 1 fields, and empty ones count: "5", tab, tab, "7" gives "5", ""
// and "7". The fields are views into line and become stale once its text changes.
void splitFields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  // One pass over the characters: the fields are short, a search call per
  // field would cost more than it saves.
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  const char* start = begin;
  for (const char* c = begin; c != end; ++c) {
    if (*c != '\t') continue;
    fields.emplace_back(start, static_cast<std::size_t>(c - start));
    start = c + 1;
  }
  // The last field has no tab behind it. A line that ends in a tab gets an empty field here, which
  // counts in the comparison with the header.
  fields.emplace_back(start, static_cast<std::size_t>(end - start));
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
const std::vector<std::string>& sampleColumns() {
  static const std::vector<std::string> columns(kNames, kNames + kColumnCount);
  return columns;
}

// What lasts between rows. text is refilled for each line and fields points into it, so the fields
// of one row must be used before the next line is read.
struct SampleReader::State {
  explicit State(const std::filesystem::path& path) : file(displayPath(path)), lines(path) {}
  std::string file;
  InputLines lines;
  std::string_view text;
  std::vector<std::string_view> fields;
  // Starts at -1 throughout, which means absent; the header fills in field indexes from 0.
  std::vector<int> position = std::vector<int>(kColumnCount, -1);
  std::size_t fieldCount = 0;
  std::size_t samples = 0;
  // Has a meaning only once samples is above 0.
  std::uint32_t lastTime = 0;
};

SampleReader::SampleReader(const std::filesystem::path& path)
    : state_(std::make_unique<State>(path)) {
  State& s = *state_;
  while (s.lines.next(s.text)) {
    // The blank test comes first, so text[0] is read only when the line has a character.
    if (trim(std::string(s.text)).empty() || s.text[0] == '#') continue;
    const long lineNumber = s.lines.lineNumber();
    splitFields(s.text, s.fields);
    std::map<std::string, int> known;
    for (int c = 0; c < kColumnCount; ++c) known[kNames[c]] = c;
    for (std::size_t f = 0; f < s.fields.size(); ++f) {
      const std::string name = trim(std::string(s.fields[f]));
      const auto found = known.find(name);
      if (found == known.end()) {
        // A number in place of a name suggests that the header line was left out, which gets a
        // more helpful message than an unknown column.
        if (parseNumber(name)) {
          failIn(s.file, lineNumber,
                 "expected the header line naming the columns "
                 "(time_ms, intensity_counts, ...), found a data row");
        }
        failIn(s.file, lineNumber, "unknown column " + quotedToken(name));
      }
      // The position is still -1 unless an earlier field had the same name.
      if (s.position[found->second] >= 0) {
        failIn(s.file, lineNumber, "column '" + name + "' appears twice");
      }
      s.position[found->second] = static_cast<int>(f);
    }
    for (int c = 0; c < kColumnCount; ++c) {
      if (isRequired(c) && s.position[c] < 0) {
        failIn(s.file, lineNumber, std::string("required column '") + kNames[c] + "' is missing");
      }
    }
    s.fieldCount = s.fields.size();
    // Stops right behind the header, so the first call of next() begins with the line that follows
    // it.
    return;
  }
  failIn(s.file, 0, "is empty: no header line and no samples");
}

SampleReader::~SampleReader() = default;

// The line last read: after next() returned true, the line of that sample, and before the first
// call, the header's.
long SampleReader::lineNumber() const { return state_->lines.lineNumber(); }
bool SampleReader::hasIfm() const { return state_->position[kIfm] >= 0; }
bool SampleReader::hasTruth() const { return state_->position[kTrue] >= 0; }

// Skips comments and blank lines, then fills sample from one row. On a failure sample may be
// partly filled.
bool SampleReader::next(AdmSample& sample) {
  State& s = *state_;
  while (true) {
    if (!s.lines.next(s.text)) {
      if (s.samples == 0) failIn(s.file, 0, "has a header but no samples");
      return false;
    }
    if (!s.text.empty() && s.text[0] == '#') continue;
    // Tabs count as blank here, so a row made of tabs alone is skipped and not refused for its
    // empty fields.
    if (s.text.find_first_not_of(" \t\r\n") == std::string_view::npos) continue;
    break;
  }
  const long lineNumber = s.lines.lineNumber();
  splitFields(s.text, s.fields);
  // Must come before any lookup: the positions were taken from the header, and in a shorter row
  // they could point past the last field.
  if (s.fields.size() != s.fieldCount) {
    failIn(s.file, lineNumber,
           std::to_string(s.fields.size()) + " fields, but the header names " +
               std::to_string(s.fieldCount) + " columns");
  }
  const RowReader row{s.file, lineNumber, s.fields, s.position};
  // Callers pass the same object again and again; without the reset, a source or an interferometer
  // distance from the previous row would survive in a row that gives none.
  sample = AdmSample();
  const auto time = fieldInteger(row.field(kTime), 0, 4294967295LL);
  if (!time) row.bad(kTime, "a whole number of milliseconds (0 to 4294967295)");
  sample.timeMs = static_cast<std::uint32_t>(*time);
  // Equal times pass, only a step back is refused. A counter that wraps from 4294967295 to 0 is
  // therefore refused as well.
  if (s.samples > 0 && sample.timeMs < s.lastTime) {
    failIn(s.file, lineNumber,
           "time_ms goes backwards (" + std::to_string(sample.timeMs) + " after " +
               std::to_string(s.lastTime) + ")");
  }
  sample.reference = row.flag(kRef, false);
  if (row.present(kSource)) {
    const auto source = fieldInteger(row.field(kSource), 0, 255);
    if (!source) row.bad(kSource, "a whole number from 0 to 255");
    sample.source = static_cast<unsigned char>(*source);
  }
  sample.useAcc = row.flag(kUseAcc, false);
  const char* adc = "an ADC reading in counts";
  sample.intensityCounts = row.finiteFloat(kIntensity, 0.0f, kAdcLimit, adc);
  sample.temperatureV = row.finiteFloat(kTemperature, 0.0f, kVoltLimit, "a reading in volts");
  sample.thermalRateCounts = row.finiteFloat(kThermalRate, 0.0f, kAdcLimit, adc);
  sample.aux3 = row.finiteFloat(kAux3, 0.0f);
  sample.aux4Counts = row.finiteFloat(kAux4, 0.0f, kAdcLimit, adc);
  sample.aux5Counts = row.finiteFloat(kAux5, 0.0f, kAdcLimit, adc);
  sample.distanceMm = row.distance(kDistance);
  sample.hasIfm = row.optionalDouble(kIfm, sample.ifmMm, kDistanceLimitMm, "a distance in mm");
  double homeAge = 0.0;
  if (row.optionalDouble(kHomeAge, homeAge, kAgeLimitMs, "an age in ms")) {
    sample.homeAgeMs = homeAge;
  }
  sample.valid = row.flag(kValid, true);
  sample.hasTruth = row.optionalDouble(kTrue, sample.trueMm, kDistanceLimitMm, "a distance in mm");
  // Counted last, so samples and lastTime describe the last row that was read completely.
  ++s.samples;
  s.lastTime = sample.timeMs;
  return true;
}

// samples and lineNumbers grow together: lineNumbers[i] is the line of samples[i], which differs
// from i + 2 as soon as the file has comments or blank lines.
SampleFile readSampleFile(const std::filesystem::path& path) {
  SampleReader reader(path);
  SampleFile result;
  result.hasIfm = reader.hasIfm();
  result.hasTruth = reader.hasTruth();
  AdmSample sample;
  while (reader.next(sample)) {
    result.samples.push_back(sample);
    result.lineNumbers.push_back(reader.lineNumber());
  }
  return result;
}

// The comment should be a single line, because "# " is put only before its start and a second line
// would be read as data.
std::string formatSampleFile(const std::vector<AdmSample>& samples, const std::string& comment) {
  std::string text;
  if (!comment.empty()) text += "# " + comment + "\n";
  for (int c = 0; c < kColumnCount; ++c) {
    text += kNames[c];
    text += c + 1 < kColumnCount ? "\t" : "\n";
  }
  for (const AdmSample& s : samples) {
    // From here the fields must follow the order of Column, since the header above was written
    // from kNames.
    text += std::to_string(s.timeMs);
    text += format("\t%d\t%u\t%d\t", s.reference ? 1 : 0, static_cast<unsigned>(s.source),
                   s.useAcc ? 1 : 0);
    text += exactFloat(s.intensityCounts) + "\t" + exactFloat(s.temperatureV) + "\t" +
            exactFloat(s.thermalRateCounts) + "\t" + exactFloat(s.aux3) + "\t" +
            exactFloat(s.aux4Counts) + "\t" + exactFloat(s.aux5Counts) + "\t" +
            exactFloat(s.distanceMm) + "\t";
    // Six decimals of a millimetre: 1.5 becomes 1.500000. The "-" reads back as no value.
    text += s.hasIfm ? format("%.6f", s.ifmMm) : std::string("-");
    // The age is rounded to whole milliseconds, so 12.6 is written as 13.
    text += format("\t%.0f\t%d\t", s.homeAgeMs, s.valid ? 1 : 0);
    text += s.hasTruth ? format("%.6f", s.trueMm) : std::string("-");
    text += "\n";
  }
  return text;
}

}  // namespace tctools
