// A UTF-8 byte-order mark before a parameter file's text (Notepad writes
// one) is no part of its first value, and a rewrite keeps it.
#include <gtest/gtest.h>

#include <string>

#include "prm_test_model.h"
#include "support/test_support.h"
#include "trackercomp/prm_manager.h"

namespace {

using ZORVIN::CPrmManager;

const std::string kMark = "\xEF\xBB\xBF";

class ByteOrderMark : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return dir_.file(name); }
  std::wstring wide(const char* name) const { return tcsupport::widen(path(name)); }
  tcsupport::TempDir dir_;
};

// The same files with and without the mark load the same values, and each
// rewrite writes the same text after the mark the file had.
TEST_F(ByteOrderMark, PrmAndIniFilesLoadAsWithoutItAndKeepItWhenRewritten) {
  struct Rewritten {
    std::string prm, ini;
  };
  const auto loadAndRewrite = [this](const std::string& prefix) {
    tcsupport::writeFile(path("tracker.prm"), prefix + prmtest::render(prmtest::PrmModel()));
    tcsupport::writeFile(path("svtcker.ini"), prefix + "[id] 1 2 3\r\n");
    CPrmManager manager;
    EXPECT_EQ(manager.OpenFile(wide("tracker.prm").c_str(), true), 0);
    float version = 0.0f;
    EXPECT_EQ(manager.getPRMFileVersionNumber(version), 0);
    EXPECT_EQ(version, 2.5f);
    EXPECT_EQ(manager.setAdmTargetOffset(1.25f), 0);
    manager.SetPsdGainParams(1.5f, 2.5f, 3.5f);
    std::wstring folder = tcsupport::widen(dir_.path());
    EXPECT_EQ(manager.UpdatePsdGainParamsInIniFile(&folder[0]), 0);
    return Rewritten{tcsupport::readFile(path("tracker.prm")),
                     tcsupport::readFile(path("svtcker.ini"))};
  };
  const Rewritten plain = loadAndRewrite("");
  const Rewritten marked = loadAndRewrite(kMark);
  EXPECT_NE(plain.prm.substr(0, 3), kMark);
  EXPECT_EQ(marked.prm, kMark + plain.prm);
  EXPECT_EQ(marked.ini, kMark + plain.ini);
}

// The mark's bytes after a blank line of a file without a mark are text, and
// stay text: the rewrites drop the blanks before the first word, and written
// first those bytes would be taken for a mark the next time (the first case
// was found by fuzzing the keyed rewrites). Each rewrite must keep the file
// without a mark, read the same and be a fixed point.
TEST_F(ByteOrderMark, MarkBytesAfterABlankLineAreNoMark) {
  enum class Rewrite { kServo, kPsdGain, kPrm };
  struct Case {
    const char* what;
    Rewrite rewrite;
    std::string input;
  };
  const std::string prm = prmtest::render(prmtest::PrmModel());
  const Case cases[] = {
      {"INI, a lone mark on the second line", Rewrite::kPsdGain, "\n" + kMark},
      {"INI, the mark before the gain key", Rewrite::kPsdGain, " " + kMark + "[psdGain] 1 2 3\r\n"},
      {"INI, the mark before a word", Rewrite::kServo, "\r\n" + kMark + "word more\r\n"},
      {"PRM, the mark before the version", Rewrite::kPrm, "\r\n" + kMark + prm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool isPrm = c.rewrite == Rewrite::kPrm;
    tcsupport::writeFile(path("tracker.prm"), isPrm ? c.input : prm);
    if (!isPrm) tcsupport::writeFile(path("svtcker.ini"), c.input);
    std::wstring folder = tcsupport::widen(dir_.path());
    float versions[2] = {};
    std::string written[2];
    for (int round = 0; round < 2; ++round) {
      CPrmManager manager;
      ASSERT_EQ(manager.OpenFile(wide("tracker.prm").c_str(), true), 0);
      ASSERT_EQ(manager.getPRMFileVersionNumber(versions[round]), 0);
      manager.SetPsdGainParams(1.5f, 2.5f, 3.5f);
      int result = -1;
      switch (c.rewrite) {
        case Rewrite::kServo: result = manager.ReadNewIniFile(&folder[0]); break;
        case Rewrite::kPsdGain: result = manager.UpdatePsdGainParamsInIniFile(&folder[0]); break;
        case Rewrite::kPrm: result = manager.updateBirdBathCalib(0.5f, 3); break;  // changes nothing
      }
      ASSERT_EQ(result, 0);
      written[round] = tcsupport::readFile(path(isPrm ? "tracker.prm" : "svtcker.ini"));
      EXPECT_NE(written[round].substr(0, 3), kMark);
    }
    EXPECT_EQ(written[1], written[0]);
    EXPECT_EQ(versions[1], versions[0]);
  }
}

TEST_F(ByteOrderMark, BSplineFileLoadsItsSegments) {
  tcsupport::writeFile(path("tracker.prm"), prmtest::render(prmtest::PrmModel()));
  CPrmManager manager;
  ASSERT_EQ(manager.OpenFile(wide("tracker.prm").c_str(), true), 0);
  std::string spline =
      tcsupport::readFile(std::string(TRACKERCOMP_TEST_DATA_DIR) + "/params/bspline_two_segments.dat");
  tcsupport::writeFile(path("spline.dat"), kMark + spline);
  ASSERT_EQ(manager.OpenBSplineFile(wide("spline.dat").c_str()), 0);
  int count = 0;
  ASSERT_EQ(manager.getADMPiecewisePolyfitSize(count), 0);
  EXPECT_EQ(count, 2);
}

}  // namespace
