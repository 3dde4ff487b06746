// air and angles.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/tools/tool_test_util.h"

namespace {

using tctest::fixture;
using tctest::run;

// The number after `"key": ` in a one-line JSON object.
double jsonValue(const std::string& json, const std::string& key, int index = 0) {
  std::size_t at = json.find("\"" + key + "\": ");
  EXPECT_NE(at, std::string::npos) << key << " in " << json;
  at += key.size() + 4;
  if (json[at] == '[') ++at;
  for (int i = 0; i < index; ++i) at = json.find(',', at) + 1;
  return std::strtod(json.c_str() + at, nullptr);
}

TEST(Air, FactorOfStandardAir) {
  const tctest::Run r = run({"air", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  // 760 mmHg, 20 C, 50 %: the reciprocal of the refractive index.
  EXPECT_NEAR(jsonValue(r.out, "factor"), 0.99972876621656, 1e-14) << r.out;
  EXPECT_NEAR(jsonValue(r.out, "refractivity"), 271.307, 0.001);
  const tctest::Run dry = run({"air", "--json", "-u", "0"});
  EXPECT_NEAR(jsonValue(dry.out, "factor"), 0.99972828631922, 1e-14) << dry.out;
}

TEST(Angles, InverseLandsBackOnTheRawAngles) {
  const tctest::Run forward = run({"angles", "--prm", fixture("tracker.prm"), "--az", "90", "--el",
                                   "20", "--distance", "8000", "--json"});
  ASSERT_EQ(forward.code, 0) << forward.err;
  EXPECT_NE(forward.out.find("\"warning\": null"), std::string::npos) << forward.out;
  const double az = jsonValue(forward.out, "corrected", 0);
  const double el = jsonValue(forward.out, "corrected", 1);
  // A kinematic model of arcseconds.
  EXPECT_NEAR(az, 90.0, 0.05);
  EXPECT_NEAR(el, 20.0, 0.05);
  EXPECT_NE(az, 90.0);
  char azText[32];
  char elText[32];
  std::snprintf(azText, sizeof azText, "%.10f", az);
  std::snprintf(elText, sizeof elText, "%.10f", el);
  const tctest::Run back = run({"angles", "--prm", fixture("tracker.prm"), "--az", azText, "--el",
                                elText, "--distance", "8000", "--inverse", "--json"});
  ASSERT_EQ(back.code, 0) << back.err;
  // The inverse is one fixed-point step: for a correction of about a
  // minute of arc it lands within a tenth of an arcsecond.
  EXPECT_NEAR(jsonValue(back.out, "raw", 0), 90.0, 0.1 / 3600) << back.out;
  EXPECT_NEAR(jsonValue(back.out, "raw", 1), 20.0, 0.1 / 3600) << back.out;
}

TEST(Angles, WarnsWhenTheKinematicBlockGivesDegrees) {
  // Entries 19 and 20 divide the second-harmonic terms; tiny divisors give
  // corrections of degrees.
  tcsupport::TempDir dir;
  const std::string text = tctest::replaceLine(tcsupport::readFile(fixture("tracker.prm")), 35,
                                               "0.0001\t-0.0002\t0.00015\t0\t0.00005\t-0.00003");
  tcsupport::writeFile(dir.file("tiny.prm"), text);
  const std::string large =
      "a correction of more than 0.1 degree; the kinematic block's divisors (entries 19, 20) are "
      "5e-05 and -3e-05";
  const tctest::Run r = run({"angles", "--prm", dir.file("tiny.prm"), "--az", "30", "--el", "10"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("warning: " + large), std::string::npos) << r.out;
  // JSON says what the text says, and with an angle outside its table both
  // warnings, in either direction.
  for (const bool inverse : {false, true}) {
    SCOPED_TRACE(inverse ? "inverse" : "forward");
    std::vector<std::string> arguments = {"angles", "--prm", dir.file("tiny.prm"), "--az", "390",
                                          "--el", "10"};
    if (inverse) arguments.push_back("--inverse");
    const tctest::Run text = run(arguments);
    arguments.push_back("--json");
    const tctest::Run json = run(arguments);
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_NE(json.out.find("\"warnings\": [\"azimuth 390 lies outside its encoder table"),
              std::string::npos)
        << json.out;
    for (const std::string& warning :
         {std::string("azimuth 390 lies outside its encoder table"), large}) {
      EXPECT_NE(text.out.find("warning: " + warning), std::string::npos) << text.out;
      EXPECT_NE(json.out.find(warning, json.out.find("\"warnings\"")), std::string::npos)
          << json.out;
    }
  }
}

}  // namespace
