// Start-up in one call (loadTrackerFiles) and the ADM data-file folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "support/test_support.h"
#include "tests/tracker/tracker_probe.h"
#include "trackercomp/clock.h"
#include "trackercomp/result_codes.h"
#include "trackercomp/startup.h"

namespace {

using trackertest::ProbeTracker;
using ZORVIN::LoadReport;
using ZORVIN::LoadStep;
using ZORVIN::TrackerFiles;

const std::string kExamples = TRACKERCOMP_EXAMPLES_DIR;

// Matches on the start of the name because a step name can carry details after its fixed part; the
// layout step, for one, ends in what was read from the file. Gives the first match, or null when
// no step matches. The pointer refers into `report.steps`, so the report must outlive it and stay
// unchanged.
const LoadStep* findStep(const LoadReport& report, const std::string& prefix) {
  for (const LoadStep& step : report.steps) {
    if (step.name.compare(0, prefix.size(), prefix) == 0) return &step;
  }
  return nullptr;
}

std::string failedSteps(const LoadReport& report) {
  std::string text;
  // Each failed step adds "name (code) " with a trailing blank, and a report without failures
  // gives an empty string. One test compares this text exactly, so format and step order both
  // matter.
  for (const LoadStep& step : report.steps) {
    if (!step.ok) text += step.name + " (" + std::to_string(step.result) + ") ";
  }
  return text;
}

// GoogleTest builds a new fixture for each test, so every test has its own `dir_` and its own copy
// of the fly table.
class StartUp : public ::testing::Test {
 protected:
  // The example files; the fly table as a working copy (AdmFlyExit saves it).
  TrackerFiles exampleFiles() {
    TrackerFiles files;
    files.prm = kExamples + "/example.prm";
    files.bspline = kExamples + "/example_bspline.dat";
    files.landform = kExamples + "/landform.dat";
    files.flyTable = dir_.file("adm_parameter_table.xml");
    // Overwriting is needed because one test calls this helper twice on the same `dir_`; without
    // the option the second copy would throw.
    std::filesystem::copy_file(kExamples + "/adm_parameter_table.xml", files.flyTable,
                               std::filesystem::copy_options::overwrite_existing);
    return files;
  }
  tcsupport::TempDir dir_;
};

TEST_F(StartUp, ExampleFilesLoadWithTheLayoutReadFromTheFile) {
  // This tracker is loaded without setting `levelParams`, so the loader works out the layout
  // itself and reports it as an extra step.
  ProbeTracker detected;
  const LoadReport report = ZORVIN::loadTrackerFiles(detected, exampleFiles());
  ASSERT_TRUE(report.ok) << failedSteps(report);
  const LoadStep* layout = findStep(report, "level-table layout");
  ASSERT_NE(layout, nullptr);
  EXPECT_NE(layout->name.find("carry the level parameter pairs"), std::string::npos);
  for (const char* name : {"PRM file", "ADM B-spline file", "kinematic block", "level Y table",
                           "ADM piecewise polynomial", "PRM values loaded",
                           "thermal compensation on", "landform surface",
                           "fly calibration table"}) {
    EXPECT_NE(findStep(report, name), nullptr) << name;
  }
  // The two switches a hand-written sequence used to miss.
  EXPECT_TRUE(detected.admModule.paramsLoadedFromPRM);
  EXPECT_TRUE(detected.admModule.thermalComp);
  EXPECT_EQ(detected.admModule.landformLoaded, 1);
  EXPECT_GT(detected.admModule.pwSegments, 0);

  // Naming the layout gives the same tracker; the layout step is left out.
  ProbeTracker named;
  TrackerFiles files = exampleFiles();
  files.flyTable.clear();
  // 1 agrees with what the example file carries; the next test passes 0 for the same file and
  // expects it to be refused.
  files.levelParams = 1;
  const LoadReport namedReport = ZORVIN::loadTrackerFiles(named, files);
  ASSERT_TRUE(namedReport.ok) << failedSteps(namedReport);
  EXPECT_EQ(findStep(namedReport, "level-table layout"), nullptr);
  // The factors must agree byte for byte, with no tolerance: both routes have to read the same
  // numbers from the file.
  EXPECT_EQ(std::memcmp(named.calibFactors, detected.calibFactors, sizeof named.calibFactors), 0);
  EXPECT_EQ(named.levelY.getMaxLimit(), detected.levelY.getMaxLimit());
  EXPECT_EQ(named.admModule.thermalFactor1, detected.admModule.thermalFactor1);
  EXPECT_EQ(named.admModule.orLength, detected.admModule.orLength);
}

TEST_F(StartUp, AWrongOrUnreadablePrmFileEndsTheSequence) {
  // The last case holds the byte 0xFF, which cannot occur in UTF-8, so it is expected to fail as
  // an invalid argument and not as a file that would not open.
  struct Case {
    const char* name;
    std::string prm;
    int levelParams;
    int result;
  } cases[] = {
      {"layout the file contradicts", kExamples + "/example.prm", 0, ZORVIN::kResultNotLoaded},
      {"missing file", dir_.file("missing.prm"), -1, ZORVIN::kResultFileOpenFailed},
      {"missing file, layout named", dir_.file("missing.prm"), 1, ZORVIN::kResultFileOpenFailed},
      {"path not UTF-8", "bad\xFFname.prm", -1, ZORVIN::kResultInvalidArgument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeTracker tracker;
    TrackerFiles files;
    files.prm = c.prm;
    // A readable B-spline file is supplied on purpose: if the sequence went on after the PRM
    // failure, a later step would end the report.
    files.bspline = kExamples + "/example_bspline.dat";
    files.levelParams = c.levelParams;
    const LoadReport report = ZORVIN::loadTrackerFiles(tracker, files);
    EXPECT_FALSE(report.ok);
    // Calling back() on an empty vector is undefined, so this has to stop the test first.
    ASSERT_FALSE(report.steps.empty());
    EXPECT_EQ(report.steps.back().name, "PRM file");
    EXPECT_EQ(report.steps.back().result, c.result);
    EXPECT_FALSE(tracker.admModule.paramsLoadedFromPRM);
  }
}

TEST_F(StartUp, AFailedOptionalFileIsReportedAndTheSequenceGoesOn) {
  ProbeTracker tracker;
  TrackerFiles files = exampleFiles();
  files.bspline = dir_.file("missing_bspline.dat");
  files.landform = dir_.file("missing_landform.dat");
  const LoadReport report = ZORVIN::loadTrackerFiles(tracker, files);
  EXPECT_FALSE(report.ok);
  // The exact text shows that just these two steps failed, in this order, while the fly table
  // named after them still loaded.
  EXPECT_EQ(failedSteps(report), "ADM B-spline file (301) landform surface (301) ");
  const LoadStep* fly = findStep(report, "fly calibration table");
  ASSERT_NE(fly, nullptr);
  EXPECT_TRUE(fly->ok);
  EXPECT_TRUE(tracker.admModule.paramsLoadedFromPRM);
}

// `user` must point to a live std::uint32_t. It is read on each call, so a test changes the tick
// by assigning its variable.
std::uint32_t fixedTick(void* user) { return *static_cast<std::uint32_t*>(user); }

TEST(DataFileFolder, FilesGoToTheNamedFolderAndNullRestoresTheCurrentDirectory) {
  tcsupport::TempDir dir;
  // A folder name beyond ASCII, given as UTF-8.
  const std::string folderUtf8 = dir.file("d\xC3\xA4ten");
  std::filesystem::create_directory(std::filesystem::u8path(folderUtf8));
  std::uint32_t tick = 4242;
  ZORVIN::setTickSource(fixedTick, &tick);

  ProbeTracker tracker;
  ASSERT_EQ(tracker.setDataFileFolder(folderUtf8.c_str()), ZORVIN::kResultOk);
  // 0xC3 opens a two-byte UTF-8 sequence that the string ends without completing. The refused call
  // must leave the earlier folder in force, which the file checks below confirm.
  EXPECT_EQ(tracker.setDataFileFolder("bad\xC3"), ZORVIN::kResultInvalidArgument);  // kept
  // The files are looked for after recording is switched on and off again. Their names end in the
  // tick, here 4242.
  tracker.setDataFile(true, 0, false);
  tracker.setDataFile(false, 0, false);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(folderUtf8 + "/ADMSignalData_4242.dat")));
  EXPECT_TRUE(
      std::filesystem::exists(std::filesystem::u8path(folderUtf8 + "/ADMReferenceData_4242.dat")));

  {
    // With a null folder the files belong in the current directory, which is `dir` inside this
    // block and not its subfolder. The new tick of 77 gives names that the first recording cannot
    // have left behind.
    tcsupport::CurrentDirGuard cwd(dir.path());
    ASSERT_EQ(tracker.setDataFileFolder(nullptr), ZORVIN::kResultOk);
    tick = 77;
    tracker.setDataFile(true, 0, false);
    tracker.setDataFile(false, 0, false);
  }
  EXPECT_TRUE(std::filesystem::exists(dir.file("ADMSignalData_77.dat")));
  // The tick source holds the address of the local `tick`, so it must be detached before that
  // variable goes away.
  ZORVIN::setTickSource(nullptr, nullptr);
}

}  // namespace
