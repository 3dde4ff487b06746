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
