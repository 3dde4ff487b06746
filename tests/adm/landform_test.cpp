// The landform surface against an independent tensor-product evaluation
// (uniform closed-form B-spline weights), the forward bilinear map on a
// curvilinear grid, and the exact text layout of its file.
#include "trackercomp/landform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"

namespace {

// Turns each byte into one wide character without decoding, so it suits plain ASCII paths; a
// multi-byte UTF-8 letter would come out as several wrong characters.
std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Uniform cubic B-spline weight a (0..3) at f in [0, 1].
double weight(int a, double f) {
  // The four weights sum to 1 at every f. At f = 0 they are 1/6, 4/6, 1/6, 0 and at f = 1 they are
  // 0, 1/6, 4/6, 1/6, so the end of one cell weighs the same coefficients as the start of the next
  // and the surface joins without a step. Any a other than 0 to 2 is treated as 3.
  switch (a) {
    case 0: return (1 - f) * (1 - f) * (1 - f) / 6;
    case 1: return (3 * f * f * f - 6 * f * f + 4) / 6;
    case 2: return (-3 * f * f * f + 3 * f * f + 3 * f + 1) / 6;
    default: return f * f * f / 6;
  }
}

// The surface at index coordinates (u, v), from the coefficient rows alone.
double tensorProduct(const std::vector<std::vector<double>>& rows, int nx, int ny, double u, double v) {
  // The clamp puts the far edge into the last cell with f = 1 instead of starting a cell past the
  // coefficients. With nx = 3, u = 3.0 gives i0 = 2 and reads columns 2 to 5, the last of the nx +
  // 3 = 6. The cast cuts towards zero, so u and v must not be negative.
  const int i0 = std::min(static_cast<int>(u), nx - 1);
  const int j0 = std::min(static_cast<int>(v), ny - 1);
  double z = 0.0;
  for (int a = 0; a < 4; ++a) {
    // y picks the row and x the column; swapping them would go unnoticed on a symmetric surface,
    // which is why later tests use nx != ny.
    for (int b = 0; b < 4; ++b) z += weight(a, u - i0) * weight(b, v - j0) * rows[j0 + b][i0 + a];
  }
  return z;
}

// Coefficient rows as the surface holds them (row r along y, c along x).
std::vector<std::vector<double>> rowsOf(const JSplineBLandform& s) {
  // A cubic needs three more coefficients than cells in each direction. The flat array is unpacked
  // with a stride of nx + 3, so tensorProduct depends on the storage order only through this
  // function.
  std::vector<std::vector<double>> rows(s.ny + 3, std::vector<double>(s.nx + 3));
  for (int r = 0; r < s.ny + 3; ++r) {
    for (int c = 0; c < s.nx + 3; ++c) rows[r][c] = s.coefs[r * (s.nx + 3) + c];
  }
  return rows;
}

// The smallest useful file: the cell counts nx and ny, then ny + 1 rows of nx + 1 "x y" pairs,
// then (ny + 3) * (nx + 3) = 16 coefficients. The damaged files below are cut from this text by
// searching for "0.25", which occurs only among the coefficients.
const char kUnitSquare[] =
    "1 1\n0 0  1 0\n0 1  1 1\n"
    "0.25 0.25 0.25 0.25\n0.25 0.25 0.25 0.25\n0.25 0.25 0.25 0.25\n0.25 0.25 0.25 0.25\n";

// Gives each test a directory of its own, so tests can reuse file names without seeing each
// other's files.
class LandformFileTest : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& content) {
    const std::string path = dir_.file(name);
    tcsupport::writeFile(path, content);
    return path;
  }
  // The file name is fixed, so a second call in one test overwrites the first file; the surface
  // and maxFirstX are the caller's, which lets a test watch what a reload changes or keeps.
  int load(JSplineBLandform& s, const std::string& content, float& maxFirstX) {
    return s.Load(widen(write("surface.dat", content)).c_str(), maxFirstX);
  }
  tcsupport::TempDir dir_;
};

// Because the spline weights sum to 1, equal coefficients must give the same value everywhere on
// the cell, whatever the position.
TEST_F(LandformFileTest, ConstantCoefficientsGiveThatConstantOnTheCell) {
  JSplineBLandform s;
  float maxFirstX = -1.0f;
  ASSERT_EQ(load(s, kUnitSquare, maxFirstX), 1);
  EXPECT_EQ(maxFirstX, 0.0f);
  ASSERT_EQ(s.SetKnot(), 1);
  // 0.0 and 1.0 are included on purpose: the edges of the grid belong to it.
  for (double x : {0.0, 0.3, 0.5, 1.0}) {
    for (double y : {0.0, 0.7, 1.0}) {
      double p[3] = {x, y, -1.0};
      ASSERT_EQ(s.Zxy(p), 1) << x << " " << y;
      EXPECT_NEAR(p[2], 0.25, 1e-15);
    }
  }
  double off[3] = {1.5, 0.5, -1.0};
  EXPECT_EQ(s.Zxy(off), 0);
  // A miss also overwrites the height, so a caller that ignores the result reads 0 and not the -1
  // put in before.
  EXPECT_EQ(off[2], 0.0);
  // NaN compares false with everything, so a range test written as "reject if outside" would let
  // it through.
  double nan[3] = {std::nan(""), 0.5, -1.0};
  EXPECT_EQ(s.Zxy(nan), 0);
}

TEST_F(LandformFileTest, ReportsTheLargestFirstXOfTheGridRows) {
  JSplineBLandform s;
  float maxFirstX = -1.0f;
  // The first x values are 0.2 and 0.3, and the larger is reported. The run of 32 blanks and the
  // absent final line end must not disturb the reading of the numbers.
  ASSERT_EQ(load(s, "1 1\n0.2 0 1 0\n0.3 1 1 1\n" + std::string(16 * 2, ' ') +
                        "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1",
                 maxFirstX),
            1);
  EXPECT_EQ(maxFirstX, 0.3f);
  // Rows that begin below zero never pull the limit under 0.
  ASSERT_EQ(load(s, "1 1\n-0.2 0 1 0\n-0.3 1 1 1\n1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n", maxFirstX), 1);
  // The variable still held 0.3 from the first load, so 0 also shows that the maximum starts
  // afresh with each load.
  EXPECT_EQ(maxFirstX, 0.0f);
}

TEST_F(LandformFileTest, LoadAcceptsCompleteFilesAndRefusesDamagedOnes) {
  struct Case {
    const char* name;
    std::string content;
    int result;
  };
  const std::string unit = kUnitSquare;
  std::string crlf = tcplat::toCrLf(unit);
  std::string noFinalLineEnd = unit.substr(0, unit.size() - 1);
  // rfind cuts off the last of the 16 coefficients, leaving 15.
  std::string missingCoefficient = unit.substr(0, unit.rfind("0.25"));
  // Only the y of the second grid point is spoiled; the coefficients that follow are complete, so
  // the refusal must come from the grid.
  std::string badGridValue = "1 1\n0 0  1 x\n0 1  1 1\n" + unit.substr(unit.find("0.25"));
  const Case cases[] = {
      {"LF", unit, 1},
      {"CR LF", crlf, 1},
      {"no line end after the last number", noFinalLineEnd, 1},
      {"a UTF-8 byte-order mark before the text", "\xEF\xBB\xBF" + crlf, 1},
      {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + unit, 0},
      {"the first two bytes of a mark", "\xEF\xBB" + unit, 0},
      {"nx is -1", "-1 1\n0 0 1 0\n", 0},
      {"counts beyond any real grid", "3000000 1\n0 0\n", 0},
      {"a coefficient missing", missingCoefficient, 0},
      {"an unreadable grid value", badGridValue, 0},
      {"an empty file", "", 0},
      {"a count that is not an integer", "1.5 1\n", 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    JSplineBLandform s;
    // 9 is a value none of these files would produce, so finding it again after a refusal shows
    // the output was left alone.
    float maxFirstX = 9.0f;
    EXPECT_EQ(load(s, test.content, maxFirstX), test.result);
    // An open stream of the same bytes reads alike.
    std::FILE* stream = tcplat::openFile(write("stream.dat", test.content), "rb");
    ASSERT_NE(stream, nullptr);
    JSplineBLandform streamed;
    EXPECT_EQ(streamed.LoadFrom(stream), test.result);
    std::fclose(stream);
    // Holds for refused content as well, where both vectors are empty.
    EXPECT_EQ(streamed.coefs, s.coefs);
    if (test.result == 1) {
      EXPECT_EQ(s.nx, 1);
      EXPECT_EQ(s.coefs.size(), 16u);
    } else {
      // A refused file leaves no partial state behind: the counts are 0 and the vectors empty,
      // even if the damage comes only at the last coefficient.
      EXPECT_EQ(s.nx, 0);
      EXPECT_EQ(s.ny, 0);
      EXPECT_TRUE(s.gridX.empty() && s.coefs.empty());
      EXPECT_EQ(maxFirstX, 9.0f);
    }
  }
}

TEST_F(LandformFileTest, AFileThatDoesNotOpenLeavesTheSurfaceAsItWas) {
  JSplineBLandform s;
  float maxFirstX = 0.0f;
  // A surface has to be present first, since only then can the test tell "kept" from "cleared".
  // Failing to open keeps it, while damaged content clears it.
  ASSERT_EQ(load(s, kUnitSquare, maxFirstX), 1);
  maxFirstX = 7.0f;
  EXPECT_EQ(s.Load(widen(dir_.file("missing.dat")).c_str(), maxFirstX), 0);
  EXPECT_EQ(s.Load(nullptr, maxFirstX), 0);
  EXPECT_EQ(maxFirstX, 7.0f);
  EXPECT_EQ(s.nx, 1);
  EXPECT_EQ(s.coefs.size(), 16u);
}

TEST_F(LandformFileTest, LoadFromAStreamFailsOnMissingValuesAndKeepsAnExhaustedStream) {
  JSplineBLandform s;
  EXPECT_EQ(s.LoadFrom(static_cast<std::FILE*>(nullptr)), 0);

  // "END" follows the last line end directly, so reading one token too many would swallow it or
  // fail on it.
  std::FILE* whole = tcplat::openFile(write("whole.dat", std::string(kUnitSquare) + "END"), "rb");
  ASSERT_NE(whole, nullptr);
  ASSERT_EQ(s.LoadFrom(whole), 1);
  EXPECT_EQ(s.nx, 1);
  // The stream stops right after the last coefficient.
  char rest[8] = {};
  EXPECT_EQ(std::fscanf(whole, "%7s", rest), 1);
  EXPECT_STREQ(rest, "END");
  // Now at its end: nothing to read, the surface stays.
  EXPECT_EQ(s.LoadFrom(whole), 0);
  EXPECT_EQ(s.nx, 1);
  std::fclose(whole);

  const std::string unit = kUnitSquare;
  // The first text breaks off in the coefficients, the second in the grid. On the first pass s
  // still holds the surface from the whole file, so nx = 0 shows that a failed parse clears it,
  // unlike the exhausted stream above.
  for (const std::string& damaged : {unit.substr(0, unit.rfind("0.25")), std::string("1 1\n0 0 1 0\n0 1 1 z\n")}) {
    std::FILE* file = tcplat::openFile(write("damaged.dat", damaged), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(s.LoadFrom(file), 0);
    EXPECT_EQ(s.nx, 0);
    EXPECT_TRUE(s.coefs.empty());
    std::fclose(file);
  }
}

TEST_F(LandformFileTest, WriteBackUsesTheFixedLayoutAndReloadsToNineDecimals) {
  JSplineBLandform s;
  float maxFirstX = 0.0f;
  ASSERT_EQ(load(s, kUnitSquare, maxFirstX), 1);
  const std::string out = dir_.file("out.dat");
  std::FILE* file = tcplat::openFile(out, "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(s.WriteBack(file), 1);
  std::fclose(file);
  // The layout is the counts, then one block per grid row with a blank line after it, then ny + 3
  // coefficient rows and a closing blank line. The trailing blanks are part of the expected bytes.
  std::string expected = "1     1  \n";
  expected += "0.000000000  0.000000000 \n1.000000000  0.000000000 \n\n";
  expected += "0.000000000  1.000000000 \n1.000000000  1.000000000 \n\n";
  for (int r = 0; r < 4; ++r) expected += "0.250000000    0.250000000    0.250000000    0.250000000    \n";
  expected += "\n";
  // The stream was opened in binary mode, so the CR LF line ends must come from WriteBack itself
  // on every platform.
  EXPECT_EQ(tcsupport::readFile(out), tcplat::toCrLf(expected));

  // The example surface survives a round trip to nine decimals.
  JSplineBLandform example;
  ASSERT_EQ(example.Load(widen(std::string(TRACKERCOMP_EXAMPLES_DIR) + "/landform.dat").c_str(), maxFirstX), 1);
  file = tcplat::openFile(out, "wb");
  ASSERT_EQ(example.WriteBack(file), 1);
  std::fclose(file);
  JSplineBLandform again;
  ASSERT_EQ(again.Load(widen(out).c_str(), maxFirstX), 1);
  ASSERT_EQ(again.nx, example.nx);
  ASSERT_EQ(again.ny, example.ny);
  for (std::size_t k = 0; k < example.gridX.size(); ++k) {
    // Rounding to nine decimals moves a value by at most half a unit of the ninth, 5e-10.
    EXPECT_NEAR(again.gridX[k], example.gridX[k], 5e-10);
    EXPECT_NEAR(again.gridY[k], example.gridY[k], 5e-10);
  }
  for (std::size_t k = 0; k < example.coefs.size(); ++k) EXPECT_NEAR(again.coefs[k], example.coefs[k], 5e-10);

  // nx = 0 loads but is not written; neither is a null stream.
  ASSERT_EQ(load(s, "0 1\n0 0\n0 1\n1 1 1\n1 1 1\n1 1 1\n1 1 1\n", maxFirstX), 1);
  file = tcplat::openFile(out, "wb");
  EXPECT_EQ(s.WriteBack(file), 0);
  std::fclose(file);
  // Opening with "wb" emptied the file, so an empty result shows that nothing was written before
  // the refusal.
  EXPECT_EQ(tcsupport::readFile(out), "");
  EXPECT_EQ(example.WriteBack(nullptr), 0);
}

// The driver links against the non-const evaluation and write-back; the
// const forms serve read-only callers.
TEST(Landform, EvaluationAndWriteBackKeepTheirExportedTypes) {
  // These initialisations are checks at compile time: a const member does not convert to a pointer
  // to a non-const one, so each compiles only while an overload of exactly this type exists.
  int (JSplineBLandform::*zxy)(double*) = &JSplineBLandform::Zxy;
  int (JSplineBLandform::*writeBack)(std::FILE*) = &JSplineBLandform::WriteBack;
  int (JSplineBLandform::*load)(const wchar_t*, float&) = &JSplineBLandform::Load;
  JSplineBLandform s;
  double p[3] = {0.0, 0.0, 7.0};
  // A surface that was never loaded answers like a miss: 0, with the height cleared.
  EXPECT_EQ((s.*zxy)(p), 0);
  EXPECT_EQ(p[2], 0.0);
  EXPECT_EQ((s.*writeBack)(nullptr), 0);
  float maxFirstX = 0.0f;
  EXPECT_EQ((s.*load)(nullptr, maxFirstX), 0);
}

TEST(Landform, RectangularGridMatchesTheTensorProduct) {
  // nx = 3, ny = 5 on uneven spacings; coefs row r (along y) holds nx + 3
  // values along x.
  const std::vector<double> xs = {0.15, 0.4, 1.1, 2.5};
  const std::vector<double> ys = {0.0, 900.0, 5000.0, 12000.0, 30000.0, 60000.0};
  // xs holds nx + 1 values, so size() + 2 is nx + 3; here that makes 8 rows of 6.
  std::vector<std::vector<double>> rows(ys.size() + 2, std::vector<double>(xs.size() + 2));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // The value depends on r and c in different ways, so exchanging rows and columns changes the
    // result.
    for (std::size_t c = 0; c < rows[r].size(); ++c) rows[r][c] = std::sin(1.3 * c + 0.7 * r * r) * 0.05;
  }
  JSplineBLandform s;
  ASSERT_EQ(s.LoadFrom(xs, ys, rows), 1);
  ASSERT_EQ(s.nx, 3);
  ASSERT_EQ(s.ny, 5);
  double p[3] = {0.5, 100.0, 0.0};
  EXPECT_EQ(s.Zxy(p), 0);  // no knots yet
  ASSERT_EQ(s.SetKnot(), 1);
  for (double x = 0.15; x <= 2.5; x += 0.0731) {
    for (double y = 0.0; y <= 60000.0; y += 1733.0) {
      // Finds the cell by plain search and stops at the last one, so the right edge gets f = 1
      // there. For x = 0.5 the cell is i = 1 and u = 1 + (0.5 - 0.4) / (1.1 - 0.4), about 1.143.
      int i = 0;
      while (i < 2 && x >= xs[i + 1]) ++i;
      int j = 0;
      while (j < 4 && y >= ys[j + 1]) ++j;
      const double u = i + (x - xs[i]) / (xs[i + 1] - xs[i]);
      const double v = j + (y - ys[j]) / (ys[j + 1] - ys[j]);
      double q[3] = {x, y, 0.0};
      ASSERT_EQ(s.Zxy(q), 1) << x << " " << y;
      EXPECT_NEAR(q[2], tensorProduct(rows, 3, 5, u, v), 1e-12) << x << " " << y;
    }
  }
  s.Reset();
  double after[3] = {0.5, 100.0, 1.0};
  EXPECT_EQ(s.Zxy(after), 0);
  EXPECT_EQ(after[2], 0.0);
}

TEST(Landform, LoadFromVectorsRefusesShapesItCannotReadWhole) {
  JSplineBLandform s;
  const std::vector<double> xs = {0.0, 1.0};
  const std::vector<double> ys = {0.0, 1.0, 2.0};
  // ny + 3 = 5 rows of nx + 3 = 4 values is the only accepted shape.
  EXPECT_EQ(s.LoadFrom(xs, ys, std::vector<std::vector<double>>(5, std::vector<double>(4, 1.0))), 1);
  // The same 20 values with rows and columns exchanged: the total alone does not satisfy the
  // check. The refusal also clears the surface accepted just before.
  EXPECT_EQ(s.LoadFrom(xs, ys, std::vector<std::vector<double>>(4, std::vector<double>(5, 1.0))), 0);
  EXPECT_EQ(s.nx, 0);
  EXPECT_EQ(s.LoadFrom(xs, ys, std::vector<std::vector<double>>(5, std::vector<double>(3, 1.0))), 0);
  // Empty axes would mean nx = -1.
  EXPECT_EQ(s.LoadFrom({}, ys, {}), 0);
}

TEST(Landform, CurvilinearGridInvertsTheForwardBilinearMap) {
  JSplineBLandform s;
  float maxFirstX = 0.0f;
  ASSERT_EQ(s.Load(widen(std::string(TRACKERCOMP_EXAMPLES_DIR) + "/landform.dat").c_str(), maxFirstX), 1);
  ASSERT_EQ(s.SetKnot(), 1);
  EXPECT_NEAR(maxFirstX, 0.17f, 1e-6);
  const auto rows = rowsOf(s);
  // Grid points are stored row by row with a stride of nx + 1, one more than the cells and two
  // fewer than a coefficient row.
  auto corner = [&](int i, int j, bool wantX) {
    const std::size_t k = static_cast<std::size_t>(j) * (s.nx + 1) + i;
    return wantX ? s.gridX[k] : s.gridY[k];
  };
  for (int j = 0; j < s.ny; ++j) {
    for (int i = 0; i < s.nx; ++i) {
      for (double st : {0.1, 0.37, 0.5, 0.81}) {
        const double sv = st;
        // Keeps t different from s, for example 0.91 for 0.1 and 0.55 for 0.5, so an inverse that
        // exchanged the two would be caught.
        const double tv = 1.0 - st * 0.9;
        // Blends the four corners to get a point whose local coordinates are known in advance; the
        // located u and v must then be the cell index plus these coordinates.
        auto forward = [&](bool wantX) {
          return (1 - sv) * (1 - tv) * corner(i, j, wantX) + sv * (1 - tv) * corner(i + 1, j, wantX) +
                 (1 - sv) * tv * corner(i, j + 1, wantX) + sv * tv * corner(i + 1, j + 1, wantX);
        };
        double p[3] = {forward(true), forward(false), 0.0};
        double u = 0.0, v = 0.0;
        ASSERT_EQ(s.LocateCellLinear(p[0], p[1], u, v), 1) << i << " " << j;
        EXPECT_NEAR(u, i + sv, 1e-9);
        EXPECT_NEAR(v, j + tv, 1e-9);
        ASSERT_EQ(s.Zxy(p), 1);
        EXPECT_NEAR(p[2], tensorProduct(rows, s.nx, s.ny, i + sv, j + tv), 1e-9);
      }
    }
  }
  // Outside the grid on every side.
  for (const auto& xy : {std::pair<double, double>{0.1, 30000.0}, {2.6, 30000.0}, {1.0, -5.0}, {1.0, 60001.0}}) {
    double p[3] = {xy.first, xy.second, 5.0};
    EXPECT_EQ(s.Zxy(p), 0);
    EXPECT_EQ(p[2], 0.0);
  }
}

TEST(Landform, SharedSidesBelongToTheFirstCellAndClockwiseGridsFindNothing) {
  // Two cells along x and three along y, hence 3 + 3 = 6 rows of 2 + 3 = 5.
  const std::vector<std::vector<double>> rows(4 + 2, std::vector<double>(3 + 2, 0.0));
  JSplineBLandform s;
  ASSERT_EQ(s.LoadFrom({0.0, 1.0, 2.0}, {0.0, 1.0, 2.0, 3.0}, rows), 1);
  ASSERT_EQ(s.SetKnot(), 1);
  double u = -1.0, v = -1.0;
  // x = 1 is the side between cells (0, 0) and (1, 0): the first one wins.
  ASSERT_EQ(s.LocateCellLinear(1.0, 0.5, u, v), 1);
  EXPECT_NEAR(u, 1.0, 1e-12);
  EXPECT_NEAR(v, 0.5, 1e-12);
  ASSERT_EQ(s.TestCell(1, 0, 1.0, 0.5, u, v), 1);  // the later cell has it too
  // Mirror the grid in x: its cells now run clockwise.
  for (double& x : s.gridX) x = -x;
  // -0.5 lies within the mirrored grid's range, so the miss comes from the direction of the
  // corners and not from the position.
  EXPECT_EQ(s.LocateCellLinear(-0.5, 0.5, u, v), 0);
}

TEST(Landform, APointWhoseCellCannotBeInvertedIsNotFound) {
  // Cell (0, 0) collapsed to a triangle: P01 sits on P00. At that corner the
  // inverse map has a singular Jacobian and cannot settle.
  const std::vector<std::vector<double>> rows(4, std::vector<double>(4, 1.0));
  JSplineBLandform s;
  ASSERT_EQ(s.LoadFrom({0.0, 1.0}, {0.0, 1.0}, rows), 1);
  ASSERT_EQ(s.SetKnot(), 1);
  // Index 2 is the point i = 0, j = 1, since a row holds nx + 1 = 2 points.
  s.gridX[2] = 0.0;
  s.gridY[2] = 0.0;
  double u = 0.0, v = 0.0;
  // -1 is distinct from 0 for a point outside the cell; Zxy turns it into an ordinary miss.
  EXPECT_EQ(s.TestCell(0, 0, 0.0, 0.0, u, v), -1);
  double corner[3] = {0.0, 0.0, 5.0};
  EXPECT_EQ(s.Zxy(corner), 0);
  EXPECT_EQ(corner[2], 0.0);
  // The point lies in the triangle that remains, where the map can still be inverted, so the cell
  // as a whole stays usable.
  double inside[3] = {0.7, 0.3, 0.0};
  ASSERT_EQ(s.Zxy(inside), 1);
  EXPECT_NEAR(inside[2], 1.0, 1e-12);
}

}  // namespace
