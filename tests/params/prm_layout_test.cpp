// The level-table layout read from a PRM file, and OpenFile refusing a
// layout flag that the file contradicts.
#include <gtest/gtest.h>

#include <string>

#include "params/prm_layout.h"
#include "prm_test_model.h"
#include "support/test_support.h"
#include "trackercomp/prm_layout.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

namespace {

using prmtest::Layout;
using prmtest::PrmModel;
using prmtest::tails;
using tcparams::LevelLayout;

// The text up to (not including) the first occurrence of `marker`.
std::string cutBefore(const std::string& text, const std::string& marker) {
  // A marker that does not occur makes find return npos, and substr then yields the whole text, so
  // the marker must be one the model prints.
  return text.substr(0, text.find(marker));
}

TEST(LevelLayout, IsReadFromTheTokensAfterTheLevelXTail) {
  PrmModel numericSeparator;
  // With the word gone, the limits 20000, -20000 and 100 are followed by 7 and then by the level Y
  // count 2. That is five numbers in a row, which is also how a five-value tail begins.
  numericSeparator.separators[0] = "7";
  Layout joined = tails(false);
  joined.joined = true;
  Layout badCount = tails(true);
  // countText is indexed in file order: azimuth, elevation, level X, level Y. Only the printed
  // count becomes 0; the four level X points still follow it.
  badCount.countText[2] = "0";
  const std::string five = prmtest::render(PrmModel(), tails(true));
  struct Case {
    const char* name;
    std::string text;
    LevelLayout expected;
  } cases[] = {
      {"five-value tails", five, LevelLayout::kFiveValueTails},
      {"three-value tails", prmtest::render(PrmModel(), tails(false)), LevelLayout::kThreeValueTails},
      {"three-value tails on one line", prmtest::render(PrmModel(), joined),
       LevelLayout::kThreeValueTails},
      // A numeric separator after three values reads like a five-value tail
      // that lacks its word: no certainty either way.
      {"numeric separator", prmtest::render(numericSeparator, tails(false)), LevelLayout::kUnknown},
      {"file ends in the level X tail", cutBefore(five, "[levelx_end]"), LevelLayout::kUnknown},
      {"level X count out of range", prmtest::render(PrmModel(), badCount), LevelLayout::kUnknown},
      {"header only", "2.5 text LT1 ADM1\n", LevelLayout::kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tcparams::detectLevelLayout(c.text), c.expected);
  }
}

TEST(LevelLayout, PublicDetectionReadsTheFileAndReportsItsFailures) {
  tcsupport::TempDir dir;
  // 7 is neither of the two answers, 0 and 1, so a call that succeeds without setting the value
  // shows up.
  int levelParams = 7;
  EXPECT_EQ(ZORVIN::detectLevelParamsInFile(
                tcsupport::widen(std::string(TRACKERCOMP_EXAMPLES_DIR) + "/example.prm").c_str(),
                levelParams),
            ZORVIN::kResultOk);
  EXPECT_EQ(levelParams, 1);

  tcsupport::writeFile(dir.file("three.prm"), prmtest::render(PrmModel(), tails(false)));
  EXPECT_EQ(ZORVIN::detectLevelParamsInFile(tcsupport::widen(dir.file("three.prm")).c_str(),
                                            levelParams),
            ZORVIN::kResultOk);
  EXPECT_EQ(levelParams, 0);

  tcsupport::writeFile(dir.file("empty.prm"), "");
  // The call before left 0 here, which could pass for an answer. Back at 7, the value shows that
  // neither the empty nor the missing file touches it.
  levelParams = 7;
  EXPECT_EQ(ZORVIN::detectLevelParamsInFile(tcsupport::widen(dir.file("empty.prm")).c_str(),
                                            levelParams),
            ZORVIN::kResultNotLoaded);
  EXPECT_EQ(ZORVIN::detectLevelParamsInFile(tcsupport::widen(dir.file("missing.prm")).c_str(),
                                            levelParams),
            ZORVIN::kResultFileOpenFailed);
  EXPECT_EQ(levelParams, 7);  // untouched on failure
}

TEST(LevelLayout, OpenFileRefusesAFlagTheFileContradictsAndKeepsWhatItHeld) {
  tcsupport::TempDir dir;
  PrmModel other;
  // Two level X points instead of the default four, so the point count alone tells which file's
  // table the manager holds.
  other.levelX.raw = {-1000.0f, 1000.0f};
  other.levelX.calibrated = {-10.0f, 10.0f};
  const std::wstring five = tcsupport::widen(dir.file("five.prm"));
  const std::wstring three = tcsupport::widen(dir.file("three.prm"));
  tcsupport::writeFile(dir.file("five.prm"), prmtest::render(PrmModel(), tails(true)));
  tcsupport::writeFile(dir.file("three.prm"), prmtest::render(other, tails(false)));

  ZORVIN::CPrmManager manager;
  ASSERT_EQ(manager.OpenFile(five.c_str(), true), ZORVIN::kResultOk);
  // Both directions are tried on a manager that already holds five.prm: a five-value file opened
  // as three, then a three-value file opened as five.
  EXPECT_EQ(manager.OpenFile(five.c_str(), false), ZORVIN::kResultNotLoaded);
  EXPECT_EQ(manager.OpenFile(three.c_str(), true), ZORVIN::kResultNotLoaded);
  float first = 0.0f;
  float second = 0.0f;
  // 0.5 and -0.25 are the level X parameters of five.prm. Together with the 4 points checked below
  // they show that neither refused load replaced part of the table.
  manager.getLevelXParameters(first, second);
  EXPECT_EQ(first, 0.5f);
  EXPECT_EQ(second, -0.25f);
  unsigned int points = 0;
  ASSERT_EQ(manager.getLevelXParamSize(points), ZORVIN::kResultOk);
  EXPECT_EQ(points, 4u);
  // The same file loads once the flag agrees with it, so the refusal above was due to the flag and
  // not to the content.
  EXPECT_EQ(manager.OpenFile(three.c_str(), false), ZORVIN::kResultOk);
}

TEST(LevelLayout, WhereTheFileLeavesDoubtTheFlagDecides) {
  tcsupport::TempDir dir;
  PrmModel numericSeparators;
  // Both separators have to be numbers here, since a word after either table would settle the
  // layout. The file is then accepted under either flag, one load after the other on the same
  // manager.
  numericSeparators.separators[0] = "7";
  numericSeparators.separators[1] = "8";
  tcsupport::writeFile(dir.file("doubt.prm"), prmtest::render(numericSeparators, tails(false)));
  const std::wstring path = tcsupport::widen(dir.file("doubt.prm"));
  ZORVIN::CPrmManager manager;
  EXPECT_EQ(manager.OpenFile(path.c_str(), false), ZORVIN::kResultOk);
  EXPECT_EQ(manager.OpenFile(path.c_str(), true), ZORVIN::kResultOk);
}

}  // namespace
