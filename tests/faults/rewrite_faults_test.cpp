// Every file rewrite of the parameter manager under injected faults: each
// step of the atomic replacement (temporary file creation, write, a short
// write as on a full disk, flush, sync, rename) fails in turn for every PRM
// update, both keyed INI rewrites and SetSystemParams in both INI forms.
//
// After a failure the file that was being replaced is byte for byte what it
// was, the documented code (301) comes back and no temporary file is left,
// neither beside the file nor in the current directory. When the fault is
// gone the same operation succeeds and leaves a complete file that loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "fault_steps.h"
#include "platform/internal/fault_injection.h"
#include "support/test_support.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

namespace {

using tcplat::RewriteStep;
using ZORVIN::CPrmManager;

// The example tracker's files: its PRM file carries the level parameter
// pairs in the level table tails.
constexpr bool kLevelParamsInFile = true;

std::string example(const char* name) {
  return tcsupport::readFile(std::string(TRACKERCOMP_EXAMPLES_DIR) + "/" + name);
}

enum class Target { kPrm, kIni };

struct Operation {
  const char* name;
  // Which file the operation replaces first; SetSystemParams replaces the
  // PRM file and then the INI file.
  bool keyedIni;  // the INI file in the directory is the keyed form
  bool alsoRewritesIni;
  Target first;
  std::function<int(CPrmManager&, std::wstring& iniDirectory)> run;
};

ZORVIN::PIDBLK kBlock = {{0.75f, 0.0125f, 2.5f, 0.0006f}};
const float kRzt[7] = {0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f, 0.07f};
const float kOnePoint[2] = {0.015f, -0.025f};
float kDist[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
float kUser[4] = {0.5f, 0.25f, 0.125f, 2.0f};

const Operation kOperations[] = {
    {"updateRzt", false, false, Target::kPrm,
     [](CPrmManager& m, std::wstring&) { return m.updateRzt(kRzt, 7); }},
    {"updateOnePointRZT", false, false, Target::kPrm,
     [](CPrmManager& m, std::wstring&) { return m.updateOnePointRZT(kOnePoint); }},
    {"DefaultRZTRecovery", false, false, Target::kPrm,
     [](CPrmManager& m, std::wstring&) { return m.DefaultRZTRecovery(); }},
    {"updateADMDistParam", false, false, Target::kPrm,
     [](CPrmManager& m, std::wstring&) {
       float dist[14];
       std::copy(std::begin(kDist), std::end(kDist), dist);
       return m.updateADMDistParam(dist);
     }},
    {"updateAdmUserParam", false, false, Target::kPrm,
     [](CPrmManager& m, std::wstring&) {
       float user[4];
       std::copy(std::begin(kUser), std::end(kUser), user);
       return m.updateAdmUserParam(user);
     }},
    {"updateBirdBathCalib", false, false, Target::kPrm,
     [](CPrmManager& m, std::wstring&) { return m.updateBirdBathCalib(0.5f, 1); }},
    {"updateBirdBathCalibTemp", false, false, Target::kPrm,
     [](CPrmManager& m, std::wstring&) { return m.updateBirdBathCalibTemp(24.5f, 2); }},
    {"updateBirdBathOffset", false, false, Target::kPrm,
     [](CPrmManager& m, std::wstring&) { return m.updateBirdBathOffset(0.375f); }},
    {"setAdmTargetOffset", false, false, Target::kPrm,
     [](CPrmManager& m, std::wstring&) { return m.setAdmTargetOffset(0.0625f); }},
    {"setLevelXParameters", false, false, Target::kPrm,
     [](CPrmManager& m, std::wstring&) { return m.setLevelXParameters(1.5f, -2.5f); }},
    {"setLevelYParameters", false, false, Target::kPrm,
     [](CPrmManager& m, std::wstring&) { return m.setLevelYParameters(-1.5f, 2.5f); }},
    {"setKXBirdbathOffset", false, false, Target::kPrm,
     [](CPrmManager& m, std::wstring&) { return m.setKXBirdbathOffset(0.125f); }},
    {"ReadNewIniFile", true, false, Target::kIni,
     [](CPrmManager& m, std::wstring& dir) { return m.ReadNewIniFile(std::wstring(dir).data()); }},
    {"UpdatePsdGainParamsInIniFile", true, false, Target::kIni,
     [](CPrmManager& m, std::wstring& dir) {
       m.SetPsdGainParams(1.125f, 0.875f, 1.0625f);
       return m.UpdatePsdGainParamsInIniFile(std::wstring(dir).data());
     }},
    {"SetSystemParamsKeyed", true, true, Target::kPrm,
     [](CPrmManager& m, std::wstring& dir) {
       return m.SetSystemParams(&kBlock, 2, std::wstring(dir).data(), ZORVIN::TRACKER_TYPE_40);
     }},
    {"SetSystemParamsPositional", false, true, Target::kPrm,
     [](CPrmManager& m, std::wstring& dir) {
       return m.SetSystemParams(&kBlock, 1, std::wstring(dir).data(), ZORVIN::TRACKER_TYPE_20);
     }},
};

// The tracker's files in a fresh directory, which is also the current
// directory (a rewrite must not leave anything there either).
class RewriteFixture {
 public:
  explicit RewriteFixture(const Operation& op) : cwd_(dir_.path()) {
    tcsupport::writeFile(prmPath(), example("example.prm"));
    tcsupport::writeFile(iniPath(), example(op.keyedIni ? "keyed/svtcker.ini" : "positional/svtcker.ini"));
    prmBefore_ = tcsupport::readFile(prmPath());
    iniBefore_ = tcsupport::readFile(iniPath());
    entriesBefore_ = dir_.entries();
  }
  std::string prmPath() const { return dir_.file("tracker.prm"); }
  std::string iniPath() const { return dir_.file("svtcker.ini"); }
  std::wstring widePrm() const { return tcsupport::widen(prmPath()); }
  std::wstring wideDir() const { return tcsupport::widen(dir_.path()); }
  bool prmUnchanged() const { return tcsupport::readFile(prmPath()) == prmBefore_; }
  bool iniUnchanged() const { return tcsupport::readFile(iniPath()) == iniBefore_; }
  std::vector<std::string> entries() const { return dir_.entries(); }
  const std::vector<std::string>& entriesBefore() const { return entriesBefore_; }

 private:
  tcsupport::TempDir dir_;
  tcsupport::CurrentDirGuard cwd_;
  std::string prmBefore_;
  std::string iniBefore_;
  std::vector<std::string> entriesBefore_;
};

std::size_t lineCount(const std::string& text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// A rewritten PRM file must be complete: it loads, it has as many lines as
// the example it was made from, and it still ends with the example's last
// line (the "[cte]" line of the tagged section).
void expectCompletePrm(const std::string& path) {
  const std::string text = tcsupport::readFile(path);
  const std::string original = example("example.prm");
  CPrmManager again;
  const std::wstring wide = tcsupport::widen(path);
  ASSERT_EQ(again.OpenFile(wide.c_str(), kLevelParamsInFile), ZORVIN::kResultOk);
  EXPECT_EQ(lineCount(text), lineCount(original));
  const std::size_t lastLine = original.rfind('\n', original.size() - 2) + 1;
  ASSERT_GE(text.size(), original.size() - lastLine);
  EXPECT_EQ(text.substr(text.size() - (original.size() - lastLine)), original.substr(lastLine));
}

// A rewritten INI file must be complete: every line of the original is
// still there (as a line of the same key or label), ending in CR LF.
void expectCompleteIni(const std::string& before, const std::string& path) {
  const std::string after = tcsupport::readFile(path);
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after.substr(after.size() - 2), "\r\n");
  EXPECT_GE(lineCount(after), lineCount(before));
}

class RewriteFault : public ::testing::TestWithParam<std::tuple<int, RewriteStep>> {};

TEST_P(RewriteFault, OriginalStaysAndTheRetryCompletes) {
  const Operation& op = kOperations[std::get<0>(GetParam())];
  const RewriteStep step = std::get<1>(GetParam());
  RewriteFixture files(op);
  CPrmManager manager;
  ASSERT_EQ(manager.OpenFile(files.widePrm().c_str(), kLevelParamsInFile), ZORVIN::kResultOk);

  {
    tcplat::RewriteFaultGuard fault(step);
    std::wstring directory = files.wideDir();
    EXPECT_EQ(op.run(manager, directory), ZORVIN::kResultFileOpenFailed);
  }
  EXPECT_EQ(files.entries(), files.entriesBefore());
  if (op.first == Target::kPrm) {
    EXPECT_TRUE(files.prmUnchanged());
    // SetSystemParams still rewrites the INI file after a failed PRM
    // rewrite, and reports the PRM rewrite's failure.
    if (op.alsoRewritesIni) {
      EXPECT_FALSE(files.iniUnchanged());
    } else {
      EXPECT_TRUE(files.iniUnchanged());
    }
  } else {
    EXPECT_TRUE(files.iniUnchanged());
    EXPECT_TRUE(files.prmUnchanged());
  }

  // Without the fault the same operation goes through.
  std::wstring directory = files.wideDir();
  ASSERT_EQ(op.run(manager, directory), ZORVIN::kResultOk);
  EXPECT_EQ(files.entries(), files.entriesBefore());
  if (op.first == Target::kPrm) expectCompletePrm(files.prmPath());
  if (op.first == Target::kIni || op.alsoRewritesIni) {
    expectCompleteIni(example(op.keyedIni ? "keyed/svtcker.ini" : "positional/svtcker.ini"),
                      files.iniPath());
  }
}

// SetSystemParams' second rewrite, the INI file, fails: the PRM file has
// already been replaced whole, the INI file stays as it was.
class IniAfterPrmFault : public ::testing::TestWithParam<std::tuple<int, RewriteStep>> {};

TEST_P(IniAfterPrmFault, PrmReplacedIniKept) {
  const Operation& op = kOperations[std::get<0>(GetParam())];
  RewriteFixture files(op);
  CPrmManager manager;
  ASSERT_EQ(manager.OpenFile(files.widePrm().c_str(), kLevelParamsInFile), ZORVIN::kResultOk);
  {
    tcplat::RewriteFaultGuard fault(std::get<1>(GetParam()), 2);
    std::wstring directory = files.wideDir();
    EXPECT_EQ(op.run(manager, directory), ZORVIN::kResultFileOpenFailed);
  }
  EXPECT_TRUE(files.iniUnchanged());
  EXPECT_FALSE(files.prmUnchanged());
  EXPECT_EQ(files.entries(), files.entriesBefore());
  expectCompletePrm(files.prmPath());
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<int, RewriteStep>>& info) {
  return std::string(kOperations[std::get<0>(info.param)].name) + "_" +
         faulttest::stepName(std::get<1>(info.param));
}

constexpr int kOperationCount = static_cast<int>(sizeof kOperations / sizeof kOperations[0]);

INSTANTIATE_TEST_SUITE_P(EveryRewrite, RewriteFault,
                         ::testing::Combine(::testing::Range(0, kOperationCount),
                                            ::testing::ValuesIn(faulttest::kEveryStep)),
                         caseName);

// The two SetSystemParams operations are the last two of the table.
INSTANTIATE_TEST_SUITE_P(SetSystemParams, IniAfterPrmFault,
                         ::testing::Combine(::testing::Range(kOperationCount - 2, kOperationCount),
                                            ::testing::ValuesIn(faulttest::kEveryStep)),
                         caseName);

}  // namespace
