// The survey file: what it accepts and the message for what it does not.
#include "tools/field_check/survey_file.h"

#include <gtest/gtest.h>

#include "tests/tools/tool_test_util.h"
#include "tools/text/errors.h"

namespace {

// Checks the survey reader from both sides: files it must accept and turn into observations, and
// files it must refuse with an exact message. The accepting tests compare the parsed fields and
// the line numbers kept beside them. The refusing cases form a table that one parameterized test
// runs through; each is written to its own temporary directory and must end in a ToolError. The
// header text here and the good row further down are the pieces many of those cases are built
// from.
const char* const kHeader = "target\tface\tazimuth_deg\televation_deg\tdistance_mm\n";

// Several readings sit next to a round number: 30.000000000000004 is the first double above 30,
// and 2000.0001f and 2000.0003f are one and two float steps (about 0.00012 each) above 2000. A
// formatter writing too few digits would merge them with their neighbours, so the comparisons
// below are exact, not near.
TEST(SurveyFile, RoundTripKeepsEveryReadingExactly) {
  tcsupport::TempDir dir;
  const std::vector<ZORVIN::FieldObservation> observations = {
      {7, false, 30.000000000000004, -19.999999999999996, 2000.0001f},
      {7, true, 210.12345678901234, 199.87654321098766, 2000.0003f},
      {0, false, -0.1, 1e-9, 24999.998f},
  };
  const std::string path = dir.file("s.tsv");
  tcsupport::writeFile(path, tctools::formatSurveyFile(observations, {"one", "two"}));
  const tctools::SurveyFile survey = tctools::readSurveyFile(path);
  // An ASSERT because the loop indexes the survey by the expected size; a shorter result must stop
  // the test here.
  ASSERT_EQ(survey.observations.size(), observations.size());
  for (std::size_t i = 0; i < observations.size(); ++i) {
    SCOPED_TRACE(i);
    const ZORVIN::FieldObservation& r = survey.observations[i];
    EXPECT_EQ(r.target, observations[i].target);
    EXPECT_EQ(r.backFace, observations[i].backFace);
    EXPECT_EQ(r.azimuth, observations[i].azimuth);
    EXPECT_EQ(r.elevation, observations[i].elevation);
    EXPECT_EQ(r.distance, observations[i].distance);
  }
  EXPECT_EQ(survey.lineNumbers.front(), 4);  // after two comments and the header
}

TEST(SurveyFile, ColumnsInAnyOrderWithByteOrderMarkCrLfAndComments) {
  tcsupport::TempDir dir;
  const std::string path = dir.file("s.tsv");
  // The byte order mark stands directly before the '#', so it has to be dropped before the first
  // line can be recognised as a comment. The second row is the same pointing seen on the other
  // face: azimuth 45 + 180 = 225, elevation 180 - 10 = 170.
  tcsupport::writeFile(path,
                       "\xEF\xBB\xBF# survey of hall 3\r\n"
                       "face\tdistance_mm\ttarget\televation_deg\tazimuth_deg\r\n"
                       "\r\n"
                       "front\t5000.5\t12\t10\t45\r\n"
                       "# then the other face\r\n"
                       "back\t5000.25\t12\t170\t225\r\n");
  const tctools::SurveyFile survey = tctools::readSurveyFile(path);
  ASSERT_EQ(survey.observations.size(), 2u);
  EXPECT_EQ(survey.observations[0].target, 12);
  EXPECT_FALSE(survey.observations[0].backFace);
  EXPECT_EQ(survey.observations[0].distance, 5000.5f);
  EXPECT_EQ(survey.observations[1].azimuth, 225.0);
  EXPECT_TRUE(survey.observations[1].backFace);
  // The numbers count physical lines, including comments, the header and the blank line, so the
  // two rows are 4 and 6, not 1 and 2.
  EXPECT_EQ(survey.lineNumbers, (std::vector<long>{4, 6}));
}

struct BadSurvey {
  // Ends up in the generated test's name, so it must be unique in the list and free of blanks and
  // punctuation.
  const char* name;
  std::string content;
  std::string message;  // after "<path>:"
};

class SurveyFileErrors : public ::testing::TestWithParam<BadSurvey> {};

TEST_P(SurveyFileErrors, NamesFileLineAndColumn) {
  tcsupport::TempDir dir;
  const std::string path = dir.file("s.tsv");
  tcsupport::writeFile(path, GetParam().content);
  try {
    tctools::readSurveyFile(path);
    // Reached only when nothing was thrown. An exception of another type passes the handler below
    // and googletest reports it as a failure.
    FAIL() << "accepted";
  } catch (const tctools::ToolError& e) {
    EXPECT_EQ(e.exitCode(), 1);
    // Equality on the full text, so a change of wording in the reader needs the same change in the
    // table.
    EXPECT_EQ(std::string(e.what()), path + ":" + GetParam().message);
  }
}

const std::string kGood = "1\tfront\t30\t10\t5000\n";

// Some cases fix which complaint wins. The time_ms header lacks the required columns too, yet the
// unknown column is named; 'inf' is reported as not finite, not as out of range. ' 30' and '0x1p3'
// are forms strtod accepts, so a parser relying on it alone would fail here. Elevation may reach
// 270 because the back face reads 180 - e, which is 270 for e = -90.
INSTANTIATE_TEST_SUITE_P(
    Surveys, SurveyFileErrors,
    ::testing::Values(
        BadSurvey{"Empty", "", " is empty: no header line and no observations"},
        BadSurvey{"HeaderOnly", std::string("# nothing measured\n") + kHeader,
                  " has a header but no observations"},
        BadSurvey{"NoHeader", kGood,
                  "1: expected the header line naming the columns (target, face, azimuth_deg, "
                  "...), found a data row"},
        BadSurvey{"MissingColumn", "target\tface\tazimuth_deg\televation_deg\n",
                  "1: required column 'distance_mm' is missing"},
        BadSurvey{"SampleFileGiven", "time_ms\tintensity_counts\n", "1: unknown column 'time_ms'"},
        BadSurvey{"TooFewFields", kHeader + kGood + "1\tback\t210\t170\n",
                  "3: 4 fields, but the header names 5 columns"},
        BadSurvey{"FaceMisspelt", kHeader + kGood + "1\tBack\t210\t170\t5000\n",
                  "3: column face: 'Back' is not 'front' or 'back'"},
        BadSurvey{"TargetNotWhole", kHeader + std::string("1.5\tfront\t30\t10\t5000\n"),
                  "2: column target: '1.5' is not a target number (a whole number from 0 to "
                  "2147483647)"},
        BadSurvey{"NegativeTarget", kHeader + std::string("-1\tfront\t30\t10\t5000\n"),
                  "2: column target: '-1' is not a target number (a whole number from 0 to "
                  "2147483647)"},
        BadSurvey{"AzimuthNaN", kHeader + kGood + "1\tback\tnan\t170\t5000\n",
                  "3: column azimuth_deg: 'nan' is not a finite number of degrees"},
        BadSurvey{"AzimuthWithABlank", kHeader + std::string("1\tfront\t 30\t10\t5000\n"),
                  "2: column azimuth_deg: ' 30' is not a finite number of degrees"},
        BadSurvey{"ElevationInHexadecimal", kHeader + std::string("1\tfront\t30\t0x1p3\t5000\n"),
                  "2: column elevation_deg: '0x1p3' is not a finite number of degrees"},
        BadSurvey{"FaceWithABlank", kHeader + std::string("1\tfront \t30\t10\t5000\n"),
                  "2: column face: 'front ' is not 'front' or 'back'"},
        BadSurvey{"AzimuthInRadiansTimesThousand", kHeader + std::string("1\tfront\t3141\t10\t5000\n"),
                  "2: column azimuth_deg: '3141' is not an angle from -720 to 720 degrees"},
        BadSurvey{"ElevationBeyondTheBackFace", kHeader + kGood + "1\tback\t210\t271\t5000\n",
                  "3: column elevation_deg: '271' is not an angle from -90 to 270 degrees"},
        BadSurvey{"DistanceZero", kHeader + std::string("1\tfront\t30\t10\t0\n"),
                  "2: column distance_mm: '0' is not a distance in mm (above 0, up to 1e+06)"},
        BadSurvey{"DistanceInfinite", kHeader + std::string("1\tfront\t30\t10\tinf\n"),
                  "2: column distance_mm: 'inf' is not a finite number of mm"},
        BadSurvey{"DistanceWithUnit", kHeader + std::string("1\tfront\t30\t10\t5000mm\n"),
                  "2: column distance_mm: '5000mm' is not a finite number of mm"}),
    [](const ::testing::TestParamInfo<BadSurvey>& info) { return std::string(info.param.name); });

}  // namespace
