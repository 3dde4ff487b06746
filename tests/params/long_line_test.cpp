// A line longer than any line of the tracker's files: every reader of the
// library refuses the file with that line's number, and reads a file whose
// lines stay within the limit as it always has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_lines.h"
#include "prm_test_model.h"
#include "support/test_support.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

namespace {

using ZORVIN::CPrmManager;
using ZORVIN::LoadFinding;
using tcplat::kMaxLineBytes;

TEST(LongLine, TheFirstLinePastTheLimitIsFound) {
  const std::string limit(kMaxLineBytes, 'x');
  struct Case {
    const char* name;
    std::string text;
    std::size_t at;
  };
  const Case cases[] = {
      {"at the limit, with its line end", limit + "\n" + limit, std::string::npos},
      {"at the limit, CR LF", limit.substr(1) + "\r\n1\r\n", std::string::npos},
      {"one byte over, the last line", "1\n" + limit + "x", 2},
      {"one byte over, then more lines", "1\n22\n" + limit + "x\n3\n", 5},
      {"one line without end", limit + limit, 0},
      {"short lines only", "1 2 3\n4 5 6\n", std::string::npos},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tcplat::longLineAt(c.text), c.at);
  }
}

class LongLineFiles : public ::testing::Test {
 protected:
  std::wstring write(const char* name, const std::string& text) {
    tcsupport::writeFile(dir_.file(name), text);
    return tcsupport::widen(dir_.file(name));
  }
  static void expectRefusedAt(const std::vector<LoadFinding>& findings, int line) {
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings.back().kind, std::string(ZORVIN::kFindingError));
    EXPECT_EQ(findings.back().line, line);
    EXPECT_NE(findings.back().message.find("longer than 1 MB"), std::string::npos)
        << findings.back().message;
  }
  tcsupport::TempDir dir_;
};

// The hostile line stands after three ordinary lines of each file, so its
// number shows the finding counts lines as the readers do.
TEST_F(LongLineFiles, EveryReaderRefusesTheFileWithTheLine) {
  const std::string hostile = std::string(kMaxLineBytes + 1, '7') + "\r\n";
  const std::string prm = prmtest::render(prmtest::PrmModel());
  const std::size_t third = prm.find('\n', prm.find('\n', prm.find('\n') + 1) + 1) + 1;
  {
    SCOPED_TRACE("PRM");
    const std::wstring path = write("tracker.prm", prm.substr(0, third) + hostile + prm.substr(third));
    CPrmManager manager;
    EXPECT_EQ(manager.OpenFile(path.c_str(), true), ZORVIN::kResultNotLoaded);
    std::vector<LoadFinding> findings;
    int layout = -1;
    EXPECT_EQ(manager.OpenFileWithFindings(path.c_str(), layout, findings),
              ZORVIN::kResultNotLoaded);
    expectRefusedAt(findings, 4);
  }
  CPrmManager manager;
  ASSERT_EQ(manager.OpenFile(write("tracker.prm", prm).c_str(), true), 0);
  {
    SCOPED_TRACE("PRM rewrite of a file that became hostile after its load");
    const std::string changed = prm + hostile;
    write("tracker.prm", changed);
    EXPECT_EQ(manager.DefaultRZTRecovery(), ZORVIN::kResultFileOpenFailed);
    EXPECT_EQ(tcsupport::readFile(dir_.file("tracker.prm")), changed);
    write("tracker.prm", prm);
  }
  {
    SCOPED_TRACE("B-spline");
    const std::wstring path = write("spline.dat", "id\r\n1\r\n0 1\r\n" + hostile + "1 2 3 4\r\n");
    EXPECT_EQ(manager.OpenBSplineFile(path.c_str()), ZORVIN::kResultFileOpenFailed);
    std::vector<LoadFinding> findings;
    EXPECT_EQ(manager.OpenBSplineFileWithFindings(path.c_str(), findings),
              ZORVIN::kResultFileOpenFailed);
    expectRefusedAt(findings, 4);
  }
  {
    SCOPED_TRACE("INI");
    const std::string ini = "[id] 1 2 3\r\n[psdGain] 1 1 1\r\n[debug] 0\r\n" + hostile;
    write("svtcker.ini", ini);
    std::wstring folder = tcsupport::widen(dir_.path());
    std::vector<LoadFinding> findings;
    EXPECT_EQ(manager.CheckIniFile(folder.c_str(), ZORVIN::TRACKER_TYPE_40, findings), 0);
    expectRefusedAt(findings, 4);
    // A rewrite refuses it and leaves it as it was.
    EXPECT_EQ(manager.UpdatePsdGainParamsInIniFile(&folder[0]), ZORVIN::kResultFileOpenFailed);
    EXPECT_EQ(tcsupport::readFile(dir_.file("svtcker.ini")), ini);
  }
}

// The same files with a line of exactly the limit are not refused for it:
// the PRM file loads, its long line being free text after the last value.
TEST_F(LongLineFiles, ALineAtTheLimitIsRead) {
  const std::string prm = prmtest::render(prmtest::PrmModel());
  CPrmManager manager;
  std::vector<LoadFinding> findings;
  int layout = -1;
  const std::wstring path = write("tracker.prm", prm + std::string(kMaxLineBytes, 'x') + "\n");
  EXPECT_EQ(manager.OpenFileWithFindings(path.c_str(), layout, findings), 0);
  for (const LoadFinding& finding : findings) {
    EXPECT_EQ(finding.message.find("longer than 1 MB"), std::string::npos) << finding.message;
  }
}

}  // namespace
