#include "tools/sample_file.h"

#include <cmath>
#include <map>

#include "tools/errors.h"
#include "tools/files.h"
#include "tools/text.h"

namespace tctools {

namespace {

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

struct RowReader {
  const std::string& file;
  long line;
  const std::vector<std::string>& fields;
  const std::vector<int>& position;  // field index of each column, -1 when absent

  bool present(int column) const { return position[column] >= 0; }
  const std::string& field(int column) const { return fields[position[column]]; }

  [[noreturn]] void bad(int column, const std::string& expected) const {
    failIn(
        file, line,
        std::string("column ") + kNames[column] + ": '" + field(column) + "' is not " + expected);
  }

  float finiteFloat(int column, float fallback) const {
    if (!present(column)) return fallback;
    const auto value = parseNumber(field(column));
    // The library takes floats: a double beyond their range is no number.
    if (!value || !std::isfinite(static_cast<float>(*value))) bad(column, "a finite number");
    return static_cast<float>(*value);
  }

  // NaN is allowed for the distance: a lost ADM reading arrives as one.
  float anyFloat(int column) const {
    const auto value = parseNumber(field(column));
    if (!value) bad(column, "a number");
    return static_cast<float>(*value);
  }

  bool flag(int column, bool fallback) const {
    if (!present(column)) return fallback;
    const auto value = parseInteger(field(column), 0, 1);
    if (!value) bad(column, "0 or 1");
    return *value == 1;
  }

  bool optionalDouble(int column, double& out) const {
    if (!present(column) || field(column) == "-") return false;
    const auto value = parseNumber(field(column));
    if (!value || !std::isfinite(*value)) bad(column, "a finite number or '-'");
    out = *value;
    return true;
  }
};

}  // namespace

const std::vector<std::string>& sampleColumns() {
  static const std::vector<std::string> columns(kNames, kNames + kColumnCount);
  return columns;
}

SampleFile readSampleFile(const std::filesystem::path& path) {
  const std::string file = displayPath(path);
  const std::vector<std::string> lines = readInputLines(path);
  SampleFile result;
  std::vector<int> position(kColumnCount, -1);
  std::size_t fieldCount = 0;
  bool haveHeader = false;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const long lineNumber = static_cast<long>(index) + 1;
    const std::string& text = lines[index];
    if (trim(text).empty() || text[0] == '#') continue;
    const std::vector<std::string> fields = splitTabs(text);
    if (!haveHeader) {
      std::map<std::string, int> known;
      for (int c = 0; c < kColumnCount; ++c) known[kNames[c]] = c;
      for (std::size_t f = 0; f < fields.size(); ++f) {
        const std::string name = trim(fields[f]);
        const auto found = known.find(name);
        if (found == known.end()) {
          if (parseNumber(name)) {
            failIn(file, lineNumber,
                   "expected the header line naming the columns "
                   "(time_ms, intensity_counts, ...), found a data row");
          }
          failIn(file, lineNumber, "unknown column '" + name + "'");
        }
        if (position[found->second] >= 0) {
          failIn(file, lineNumber, "column '" + name + "' appears twice");
        }
        position[found->second] = static_cast<int>(f);
      }
      for (int c = 0; c < kColumnCount; ++c) {
        if (isRequired(c) && position[c] < 0) {
          failIn(file, lineNumber, std::string("required column '") + kNames[c] + "' is missing");
        }
      }
      fieldCount = fields.size();
      result.hasIfm = position[kIfm] >= 0;
      result.hasTruth = position[kTrue] >= 0;
      haveHeader = true;
      continue;
    }
    if (fields.size() != fieldCount) {
      failIn(file, lineNumber,
             std::to_string(fields.size()) + " fields, but the header names " +
                 std::to_string(fieldCount) + " columns");
    }
    const RowReader row{file, lineNumber, fields, position};
    AdmSample sample;
    const auto time = parseInteger(row.field(kTime), 0, 4294967295LL);
    if (!time) row.bad(kTime, "a whole number of milliseconds (0 to 4294967295)");
    sample.timeMs = static_cast<std::uint32_t>(*time);
    if (!result.samples.empty() && sample.timeMs < result.samples.back().timeMs) {
      failIn(file, lineNumber,
             "time_ms goes backwards (" + std::to_string(sample.timeMs) + " after " +
                 std::to_string(result.samples.back().timeMs) + ")");
    }
    sample.reference = row.flag(kRef, false);
    if (row.present(kSource)) {
      const auto source = parseInteger(row.field(kSource), 0, 255);
      if (!source) row.bad(kSource, "a whole number from 0 to 255");
      sample.source = static_cast<unsigned char>(*source);
    }
    sample.useAcc = row.flag(kUseAcc, false);
    sample.intensityCounts = row.finiteFloat(kIntensity, 0.0f);
    sample.temperatureV = row.finiteFloat(kTemperature, 0.0f);
    sample.thermalRateCounts = row.finiteFloat(kThermalRate, 0.0f);
    sample.aux3 = row.finiteFloat(kAux3, 0.0f);
    sample.aux4Counts = row.finiteFloat(kAux4, 0.0f);
    sample.aux5Counts = row.finiteFloat(kAux5, 0.0f);
    sample.distanceMm = row.anyFloat(kDistance);
    sample.hasIfm = row.optionalDouble(kIfm, sample.ifmMm);
    double homeAge = 0.0;
    if (row.optionalDouble(kHomeAge, homeAge)) sample.homeAgeMs = homeAge;
    sample.valid = row.flag(kValid, true);
    sample.hasTruth = row.optionalDouble(kTrue, sample.trueMm);
    result.samples.push_back(sample);
    result.lineNumbers.push_back(lineNumber);
  }
  if (!haveHeader) failIn(file, 0, "is empty: no header line and no samples");
  if (result.samples.empty()) failIn(file, 0, "has a header but no samples");
  return result;
}

std::string formatSampleFile(const std::vector<AdmSample>& samples, const std::string& comment) {
  std::string text;
  if (!comment.empty()) text += "# " + comment + "\n";
  for (int c = 0; c < kColumnCount; ++c) {
    text += kNames[c];
    text += c + 1 < kColumnCount ? "\t" : "\n";
  }
  for (const AdmSample& s : samples) {
    text += std::to_string(s.timeMs);
    text += format("\t%d\t%u\t%d\t", s.reference ? 1 : 0, static_cast<unsigned>(s.source),
                   s.useAcc ? 1 : 0);
    text += exactFloat(s.intensityCounts) + "\t" + exactFloat(s.temperatureV) + "\t" +
            exactFloat(s.thermalRateCounts) + "\t" + exactFloat(s.aux3) + "\t" +
            exactFloat(s.aux4Counts) + "\t" + exactFloat(s.aux5Counts) + "\t" +
            exactFloat(s.distanceMm) + "\t";
    text += s.hasIfm ? format("%.6f", s.ifmMm) : std::string("-");
    text += format("\t%.0f\t%d\t", s.homeAgeMs, s.valid ? 1 : 0);
    text += s.hasTruth ? format("%.6f", s.trueMm) : std::string("-");
    text += "\n";
  }
  return text;
}

}  // namespace tctools
