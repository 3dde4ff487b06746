// trackercomp field-check: the tool gives what the library gives on the same
// survey file, persists it, judges it against an MPE and refuses what it
// cannot use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "tests/tools/tool_test_util.h"
#include "tools/field_check/field_check_view.h"
#include "tools/field_check/survey_file.h"
#include "tools/session/session.h"
#include "trackercomp/field_check.h"

namespace {

using tctest::example;
using tctest::run;
namespace fs = std::filesystem;

// The numbers of the JSON array under `key`, nested arrays flattened.
std::vector<double> jsonArray(const std::string& json, const std::string& key) {
  std::vector<double> values;
  // The bracket is part of the search text, so a key that is absent or holds no array gives an
  // empty result. An empty array gives the same, which is why callers compare the size before they
  // index.
  std::size_t at = json.find("\"" + key + "\": [");
  if (at == std::string::npos) return values;
  at = json.find('[', at);
  // Counts open brackets so that the scan ends at the bracket that closes the first one: [[1, 2],
  // [3, 4]] takes the depth through 1, 2, 1, 2, 1, 0 and yields 1, 2, 3, 4.
  int depth = 0;
  for (; at < json.size(); ++at) {
    const char c = json[at];
    if (c == '[') ++depth;
    if (c == ']' && --depth == 0) break;
    if (c == '-' || (c >= '0' && c <= '9')) {
      char* end = nullptr;
      values.push_back(std::strtod(json.c_str() + at, &end));
      // The loop adds one again, so this stops on the number's last character. In "[12]" the end
      // is index 3, at becomes 2, and the next turn sees the closing bracket at 3; without the
      // minus one it would be skipped and the depth would never reach zero.
      at = static_cast<std::size_t>(end - json.c_str()) - 1;
    }
  }
  return values;
}

// Gives each test a fresh survey, written by the tool itself into the test's own folder. The tests
// then run the argument lists that solve() builds and, for the library's side, load trackers
// through tracker().
class FieldCheckTool : public ::testing::Test {
 protected:
  void SetUp() override {
    prm_ = example("example.prm");
    bspline_ = example("example_bspline.dat");
    survey_ = dir_.file("survey.tsv");
    // The seed, the target count and the misalignment are repeated in the first test's plan, and
    // other tests count on twelve targets; change them together.
    const tctest::Run simulated =
        run({"field-check", "simulate", "--prm", prm_, "--bspline", bspline_, "--out", survey_,
             "--seed", "7", "--targets", "12", "--misalign", kMisalign});
    // A fatal failure in SetUp keeps the test body from running, so no test works on a survey that
    // was not written.
    ASSERT_EQ(simulated.code, 0) << simulated.err;
    ASSERT_NE(simulated.out.find("truth (updateRzt order): entry 3 "), std::string::npos)
        << simulated.out;
  }

  std::unique_ptr<tctools::ToolTracker> tracker(const std::string& prm) const {
    tctools::TrackerFileSet files;
    files.prm = prm;
    files.bspline = bspline_;
    return tctools::openTracker(files);
  }

  // Only builds the argument list; the caller passes it to run(). The extra options come last, so
  // a caller can append still more to the result.
  std::vector<std::string> solve(std::vector<std::string> extra) const {
    std::vector<std::string> arguments = {"field-check", "solve",    "--prm",    prm_,
                                          "--bspline",   bspline_,   "--survey", survey_};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  }

  static constexpr const char* kMisalign = "0.0003,0.002,-0.0015,-0.0002,0.00015,0.001";
  tcsupport::TempDir dir_;
  std::string prm_, bspline_, survey_;
};

TEST_F(FieldCheckTool, SimulateWritesTheLibrarysSurveyAndSolveGivesTheLibrarysResult) {
  // The file holds the library's survey for the same plan, exactly.
  ZORVIN::FieldSurveyPlan plan;
  // Fields not set here keep the library's defaults, so the comparison also holds the tool to
  // those defaults wherever they affect the readings.
  plan.targets = 12;
  plan.seed = 7;
  // The same six values, in the same order, as the text in kMisalign.
  const float misalign[6] = {0.0003f, 0.002f, -0.0015f, -0.0002f, 0.00015f, 0.001f};
  std::copy(misalign, misalign + 6, plan.misalign);
  // The tracker is a temporary that lives to the end of this statement, long enough for the call.
  const ZORVIN::FieldSurvey expected = ZORVIN::simulateFieldSurvey(*tracker(prm_), plan);
  ASSERT_EQ(expected.status, 0) << expected.message;
  const tctools::SurveyFile file = tctools::readSurveyFile(survey_);
  ASSERT_EQ(file.observations.size(), expected.observations.size());
  for (std::size_t i = 0; i < file.observations.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(file.observations[i].target, expected.observations[i].target);
    EXPECT_EQ(file.observations[i].backFace, expected.observations[i].backFace);
    EXPECT_EQ(file.observations[i].azimuth, expected.observations[i].azimuth);
    EXPECT_EQ(file.observations[i].elevation, expected.observations[i].elevation);
    EXPECT_EQ(file.observations[i].distance, expected.observations[i].distance);
  }

  const std::string newPrm = dir_.file("new.prm");
  const tctest::Run solved = run(solve({"--json", "--out", newPrm}));
  ASSERT_EQ(solved.code, 0) << solved.err;
  // Solves the observations read back from the file, so tool and library start from the same
  // input. The empty options stand against a command line that sets no solver option either.
  const ZORVIN::FieldCheckResult api = ZORVIN::solveFieldCheck(
      *tracker(prm_), file.observations.data(), file.observations.size(), {});
  ASSERT_EQ(api.status, 0) << api.message;
  // Floats are written so that they read back exactly; doubles to 9 digits.
  const std::vector<double> rzt = jsonArray(solved.out, "rzt");
  ASSERT_EQ(rzt.size(), 6u) << solved.out;
  // The shown decimal is only close to the float's value when read as a double; narrowing it to
  // float restores the exact value.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(static_cast<float>(rzt[k]), api.rzt[k]) << k;
  // An ASSERT returns from this lambda only, so after a wrong size the test goes on with the next
  // key.
  const auto near = [](const std::vector<double>& shown, const double* exact, std::size_t count,
                       const char* key) {
    ASSERT_EQ(shown.size(), count) << key;
    for (std::size_t i = 0; i < count; ++i) {
      // Rounding to nine significant digits shifts a value by at most 5e-9 of its size, inside the
      // relative 1e-8. The absolute part keeps the bound above zero where the exact value is 0.
      EXPECT_NEAR(shown[i], exact[i], 1e-8 * std::abs(exact[i]) + 1e-15) << key << " " << i;
    }
  };
  near(jsonArray(solved.out, "uncertainty"), api.uncertainty, 6, "uncertainty");
  near(jsonArray(solved.out, "correlation"), api.correlation, 36, "correlation");
  near(jsonArray(solved.out, "two_face_before_mm"), api.twoFaceBeforeMm.data(),
       api.twoFaceBeforeMm.size(), "two_face_before_mm");
  near(jsonArray(solved.out, "two_face_after_mm"), api.twoFaceAfterMm.data(),
       api.twoFaceAfterMm.size(), "two_face_after_mm");
  const std::vector<double> targets = jsonArray(solved.out, "targets");
  ASSERT_EQ(targets.size(), api.targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) EXPECT_EQ(targets[i], api.targets[i]);

  // The copy loads with the estimate in place (to the file's six decimals),
  // the rest of the block and the home offset as they were.
  const auto before = tracker(prm_);
  const auto after = tracker(newPrm);
  float now[6];
  tctools::currentRzt(*after, now);
  // Six decimals round by at most 5e-7; the rest of the bound leaves room for float precision.
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(now[k], api.rzt[k], 6e-7) << k;
  float blockBefore[24], blockAfter[24];
  before->getCalibFactors(blockBefore, 24);
  after->getCalibFactors(blockAfter, 24);
  for (int entry = 0; entry < 24; ++entry) {
    // An entry listed in kRztValueInfo may change; any other must come back exactly equal.
    bool estimated = false;
    for (const tctools::RztValueInfo& info : tctools::kRztValueInfo) {
      estimated = estimated || info.entry == entry;
    }
    if (!estimated) {
      EXPECT_EQ(blockAfter[entry], blockBefore[entry]) << entry;
    }
  }
  ZORVIN::F_VECTOR2 offsetBefore = {0.0f, 0.0f};
  // Starts from values unlike those of offsetBefore, so two calls that fill in nothing cannot pass
  // as equal offsets.
  ZORVIN::F_VECTOR2 offsetAfter = {1.0f, 1.0f};
  before->getHomeOffset(offsetBefore);
  after->getHomeOffset(offsetAfter);
  EXPECT_EQ(offsetAfter.x, offsetBefore.x);
  EXPECT_EQ(offsetAfter.y, offsetBefore.y);
}

// The outputs are written whatever the judgement; the exit code tells it.
TEST_F(FieldCheckTool, MpeDecidesTheExitCode) {
  struct Case {
    const char* mpe;
    int code;
    const char* shown;
  };
  for (const Case& c : {Case{"1000,10", 0, " pass\n"},
                        Case{"0,0", 1, "12 of 12 targets exceed the maximum permissible error"}}) {
    SCOPED_TRACE(c.mpe);
    // The limit is part of the name, so the first case's report cannot be taken for the second's.
    const std::string report = dir_.file(std::string("report-") + c.mpe + ".html");
    const tctest::Run r = run(solve({"--mpe-um", c.mpe, "--report", report}));
    EXPECT_EQ(r.code, c.code) << r.err;
    // Searches both streams together, so the test does not fix which of them carries the verdict.
    EXPECT_NE((r.out + r.err).find(c.shown), std::string::npos) << r.out << r.err;
    const std::string html = tcsupport::readFile(report);
    EXPECT_NE(html.find(c.code == 0 ? "PASS: all 12 targets" : "FAIL: 12 of 12 targets"),
              std::string::npos);
  }
}

// A target measured in one face only is left out, and the output says so.
TEST_F(FieldCheckTool, NamesATargetLeftOut) {
  // The appended row relies on the survey ending with a line break. Target 99 gets a front row and
  // no back row.
  tcsupport::writeFile(survey_, tcsupport::readFile(survey_) + "99\tfront\t30\t10\t5000\n");
  const tctest::Run text = run(solve({}));
  ASSERT_EQ(text.code, 0) << text.err;
  const std::size_t note = text.out.find("note: ");
  ASSERT_NE(note, std::string::npos) << text.out;
  // Searches from the note onwards, so a 99 among earlier figures does not count.
  EXPECT_NE(text.out.find("99", note), std::string::npos) << text.out;
  const tctest::Run json = run(solve({"--json"}));
  EXPECT_NE(json.out.find("\"message\": \""), std::string::npos) << json.out;
  EXPECT_EQ(jsonArray(json.out, "targets").size(), 12u);
}

TEST_F(FieldCheckTool, RefusesWhatItCannotUseAndWritesNothing) {
  const std::string survey = tcsupport::readFile(survey_);
  // The one-target file below has the same row spelled "back", and it gets as far as the solver,
  // so the capital letter alone causes this refusal.
  const std::string badLine = dir_.file("bad-line.tsv");
  // Line 3 is the header, 4 the first target's front face.
  tcsupport::writeFile(badLine, tctest::replaceLine(survey, 5, "1\tBack\t210\t170\t5000"));
  const std::string oneTarget = dir_.file("one-target.tsv");
  // A well-formed pair: the back face turns the azimuth by 180 (30 to 210) and mirrors the
  // elevation (180 - 10 = 170). It is refused for being a single target, not for its format.
  tcsupport::writeFile(oneTarget,
                       "target\tface\tazimuth_deg\televation_deg\tdistance_mm\n"
                       "1\tfront\t30\t10\t5000\n1\tback\t210\t170\t5000\n");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int code;
    std::string message;
  };
  const std::string out = dir_.file("new.prm");
  const std::string report = dir_.file("r.html");
  const std::vector<std::string> outputs = {"--out", out, "--report", report};
  // Adds both output options, so that the checks after the run would notice a file written despite
  // the refusal.
  const auto with = [&](std::vector<std::string> a) {
    a.insert(a.end(), outputs.begin(), outputs.end());
    return a;
  };
  // Exit code 1 goes with a survey file's content, 2 with the arguments. The case that names the
  // survey as --out leaves out with(), because that option is itself under test.
  const std::vector<Case> cases = {
      {"a bad line", with({"field-check", "solve", "--prm", prm_, "--survey", badLine}), 1,
       badLine + ":5: column face: 'Back' is not 'front' or 'back'"},
      {"too few targets", with({"field-check", "solve", "--prm", prm_, "--survey", oneTarget}), 1,
       oneTarget + ": cannot be solved: "},
      {"an MPE of one number", with(solve({"--mpe-um", "10"})), 2, "--mpe-um '10' is not A,B"},
      {"a negative MPE", with(solve({"--mpe-um", "-1,2"})), 2, "--mpe-um '-1,2' is not A,B"},
      {"the survey as the PRM copy", solve({"--out", survey_}), 2, "--out"},
      {"readings without uncertainty", with(solve({"--distance-noise-mm", "0"})), 2,
       "--distance-noise-mm: '0' is not a finite number above 0"},
      {"five misalignments",
       {"field-check", "simulate", "--prm", prm_, "--out", dir_.file("s2.tsv"), "--misalign",
        "1,2,3,4,5"},
       2, "--misalign '1,2,3,4,5' is not six numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const tctest::Run r = run(c.arguments);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(report));
  }
  // One case named the survey as its output, so its content must be what it was before the runs.
  EXPECT_EQ(tcsupport::readFile(survey_), survey);
  EXPECT_FALSE(fs::exists(dir_.file("s2.tsv")));
}

}  // namespace
