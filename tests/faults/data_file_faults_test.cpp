// Data-collection and trend files that cannot be written never stop the
// sample processing: with the signal, reference and trend file names taken
// by directories (the files cannot be created) or pointing at a device that
// is always full (every write fails), a module with data collection on
// produces exactly the distances and the trend line of a module without it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"
#include "trackercomp/adm_module.h"

namespace {

// Every data file is named by the tick count at its creation; a fixed
// clock fixes the names.
constexpr std::uint32_t kTick = 424242;
std::uint32_t fixedTick() { return kTick; }

class FixedClock {
 public:
  FixedClock() { tcplat::setTickSourceForTesting(&fixedTick); }
  ~FixedClock() { tcplat::setTickSourceForTesting(nullptr); }
};

const std::vector<std::string>& dataFileNames() {
  static const std::vector<std::string> names = {
      "ADMSignalData_" + std::to_string(kTick) + ".dat",
      "ADMReferenceData_" + std::to_string(kTick) + ".dat",
      "ORTrendCalc_" + std::to_string(kTick) + ".dat"};
  return names;
}

struct Step {
  float distance = 0.0f;
  float coef0 = 0.0f;
  float coef1 = 0.0f;
};

// Visits to the optical reference (source 5: from the 11th sample on every
// sample is a point) alternating with signal samples, enough windows for the
// trend fit and its file, then signal samples that the trend corrects.
std::vector<Step> run(CADMModule& module) {
  float reference[8] = {1000.0f, 1.0f, 0.001f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  EXPECT_EQ(module.setOpticalRefParameters(reference), 0);
  std::vector<Step> steps;
  std::uint32_t time = 0;
  auto sample = [&](float distance, bool ref) {
    ZORVIN::ADM_RAWINFO raw = {};
    raw.intensityCounts = 16384.0f;
    raw.temperature1 = 1.2f;
    raw.distance = distance;
    raw.timeStamp = time;
    time += 60000;  // a minute apart, so the trend has a slope to find
    EXPECT_EQ(module.setRawData(&raw, 0, ref, 5), 0);
    Step step;
    step.distance = module.getADMDistance();
    module.getOpticalRefTrendCoef0(step.coef0);
    module.getOpticalRefTrendCoef1(step.coef1);
    steps.push_back(step);
  };
  for (int visit = 0; visit < 15; ++visit) {
    for (int i = 0; i < 12; ++i) sample(1000.5f + 0.001f * static_cast<float>(visit), true);
    sample(2500.0f + static_cast<float>(visit), false);
  }
  return steps;
}

std::vector<Step> withoutCollection() {
  CADMModule module;
  return run(module);
}

void expectSameRun(const std::vector<Step>& expected, const std::vector<Step>& got) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].distance, expected[i].distance) << "sample " << i;
    EXPECT_EQ(got[i].coef0, expected[i].coef0) << "sample " << i;
    EXPECT_EQ(got[i].coef1, expected[i].coef1) << "sample " << i;
  }
}

// The same run with data collection on (trend file requested) must give
// exactly the expected steps.
void expectRunUnchangedByCollection(const std::vector<Step>& expected) {
  CADMModule module;
  module.setADMDataCollectFlag(true, 0, true);
  expectSameRun(expected, run(module));
  EXPECT_TRUE(module.trendValid);
  module.setADMDataCollectFlag(false, 0, false);
}

TEST(DataFileFaults, FilesThatCannotBeCreated) {
  const std::vector<Step> expected = withoutCollection();
  tcsupport::TempDir dir;
  tcsupport::CurrentDirGuard cwd(dir.path());
  FixedClock clock;
  for (const std::string& name : dataFileNames()) std::filesystem::create_directory(dir.file(name));
  expectRunUnchangedByCollection(expected);
  // Nothing but the three directories that were in the way.
  EXPECT_EQ(dir.entries().size(), 3u);
}

TEST(DataFileFaults, FilesWhoseWritesFail) {
  std::error_code error;
  if (!std::filesystem::exists("/dev/full", error)) GTEST_SKIP() << "no always-full device";
  const std::vector<Step> expected = withoutCollection();
  tcsupport::TempDir dir;
  tcsupport::CurrentDirGuard cwd(dir.path());
  FixedClock clock;
  for (const std::string& name : dataFileNames()) {
    std::filesystem::create_symlink("/dev/full", dir.file(name), error);
    if (error) GTEST_SKIP() << "cannot link to /dev/full: " << error.message();
  }
  expectRunUnchangedByCollection(expected);
}

// The same run with files that work: the rows are really written, so the
// two tests above did exercise the writes they disturb.
TEST(DataFileFaults, WorkingFilesGetTheRows) {
  const std::vector<Step> expected = withoutCollection();
  // The run reaches a trend fit that corrects the last signal samples.
  EXPECT_NE(expected.back().coef1, 0.0f);
  EXPECT_NE(expected.back().distance, 2514.0f);
  tcsupport::TempDir dir;
  tcsupport::CurrentDirGuard cwd(dir.path());
  FixedClock clock;
  expectRunUnchangedByCollection(expected);
  for (const std::string& name : dataFileNames()) {
    EXPECT_GT(std::filesystem::file_size(dir.file(name)), 100u) << name;
  }
}

}  // namespace
