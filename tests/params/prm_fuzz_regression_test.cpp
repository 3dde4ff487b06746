// PRM files found by fuzzing the reader and the rewrite (fuzz/fuzz_prm.cpp),
// kept as regression cases. The inputs are in tests/data/regression/.
#include <gtest/gtest.h>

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

}  // namespace
