// landform show, eval and plot, and the messages for broken landform files.
#include <gtest/gtest.h>

#include "tests/tools/tool_test_util.h"

namespace {

using tctest::fixture;
using tctest::run;

// A surface of nx by ny cells has (nx+1)(ny+1) grid points of two values each and (nx+3)(ny+3)
// coefficients. For 1 x 1 that is 2 x 2 points, so 8 grid values, and 4 x 4 = 16 coefficients.
TEST(Landform, ShowDescribesTheGrid) {
  const tctest::Run r = run({"landform", "show", fixture("flat_landform.dat")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("grid: 1 x 1 cells (2 x 2 points), 16 coefficients"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("intensity (x): 0 .. 3 V"), std::string::npos);
  EXPECT_NE(r.out.find("distance (y):  0 .. 70000 mm"), std::string::npos);
  EXPECT_NE(r.out.find("low limit (largest first x of a row): 0 V"), std::string::npos);
  EXPECT_NE(r.out.find("correction at the cell centres: 0.002 .. 0.002 mm"), std::string::npos)
      << r.out;
}

// The six numbers are three x, y pairs. The second pair, 3 V and 70000 mm, is the upper corner of
// the grid and still gets a value. The third has x = 3.5, past the 3 V edge, and is marked in its
// row while the command still ends with 0.
TEST(Landform, EvalGivesTheSurfaceAndMarksPointsOffTheGrid) {
  // Equal coefficients give that value everywhere: the basis sums to one.
  const tctest::Run r = run({"landform", "eval", fixture("flat_landform.dat"), "1.5", "35000", "3",
                             "70000", "3.5", "100"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "intensity_v\tdistance_mm\tz_mm\n"
            "1.5\t35000\t0.002000000\n"
            "3\t70000\t0.002000000\n"
            "3.5\t100\toff-grid\n");
}

TEST(Landform, ClockwiseCellsAreReported) {
  // The same square with its columns swapped runs clockwise: the
  // evaluation finds no cell there.
  tcsupport::TempDir dir;
  // Each row of points starts at x = 3 and falls to 0, the reverse of an ordinary grid. The counts
  // stay right, with 8 grid values here and 4 x 4 coefficients from the loop, so the file loads
  // and the outcome is a warning with exit code 0, not an error.
  std::string text = "1 1\n3 0\n0 0\n3 70000\n0 70000\n";
  for (int r = 0; r < 4; ++r) text += "1 1 1 1\n";
  tcsupport::writeFile(dir.file("cw.dat"), text);
  const tctest::Run r = run({"landform", "show", dir.file("cw.dat")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("warning: 1 of 1 cell centres are not found"), std::string::npos) << r.out;
}

// One broken file and the complaint expected for it. The message begins with ":" and a line number
// where a line is to blame, or with ": " where the file has no line to name.
struct BrokenLandform {
  const char* name;
  std::string content;
  const char* message;  // after "<path>"
};

class LandformErrors : public ::testing::TestWithParam<BrokenLandform> {};

TEST_P(LandformErrors, NameTheFileAndLine) {
  tcsupport::TempDir dir;
  const std::string path = dir.file("broken.dat");
  tcsupport::writeFile(path, GetParam().content);
  // Both commands must report the same fault in the same words. The plot also gets an output name,
  // so that the check of the folder below shows that a failed load leaves no picture behind.
  for (const char* command : {"show", "plot"}) {
    std::vector<std::string> arguments = {"landform", command, path};
    if (std::string(command) == "plot")
      arguments.insert(arguments.end(), {"--png", dir.file("x.png")});
    const tctest::Run r = run(arguments);
    EXPECT_EQ(r.code, 1) << command;
    EXPECT_NE(r.err.find(path + GetParam().message), std::string::npos) << r.err;
  }
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"broken.dat"});
}

// Returns count zeros, each followed by a space. With 32 of them under a 1 x 1 header, 8 + 16 = 24
// are used and 8 are left over.
std::string zeros(int count) {
  std::string values;
  for (int i = 0; i < count; ++i) values += "0 ";
  return values;
}

INSTANTIATE_TEST_SUITE_P(
    Landform, LandformErrors,
    ::testing::Values(
        BrokenLandform{"NoHeader", "", ": is not a landform file: it has no 'nx ny' header"},
        BrokenLandform{"BadHeader", "one two\n",
                       ":1: is not a landform file: the header must be two counts"},
        BrokenLandform{"WordInTheGrid", "1 1\n0 0\n1 abc\n0 1\n1 1\n",
                       ":3: 'abc' is not a number (grid value 4 of 8)"},
        BrokenLandform{"WordInTheCoefficients", "1 1\n0 0\n1 0\n0 1\n1 1\n1 1 1 1\n1 1 x 1\n",
                       ":7: 'x' is not a number (coefficient 7 of 16)"},
        BrokenLandform{"ShortFile", "1 1\n0 0\n1 0\n0 1\n1 1\n1 1 1 1\n",
                       ":6: the file ends early: a 1 x 1 surface needs 8 grid values and 16 "
                       "coefficients, the file has 12 numbers after the header"},
        BrokenLandform{"NoCells", "0 0\n0 0\n0 0\n",
                       ":1: the header's counts 0 x 0 give a surface without a cell"},
        // A 1 x 2 surface (12 grid values, 20 coefficients) under a 1 x 1 header.
        BrokenLandform{"HeaderSmallerThanTheData", "1 1\n" + zeros(32) + "\n",
                       ":2: 8 values are left over after the 8 grid values and 16 coefficients "
                       "of a 1 x 1 surface: the header's counts do not match the data (1 x 2 "
                       "would fit them)"}),
    [](const ::testing::TestParamInfo<BrokenLandform>& info) {
      // The name becomes part of the test's name, so it must be unique in this list and made of
      // letters and digits.
      return std::string(info.param.name);
    });

TEST(Landform, PlotWritesPngAndSvg) {
  tcsupport::TempDir dir;
  const tctest::Run r =
      run({"landform", "plot", fixture("flat_landform.dat"), "--png", dir.file("map.png"), "--svg",
           dir.file("map.svg"), "--resolution", "40"});
  ASSERT_EQ(r.code, 0) << r.err;
  // These eight bytes are the signature that opens a PNG file.
  EXPECT_EQ(tcsupport::readFile(dir.file("map.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_NE(tcsupport::readFile(dir.file("map.svg")).find("<svg"), std::string::npos);
  // Nothing but the two plots: no temporary file is left beside them.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"map.png", "map.svg"}));
}

}  // namespace
