// The public reading of the XML ADM parameter table: the values as the fly
// calibration reads them, the refusal of a text that is no table, and the
// split between what keeps the calibration from running and what defeats it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/admfly/fly_tables.h"
#include "trackercomp/fly_table.h"
#include "trackercomp/platform_services.h"
#include "trackercomp/result_codes.h"

namespace {

using ZORVIN::FlyTable;
using ZORVIN::LoadFinding;

// The text starts from the fixture with three stored points. One attribute is then changed and two
// elements are removed, so a single read covers values from the file, a default and an empty list.
// Since edited() fails the test when its search text is absent, a change to the fixture's wording
// shows up here.
TEST(FlyTableRead, GivesTheValuesTheCalibrationReads) {
  std::string xml = flytest::edited(flytest::tableWithThreePoints(),
                                    "<AdmFlyCompensation disable=\"0\">",
                                    "<AdmFlyCompensation disable=\"2\">");
  // A missing scalar keeps its default, a missing list is empty.
  xml = flytest::edited(xml, "<HomeAging>7200</HomeAging>", "");
  xml = flytest::edited(xml, "<AdmIntensity>0.6, 0.4, 0.2</AdmIntensity>", "");
  FlyTable table;
  std::vector<LoadFinding> findings;
  ASSERT_EQ(ZORVIN::readFlyTable(xml, "t.xml", table, findings), ZORVIN::kResultOk);
  EXPECT_TRUE(findings.empty());
  EXPECT_FALSE(table.calibrationDisabled);
  // An attribute value of 2 also counts as disabled, and the calibration's own flag stays false
  // beside it.
  EXPECT_TRUE(table.compensationDisabled);
  EXPECT_EQ(table.warmupSeconds, 10.0);
  // The element was cut out above, so this 7200 is the default and not the file's value.
  EXPECT_EQ(table.homeAgingSeconds, 7200.0);
  EXPECT_EQ(table.interval, 250.0);
  EXPECT_EQ(table.windowSize, 10.0);
  EXPECT_EQ(table.limitDistances, (std::vector<double>{0, 20000, 60000}));
  // Three distances stand beside no intensities, and the read still succeeds without a finding: it
  // does not weigh one list against the other.
  EXPECT_TRUE(table.limitIntensities.empty());
  EXPECT_EQ(table.ifmDistance, (std::vector<double>{1000, 5000, 9000}));
  EXPECT_EQ(table.relativeError, (std::vector<double>{0.01, 0.05, -0.02}));
  EXPECT_EQ(table.calibrationKnots.size(), 9u);
  EXPECT_EQ(table.fitWeights.size(), 7u);
  // The curve's fields are separate from the calibration's knots: nine knots are read, yet the
  // curve stays at 0 intervals with no knots.
  EXPECT_EQ(table.curveIntervals, 0);
  EXPECT_TRUE(table.curveKnots.empty());
}

TEST(FlyTableRead, RefusesATextThatIsNoTableWithOneFindingAndKeepsTheTable) {
  std::string deep = "<AdmParameterTable>\n";
  for (int i = 0; i < 100; ++i) deep += "<x>";
  // Well-formed, but with a line longer than any reader of the library takes.
  const std::string longLine = "<AdmParameterTable>\n<!--" + std::string(tcplat::kMaxLineBytes, 'x') +
                               "-->\n<AdmFlyCalibration/><AdmFlyCompensation/>\n</AdmParameterTable>\n";
  struct Case {
    std::string text;
    int line;
    std::string message;
  };
  const Case cases[] = {
      {"", 0, "is empty"},
      {" \r\n\t", 0, "is empty"},
      {"2.50\nCAL\n", 0, "is not XML (no element in it)"},
      {"<AdmParameterTable>\n<a>\n</b>\n", 3, "not valid XML: "},
      {"<?xml version=\"1.0\"?>\n<Other/>\n", 0, "is not an ADM parameter table"},
      {deep, 2, "elements are nested deeper than 32 levels here"},
      {longLine, 2, "the line is longer than 1 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    FlyTable table;
    // The fixture holds 10 here, so 42 is a mark that would be lost if a refused read filled or
    // reset the table.
    table.windowSize = 42.0;
    std::vector<LoadFinding> findings;
    EXPECT_EQ(ZORVIN::readFlyTable(c.text, "t.xml", table, findings), ZORVIN::kResultNotLoaded);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].file, "t.xml");
    EXPECT_EQ(findings[0].line, c.line);
    EXPECT_EQ(findings[0].kind, ZORVIN::kFindingError);
    // Only the start is compared, because the parser's own wording may follow, as after "not valid
    // XML: ".
    EXPECT_EQ(findings[0].message.rfind(c.message, 0), 0u) << findings[0].message;
    EXPECT_EQ(table.windowSize, 42.0);
  }
}

TEST(FlyTableFaults, RefusalsAndConflictsAreApartWithTheirLines) {
  struct Case {
    const char* from;
    const char* to;
    int refusalLine;  // 0: none
    // Zero is taken: it means a conflict that has no line to name, so "none" has to be -1.
    int conflictLine;  // -1: none
    const char* message;
  };
  // The unedited fixture passes with window and buffer both 10, so equal sizes are allowed and 11
  // against 10 is the first conflict. Its three point lists are all empty and so agree, until one
  // gets a value.
  const Case cases[] = {
      {"", "", 0, -1, ""},
      {"<WarmupTime>10<", "<WarmupTime>abc<", 15, -1,
       "<AdmFlyCalibration><PointsSet><WarmupTime> value 0: 'abc' is not a number"},
      {"<WindowSize>10<", "<WindowSize>11<", 0, 12,
       "<WindowSize> 11 is larger than <BufferSize> 10: the fly calibration can never find a "
       "stable point"},
      {"<IfmDistance></IfmDistance>", "<IfmDistance>1000</IfmDistance>", 0, 21,
       "the stored points' lists differ in length: IfmDistance 1, AdmDistance 0, RelativeError 0 "
       "values"},
      // A window missing altogether reads as 0, which a negative buffer
      // still exceeds: the finding has no element to name.
      {"<WindowSize>10</WindowSize>", "", 5, 0,
       "<WindowSize> 0 is larger than <BufferSize> -5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string xml = flytest::fixtureTable();
    if (*c.from != '\0') xml = flytest::edited(xml, c.from, c.to);
    if (c.conflictLine == 0) xml = flytest::edited(xml, "<BufferSize>10<", "<BufferSize>-5<");
    std::vector<LoadFinding> refusals;
    std::vector<LoadFinding> conflicts;
    ZORVIN::findFlyTableFaults(xml, "t.xml", refusals, conflicts);
    if (c.refusalLine == 0) {
      // Findings of a lesser kind may be present; only errors are ruled out.
      EXPECT_FALSE(ZORVIN::hasErrorFinding(refusals));
    } else {
      ASSERT_FALSE(refusals.empty());
      EXPECT_EQ(refusals[0].line, c.refusalLine);
      // The message belongs to the conflict when there is one, so a case with both checks just the
      // refusal's line.
      if (c.conflictLine < 0) {
        EXPECT_EQ(refusals[0].message.rfind(c.message, 0), 0u) << refusals[0].message;
      }
    }
    if (c.conflictLine < 0) {
      EXPECT_TRUE(conflicts.empty());
      continue;
    }
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].file, "t.xml");
    EXPECT_EQ(conflicts[0].line, c.conflictLine);
    EXPECT_EQ(conflicts[0].kind, ZORVIN::kFindingError);
    EXPECT_EQ(conflicts[0].message.rfind(c.message, 0), 0u) << conflicts[0].message;
  }
  // Text that is no table: the parser's refusal, nothing to weigh.
  std::vector<LoadFinding> refusals;
  std::vector<LoadFinding> conflicts;
  ZORVIN::findFlyTableFaults("<AdmParameterTable>\n<a>\n</b>\n", "t.xml", refusals, conflicts);
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0].line, 3);
  EXPECT_TRUE(conflicts.empty());
}

}  // namespace
