// A PRM file read as a document: every item with its file line and token,
// the layout chosen by the file, and a walk that stops at a table count.
#include <gtest/gtest.h>

#include <string>

#include "prm_test_model.h"
#include "trackercomp/prm_document.h"
#include "trackercomp/result_codes.h"

namespace {

using prmtest::PrmModel;
using prmtest::tails;
using ZORVIN::PrmDocument;
using ZORVIN::PrmTable;

PrmDocument read(const std::string& bytes, int levelParams) {
  PrmDocument doc;
  EXPECT_EQ(ZORVIN::readPrmDocument(bytes, "t.prm", levelParams, doc), ZORVIN::kResultOk);
  return doc;
}

// The generated file: header on lines 1-4, fixed line n on 4 + n up to 41,
// the tables from line 46 on, fixed lines 42-53 on 68-79, the tagged
// section on 80-82.
TEST(PrmDocument, RecordsEveryItemWithItsLineAndTheLayoutTheFileShows) {
  const PrmDocument doc = read(prmtest::render(PrmModel(), tails(true)), -1);
  EXPECT_EQ(doc.file, "t.prm");
  EXPECT_TRUE(doc.levelParams);
  EXPECT_TRUE(doc.levelParamsDetected);
  EXPECT_EQ(doc.walkResult, 0);
  EXPECT_EQ(doc.header[3], std::optional<std::string>("SPLINE42"));
  EXPECT_EQ(doc.headerLine[3], 4);
  ASSERT_EQ(doc.fixed[27].size(), 11u);
  EXPECT_EQ(doc.fixed[27][10].value, std::optional<float>(27.0f + 10 / 64.0f));
  EXPECT_EQ(doc.fixed[27][10].line, 31);
  EXPECT_EQ(doc.fixed[42][0].line, 68);
  const ZORVIN::PrmTableText& levelX = doc.table(PrmTable::kLevelX);
  EXPECT_TRUE(levelX.read);
  EXPECT_EQ(levelX.count, 4);
  EXPECT_EQ(levelX.countLine, 56);
  ASSERT_EQ(levelX.tail.size(), 5u);
  EXPECT_EQ(levelX.tail[4].value, std::optional<float>(-0.25f));
  EXPECT_EQ(levelX.separator, std::optional<std::string>("[levelx_end]"));
  EXPECT_EQ(levelX.separatorLine, 62);
  EXPECT_TRUE(doc.hasSlope);
  EXPECT_EQ(doc.slopeLine, 81);
  EXPECT_EQ(doc.slope[1], std::optional<float>(-0.25f));
  ASSERT_EQ(doc.taggedLines.size(), 3u);
  EXPECT_EQ(doc.taggedLines[0].line, 80);
  EXPECT_EQ(doc.taggedLines[0].text, "[Line 54] comment   kept  as it stands");

  // Asked for, the other layout is taken as given: the first value of the
  // pair stands where the separator is read.
  const PrmDocument asked = read(prmtest::render(PrmModel(), tails(true)), 0);
  EXPECT_FALSE(asked.levelParams);
  EXPECT_FALSE(asked.levelParamsDetected);
  EXPECT_EQ(asked.table(PrmTable::kLevelX).separator, std::optional<std::string>("0.500000"));
}

TEST(PrmDocument, ShowsTheWholeTokenOfAPartlyReadValueAndStopsAtABadCount) {
  PrmModel model;
  std::string bytes = prmtest::render(model, tails(false));
  // Value 0 of fixed line 41 (file line 45) becomes "41x": read as 41, and
  // the "x" left over is no number for the next value nor the table count.
  const std::string line41 = prmtest::format("%-15.14e", model.values[41][0]);
  const std::size_t at = bytes.find(line41);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, line41.size(), "41x");
  const PrmDocument doc = read(bytes, 0);
  EXPECT_EQ(doc.fixed[41][0].value, std::optional<float>(41.0f));
  EXPECT_EQ(doc.fixed[41][0].text, "41x");
  EXPECT_EQ(doc.fixed[41][0].line, 45);
  EXPECT_FALSE(doc.fixed[41][1].value);
  EXPECT_EQ(doc.fixed[41][1].text, "x");
  EXPECT_EQ(doc.walkResult, ZORVIN::kResultNotLoaded);
  EXPECT_FALSE(doc.table(PrmTable::kAzimuth).read);
  EXPECT_FALSE(doc.fixed[53][0].value);
}

TEST(PrmDocument, RefusesAnUnknownLayoutChoiceAndLeavesTheDocument) {
  PrmDocument doc;
  doc.file = "kept";
  EXPECT_EQ(ZORVIN::readPrmDocument("2.50", "t.prm", 2, doc), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(ZORVIN::readPrmDocument("2.50", "t.prm", -2, doc), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(doc.file, "kept");

  const PrmDocument empty = read("", -1);
  EXPECT_TRUE(empty.empty);
  EXPECT_EQ(empty.walkResult, 0);
  EXPECT_FALSE(empty.header[0]);
}

TEST(PrmFormat, NumbersThatNameNoLineHaveNoValues) {
  for (int n : {0, -1, ZORVIN::kPrmLastFixedLine + 1}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ZORVIN::prmLine(n).count, 0);
    EXPECT_TRUE(ZORVIN::prmLineMeaning(n).empty());
    EXPECT_EQ(ZORVIN::prmFieldAt(n, 0), nullptr);
  }
  EXPECT_EQ(ZORVIN::prmLine(ZORVIN::kPrmLastFixedLine).count, 8);
}

// A line without a value of its own conversion marks that with index -1,
// which must not make value -1 (or any value outside the line) lose its
// conversion.
TEST(PrmFormat, EveryValueOfEveryNumberHasAConversion) {
  for (int n = 0; n <= ZORVIN::kPrmLastFixedLine + 1; ++n) {
    const ZORVIN::PrmLine& line = ZORVIN::prmLine(n);
    for (int k = -1; k <= line.count; ++k) {
      SCOPED_TRACE(testing::Message() << "line " << n << " value " << k);
      const char* conversion = ZORVIN::prmValueConversion(line, k);
      ASSERT_NE(conversion, nullptr);
      EXPECT_EQ(conversion[0], '%');
    }
  }
}

}  // namespace
