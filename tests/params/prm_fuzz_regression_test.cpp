// PRM files found by fuzzing the reader and the rewrite (fuzz/fuzz_prm.cpp),
// kept as regression cases. The inputs are in tests/data/regression/.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/test_support.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

namespace {

std::string regressionInput(const char* name) {
  return tcsupport::readFile(std::string(TRACKERCOMP_TEST_DATA_DIR) + "/regression/" + name);
}

// A file the reader accepts must be one the rewrite accepts: otherwise every
// update of a loaded manager answers "not loaded" and the field results
// never reach the file. This one ends right after the level Y tail (no
// separator, no lines 42 to 53); the reader may refuse it or the rewrite
// may write it, but not one without the other.
TEST(PrmFuzzRegression, FileEndingAfterTheLevelYTailLoadsAndRewritesAlike) {
  tcsupport::TempDir dir;
  const std::string path = dir.file("tracker.prm");
  tcsupport::writeFile(path, regressionInput("prm_ends_after_level_y_tail.prm"));
  const std::wstring widePath = tcsupport::widen(path);

  ZORVIN::CPrmManager manager;
  const int loaded = manager.OpenFile(widePath.c_str(), false);
  if (loaded != ZORVIN::kResultOk) {
    EXPECT_EQ(loaded, ZORVIN::kResultNotLoaded);
    return;
  }
  ASSERT_EQ(manager.updateBirdBathCalib(0.5f, 3), ZORVIN::kResultOk);
  const std::string rewritten = tcsupport::readFile(path);
  ZORVIN::CPrmManager again;
  ASSERT_EQ(again.OpenFile(widePath.c_str(), false), ZORVIN::kResultOk);
  ASSERT_EQ(again.updateBirdBathCalib(0.5f, 3), ZORVIN::kResultOk);
  EXPECT_EQ(tcsupport::readFile(path), rewritten);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"tracker.prm"});
}

// The angles of line 27 are kept in float radians and written back in
// degrees with six decimals, so an unchanged rewrite may move one by a unit
// of the last decimal; this file holds 7.17 degrees where the block's
// entry 23 is read. Repeated load-and-rewrite cycles, as a tracker sees
// them over its sessions, must settle within two cycles, two units of the
// last decimal away at most, instead of letting the angle creep.
TEST(PrmFuzzRegression, AnglesSettleOverRepeatedRewrites) {
  tcsupport::TempDir dir;
  const std::string path = dir.file("tracker.prm");
  tcsupport::writeFile(path, regressionInput("prm_angle_round_trip.prm"));
  const std::wstring widePath = tcsupport::widen(path);

  float first[24];
  float last[24];
  int count = 0;
  std::string previous = tcsupport::readFile(path);
  int cycles = 0;
  for (bool settled = false; !settled; ++cycles) {
    ASSERT_LT(cycles, 3) << "unchanged rewrites keep changing the file";
    ZORVIN::CPrmManager manager;
    ASSERT_EQ(manager.OpenFile(widePath.c_str(), false), ZORVIN::kResultOk);
    ASSERT_EQ(manager.getCalibrationFactors(last, count), ZORVIN::kResultOk);
    if (cycles == 0) std::copy(last, last + 24, first);
    ASSERT_EQ(manager.updateBirdBathCalib(0.5f, 3), ZORVIN::kResultOk);
    const std::string current = tcsupport::readFile(path);
    settled = current == previous;
    previous = current;
  }
  // Two units of the sixth decimal of a degree (3.5e-8 rad) at most.
  EXPECT_NEAR(last[23], first[23], 4e-8);
  EXPECT_NEAR(last[6], first[6], 4e-8);
}

}  // namespace
