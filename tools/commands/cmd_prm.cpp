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
#include "tools/text/description.h"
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
  // The fields start at zero or empty, so a value that its accessor does not fill in is shown as
  // zero instead of as leftover memory.
  float version = 0.0f;
  std::string device;
  float kinematic[ZORVIN::kinematic::kBlockSize] = {};
  std::vector<float> azTable, elTable;
  // Index 0 is the X level and index 1 the Y level. A raw vector is three longer than its
  // calibrated one, since two limits and a scale follow the points.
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
  // Tells whether the slopes came from the file. The text needs it, because the two values are
  // printed in either case.
  bool slopeFlag = false;
  float slopes[2] = {};
  float rztTolerance[6] = {};
  double cte = 0.0;
  float birdbath[6] = {};
};

}  // namespace

// Turns the layout flag into the number of values at the end of a level table. It stands outside
// the unnamed namespace so that other sources can call it.
int levelTailLength(bool levelParams) {
  return levelParams ? ZORVIN::kPrmLevelTailWithParameters : ZORVIN::kPrmLevelTailLength;
}

namespace {

// Converts to plain ASCII and replaces each other character with '?', so the result can go into
// any output. Stops at the terminating null, which the input must have.
std::string narrow(const wchar_t* wide) {
  std::string text;
  for (; *wide != L'\0'; ++wide) {
    // wchar_t is signed on Linux and unsigned on Windows.
    text += static_cast<unsigned long>(*wide) < 128 ? static_cast<char>(*wide) : '?';
  }
  return text;
}

// Copies the loaded values out of the manager so that the describing functions work on plain data.
// For the tables the size is asked first, the vector is sized from it, and its storage is then
// handed to the accessor. A table whose size query fails stays empty, which is later shown as
// "none".
PrmView viewOf(CPrmManager& prm) {
  PrmView v;
  prm.getPRMFileVersionNumber(v.version);
  wchar_t device[16] = {};
  // The device number is taken over only when the call returns 0, otherwise the text stays empty.
  // The zeroed buffer guarantees that narrow finds an end if the accessor writes fewer than 16
  // characters.
  if (prm.getDevNumber(device) == 0) v.device = narrow(device);
  // Shared by several calls below as their count argument. Its value is meaningful only right
  // after the call that set it, so a new use has to follow its own query directly.
  int count = 0;
  prm.getCalibrationFactors(v.kinematic, count);
  if (prm.getAzParamSize(count) == 0 && count > 0) {
    // The table is a flat run of angle and error pairs, so 120 pairs need 240 floats.
    v.azTable.resize(2 * static_cast<std::size_t>(count));
    prm.getAzCalibrationTable(v.azTable.data(), count);
  }
  if (prm.getElParamSize(count) == 0 && count > 0) {
    v.elTable.resize(2 * static_cast<std::size_t>(count));
    prm.getElCalibrationTable(v.elTable.data(), count);
  }
  unsigned int points = 0;
  if (prm.getLevelXParamSize(points) == 0) {
    // The raw side also receives the two limits and the scale behind its points, so it needs three
    // more places than the calibrated side. For 5 points that is 8 against 5.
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
  // The accessor gets an array of three, of which the view keeps the first value.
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

namespace {

// Fails with the reader's first error (its file line and value) when the
// load failed or holds an error, which the default start-up refuses: the
// values of such a file are not what a tracker would run on (a letter for a
// digit shifts every value after it).
void requireStartupLoad(const fs::path& path, int result,
                        const std::vector<ZORVIN::LoadFinding>& found, const std::string& refused,
                        const std::string& hint) {
  // A load can succeed and still hold an error finding. The reason then names the start-up as the
  // one that refuses, while a failed load uses the caller's own wording.
  const std::string why = result == ZORVIN::kResultOk ? "the default start-up refuses it: " : refused;
  // Findings of other kinds, such as repairs, are passed over here. The first error ends the
  // function through failIn with its file line.
  for (const ZORVIN::LoadFinding& f : found) {
    if (f.kind == ZORVIN::kFindingError) failIn(displayPath(path), f.line, why + f.message + hint);
  }
  // Covers a load that failed without an error finding. The result code is then the only reason
  // available, and there is no line to name.
  if (result != ZORVIN::kResultOk) failIn(displayPath(path), 0, refused + resultText(result) + hint);
}

}  // namespace

// Loads the file into a fresh manager; fails naming the file, the line and
// the value unless the default start-up would take it.
std::unique_ptr<CPrmManager> loadPrm(const fs::path& path, bool levelParams) {
  // An empty or blank file gets a plain message of its own before the library is asked to read it.
  if (trim(readInputFile(path, kPrmLimit)).empty()) failIn(displayPath(path), 0, "is empty");
  auto prm = std::make_unique<CPrmManager>();
  std::wstring wide = widePath(path);
  // The library takes the layout as an int, with 1 meaning that the level tables carry the
  // parameter pairs. Callers pass the flag that readPrmDocument settled on, so that both readers
  // agree on where a table ends.
  int layout = levelParams ? 1 : 0;
  std::vector<ZORVIN::LoadFinding> found;
  const int result = prm->OpenFileWithFindings(wide.c_str(), layout, found);
  requireStartupLoad(path, result, found, "the library refused it: ",
                     " (run 'trackercomp prm check')");
  return prm;
}

namespace {

// The positions of the first smallest and the first largest of `count`
// values taken every `stride` from `offset`.
std::pair<std::size_t, std::size_t> extremes(const std::vector<float>& values, std::size_t offset,
                                             std::size_t stride, std::size_t count) {
  // Returns positions among the selected values and not indexes into the vector. In {0, 5, 90, -2,
  // 180, 5} with offset 1 and stride 2 the values are 5, -2, 5, giving low 1 and high 0. The
  // strict comparisons keep the first of equal values. A count of 0 also returns 0, 0, so callers
  // must rule out an empty table before using the positions.
  std::size_t low = 0;
  std::size_t high = 0;
  for (std::size_t i = 1; i < count; ++i) {
    if (values[offset + i * stride] < values[offset + low * stride]) low = i;
    if (values[offset + i * stride] > values[offset + high * stride]) high = i;
  }
  return {low, high};
}

// An encoder table: every pair in JSON; the text gives the count and the
// ranges of the angles and of the errors.
void describeEncoder(Description& shown, Entry& tables, const char* key, const char* name,
                     const std::vector<float>& table) {
  Entry& pairs = tables.list(key).jsonOnly();
  const std::size_t count = table.size() / 2;
  // Pointers to the entries are kept so that the text line can show the very entries that the JSON
  // list holds, picked by position once the extremes are known.
  std::vector<Entry*> angles, errors;
  for (std::size_t i = 0; i < count; ++i) {
    Entry& pair = pairs.list();
    angles.push_back(&pair.number(table[2 * i]));
    errors.push_back(&pair.number(table[2 * i + 1]));
  }
  // Returns before the extremes are used, since angles and errors hold nothing to point at. In
  // JSON the list is still present, but empty.
  if (count == 0) {
    shown.line(format("  %-10s none", name));
    return;
  }
  const auto [angleLow, angleHigh] = extremes(table, 0, 2, count);
  const auto [errorLow, errorHigh] = extremes(table, 1, 2, count);
  shown.line(format("  %-10s %zu pairs, ", name, count) +
                 "angles %.6g .. %.6g deg, errors %.6g .. %.6g arcsec",
             {*angles[angleLow], *angles[angleHigh], *errors[errorLow], *errors[errorHigh]});
}

// A level table: its points in JSON; the text gives the count and the
// ranges, then the tail.
void describeLevel(Description& shown, Entry& tables, const char* key, const char* name,
                   const std::vector<float>& raw, const std::vector<float>& calibrated,
                   const float* parameters, bool carried) {
  // The layout string and the field list are built side by side, so every placeholder added to one
  // needs its field added to the other in the same order.
  Entry& level = tables.group(key);
  const std::size_t n = calibrated.size();
  Entry& points = level.integer("points", static_cast<long long>(n));
  std::string layout = format("  %-3s ", name);
  Entry::FieldList fields;
  // A table that was read has at least the three tail values, even with no points. A shorter
  // vector therefore means that viewOf got no table.
  if (raw.size() < 3) {
    layout += "none";
    points.jsonOnly();
  } else {
    layout += "%zu points";
    fields.push_back(points);
    Entry& rawList = level.numbers("raw", raw.data(), n).jsonOnly();
    Entry& calibratedList = level.numbers("calibrated", calibrated.data(), n).jsonOnly();
    // A table with a tail but no points skips the ranges, since there is no element to pick, and
    // still shows its limits and scale.
    if (n > 0) {
      const auto [rawLow, rawHigh] = extremes(raw, 0, 1, n);
      const auto [low, high] = extremes(calibrated, 0, 1, n);
      layout += ", raw %.6g .. %.6g, calibrated %.6g .. %.6g";
      for (const Entry* e :
           {rawList.children()[rawLow].get(), rawList.children()[rawHigh].get(),
            calibratedList.children()[low].get(), calibratedList.children()[high].get()}) {
        fields.push_back(*e);
      }
    }
    layout += ", limits %.6g, scale %.6g";
    // The tail starts right behind the n points: limits at n and n + 1, scale at n + 2. For 5
    // points these are positions 5, 6 and 7.
    fields.push_back(level.numbers("limits", raw.data() + n, 2));
    fields.push_back(level.number("scale", raw[n + 2]));
  }
  // The pair is described only when the file's layout has it. If the table itself is absent, the
  // pair goes to JSON alone, because the text line already ends in "none".
  if (carried) {
    Entry& pair = level.numbers("parameters", parameters, 2);
    if (raw.size() < 3) {
      pair.jsonOnly();
    } else {
      layout += ", level parameters %.6g";
      fields.push_back(pair);
    }
  }
  shown.line(layout, fields);
}

// Every fixed line's values as read, null where one is missing; the text
// lists them with --lines.
void describeFixedLines(Description& shown, const PrmDocument& doc, bool text) {
  // The lines are part of the JSON whether or not --lines was given. Without it they are marked
  // JSON only, and no text is produced for them.
  Entry& lines = shown.group("lines");
  if (!text) {
    lines.jsonOnly();
  } else {
    shown.line("fixed lines (value by value as read; '?' missing):");
  }
  for (int n = ZORVIN::kPrmFirstFixedLine; n <= ZORVIN::kPrmLastFixedLine; ++n) {
    // The key is the line's number written as text. A missing value keeps its place in the list as
    // null, so the values after it do not move to a wrong position.
    Entry& values = lines.list(std::to_string(n)).separatedBy("  ");
    for (const PrmValue& v : doc.fixed[n]) {
      if (v.value) {
        values.number(*v.value);
      } else {
        values.null().shownAs("?");
      }
    }
    if (text) {
      shown.line(format("  %2d %-55s", n, ZORVIN::prmLineMeaning(n).c_str()) +
                     (doc.fixed[n].empty() ? "" : "  %.9g"),
                 {values});
    }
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
  // An empty string, not a null pointer, stands for no unit, because describeSections reads its
  // first character.
  const char* unit;
};

// A section may have a key without a label or the reverse, since the two are tested separately.
// With both null its groups appear at the top level without a heading or indent.
struct ShownSection {
  const char* key;    // nullptr: the values stand at the top level
  const char* label;  // text heading (nullptr: none)
  std::vector<ShownValues> groups;
};

// Reads exactly count values, so the array must hold that many. Going from float to double changes
// no value.
std::vector<double> widen(const float* values, int count) {
  return std::vector<double>(values, values + count);
}

// The one place that decides which values are shown, under what name and in what order. Adding an
// accessor's value to the output takes a field in PrmView, a line in viewOf and an entry here, and
// both output forms follow.
std::vector<ShownSection> describeValues(const PrmView& v) {
  using ZORVIN::kAdmDistanceParamCount;
  // The two helpers differ in the list flag: a value from one becomes a bare JSON number, while
  // many gives a list whatever its length.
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

void describeSections(Description& shown, const std::vector<ShownSection>& sections) {
  for (const ShownSection& section : sections) {
    // Without a key the values go straight into the description itself, otherwise into a group
    // named after the section.
    Entry& into = section.key != nullptr ? shown.group(section.key).spread() : shown;
    const char* indent = section.label != nullptr ? "  " : "";
    if (section.label != nullptr) shown.line(std::string(section.label) + ":");
    for (const ShownValues& group : section.groups) {
      // A group that is not a list shows its front value, so it must hold at least one. The helper
      // that builds such groups gives them exactly one.
      Entry& values = group.list ? into.numbers(group.key, group.values).separatedBy("  ")
                                 : into.number(group.key, group.values.front());
      shown.line(std::string(indent) + group.label + ": %.9g" +
                     (*group.unit != '\0' ? std::string(" ") + group.unit : std::string()),
                 {values});
    }
  }
}

// "entries 3, 6, 22, 23": the kinematic entries the file holds in degrees.
std::string radianEntries() {
  // One flag per kinematic entry. Collecting flags first puts the numbers in ascending order and
  // names an entry once, whatever the order of the field table.
  bool degrees[ZORVIN::kinematic::kBlockSize] = {};
  std::size_t count = 0;
  const ZORVIN::PrmField* fields = ZORVIN::prmFields(count);
  for (std::size_t i = 0; i < count; ++i) {
    const ZORVIN::PrmField& f = fields[i];
    // Keeps the fields that are copied into the kinematic block at load and that the file gives in
    // degrees. Those are the entries the heading announces as radians.
    if (f.kinematicUse != ZORVIN::PrmKinematicUse::kFilledAtLoad || !f.degrees) continue;
    // A field can cover several entries in a row. One that starts at entry 22 with a count of 2
    // marks 22 and 23.
    for (int j = 0; j < f.count; ++j) degrees[f.kinematicEntry + j] = true;
  }
  std::string text;
  for (int e = 0; e < ZORVIN::kinematic::kBlockSize; ++e) {
    if (degrees[e]) text += (text.empty() ? "entries " : ", ") + std::to_string(e);
  }
  return text;
}

// Puts two readings of the same file side by side: doc holds the text as it stands in the file, v
// what the library made of it. The order of the calls here is the order of the printed sections.
void describePrm(Description& shown, const fs::path& path, const PrmDocument& doc,
                 const PrmView& v, bool lines) {
  shown.spread();
  shown.line("%s", {shown.string("file", displayPath(path))});
  // A missing header text becomes null in JSON and '?' in the text. One that is there goes into
  // JSON in full, and the text form gets a printable version limited by the 60.
  const auto header = [&shown, &doc](const char* key, int i) -> Entry& {
    if (!doc.header[i]) return shown.null(key).shownAs("?");
    return shown.string(key, *doc.header[i]).shownAs(printable(*doc.header[i], 60));
  };
  Entry& version = header("version", 0);
  Entry& versionNumber = shown.number("versionNumber", v.version);
  Entry& carried = header("carriedText", 1);
  Entry& device = header("deviceNumber", 2);
  Entry& spline = header("splineId", 3);
  shown.line("  version %s (%.6g), carried text \"%s\", device \"%s\", ADM B-spline id \"%s\"",
             {version, versionNumber, carried, device, spline});
  // The tail length is what the flag means.
  Entry& levelParams = shown.flag("levelParams", doc.levelParams)
                           .shownAs(std::to_string(levelTailLength(doc.levelParams)));
  // Says whether the layout was worked out from the file. The text is either a remark or empty, so
  // the line needs no second format.
  Entry& detected = shown.flag("levelParamsFromLayout", doc.levelParamsDetected)
                        .shownAs(doc.levelParamsDetected ? " (from the file's layout)" : "");
  shown.line("  level tables: tails of %s values%s", {levelParams, detected});
  shown.line(format("kinematic block (%d floats; %s in radians):", ZORVIN::kinematic::kBlockSize,
                    radianEntries().c_str()));
  Entry& block = shown.numbers("kinematicBlock", v.kinematic, ZORVIN::kinematic::kBlockSize);
  constexpr int kColumns = 4;
  // Prints the block four entries to a row. The division drops a remainder, so a block size that
  // is not a multiple of four would leave its last entries out of the text, though not out of the
  // JSON.
  for (int row = 0; row < ZORVIN::kinematic::kBlockSize / kColumns; ++row) {
    std::string layout = " ";
    Entry::FieldList fields;
    for (int i = row * kColumns; i < row * kColumns + kColumns; ++i) {
      // 15 characters hold any float at 9 digits ("-1.23456789e-05"); the
      // last of a row takes no padding.
      layout += format("  [%2d] ", i) + (i + 1 < row * kColumns + kColumns ? "%-15.9g" : "%.9g");
      // The row refers to the children of the block's list, so text and JSON share the same
      // entries and no value is stored twice.
      fields.push_back(*block.children()[static_cast<std::size_t>(i)]);
    }
    shown.line(layout, fields);
  }
  shown.line("encoder tables:");
  Entry& encoder = shown.group("encoderTables");
  describeEncoder(shown, encoder, "azimuth", "azimuth", v.azTable);
  describeEncoder(shown, encoder, "elevation", "elevation", v.elTable);
  shown.line("level tables:");
  Entry& levels = shown.group("levelTables");
  describeLevel(shown, levels, "x", "X", v.levelRaw[0], v.levelCalibrated[0], v.levelParameters[0],
                doc.levelParams);
  describeLevel(shown, levels, "y", "Y", v.levelRaw[1], v.levelCalibrated[1], v.levelParameters[1],
                doc.levelParams);
  shown.line("home positions (first, second, third):");
  Entry& home = shown.list("homePositions");
  for (int i = 0; i < 3; ++i) {
    Entry& position = home.list().separatedBy("  ");
    position.number(v.home[i].first);
    position.number(v.home[i].second);
    position.number(v.home[i].third);
    shown.line(format("  %d  ", i) + "%.9g", {position});
  }
  describeSections(shown, describeValues(v));
  Entry& slopes = shown.group("rztSlopes");
  // The text for a file without slopes ends in a comma because the two values follow it on the
  // same line.
  Entry& inFile = slopes.flag("inFile", v.slopeFlag)
                      .shownAs(v.slopeFlag ? "from the file" : "none in the file,");
  shown.line("RZT slopes: %s %.9g", {inFile, slopes.numbers("values", v.slopes, 2)});
  describeFixedLines(shown, doc, lines);
}

}  // namespace

// Declares show, check and diff. Each callback does no more than store its work in context.action,
// with the options held by a shared_ptr that the action copies, since this function has returned
// by the time it runs.
void addPrmCommands(CLI::App& app, ToolContext& context) {
  CLI::App* prm = app.add_subcommand("prm", "Look into PRM parameter files");
  prm->require_subcommand(1, 1);
  prm->footer("Run 'trackercomp prm COMMAND --help' for the options of a command.");

  struct ShowOptions {
    std::filesystem::path file;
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
  addPathOption(*showCommand, "FILE", show->file, "PRM file")->type_name("")->required();
  showCommand->add_flag("--json", show->json, "Print JSON instead of text");
  showCommand->add_flag("--lines", show->lines, "Also list every fixed line's values (text form)");
  addLevelParamsOption(*showCommand, show->level);
  showCommand->callback([show, &context] {
    context.action = [show, &context] {
      // The document is read first because it settles the level-table layout when the option
      // leaves it open. The library load then gets that same answer, so the two readings cannot
      // disagree on the layout.
      const PrmDocument doc = readPrmDocument(show->file, levelParamsChoice(show->level));
      std::unique_ptr<CPrmManager> manager = loadPrm(show->file, doc.levelParams);
      const PrmView view = viewOf(*manager);
      Description shown;
      describePrm(shown, show->file, doc, view, show->lines);
      context.out << shown.render(show->json);
    };
  });

  struct CheckOptions {
    std::filesystem::path file;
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
  addPathOption(*checkCommand, "FILE", check->file, "PRM file")->type_name("")->required();
  addLevelParamsOption(*checkCommand, check->level);
  checkCommand->add_flag("--json", check->json, "Print JSON instead of text");
  checkCommand->callback([check, &context] {
    context.action = [check, &context] {
      Description shown;
      const bool passes = checkPrm(check->file, levelParamsChoice(check->level), shown);
      // The report is written before the failure is raised, since it holds the reasons that the
      // error message refers to.
      context.out << shown.render(check->json);
      if (!passes) {
        fail(displayPath(check->file) +
             " would not load, or the default start-up would refuse it (see the report above)");
      }
    };
  });

  struct DiffOptions {
    std::filesystem::path a;
    std::filesystem::path b;
    // An absolute difference in the unit of the value concerned, not a percentage. The default of
    // 0 ignores no difference.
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
  addPathOption(*diffCommand, "A", diff->a, "first PRM file")->type_name("")->required();
  addPathOption(*diffCommand, "B", diff->b, "second PRM file")->type_name("")->required();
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
      // The same choice applies to both files. When it leaves the layout open, each document
      // settles its own, and the load check below uses that document's result.
      const std::optional<bool> level = levelParamsChoice(diff->level);
      const PrmDocument a = readPrmDocument(diff->a, level);
      const PrmDocument b = readPrmDocument(diff->b, level);
      // Empty files are refused before the load check to give them a plain message. If both are
      // empty, A is the one named.
      if (a.empty || b.empty) failIn(displayPath(a.empty ? diff->a : diff->b), 0, "is empty");
      // Values of a file the start-up does not take mean nothing to compare.
      for (const PrmDocument* doc : {&a, &b}) {
        // The loop visits the two documents, and comparing the address tells which path belongs to
        // the current one.
        const fs::path& file = doc == &a ? diff->a : diff->b;
        std::vector<ZORVIN::LoadFinding> found;
        // The load is wanted for its result and findings alone, since the comparison itself works
        // on the two documents. A is checked before B, so with two bad files the message is about
        // A.
        const int result = loadPrmFindings(file, doc->levelParams, found);
        requireStartupLoad(file, result, found, "does not load: ", " (see 'trackercomp prm check')");
      }
      Description shown;
      diffPrm(diff->a, diff->b, a, b, diff->tolerance, shown);
      context.out << shown.render(diff->json);
    };
  });
}

}  // namespace tctools
