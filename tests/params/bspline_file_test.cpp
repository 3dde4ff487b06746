// Loading the ADM B-spline file and handing its segments out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prm_test_model.h"
#include "support/test_support.h"
#include "trackercomp/bspline_file.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

namespace {

using ZORVIN::CPrmManager;

// The manager's open calls are given wide paths here, so the narrow fixture path is widened.
std::wstring fixture(const char* name) {
  return tcsupport::widen(std::string(TRACKERCOMP_TEST_DATA_DIR) + "/params/" + name);
}

// Starts each test with a manager that has already loaded a PRM file, because a B-spline file is
// accepted by comparing its identifier with an expected one, and without a PRM load even a good
// file is a mismatch.
class BSplineFile : public ::testing::Test {
 protected:
  void SetUp() override {
    tcsupport::writeFile(dir_.file("tracker.prm"), prmtest::render(prmtest::PrmModel()));
    ASSERT_EQ(manager_.OpenFile(tcsupport::widen(dir_.file("tracker.prm")).c_str(), true), 0);
  }
  // Each call overwrites the same spline.dat, so a path returned earlier leads to the newest text.
  std::wstring write(const std::string& text) {
    tcsupport::writeFile(dir_.file("spline.dat"), text);
    return tcsupport::widen(dir_.file("spline.dat"));
  }
  int segments() {
    // Starts at -1 so that a count the manager left unset cannot pass for zero segments.
    int count = -1;
    EXPECT_EQ(manager_.getADMPiecewisePolyfitSize(count), 0);
    return count;
  }
  // Declared before the manager, so it is destroyed after it.
  tcsupport::TempDir dir_;
  CPrmManager manager_;
};

TEST_F(BSplineFile, MatchingFileLoadsItsSegmentsInFileOrder) {
  ASSERT_EQ(manager_.OpenBSplineFile(fixture("bspline_two_segments.dat").c_str()), 0);
  ASSERT_EQ(segments(), 2);
  EXPECT_FALSE(manager_.isADMSplineFilePresent());
  // The getter takes no array sizes, so the caller must provide count + 1 breakpoints and 4
  // coefficients per segment: 3 and 8 for two segments.
  float breakpoints[3], coefficients[8];
  ASSERT_EQ(manager_.getADMPiecewisePolyfitFactors(breakpoints, coefficients), 0);
  const float expectedBreakpoints[3] = {0.0f, 1000.0f, 2000.0f};
  const float expectedCoefficients[8] = {1e-9f, -2e-6f, 1.0001f, 0.5f, 0.0f, 1e-7f, 0.9999f, 1000.75f};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(breakpoints[i], expectedBreakpoints[i]);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(coefficients[i], expectedCoefficients[i]);
  // Handing the factors out is what marks the file as present.
  EXPECT_TRUE(manager_.isADMSplineFilePresent());
}

TEST_F(BSplineFile, HexadecimalCountAndALargerSecondLoad) {
  ASSERT_EQ(manager_.OpenBSplineFile(fixture("bspline_two_segments.dat").c_str()), 0);
  ASSERT_EQ(manager_.OpenBSplineFile(fixture("bspline_hex_count.dat").c_str()), 0);
  ASSERT_EQ(segments(), 16);
  std::vector<float> breakpoints(17), coefficients(64);
  ASSERT_EQ(manager_.getADMPiecewisePolyfitFactors(breakpoints.data(), coefficients.data()), 0);
  // The last element of each array: 16 segments have 17 breakpoints and 64 coefficients, so
  // storage sized for the earlier two segments would not do.
  EXPECT_EQ(breakpoints[16], 16000.0f);
  EXPECT_EQ(coefficients[63], 15000.0f);
}

TEST_F(BSplineFile, IdentifierAndCountDecideWhetherSegmentsAreKept) {
  std::string values;
  // 199 segments need 200 breakpoints and 796 coefficients, which is these 996 values. A count of
  // 200 is refused for the count itself and still returns kResultOk.
  for (int i = 0; i < 5 * 199 + 1; ++i) values += "1 ";
  const struct {
    std::string text;
    int result;
    int segments;
  } cases[] = {
      {"OTHER 1 0 1 0 0 1 0", ZORVIN::kResultBSplineIdMismatch, 0},
      {"spline42 1 0 1 0 0 1 0", ZORVIN::kResultBSplineIdMismatch, 0},
      {"", ZORVIN::kResultBSplineIdMismatch, 0},
      {"SPLINE42 200 " + values, ZORVIN::kResultOk, 0},
      {"SPLINE42 0", ZORVIN::kResultOk, 0},
      {"SPLINE42 -1", ZORVIN::kResultOk, 0},
      {"SPLINE42 many", ZORVIN::kResultOk, 0},
      {"SPLINE42 199 " + values, ZORVIN::kResultOk, 199},
      // Values the file lacks are 0, not invented.
      {"SPLINE42 3 0 10", ZORVIN::kResultOk, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    // Loads two segments before each case, so a count of 0 proves that the case dropped them.
    ASSERT_EQ(manager_.OpenBSplineFile(fixture("bspline_two_segments.dat").c_str()), 0);
    EXPECT_EQ(manager_.OpenBSplineFile(write(c.text).c_str()), c.result);
    EXPECT_EQ(segments(), c.segments);
  }
  // The manager still holds the last case, "SPLINE42 3 0 10", so that case must stay last.
  // Breakpoints come first in the text: 0 and 10 fill the first two, and the other two and all 12
  // coefficients are 0.
  float breakpoints[4], coefficients[12];
  ASSERT_EQ(manager_.getADMPiecewisePolyfitFactors(breakpoints, coefficients), 0);
  EXPECT_EQ(breakpoints[1], 10.0f);
  EXPECT_EQ(breakpoints[3], 0.0f);
  EXPECT_EQ(coefficients[11], 0.0f);
}

// The reader a service program calls on a file's text: the identifier is
// handed out whatever follows it, and a record used before keeps nothing of
// the earlier file.
TEST(BSplineText, HandsOutTheIdentifierAndOnlyThisFilesSegments) {
  const std::string expected = "SPLINE42";
  const struct {
    const char* text;
    int result;
    const char* identifier;
    int count;
    std::size_t findings;
  } cases[] = {
      {"SPLINE42 1 0 1000 1 2 3 4", ZORVIN::kResultOk, "SPLINE42", 1, 0},
      {"OTHER 1 0 1000 1 2 3 4", ZORVIN::kResultBSplineIdMismatch, "OTHER", 0, 1},
      {"", ZORVIN::kResultBSplineIdMismatch, "", 0, 1},
      {"SPLINE42 200", ZORVIN::kResultOk, "SPLINE42", 0, 1},
      {"SPLINE42 1 0 x", ZORVIN::kResultOk, "SPLINE42", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ZORVIN::BSplineSegments out;
    // Fills the record with two segments first, so leftovers would show in the checks below. With
    // a null expected identifier, "OLD" is accepted.
    ASSERT_EQ(ZORVIN::readBSplineText("OLD 2 0 1 2 1 1 1 1 1 1 1 1", nullptr, "old", nullptr, out),
              ZORVIN::kResultOk);
    std::vector<ZORVIN::LoadFinding> findings;
    EXPECT_EQ(ZORVIN::readBSplineText(c.text, &expected, "spline.dat", &findings, out), c.result);
    EXPECT_EQ(out.identifier, c.identifier);
    EXPECT_EQ(out.count, c.count);
    // Here no segments means no breakpoints at all, whereas the manager's getter still writes one.
    EXPECT_EQ(out.breakpoints.size(), c.count > 0 ? c.count + 1u : 0u);
    EXPECT_EQ(out.coefficients.size(), 4u * c.count);
    // "SPLINE42 1 0 x" lacks five of its six values yet gives a single finding.
    ASSERT_EQ(findings.size(), c.findings);
    for (const ZORVIN::LoadFinding& f : findings) EXPECT_EQ(f.file, "spline.dat");
  }
}

TEST_F(BSplineFile, NoSegmentsHandsOutOneZeroBreakpoint) {
  ASSERT_EQ(manager_.OpenBSplineFile(write("OTHER 1 0 1").c_str()), ZORVIN::kResultBSplineIdMismatch);
  // Both start at 5 to show what is written: with zero segments the getter stores count + 1 = 1
  // breakpoint and no coefficients, so the caller still needs room for one float.
  float breakpoint = 5.0f, coefficient = 5.0f;
  ASSERT_EQ(manager_.getADMPiecewisePolyfitFactors(&breakpoint, &coefficient), 0);
  EXPECT_EQ(breakpoint, 0.0f);
  EXPECT_EQ(coefficient, 5.0f);
}

// A file that cannot be opened keeps the earlier segments, unlike one with a wrong identifier,
// which clears them.
TEST_F(BSplineFile, MissingFileChangesNothing) {
  ASSERT_EQ(manager_.OpenBSplineFile(fixture("bspline_two_segments.dat").c_str()), 0);
  EXPECT_EQ(manager_.OpenBSplineFile(tcsupport::widen(dir_.file("none.dat")).c_str()),
            ZORVIN::kResultFileOpenFailed);
  EXPECT_EQ(manager_.OpenBSplineFile(nullptr), ZORVIN::kResultFileOpenFailed);
  EXPECT_EQ(segments(), 2);
}

TEST(BSplineFileBeforeLoad, NoIdentifierToMatch) {
  CPrmManager m;
  EXPECT_EQ(m.OpenBSplineFile(fixture("bspline_two_segments.dat").c_str()),
            ZORVIN::kResultBSplineIdMismatch);
  int count = 0;
  EXPECT_EQ(m.getADMPiecewisePolyfitSize(count), ZORVIN::kResultNotLoaded);
}

// The segments are not tied to the PRM load they were matched against.
TEST_F(BSplineFile, SegmentsSurviveAnotherPrmLoad) {
  ASSERT_EQ(manager_.OpenBSplineFile(fixture("bspline_two_segments.dat").c_str()), 0);
  ASSERT_EQ(manager_.OpenFile(tcsupport::widen(dir_.file("tracker.prm")).c_str(), true), 0);
  EXPECT_EQ(segments(), 2);
}

}  // namespace
