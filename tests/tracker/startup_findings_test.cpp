// The start-up's findings: example files damaged the way a person or a bad
// disk damages them, each refused by the default (strict) start-up with a
// finding at the line of the fault, and each started as before without
// strict, findings filled all the same.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "tests/tracker/tracker_probe.h"
#include "trackercomp/startup.h"

namespace {

using trackertest::ProbeTracker;
using ZORVIN::LoadFinding;
using ZORVIN::LoadReport;
using ZORVIN::LoadStep;
using ZORVIN::TrackerFiles;

const std::string kExamples = TRACKERCOMP_EXAMPLES_DIR;

enum class Kind { kPrm, kBSpline, kLandform, kFlyTable };

struct Damage {
  const char* name;
  Kind kind;
  // Replaces the first `from` with `to` (every one when keepLines is -1);
  // an empty `from` keeps the first `keepLines` lines instead (a file cut
  // short).
  const char* from;
  const char* to;
  int keepLines;
  const char* step;       // the step that reports it
  int line;               // where the finding points
  const char* kind_;      // "error" or "note"
  const char* message;    // part of the finding's message
  bool lenientOk;         // the step's result without strict, as before
};

const Damage kDamages[] = {
    // A letter for a digit in line 51 of the PRM file (file line 149): the
    // lenient load zeroes the thermal factor and everything after it.
    {"PrmTypoAfterTheTables", Kind::kPrm, "0.030000\t1.000000\t0.050000", "0.030000\t1.000000\tO.050000",
     0, "PRM file", 149, "error", "line 51 value 2 (", true},
    // A typo in the first fixed line: the load fails at the first table,
    // and the finding names line 5, not the table's count.
    {"PrmTypoInTheFirstLine", Kind::kPrm, "0.850000\t0.012000", "0.850000\t0.0I2000", 0,
     "PRM file", 5, "error", "'0.0I2000' is not a number", false},
    {"PrmEndsBeforeLine51", Kind::kPrm, "", "", 140, "PRM file", 140, "error",
     "the file ends before line 43 value 0", true},
    {"BSplineCutShort", Kind::kBSpline, "", "", 10, "ADM B-spline file", 10, "error",
     "is cut short", true},
    {"BSplineLetter", Kind::kBSpline, "0.999999100", "0.9999991O0", 0, "ADM B-spline file", 0,
     "error", "'O0' is not a number", true},
    {"LandformLetter", Kind::kLandform, "0.443750000", "0.44375OOOO", 0, "landform surface", 3,
     "error", "grid point (1, 0): '0.44375OOOO' is not a number", true},
    {"LandformCutShort", Kind::kLandform, "", "", 100, "landform surface", 100, "error",
     "the file ends before", true},
    {"TableLetterInAList", Kind::kFlyTable, "5000.0, 15000.0", "5000.O, 15000.0", 0,
     "fly calibration table", 25, "error", "<PointsSet><IfmDistance> value 1: '5000.O'", true},
    {"TableWordForASetting", Kind::kFlyTable, "<StableRange>0.02<", "<StableRange>tight<", 0,
     "fly calibration table", 13, "error", "<StablePoint><StableRange>: 'tight' is not a number",
     true},
    {"TableWithoutCompensation", Kind::kFlyTable, "AdmFlyCompensation", "AdmFlyCompo", -1,
     "fly calibration table", 5, "error", "the table has no <AdmFlyCompensation> element", true},
};

std::string damaged(const std::string& text, const Damage& d) {
  if (*d.from == '\0') {
    std::size_t at = 0;
    for (int i = 0; i < d.keepLines && at != std::string::npos; ++i) {
      at = text.find('\n', at);
      if (at != std::string::npos) ++at;
    }
    return text.substr(0, at);
  }
  std::string out = text;
  const std::string from = d.from;
  std::size_t at = out.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  while (at != std::string::npos) {
    out.replace(at, from.size(), d.to);
    at = d.keepLines == -1 ? out.find(from, at + std::string(d.to).size()) : std::string::npos;
  }
  return out;
}

const LoadStep* findStep(const LoadReport& report, const std::string& name) {
  for (const LoadStep& step : report.steps) {
    if (step.name == name) return &step;
  }
  return nullptr;
}

class StartUpFindings : public ::testing::TestWithParam<Damage> {
 protected:
  TrackerFiles files(const Damage* damage) {
    const struct {
      Kind kind;
      const char* name;
      std::string TrackerFiles::*field;
    } kFiles[] = {{Kind::kPrm, "example.prm", &TrackerFiles::prm},
                  {Kind::kBSpline, "example_bspline.dat", &TrackerFiles::bspline},
                  {Kind::kLandform, "landform.dat", &TrackerFiles::landform},
                  {Kind::kFlyTable, "adm_parameter_table.xml", &TrackerFiles::flyTable}};
    TrackerFiles out;
    for (const auto& f : kFiles) {
      std::string text = tcsupport::readFile(kExamples + "/" + f.name);
      if (damage != nullptr && damage->kind == f.kind) text = damaged(text, *damage);
      const std::string path = dir_.file(std::string(damage != nullptr ? "bad_" : "") + f.name);
      tcsupport::writeFile(path, text);
      out.*(f.field) = path;
    }
    return out;
  }
  tcsupport::TempDir dir_;
};

TEST(StartUpFindingsClean, TheExampleFilesStartWithoutAnError) {
  tcsupport::TempDir dir;
  TrackerFiles files;
  files.prm = kExamples + "/example.prm";
  files.bspline = kExamples + "/example_bspline.dat";
  files.landform = kExamples + "/landform.dat";
  files.flyTable = dir.file("table.xml");
  tcsupport::writeFile(files.flyTable, tcsupport::readFile(kExamples + "/adm_parameter_table.xml"));
  ProbeTracker tracker;
  const LoadReport report = ZORVIN::loadTrackerFiles(tracker, files);
  EXPECT_TRUE(report.ok);
  for (const LoadStep& step : report.steps) {
    for (const LoadFinding& f : step.findings) {
      EXPECT_NE(f.kind, "error") << step.name << ": " << f.file << ":" << f.line << ": "
                                 << f.message;
    }
  }
}

TEST_P(StartUpFindings, StrictRefusesWithTheLineAndLenientStartsAsBefore) {
  const Damage& d = GetParam();
  for (bool strict : {true, false}) {
    SCOPED_TRACE(strict ? "strict" : "lenient");
    ProbeTracker tracker;
    TrackerFiles damagedFiles = files(&d);
    damagedFiles.strict = strict;
    if (d.kind == Kind::kLandform) {
      // Loaded over a good surface the module still says loaded; the step
      // tells the truth all the same.
      TrackerFiles good = files(nullptr);
      good.flyTable.clear();
      ASSERT_TRUE(ZORVIN::loadTrackerFiles(tracker, good).ok);
    }
    const LoadReport report = ZORVIN::loadTrackerFiles(tracker, damagedFiles);
    const LoadStep* step = findStep(report, d.step);
    ASSERT_NE(step, nullptr);
    const LoadFinding* found = nullptr;
    for (const LoadFinding& f : step->findings) {
      if (f.message.find(d.message) != std::string::npos) found = &f;
    }
    ASSERT_NE(found, nullptr) << [&] {
      std::string all;
      for (const LoadFinding& f : step->findings) {
        all += f.kind + " " + std::to_string(f.line) + " " + f.message + "\n";
      }
      return all;
    }();
    EXPECT_EQ(found->kind, d.kind_);
    if (d.line > 0) {
      EXPECT_EQ(found->line, d.line) << found->message;
    }
    EXPECT_NE(found->file.find("bad_"), std::string::npos) << found->file;
    EXPECT_EQ(step->ok, strict ? false : d.lenientOk);
    if (strict) {
      EXPECT_FALSE(report.ok);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    DamagedFiles, StartUpFindings, ::testing::ValuesIn(kDamages),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// A file that ends after line 51 is one the PRM format allows: a note, and
// the strict start-up takes it.
TEST(StartUpFindingsPrm, AFileEndingAfterLine51StartsWithANote) {
  tcsupport::TempDir dir;
  const std::string text = tcsupport::readFile(kExamples + "/example.prm");
  std::size_t at = 0;
  for (int i = 0; i < 149; ++i) at = text.find('\n', at) + 1;
  TrackerFiles files;
  files.prm = dir.file("short.prm");
  tcsupport::writeFile(files.prm, text.substr(0, at));
  ProbeTracker tracker;
  const LoadReport report = ZORVIN::loadTrackerFiles(tracker, files);
  EXPECT_TRUE(report.ok);
  const LoadStep* step = findStep(report, "PRM file");
  ASSERT_NE(step, nullptr);
  // Besides the example's two repairs of line 40, one note where it ends.
  int notes = 0;
  for (const LoadFinding& f : step->findings) {
    EXPECT_NE(f.kind, "error") << f.message;
    if (f.kind != "note") continue;
    ++notes;
    EXPECT_EQ(f.line, 149);
    EXPECT_EQ(f.file, files.prm);
    EXPECT_NE(f.message.find("the file ends before line 52"), std::string::npos) << f.message;
  }
  EXPECT_EQ(notes, 1);
}

// TinyXML's parser recurses once per level: a table nested far deeper than
// any table is refused before it is parsed, with its line.
TEST(StartUpFindingsTable, ADeeplyNestedTableIsRefusedNotParsed) {
  tcsupport::TempDir dir;
  std::string deep = "<AdmParameterTable>\n";
  for (int i = 0; i < 200000; ++i) deep += "<x>";
  TrackerFiles files;
  files.prm = kExamples + "/example.prm";
  files.flyTable = dir.file("deep.xml");
  tcsupport::writeFile(files.flyTable, deep);
  ProbeTracker tracker;
  const LoadReport report = ZORVIN::loadTrackerFiles(tracker, files);
  EXPECT_FALSE(report.ok);
  const LoadStep* step = findStep(report, "fly calibration table");
  ASSERT_NE(step, nullptr);
  ASSERT_EQ(step->findings.size(), 1u);
  EXPECT_EQ(step->findings[0].line, 2);
  EXPECT_NE(step->findings[0].message.find("nested deeper than 32"), std::string::npos)
      << step->findings[0].message;
}

}  // namespace
