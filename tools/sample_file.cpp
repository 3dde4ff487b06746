/*
 * Turns tab-separated sample text into AdmSample values and back. A TableReader, set up from the
 * column list, supplies the rows; SampleReader::next takes one row, checks its fields through a
 * RowReader and fills the sample, and readSampleFile repeats that to gather a whole file. The
 * sample count and last time stamp live in the reader's State, so the time order is checked across
 * calls. formatSampleFile takes its header from the same names the reader accepts.
 */
#include "tools/sample_file.h"

#include <cmath>
#include <optional>

#include "tools/errors.h"
#include "tools/text_table.h"
#include "tools/text.h"

namespace tctools {

namespace {

// The values index kNames and serve as column numbers for TableReader, so both lists must change
// together. A name left out would leave a null pointer at the end of kNames, from which no
// std::string can be built. kColumnCount must stay last, since it sizes the array and ends the
// loops.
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

bool isRequired(int column) {
  return column == kTime || column == kIntensity || column == kTemperature || column == kDistance;
}

// What the quantities can be: the ADC reads 16 bits (32768 counts are
// 2.5 V), the temperature sensor a few volts, and no distance of a tracker
// comes near a kilometre. Beyond these a value is damage, not a reading.
constexpr double kAdcLimit = 65536.0;
constexpr double kVoltLimit = 100.0;
constexpr double kDistanceLimitMm = 1e6;
constexpr double kAgeLimitMs = 4294967295.0;

// Built once, on the first call, and kept until the program ends. The columns are pushed in enum
// order, which is what makes a Column value usable as an index into the table.
const TableKind& sampleTable() {
  static const TableKind kind = [] {
    TableKind k{{}, "time_ms, intensity_counts, ...", "samples"};
    for (int c = 0; c < kColumnCount; ++c) k.columns.push_back({kNames[c], isRequired(c)});
    return k;
  }();
  return kind;
}

// Holds a reference, not a copy, so it reads whatever row the table stands on. Make it after a
// successful table.next() and use it for that row.
struct RowReader {
  const TableReader& table;

  bool present(int column) const { return table.present(column); }

  // Callers dereference an empty optional's successor code right after this call, so it must not
  // return; [[noreturn]] relies on TableReader::bad leaving by a failure.
  [[noreturn]] void bad(int column, const std::string& expected) const {
    table.bad(column, expected);
  }

  double bounded(int column, double limit, const char* what) const {
    return within(column, table.number(column), limit, what);
  }

  // A value read from the column: finite as a float and within the limit.
  double within(int column, std::optional<double> value, double limit, const char* what) const {
    // The order counts: an empty value must be caught before it is dereferenced, and NaN before
    // the limit test, because abs(NaN) > limit is false and would let it pass.
    if (!value || !std::isfinite(static_cast<float>(*value))) bad(column, "a finite number");
    if (std::abs(*value) > limit) bad(column, format("%s (-%g to %g)", what, limit, limit));
    return *value;
  }

  // A limit of 0 means no bound, so only finiteness is checked, as for aux3. The fallback is for
  // an absent column; a bad field in a present one fails instead.
  float finiteFloat(int column, float fallback, double limit = 0.0, const char* what = "") const {
    if (!present(column)) return fallback;
    if (limit > 0.0) return static_cast<float>(bounded(column, limit, what));
    const auto value = table.number(column);
    // The library takes floats: a double beyond their range is no number.
    if (!value || !std::isfinite(static_cast<float>(*value))) bad(column, "a finite number");
    return static_cast<float>(*value);
  }

  // NaN is allowed for the distance: a lost ADM reading arrives as one.
  float distance(int column) const {
    const auto value = table.number(column);
    if (!value) bad(column, "a number");
    // Returns before within(), which would refuse NaN. Infinities go on and are still refused
    // there.
    if (std::isnan(*value)) return static_cast<float>(*value);
    return static_cast<float>(within(column, value, kDistanceLimitMm, "a distance in mm"));
  }

  bool flag(int column, bool fallback) const {
    if (!present(column)) return fallback;
    const auto value = table.integer(column, 0, 1);
    if (!value) bad(column, "0 or 1");
    return *value == 1;
  }

  // Returns false with out untouched for an absent column or "-", and true once out holds a
  // checked value; anything else fails. Finiteness is tested as a double because the targets are
  // doubles.
  bool optionalDouble(int column, double& out, double limit, const char* what) const {
    if (!present(column) || table.field(column) == "-") return false;
    const auto value = table.number(column);
    if (!value || !std::isfinite(*value)) bad(column, "a finite number or '-'");
    if (std::abs(*value) > limit) bad(column, format("%s (-%g to %g)", what, limit, limit));
    out = *value;
    return true;
  }
};

}  // namespace

const std::vector<std::string>& sampleColumns() {
  static const std::vector<std::string> columns(kNames, kNames + kColumnCount);
  return columns;
}

struct SampleReader::State {
  explicit State(const std::filesystem::path& path) : table(path, sampleTable()) {}
  TableReader table;
  std::size_t samples = 0;
  std::uint32_t lastTime = 0;
};

SampleReader::SampleReader(const std::filesystem::path& path)
    : state_(std::make_unique<State>(path)) {}

SampleReader::~SampleReader() = default;

long SampleReader::lineNumber() const { return state_->table.lineNumber(); }
// Tells whether the column exists. A row may still hold "-" there, which is what the sample's own
// hasIfm shows.
bool SampleReader::hasIfm() const { return state_->table.present(kIfm); }
bool SampleReader::hasTruth() const { return state_->table.present(kTrue); }

// Advances the table, then fills the sample field by field. The count and last time change only at
// the end, so a failing row leaves them at the last good one, though the sample may be partly
// filled.
bool SampleReader::next(AdmSample& sample) {
  State& s = *state_;
  if (!s.table.next()) return false;
  const RowReader row{s.table};
  // Callers reuse one object, so without this reset an absent column or a "-" would keep the
  // previous row's value.
  sample = AdmSample();
  const auto time = s.table.integer(kTime, 0, 4294967295LL);
  if (!time) row.bad(kTime, "a whole number of milliseconds (0 to 4294967295)");
  sample.timeMs = static_cast<std::uint32_t>(*time);
  // Equal stamps pass: 500 after 500 is accepted, 499 after 500 fails.
  if (s.samples > 0 && sample.timeMs < s.lastTime) {
    s.table.failHere("time_ms goes backwards (" + std::to_string(sample.timeMs) + " after " +
                     std::to_string(s.lastTime) + ")");
  }
  sample.reference = row.flag(kRef, false);
  if (row.present(kSource)) {
    const auto source = s.table.integer(kSource, 0, 255);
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
  // Goes through a local because "-" and an absent column both leave the sample's default age in
  // place.
  double homeAge = 0.0;
  if (row.optionalDouble(kHomeAge, homeAge, kAgeLimitMs, "an age in ms")) {
    sample.homeAgeMs = homeAge;
  }
  sample.valid = row.flag(kValid, true);
  sample.hasTruth = row.optionalDouble(kTrue, sample.trueMm, kDistanceLimitMm, "a distance in mm");
  ++s.samples;
  s.lastTime = sample.timeMs;
  return true;
}

// The two vectors grow together, so lineNumbers[i] belongs to samples[i]. The line number must be
// fetched before the reader moves on.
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

// Only the start of the comment gets a "#", so it must be a single line; a second line would be
// taken for the header.
std::string formatSampleFile(const std::vector<AdmSample>& samples, const std::string& comment) {
  std::string text;
  if (!comment.empty()) text += "# " + comment + "\n";
  for (int c = 0; c < kColumnCount; ++c) {
    text += kNames[c];
    text += c + 1 < kColumnCount ? "\t" : "\n";
  }
  for (const AdmSample& s : samples) {
    // The fields are written by hand in enum order; a new column needs its place here too, or the
    // rows no longer match the header.
    text += std::to_string(s.timeMs);
    text += format("\t%d\t%u\t%d\t", s.reference ? 1 : 0, static_cast<unsigned>(s.source),
                   s.useAcc ? 1 : 0);
    text += exactFloat(s.intensityCounts) + "\t" + exactFloat(s.temperatureV) + "\t" +
            exactFloat(s.thermalRateCounts) + "\t" + exactFloat(s.aux3) + "\t" +
            exactFloat(s.aux4Counts) + "\t" + exactFloat(s.aux5Counts) + "\t" +
            exactFloat(s.distanceMm) + "\t";
    // Absent values become "-", which optionalDouble reads back as absent. Present ones keep six
    // decimals, and the home age is rounded to whole milliseconds, so 1500.6 is written as 1501.
    text += s.hasIfm ? format("%.6f", s.ifmMm) : std::string("-");
    text += format("\t%.0f\t%d\t", s.homeAgeMs, s.valid ? 1 : 0);
    text += s.hasTruth ? format("%.6f", s.trueMm) : std::string("-");
    text += "\n";
  }
  return text;
}

}  // namespace tctools
