// trackercomp prm show | check | diff: look into PRM parameter files.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <sstream>

#include "tools/commands/app.h"
#include "tools/commands/internal/prm_compare.h"
#include "tools/commands/options.h"
#include "tools/documents/prm_document.h"
#include "tools/io/files.h"
#include "tools/session/session.h"
#include "tools/text/errors.h"
#include "tools/text/text.h"
#include "trackercomp/kinematic_block.h"
#include "trackercomp/parameter_indexes.h"
#include "trackercomp/prm_format.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

namespace tctools {

namespace {

using ZORVIN::CPrmManager;

// Everything show prints, read through the manager's accessors.
struct PrmView {
  float version = 0.0f;
  std::string device;
  float kinematic[ZORVIN::kinematic::kBlockSize] = {};
  std::vector<float> azTable, elTable;
  std::vector<float> levelRaw[2], levelCalibrated[2];
  float levelParameters[2][2] = {};
  ZORVIN::POLAR_REF home[3] = {};
  ZORVIN::F_VECTOR2 homeAngleOffset = {};
  float resetDistance = 0.0f;
  float dist[14] = {}, intensity[12] = {}, rotation[6] = {};
  float linearA = 0.0f, linearB = 0.0f, linearCoefs[3] = {};
  float thermal[2] = {}, tempThreshold = 0.0f, rateBK = 0.0f, maxWait = 0.0f;
  float breakpoints[2] = {}, cutoff = 0.0f;
  ZORVIN::F_VECTOR2 reference = {};
  float targetOffset = 0.0f, abcInitial = 0.0f, user[4] = {};
  float optical[8] = {};
  bool slopeFlag = false;
  float slopes[2] = {};
  float rztTolerance[6] = {};
  double cte = 0.0;
  float birdbath[6] = {};
};

}  // namespace

int levelTailLength(bool levelParams) {
  return levelParams ? ZORVIN::kPrmLevelTailWithParameters : ZORVIN::kPrmLevelTailLength;
}

namespace {

std::string narrow(const wchar_t* wide) {
  std::string text;
  for (; *wide != L'\0'; ++wide) {
    // wchar_t is signed on Linux and unsigned on Windows.
    text += static_cast<unsigned long>(*wide) < 128 ? static_cast<char>(*wide) : '?';
  }
  return text;
}

PrmView viewOf(CPrmManager& prm) {
  PrmView v;
  prm.getPRMFileVersionNumber(v.version);
  wchar_t device[16] = {};
  if (prm.getDevNumber(device) == 0) v.device = narrow(device);
  int count = 0;
  prm.getCalibrationFactors(v.kinematic, count);
  if (prm.getAzParamSize(count) == 0 && count > 0) {
    v.azTable.resize(2 * static_cast<std::size_t>(count));
    prm.getAzCalibrationTable(v.azTable.data(), count);
  }
  if (prm.getElParamSize(count) == 0 && count > 0) {
    v.elTable.resize(2 * static_cast<std::size_t>(count));
    prm.getElCalibrationTable(v.elTable.data(), count);
  }
  unsigned int points = 0;
  if (prm.getLevelXParamSize(points) == 0) {
    v.levelRaw[0].resize(points + 3);
    v.levelCalibrated[0].resize(points);
    prm.getLevelXParam(v.levelRaw[0].data(), v.levelCalibrated[0].data());
  }
  if (prm.getLevelYParamSize(points) == 0) {
    v.levelRaw[1].resize(points + 3);
    v.levelCalibrated[1].resize(points);
    prm.getLevelYParam(v.levelRaw[1].data(), v.levelCalibrated[1].data());
  }
  prm.getLevelXParameters(v.levelParameters[0][0], v.levelParameters[0][1]);
  prm.getLevelYParameters(v.levelParameters[1][0], v.levelParameters[1][1]);
  for (int i = 0; i < ZORVIN::kBirdbathCount; ++i) prm.getHomePosition(v.home[i], i);
  prm.getHomeAngleOffset(v.homeAngleOffset, ZORVIN::kBirdbathFirst);
  float reset[3] = {};
  if (prm.getResetDistance(reset, count) == 0) v.resetDistance = reset[0];
  prm.getADMDistParam(v.dist, count);
  prm.getADMIntensityParam(v.intensity, count);
  prm.getADMRotCoefs(v.rotation, count);
  prm.getADMLinearParam(v.linearA, v.linearB);
  prm.getADMLinearCoefs(v.linearCoefs);
  prm.getThermalFactors(v.thermal[0], v.thermal[1]);
  prm.getADMTempThreshold(v.tempThreshold);
  prm.getADMThermRateBK(v.rateBK);
  prm.getADMMaxWaitTime(v.maxWait);
  prm.getIntnBreakpts(v.breakpoints[0], v.breakpoints[1]);
  prm.admCutoffIntensity(v.cutoff);
  prm.getADMRefValues(v.reference);
  v.targetOffset = prm.getAdmTargetOffset();
  v.abcInitial = prm.getABCInitialOffset();
  prm.getAdmUserParam(v.user);
  prm.getOpticalRefParameters(v.optical);
  prm.getRZTCompSlopeValues(v.slopeFlag, v.slopes[0], v.slopes[1]);
  prm.getRZTTolerance(v.rztTolerance);
  v.cte = prm.getCTE();
  prm.getBBCaliParam(v.birdbath);
  return v;
}

}  // namespace

// Loads the file into a fresh manager; fails naming the file unless it loads.
std::unique_ptr<CPrmManager> loadPrm(const fs::path& path, bool levelParams) {
  if (trim(readInputFile(path, kPrmLimit)).empty()) failIn(displayPath(path), 0, "is empty");
  auto prm = std::make_unique<CPrmManager>();
  std::wstring wide = widePath(path);
  const int result = prm->OpenFile(&wide[0], levelParams);
  if (result != ZORVIN::kResultOk) {
    // The reader's first error names the line, as prm diff and prm check do.
    std::vector<ZORVIN::LoadFinding> found;
    loadPrmFindings(path, levelParams, found);
    for (const ZORVIN::LoadFinding& f : found) {
      if (f.kind != ZORVIN::kFindingError) continue;
      failIn(displayPath(path), f.line,
             "the library refused it: " + f.message + " (run 'trackercomp prm check')");
    }
    failIn(displayPath(path), 0,
           "the library refused it: " + resultText(result) + " (run 'trackercomp prm check')");
  }
  return prm;
}

namespace {

struct Span {
  double low = 0.0;
  double high = 0.0;
};

Span spanOf(const std::vector<float>& values, std::size_t offset, std::size_t stride,
            std::size_t count) {
  Span s;
  bool first = true;
  for (std::size_t i = 0; i < count; ++i) {
    const double v = values[offset + i * stride];
    if (first || v < s.low) s.low = v;
    if (first || v > s.high) s.high = v;
    first = false;
  }
  return s;
}

void printEncoder(std::ostream& out, const char* name, const std::vector<float>& table) {
  const std::size_t pairs = table.size() / 2;
  if (pairs == 0) {
    out << format("  %-10s none\n", name);
    return;
  }
  const Span angles = spanOf(table, 0, 2, pairs);
  const Span errors = spanOf(table, 1, 2, pairs);
  out << format("  %-10s %zu pairs, angles %.6g .. %.6g deg, errors %.6g .. %.6g arcsec\n", name,
                pairs, angles.low, angles.high, errors.low, errors.high);
}

void printLevel(std::ostream& out, const char* name, const std::vector<float>& raw,
                const std::vector<float>& calibrated, const float* parameters, bool carried) {
  const std::size_t n = calibrated.size();
  if (raw.size() < 3) {
    out << format("  %-3s none\n", name);
    return;
  }
  out << format("  %-3s %zu points", name, n);
  if (n > 0) {
    const Span r = spanOf(raw, 0, 1, n);
    const Span c = spanOf(calibrated, 0, 1, n);
    out << format(", raw %.6g .. %.6g, calibrated %.6g .. %.6g", r.low, r.high, c.low, c.high);
  }
  out << format(", limits %.6g %.6g, scale %.6g", static_cast<double>(raw[n]),
                static_cast<double>(raw[n + 1]), static_cast<double>(raw[n + 2]));
  if (carried) {
    out << format(", level parameters %.6g %.6g", static_cast<double>(parameters[0]),
                  static_cast<double>(parameters[1]));
  }
  out << "\n";
}

void printFixedLines(std::ostream& out, const PrmDocument& doc) {
  out << "fixed lines (value by value as read; '?' missing):\n";
  for (int n = ZORVIN::kPrmFirstFixedLine; n <= ZORVIN::kPrmLastFixedLine; ++n) {
    std::string values;
    for (const PrmValue& v : doc.fixed[n]) {
      values += "  ";
      values += v.value ? format("%.9g", static_cast<double>(*v.value)) : std::string("?");
    }
    out << format("  %2d %-55s%s\n", n, ZORVIN::prmLineMeaning(n).c_str(), values.c_str());
  }
}

// The value groups show prints, described once: the text form prints each as
// "label: values unit" under its section's heading, the JSON form as
// "key": value (or a list) inside its section's object.
struct ShownValues {
  const char* key;
  const char* label;
  std::vector<double> values;
  bool list;  // a JSON list even when there is one value
  const char* unit;
};

struct ShownSection {
  const char* key;    // nullptr: the values stand at the top level
  const char* label;  // text heading (nullptr: none)
  std::vector<ShownValues> groups;
};

std::vector<double> widen(const float* values, int count) {
  return std::vector<double>(values, values + count);
}

std::vector<ShownSection> describeValues(const PrmView& v) {
  using ZORVIN::kAdmDistanceParamCount;
  const auto one = [](const char* key, const char* label, double value, const char* unit = "") {
    return ShownValues{key, label, {value}, false, unit};
  };
  const auto many = [](const char* key, const char* label, std::vector<double> values,
                       const char* unit = "") {
    return ShownValues{key, label, std::move(values), true, unit};
  };
  std::vector<ShownSection> sections;
  sections.push_back(
      {nullptr,
       nullptr,
       {many("homeAngleOffset", "home angle offset (elevation, azimuth)",
             {v.homeAngleOffset.x, v.homeAngleOffset.y}),
        one("resetDistance", "birdbath reset distance", v.resetDistance, "mm")}});
  sections.push_back(
      {"adm",
       "ADM",
       {many("distanceParameters", "distance parameters", widen(v.dist, kAdmDistanceParamCount)),
        many("intensityParameters", "intensity parameters",
             widen(v.intensity, ZORVIN::kAdmIntensityParamCount)),
        many("rotationCoefficients", "rotation coefficients",
             widen(v.rotation, ZORVIN::kAdmRotationCoefCount)),
        many("linear", "linear term a, b", {v.linearA, v.linearB}),
        many("linearCoefficients", "linear coefficients", widen(v.linearCoefs, 3)),
        many("thermalFactors", "thermal factors (warming, stable)", widen(v.thermal, 2), "mm/V"),
        one("referenceTemperature", "reference temperature", v.tempThreshold, "V"),
        one("thermalRateBreakpoint", "thermal rate breakpoint", v.rateBK, "V"),
        one("maximumWaitHours", "maximum wait", v.maxWait, "h"),
        many("intensityBreakpoints", "intensity breakpoints", widen(v.breakpoints, 2), "V"),
        one("cutoffIntensity", "cutoff intensity", v.cutoff, "V"),
        many("referencePair", "reference pair", {v.reference.x, v.reference.y}),
        one("targetOffset", "target (SMR) offset", v.targetOffset, "mm"),
        one("abcInitialOffset", "ABC initial offset", v.abcInitial, "mm"),
        many("userParameters", "user parameters", widen(v.user, ZORVIN::kAdmUserParamCount))}});
  sections.push_back(
      {nullptr,
       nullptr,
       {many("opticalReference", "optical reference p0..p7",
             widen(v.optical, ZORVIN::kOpticalReferenceCount)),
        many("rztTolerance", "RZT tolerance", widen(v.rztTolerance, 6)),
        one("cte", "CTE", v.cte),
        many("birdbathCalibration", "birdbath calibration (temperature, coefficient) x3",
             widen(v.birdbath, 2 * ZORVIN::kBirdbathValueCount))}});
  return sections;
}

void showValuesText(std::ostream& out, const std::vector<ShownSection>& sections) {
  for (const ShownSection& section : sections) {
    const char* indent = section.label != nullptr ? "  " : "";
    if (section.label != nullptr) out << section.label << ":\n";
    for (const ShownValues& group : section.groups) {
      std::string text;
      for (double value : group.values) {
        if (!text.empty()) text += "  ";
        text += format("%.9g", value);
      }
      out << indent << group.label << ": " << text;
      if (*group.unit != '\0') out << " " << group.unit;
      out << "\n";
    }
  }
}

void showValuesJson(std::ostream& out, const std::vector<ShownSection>& sections) {
  for (const ShownSection& section : sections) {
    const char* indent = section.key != nullptr ? "    " : "  ";
    if (section.key != nullptr) out << "  \"" << section.key << "\": {\n";
    for (std::size_t i = 0; i < section.groups.size(); ++i) {
      const ShownValues& group = section.groups[i];
      std::string value = group.list ? "[" : "";
      for (std::size_t k = 0; k < group.values.size(); ++k) {
        value += (k > 0 ? ", " : "") + jsonNumber(group.values[k]);
      }
      if (group.list) value += "]";
      const bool last = section.key != nullptr && i + 1 == section.groups.size();
      out << indent << "\"" << group.key << "\": " << value << (last ? "\n" : ",\n");
    }
    if (section.key != nullptr) out << "  },\n";
  }
}

// "entries 3, 6, 22, 23": the kinematic entries the file holds in degrees.
std::string radianEntries() {
  bool degrees[ZORVIN::kinematic::kBlockSize] = {};
  std::size_t count = 0;
  const ZORVIN::PrmField* fields = ZORVIN::prmFields(count);
  for (std::size_t i = 0; i < count; ++i) {
    const ZORVIN::PrmField& f = fields[i];
    if (f.kinematicUse != ZORVIN::PrmKinematicUse::kFilledAtLoad || !f.degrees) continue;
    for (int j = 0; j < f.count; ++j) degrees[f.kinematicEntry + j] = true;
  }
  std::string text;
  for (int e = 0; e < ZORVIN::kinematic::kBlockSize; ++e) {
    if (degrees[e]) text += (text.empty() ? "entries " : ", ") + std::to_string(e);
  }
  return text;
}

void showText(std::ostream& out, const fs::path& path, const PrmDocument& doc, const PrmView& v,
              bool lines) {
  auto header = [&doc](int i) {
    return doc.header[i] ? printable(*doc.header[i], 60) : std::string("?");
  };
  out << displayPath(path) << "\n";
  out << format("  version %s (%.6g), carried text \"%s\", device \"%s\", ADM B-spline id \"%s\"\n",
                header(0).c_str(), static_cast<double>(v.version), header(1).c_str(),
                header(2).c_str(), header(3).c_str());
  out << format("  level tables: tails of %d values%s\n", levelTailLength(doc.levelParams),
                doc.levelParamsDetected ? " (from the file's layout)" : "");
  out << format("kinematic block (%d floats; %s in radians):\n", ZORVIN::kinematic::kBlockSize,
                radianEntries().c_str());
  constexpr int kColumns = 4;
  for (int row = 0; row < ZORVIN::kinematic::kBlockSize / kColumns; ++row) {
    std::string text = " ";
    for (int i = row * kColumns; i < row * kColumns + kColumns; ++i) {
      // 15 characters hold any float at 9 digits ("-1.23456789e-05").
      text += format("  [%2d] %-15.9g", i, static_cast<double>(v.kinematic[i]));
    }
    text.erase(text.find_last_not_of(' ') + 1);
    out << text << "\n";
  }
  out << "encoder tables:\n";
  printEncoder(out, "azimuth", v.azTable);
  printEncoder(out, "elevation", v.elTable);
  out << "level tables:\n";
  printLevel(out, "X", v.levelRaw[0], v.levelCalibrated[0], v.levelParameters[0], doc.levelParams);
  printLevel(out, "Y", v.levelRaw[1], v.levelCalibrated[1], v.levelParameters[1], doc.levelParams);
  out << "home positions (first, second, third):\n";
  for (int i = 0; i < 3; ++i) {
    out << format("  %d  %.9g  %.9g  %.9g\n", i, static_cast<double>(v.home[i].first),
                  static_cast<double>(v.home[i].second), static_cast<double>(v.home[i].third));
  }
  showValuesText(out, describeValues(v));
  out << format("RZT slopes: %s %.9g %.9g\n", v.slopeFlag ? "from the file" : "none in the file,",
                static_cast<double>(v.slopes[0]), static_cast<double>(v.slopes[1]));
  if (lines) printFixedLines(out, doc);
}

void showJson(std::ostream& out, const fs::path& path, const PrmDocument& doc, const PrmView& v) {
  auto header = [&doc](int i) { return doc.header[i] ? jsonString(*doc.header[i]) : "null"; };
  auto level = [&](int i) {
    const std::size_t n = v.levelCalibrated[i].size();
    std::string text = "{\"points\": " + std::to_string(n);
    if (v.levelRaw[i].size() >= 3) {
      text += ", \"raw\": " + jsonList(v.levelRaw[i].data(), n);
      text += ", \"calibrated\": " + jsonList(v.levelCalibrated[i]);
      text += ", \"limits\": " + jsonList(v.levelRaw[i].data() + n, 2);
      text += ", \"scale\": " + jsonNumber(v.levelRaw[i][n + 2]);
    }
    if (doc.levelParams) text += ", \"parameters\": " + jsonList(v.levelParameters[i], 2);
    return text + "}";
  };
  auto pairs = [](const std::vector<float>& table) {
    std::string text = "[";
    for (std::size_t i = 0; i + 1 < table.size(); i += 2) {
      if (i > 0) text += ", ";
      text += "[" + jsonNumber(table[i]) + ", " + jsonNumber(table[i + 1]) + "]";
    }
    return text + "]";
  };
  out << "{\n";
  out << "  \"file\": " << jsonString(displayPath(path)) << ",\n";
  out << "  \"version\": " << header(0) << ",\n";
  out << "  \"versionNumber\": " << jsonNumber(v.version) << ",\n";
  out << "  \"carriedText\": " << header(1) << ",\n";
  out << "  \"deviceNumber\": " << header(2) << ",\n";
  out << "  \"splineId\": " << header(3) << ",\n";
  out << "  \"levelParams\": " << (doc.levelParams ? "true" : "false") << ",\n";
  out << "  \"kinematicBlock\": " << jsonList(v.kinematic, ZORVIN::kinematic::kBlockSize) << ",\n";
  out << "  \"encoderTables\": {\"azimuth\": " << pairs(v.azTable)
      << ", \"elevation\": " << pairs(v.elTable) << "},\n";
  out << "  \"levelTables\": {\"x\": " << level(0) << ", \"y\": " << level(1) << "},\n";
  out << "  \"homePositions\": [";
  for (int i = 0; i < 3; ++i) {
    out << (i > 0 ? ", " : "") << "[" << jsonNumber(v.home[i].first) << ", "
        << jsonNumber(v.home[i].second) << ", " << jsonNumber(v.home[i].third) << "]";
  }
  out << "],\n";
  showValuesJson(out, describeValues(v));
  out << "  \"rztSlopes\": {\"inFile\": " << (v.slopeFlag ? "true" : "false")
      << ", \"values\": " << jsonList(v.slopes, 2) << "},\n";
  out << "  \"lines\": {";
  for (int n = ZORVIN::kPrmFirstFixedLine; n <= ZORVIN::kPrmLastFixedLine; ++n) {
    out << (n > 1 ? ", " : "") << "\"" << n << "\": [";
    for (std::size_t k = 0; k < doc.fixed[n].size(); ++k) {
      const PrmValue& value = doc.fixed[n][k];
      out << (k > 0 ? ", " : "") << (value.value ? jsonNumber(*value.value) : "null");
    }
    out << "]";
  }
  out << "}\n}\n";
}

}  // namespace

void addPrmCommands(CLI::App& app, ToolContext& context) {
  CLI::App* prm = app.add_subcommand("prm", "Look into PRM parameter files");
  prm->require_subcommand(1, 1);
  prm->footer("Run 'trackercomp prm COMMAND --help' for the options of a command.");

  struct ShowOptions {
    std::string file;
    bool json = false;
    bool lines = false;
    std::string level;
  };
  auto show = std::make_shared<ShowOptions>();
  CLI::App* showCommand =
      prm->add_subcommand("show", "Print what the library loads from a PRM file");
  showCommand->footer(
      "Header, kinematic block, encoder and level tables, home positions, ADM,\n"
      "optical-reference and birdbath parameters, RZT slopes and CTE.");
  showCommand->add_option("FILE", show->file, "PRM file")->type_name("")->required();
  showCommand->add_flag("--json", show->json, "Print JSON instead of text");
  showCommand->add_flag("--lines", show->lines, "Also list every fixed line's values (text form)");
  addLevelParamsOption(*showCommand, show->level);
  showCommand->callback([show, &context] {
    context.action = [show, &context] {
      const PrmDocument doc = readPrmDocument(show->file, levelParamsChoice(show->level));
      std::unique_ptr<CPrmManager> manager = loadPrm(show->file, doc.levelParams);
      const PrmView view = viewOf(*manager);
      if (show->json) {
        showJson(context.out, show->file, doc, view);
      } else {
        showText(context.out, show->file, doc, view, show->lines);
      }
    };
  });

  struct CheckOptions {
    std::string file;
    std::string level;
    bool json = false;
  };
  auto check = std::make_shared<CheckOptions>();
  CLI::App* checkCommand =
      prm->add_subcommand("check", "Report what a load of a PRM file repairs or rejects");
  checkCommand->footer(
      "Table counts, unreadable values, the birdbath temperatures and coefficients of line 52,\n"
      "line 53, the slope values, defaults taken at load, missing sections and the layout,\n"
      "each with its file line. Exit code 1 when the library would not load the file or the\n"
      "report holds an error (the default start-up refuses such a file).");
  checkCommand->add_option("FILE", check->file, "PRM file")->type_name("")->required();
  addLevelParamsOption(*checkCommand, check->level);
  checkCommand->add_flag("--json", check->json, "Print JSON instead of text");
  checkCommand->callback([check, &context] {
    context.action = [check, &context] {
      if (!checkPrm(check->file, levelParamsChoice(check->level), context.out, check->json)) {
        fail(displayPath(check->file) +
             " would not load, or the default start-up would refuse it (see the report above)");
      }
    };
  });

  struct DiffOptions {
    std::string a;
    std::string b;
    double tolerance = 0.0;
    std::string level;
    bool json = false;
  };
  auto diff = std::make_shared<DiffOptions>();
  CLI::App* diffCommand = prm->add_subcommand("diff", "Compare two PRM files value by value");
  diffCommand->footer(
      "One line per difference: the PRM line and value (with what it holds), A -> B, the\n"
      "change, and the file line in each file. Header, level-table layout, every fixed line,\n"
      "the four tables, [rztslope], [cte] and other tagged lines are compared. Exit code 0\n"
      "whether or not the files differ; 1 when one of them cannot be read.");
  diffCommand->add_option("A", diff->a, "first PRM file")->type_name("")->required();
  diffCommand->add_option("B", diff->b, "second PRM file")->type_name("")->required();
  diffCommand
      ->add_option("--tolerance", diff->tolerance,
                   "Ignore differences of at most this much (in the values' units)")
      ->check(finiteNumber())
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  addLevelParamsOption(*diffCommand, diff->level);
  diffCommand->add_flag("--json", diff->json, "Print JSON instead of text");
  diffCommand->callback([diff, &context] {
    context.action = [diff, &context] {
      requireSeparateInputs({{"A", diff->a}, {"B", diff->b}});
      const std::optional<bool> level = levelParamsChoice(diff->level);
      const PrmDocument a = readPrmDocument(diff->a, level);
      const PrmDocument b = readPrmDocument(diff->b, level);
      if (a.empty || b.empty) failIn(a.empty ? diff->a : diff->b, 0, "is empty");
      // Values of a file the library does not load mean nothing to compare.
      for (const PrmDocument* doc : {&a, &b}) {
        if (doc->walkResult == 0) continue;
        const fs::path& file = doc == &a ? diff->a : diff->b;
        std::vector<ZORVIN::LoadFinding> found;
        const int result = loadPrmFindings(file, doc->levelParams, found);
        for (const ZORVIN::LoadFinding& f : found) {
          if (f.kind != ZORVIN::kFindingError) continue;
          failIn(displayPath(file), f.line,
                 "does not load: " + f.message + " (see 'trackercomp prm check')");
        }
        failIn(displayPath(file), 0,
               "does not load: " + resultText(result) + " (see 'trackercomp prm check')");
      }
      if (diff->json) {
        std::vector<std::string> items;
        const int count = diffPrm(a, b, diff->tolerance, context.out, &items);
        context.out << "{\"a\": " << jsonString(diff->a) << ", \"b\": " << jsonString(diff->b)
                    << ", \"count\": " << count << ", \"differences\": [";
        for (std::size_t i = 0; i < items.size(); ++i) context.out << (i > 0 ? ", " : "") << items[i];
        context.out << "]}\n";
        return;
      }
      const int count = diffPrm(a, b, diff->tolerance, context.out, nullptr);
      context.out << (count == 0   ? std::string("no differences")
                      : count == 1 ? std::string("1 difference")
                                   : format("%d differences", count))
                  << " (A = " << displayPath(diff->a) << ", B = " << displayPath(diff->b) << ")\n";
    };
  });
}

}  // namespace tctools
