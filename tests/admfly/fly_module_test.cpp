// The six fly-calibration members of the ADM module: results over the
// lifecycle, every disable mode, refused tables, and what reaches the file.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "admfly/adm_fly_calibration.h"
#include "admfly/adm_fly_compensation.h"
#include "admfly/adm_parameter_table.h"
#include "platform/internal/fault_injection.h"
#include "platform/platform.h"
#include "support/test_support.h"
#include "tests/admfly/fly_tables.h"
#include "trackercomp/adm_module.h"
#include "trackercomp/result_codes.h"

namespace {

// Drives the fly-calibration members of a real CADMModule with XML tables in temporary
// directories, and judges them by return codes, by the state of its calibration and compensation
// objects and by the file read back afterwards. AdmFlyInit loads a table and fits its stored
// points at once; samples given to AdmFlySet can then add points and refit. AdmFlyUpdate hands a
// later fit to the compensation, and AdmFlyExit writes the points and the curve into the file that
// was loaded. Tests that edit a table compare whole file contents, so a refused or failed exit
// must leave each byte as it was.
const char kCalibration[] = "\\AdmParameterTable\\AdmFlyCalibration";
const char kCompensation[] = "\\AdmParameterTable\\AdmFlyCompensation";
// Element paths start at the root with a backslash before each name; the doubled backslashes are
// only C++ escapes. The two stored lists run in parallel, one entry per point.
const char kStoredIfm[] = "\\AdmParameterTable\\AdmFlyCalibration\\PointsSet\\IfmDistance";
const char kStoredError[] = "\\AdmParameterTable\\AdmFlyCalibration\\PointsSet\\RelativeError";
const char kPointNum[] = "\\AdmParameterTable\\AdmFlyCompensation\\SplineBCurveFitting\\PointNum";

// ADM distance of the synthetic target: a fixed offset over the IFM.
double admOf(double ifm) { return ifm + 0.4; }

// Each test gets its own directory, module and clock. The clock is shared by all dwells of a test,
// so a second station starts after the first one in time, as AdmFlySet would see it from a running
// tracker.
class FlyModuleTest : public ::testing::Test {
 protected:
  std::string writeTable(const std::string& xml, const std::string& name = "table.xml") {
    const std::string path = dir_.file(name);
    tcsupport::writeFile(path, xml);
    return path;
  }

  // AdmFlyInit takes a writable wide pointer, hence the local copy and &wide[0]. The copy is gone
  // when this returns. Calling it again reloads the same module_, which is what the reload tests
  // rely on.
  int init(const std::string& path) {
    std::wstring wide = tcsupport::widen(path);
    return module_.AdmFlyInit(&wide[0]);
  }

  // The target rests at `ifm` for `count` samples, 100 ms apart, from the
  // current time on; returns the results of AdmFlySet.
  std::vector<int> dwell(double ifm, int count, double homeAgeMs = 0.0, double intensity = 1.0) {
    std::vector<int> results;
    // The clock moves on after each sample, so 15 samples from 20000 ms carry the times 20000 to
    // 21400 and leave timeMs_ at 21500 for the next dwell.
    for (int i = 0; i < count; ++i) {
      results.push_back(module_.AdmFlySet(timeMs_, homeAgeMs, ifm, intensity, admOf(ifm), true));
      timeMs_ += 100.0;
    }
    return results;
  }

  // Index of every sample that AdmFlySet answered with 0.
  static std::vector<int> successes(const std::vector<int>& results) {
    // Positions are returned rather than a count, so a test also pins down when a point became
    // stable: {10, 11} means the eleventh and twelfth samples, 1000 and 1100 ms after the dwell
    // began.
    std::vector<int> at;
    for (std::size_t i = 0; i < results.size(); ++i) {
      if (results[i] == 0) at.push_back(static_cast<int>(i));
    }
    return at;
  }

  tcsupport::TempDir dir_;
  CADMModule module_;
  double timeMs_ = 20000.0;  // past the fixture's 10 s warm-up
};

// The second half shows that the disable call made too early left no trace: with a table loaded,
// the same module updates and exits normally.
TEST_F(FlyModuleTest, BeforeInitOnlyPurgeSucceedsAndDisableChangesNothing) {
  EXPECT_EQ(module_.AdmFlyUpdate(), -1);
  EXPECT_EQ(module_.AdmFlyExit(), -1);
  EXPECT_EQ(module_.AdmFlyPurge(), 0);
  EXPECT_EQ(successes(dwell(5000.0, 15)), std::vector<int>{});
  module_.AdmFlyDisable(CADMModule::kFlyBothOffKept);
  EXPECT_FALSE(module_.flyCalibration->disabled());
  EXPECT_FALSE(module_.flyCompensation->disabled());

  const std::string path = writeTable(flytest::tableWithThreePoints());
  ASSERT_EQ(init(path), 0);
  EXPECT_EQ(module_.AdmFlyUpdate(), 0);
  EXPECT_EQ(module_.AdmFlyExit(), 0);
  // Exit leaves both sides initialised: it can run again.
  EXPECT_EQ(module_.AdmFlyExit(), 0);
}

TEST_F(FlyModuleTest, InitFailsForPathsThatGiveNoTable) {
  // Neither element is closed, so the text is not well-formed XML and the load itself fails,
  // unlike the readable but unusable tables further down, for which AdmFlyInit returns 0.
  const std::string malformed = writeTable("<AdmParameterTable><AdmFlyCalibration>", "bad.xml");
  for (const std::string& path : {dir_.file("absent.xml"), dir_.path(), malformed}) {
    EXPECT_EQ(init(path), -1) << path;
  }
  EXPECT_EQ(module_.AdmFlyInit(nullptr), -1);
  // A surrogate without its partner stands for no character, so this wide name has no narrow form
  // and must be refused before a file is looked for.
  std::wstring unconvertible = tcsupport::widen(dir_.file("x")) + wchar_t(0xD800) + L".xml";
  EXPECT_EQ(module_.AdmFlyInit(&unconvertible[0]), -1);
  EXPECT_FALSE(module_.flyCalibration->initialised());
  EXPECT_EQ(module_.AdmFlyExit(), -1);
}

// The steps go from no points, to a point the compensation has not received, to a curve that can
// be saved. AdmFlyExit succeeds only in the last state, and the file is compared after both
// earlier attempts to show that the points alone are not written.
TEST_F(FlyModuleTest, ATableWithoutPointsFitsOnlyOnceASampleAddsOne) {
  const std::string path = writeTable(flytest::fixtureTable());
  const std::string before = tcsupport::readFile(path);
  ASSERT_EQ(init(path), 0);
  EXPECT_EQ(module_.AdmFlyUpdate(), -1);
  EXPECT_EQ(module_.AdmFlyExit(), -1);
  EXPECT_EQ(tcsupport::readFile(path), before);

  // Two stable points at one place; the second replaces the first in its bin.
  EXPECT_EQ(successes(dwell(5000.0, 15)), (std::vector<int>{10, 11}));
  // Without AdmFlyUpdate the compensation has no curve: nothing is written.
  EXPECT_EQ(module_.AdmFlyExit(), -1);
  EXPECT_EQ(tcsupport::readFile(path), before);
  EXPECT_EQ(module_.AdmFlyUpdate(), 0);
  EXPECT_EQ(module_.AdmFlyExit(), 0);
  // Two samples succeeded, but both points lie at 5000 and share a bin, so a single distance is
  // stored.
  EXPECT_EQ(flytest::listInFile(path, kStoredIfm), std::vector<double>{5000.0});
  EXPECT_EQ(flytest::listInFile(path, kPointNum), std::vector<double>{8.0});
}

// The points and the curve are copied out only where they exist: nothing
// before a table, the (empty) points but no curve before the first stable
// point, both after it.
TEST_F(FlyModuleTest, PointsAndCurveAreHandedOutOnceTheyExist) {
  // The one placeholder point and the -7 are marks: if a refused call cleared or filled its
  // output, the size or n would change.
  std::vector<FlyPoint> points(1);
  FlyCurve curve;
  curve.n = -7;
  EXPECT_EQ(module_.AdmFlyPoints(points), ZORVIN::kResultNotLoaded);
  EXPECT_EQ(module_.AdmFlyCurve(curve), ZORVIN::kResultNotLoaded);
  EXPECT_EQ(points.size(), 1u);
  EXPECT_EQ(curve.n, -7);

  ASSERT_EQ(init(writeTable(flytest::fixtureTable())), 0);
  EXPECT_EQ(module_.AdmFlyPoints(points), ZORVIN::kResultOk);
  // The empty result replaces the placeholder, so a successful call overwrites the caller's vector
  // instead of appending to it.
  EXPECT_TRUE(points.empty());
  EXPECT_EQ(module_.AdmFlyCurve(curve), ZORVIN::kResultNotLoaded);

  EXPECT_EQ(successes(dwell(5000.0, 15)), (std::vector<int>{10, 11}));
  ASSERT_EQ(module_.AdmFlyPoints(points), ZORVIN::kResultOk);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].ifmDistance, 5000.0);
  // The stable point is the window's mean, rounded as sums are.
  EXPECT_NEAR(points[0].admDistance, admOf(5000.0), 1e-9);
  EXPECT_EQ(points[0].bin, 19);  // trunc((5000 - 100) / 250)
  ASSERT_EQ(module_.AdmFlyCurve(curve), ZORVIN::kResultOk);
  // The table's nine knots, 0 to 20000 in steps of 2500, bound 8 intervals, so n is 8, with n + 1
  // = 9 knots and n + 3 = 11 coefficients.
  EXPECT_EQ(curve.n, 8);
  EXPECT_EQ(curve.knots.size(), 9u);
  EXPECT_EQ(curve.coefficients.size(), 11u);
}

TEST_F(FlyModuleTest, DisableModes) {
  // In the cases below, modes 0 and 2 save without touching the attributes. Modes 10 to 13 set
  // them from the two low bits of mode - 10: 11 gives calibration 1 and compensation 0, 12 the
  // reverse, 13 both. Where the calibration's attribute becomes 1, its points stay unwritten. Mode
  // 1 and the modes outside these make the exit fail and leave the file alone.
  struct Case {
    int mode;
    int exitResult;
    int calibrationAttribute;   // in the file after exit
    int compensationAttribute;
    bool pointsWritten;
  };
  // The table starts with both attributes at 7 (disabled, and a value that
  // a write would never produce) and comma-separated stored points.
  const Case cases[] = {
      {0, 0, 7, 7, true},     {1, -1, 7, 7, false},  {2, 0, 7, 7, true},
      {10, 0, 0, 0, true},    {11, 0, 1, 0, false},  {12, 0, 0, 1, true},
      {13, 0, 1, 1, false},   {3, -1, 7, 7, false},  {5, -1, 7, 7, false},
      {9, -1, 7, 7, false},   {14, -1, 7, 7, false}, {-1, -1, 7, 7, false},
  };
  std::string xml = flytest::tableWithThreePoints();
  xml = flytest::edited(xml, "<AdmFlyCalibration disable=\"0\">", "<AdmFlyCalibration disable=\"7\">");
  xml = flytest::edited(xml, "<AdmFlyCompensation disable=\"0\">", "<AdmFlyCompensation disable=\"7\">");
  for (const Case& c : cases) {
    // The module remembers its disable state, so each mode needs a fresh one; the table is also
    // written anew, because the previous exit may have changed it.
    CADMModule module;
    const std::string path = writeTable(xml, "modes.xml");
    std::wstring wide = tcsupport::widen(path);
    ASSERT_EQ(module.AdmFlyInit(&wide[0]), 0);
    // The stored points are fitted even though the table disables both
    // sides, and the curve reaches the compensation.
    ASSERT_TRUE(module.flyCompensation->updated());
    module.AdmFlyDisable(c.mode);
    EXPECT_EQ(module.AdmFlyExit(), c.exitResult) << "mode " << c.mode;
    if (c.exitResult != 0) {
      EXPECT_EQ(tcsupport::readFile(path), xml) << "mode " << c.mode;
      continue;
    }
    EXPECT_EQ(flytest::attributeInFile(path, kCalibration), c.calibrationAttribute) << c.mode;
    EXPECT_EQ(flytest::attributeInFile(path, kCompensation), c.compensationAttribute) << c.mode;
    // The calibration's lists end with a space (trimmed again on reading).
    const std::string saved = tcsupport::readFile(path);
    // The number format tells who wrote the list: 14 decimals and spaces come from an exit, while
    // plain integers with commas are the table's own text left in place.
    const std::string points =
        c.pointsWritten
            ? "<IfmDistance>1000.00000000000000 5000.00000000000000 9000.00000000000000 </IfmDistance>"
            : "<IfmDistance>1000,5000,9000</IfmDistance>";
    EXPECT_NE(saved.find(points), std::string::npos) << "mode " << c.mode << "\n" << saved;
    EXPECT_NE(saved.find("<PointNum>8</PointNum>"), std::string::npos) << "mode " << c.mode;  // the curve, always
  }
}

// A table can load and still be unusable: AdmFlyInit returns 0 because the file was read, and only
// initialised() and the later calls show the refusal. Callers must not take a 0 from AdmFlyInit as
// proof that calibration runs.
TEST_F(FlyModuleTest, TablesTheCalibrationCannotRunOnLeaveItUninitialised) {
  // Each case changes one thing in a table that otherwise works, so the refusal can only come from
  // that change. Limits are tested at equality too: MinPosition 20000 against a maximum of the
  // same value is refused, as is 30000 above it.
  struct Case {
    const char* what;
    const char* from;
    const char* to;
  };
  const Case cases[] = {
      {"buffer size below 1", "<BufferSize>10</BufferSize>", "<BufferSize>0.9</BufferSize>"},
      {"buffer size beyond int", "<BufferSize>10</BufferSize>", "<BufferSize>1e12</BufferSize>"},
      {"window size 0", "<WindowSize>10</WindowSize>", "<WindowSize>0</WindowSize>"},
      {"one intensity entry", "<AdmDistance>0, 20000, 60000</AdmDistance>", "<AdmDistance>0</AdmDistance>"},
      {"fewer intensities", "<AdmIntensity>0.6, 0.4, 0.2</AdmIntensity>", "<AdmIntensity>0.6, 0.4</AdmIntensity>"},
      {"interval 0", "<Interval>250</Interval>", "<Interval>0</Interval>"},
      {"interval negative", "<Interval>250</Interval>", "<Interval>-250</Interval>"},
      {"min at max", "<MinPosition>100</MinPosition>", "<MinPosition>20000</MinPosition>"},
      {"min above max", "<MinPosition>100</MinPosition>", "<MinPosition>30000</MinPosition>"},
      {"one addition point", "<AdditionPoint>0, 100000</AdditionPoint>", "<AdditionPoint>0</AdditionPoint>"},
      {"one knot", "<ParameterXi>0, 2500, 5000, 7500, 10000, 12500, 15000, 17500, 20000</ParameterXi>",
       "<ParameterXi>0</ParameterXi>"},
      {"repeated knot", "<ParameterXi>0, 2500, 5000,", "<ParameterXi>0, 2500, 2500,"},
      {"six fit weights", "<ParameterK>0, 1e9, 0, 1, 1e-6, 1, 1e-6</ParameterK>",
       "<ParameterK>0, 1e9, 0, 1, 1e-6, 1</ParameterK>"},
      {"scalar without text", "<ChangeRange>1.0</ChangeRange>", "<ChangeRange />"},
      {"scalar holding a comment", "<Interval>250</Interval>", "<Interval><!-- 250 --></Interval>"},
      {"scalar element missing", "<StableRange>0.05</StableRange>", ""},
      {"list element missing", "<AdmIntensity>0.6, 0.4, 0.2</AdmIntensity>", ""},
      {"stored list element missing", "<RelativeError>0.01,0.05,-0.02</RelativeError>", ""},
      {"section missing", "<AdmFlyCalibration disable=\"0\">", "<AdmFlyCalibration2 disable=\"0\">"},
  };
  for (const Case& c : cases) {
    std::string xml = flytest::edited(flytest::tableWithThreePoints(), c.from, c.to);
    // Renaming only the opening tag would break the XML and make AdmFlyInit return -1, so this
    // case needs its closing tag changed as well. The label in `what` selects it and must match
    // the table above.
    if (std::string(c.what) == "section missing") {
      xml = flytest::edited(xml, "</AdmFlyCalibration>", "</AdmFlyCalibration2>");
    }
    CADMModule module;
    const std::string path = writeTable(xml, "refused.xml");
    std::wstring wide = tcsupport::widen(path);
    EXPECT_EQ(module.AdmFlyInit(&wide[0]), 0) << c.what;  // the file itself loaded
    EXPECT_FALSE(module.flyCalibration->initialised()) << c.what;
    EXPECT_EQ(module.AdmFlyUpdate(), -1) << c.what;
    // Fifteen samples past the warm-up would give two stable points on a working table, so -1
    // throughout means the calibration refused them, not that its window was still filling.
    for (int i = 0; i < 15; ++i) {
      EXPECT_EQ(module.AdmFlySet(20000.0 + 100.0 * i, 0.0, 5000.0, 1.0, 5000.4, true), -1) << c.what;
    }
    EXPECT_EQ(module.AdmFlyExit(), -1) << c.what;
    EXPECT_EQ(tcsupport::readFile(path), xml) << c.what;
  }
}

TEST_F(FlyModuleTest, ATableWithoutTheCompensationSectionKeepsTheCurveOut) {
  std::string xml = flytest::tableWithThreePoints();
  // The section is renamed with both its tags, so the XML stays well-formed and the calibration
  // section beside it still loads and fits.
  xml = flytest::edited(xml, "<AdmFlyCompensation disable=\"0\">", "<Other>");
  xml = flytest::edited(xml, "</AdmFlyCompensation>", "</Other>");
  const std::string path = writeTable(xml);
  ASSERT_EQ(init(path), 0);
  EXPECT_TRUE(module_.flyCalibration->fitValid());
  EXPECT_FALSE(module_.flyCompensation->initialised());
  EXPECT_EQ(module_.AdmFlyUpdate(), -1);  // a fit exists but nothing took it
  EXPECT_EQ(module_.AdmFlyExit(), -1);
  EXPECT_EQ(tcsupport::readFile(path), xml);
}

TEST_F(FlyModuleTest, StoredPointsAreTakenAtTheBoundsAndAReloadDropsAnOldFit) {
  // A single stored point exactly at MinPosition is taken and fitted.
  const std::string single = writeTable(flytest::tableWithPoints("100", "100.4", "0.0"), "single.xml");
  ASSERT_EQ(init(single), 0);
  // The lower bound belongs to the range: 100 with MinPosition 100 falls in bin trunc((100 - 100)
  // / 250) = 0 and is kept.
  EXPECT_EQ(module_.flyCalibration->pointsSet().count(), 1u);
  EXPECT_EQ(module_.AdmFlyUpdate(), 0);

  // A table without points: the earlier fit must not survive the reload.
  const std::string empty = writeTable(flytest::fixtureTable(), "empty.xml");
  ASSERT_EQ(init(empty), 0);
  EXPECT_FALSE(module_.flyCalibration->fitValid());
  EXPECT_EQ(module_.AdmFlyUpdate(), -1);
}

TEST_F(FlyModuleTest, AFailedReloadKeepsTheLoadedTable) {
  const std::string path = writeTable(flytest::tableWithThreePoints());
  const std::string malformed = writeTable("<AdmParameterTable>", "bad.xml");
  ASSERT_EQ(init(path), 0);
  EXPECT_EQ(init(dir_.path()), -1);
  EXPECT_EQ(init(malformed), -1);
  // After two failed loads the exit still goes to the first table's file, so a failed AdmFlyInit
  // must change neither the loaded data nor the path remembered for writing.
  EXPECT_EQ(module_.AdmFlyExit(), 0);
  EXPECT_EQ(flytest::listInFile(path, kStoredIfm), (std::vector<double>{1000.0, 5000.0, 9000.0}));
  EXPECT_EQ(tcsupport::readFile(malformed), "<AdmParameterTable>");
}

TEST_F(FlyModuleTest, AnExitThatCannotWriteEverythingLeavesTheFile) {
  // An exit has to be all or nothing. In the PointNum cases the calibration's lists could be
  // written, but the curve has no place for its count, so none of it may reach the file.
  struct Case {
    const char* what;
    const char* from;
    const char* to;
    tcplat::RewriteStep fault;
  };
  const Case cases[] = {
      {"rename fails", "", "", tcplat::RewriteStep::kRename},
      {"disk full", "", "", tcplat::RewriteStep::kShortWrite},
      {"no PointNum element", "<PointNum>0</PointNum>", "", tcplat::RewriteStep::kNone},
      {"PointNum holds a comment", "<PointNum>0</PointNum>", "<PointNum><!-- n --></PointNum>",
       tcplat::RewriteStep::kNone},
  };
  for (const Case& c : cases) {
    std::string xml = flytest::tableWithThreePoints();
    // An empty `from` marks the cases that need no edit, where the fault alone makes the exit
    // fail.
    if (*c.from != '\0') xml = flytest::edited(xml, c.from, c.to);
    // A directory of its own lets the entries() check below catch any file a failed rewrite leaves
    // beside the table.
    tcsupport::TempDir dir;
    const std::string path = dir.file("table.xml");
    tcsupport::writeFile(path, xml);
    CADMModule module;
    std::wstring wide = tcsupport::widen(path);
    ASSERT_EQ(module.AdmFlyInit(&wide[0]), 0) << c.what;
    {
      // The fault is in force only inside this block, around the exit, so it cannot disturb the
      // checks that follow.
      tcplat::RewriteFaultGuard fault(c.fault);
      EXPECT_EQ(module.AdmFlyExit(), -1) << c.what;
    }
    EXPECT_EQ(tcsupport::readFile(path), xml) << c.what;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"table.xml"}) << c.what;
  }
}

TEST_F(FlyModuleTest, WidePathsBecomeThePlatformsNarrowNames) {
#if defined(_WIN32)
  // Windows names the file by its wide name; the library reaches it through
  // the ANSI code page, which holds the accented letter in the Western ones.
  const std::filesystem::path file =
      std::filesystem::path(tcsupport::widen(dir_.path())) / L"tabl\u00e9.xml";
  std::string path;
  // On success `path` holds the narrow name, which the check at the end uses to read the file
  // back.
  if (!tcplat::narrowPath(file.c_str(), path)) {
    GTEST_SKIP() << "the ANSI code page cannot show the accented letter";
  }
  {
    // The stream lives only in this block, so it is flushed and closed before AdmFlyInit opens the
    // file.
    std::ofstream out(file, std::ios::binary);
    // Wine in an ASCII locale cannot put the name on the host's disk.
    if (!out) GTEST_SKIP() << "the file system cannot hold the accented name";
    out << flytest::tableWithThreePoints();
  }
  std::wstring wide = file.wstring();
#else
  // UTF-8 elsewhere: the file is created under the UTF-8 bytes of the name.
  const std::string path = writeTable(flytest::tableWithThreePoints(), "tabl\xC3\xA9.xml");
  // U+00E9 is the two bytes C3 A9 in UTF-8, so this wide name must lead to the file created just
  // above.
  std::wstring wide = tcsupport::widen(dir_.path()) + L"/tabl\u00e9.xml";
#endif
  ASSERT_EQ(module_.AdmFlyInit(&wide[0]), 0);
  EXPECT_EQ(module_.AdmFlyExit(), 0);
  EXPECT_EQ(flytest::listInFile(path, kPointNum), std::vector<double>{8.0});
}

TEST_F(FlyModuleTest, LongPathsAndLongValuesAreWrittenInFull) {
  std::string deep = dir_.path();
#if !defined(_WIN32)
  // A path far beyond the 259 bytes of a fixed buffer. (Windows refuses
  // paths that long to its narrow file calls, so there only the long values
  // are checked.)
  for (int i = 0; i < 3; ++i) {
    // Each level adds 101 bytes, so three add 303 and pass 259 whatever the temporary directory's
    // own length. Names of 100 characters stay below the usual limit for a single name.
    // create_directory makes one level at a time, hence the call in each round.
    deep += "/" + std::string(100, static_cast<char>('a' + i));
    ASSERT_TRUE(std::filesystem::create_directory(deep));
  }
#endif
  // An ADM distance whose "%.14f" text is far longer than 32 characters.
  const std::string path = deep + "/table.xml";
  // 1e25 has 26 digits before the point, so with the point and 14 decimals its text takes 41
  // characters.
  tcsupport::writeFile(path, flytest::tableWithPoints("1000, 5000", "1e25, 5000.4", "-1e25, 0.01"));
  std::wstring wide = tcsupport::widen(path);
  ASSERT_EQ(module_.AdmFlyInit(&wide[0]), 0);
  ASSERT_EQ(module_.AdmFlyExit(), 0);
  const std::string saved = tcsupport::readFile(path);
  // The digits are the exact values of the nearest doubles: 1e25 and 5000.4 have no exact binary
  // form, so the saved text shows 905969664 at the end of one and .39999999999964 in the other.
  EXPECT_NE(saved.find("<AdmDistance>10000000000000000905969664.00000000000000 "
                       "5000.39999999999964 </AdmDistance>"),
            std::string::npos)
      << saved;
  EXPECT_EQ(flytest::listInFile(path, kStoredError), (std::vector<double>{-1e25, 0.01}));
}

// Until the warm-up of 7200 s is over, a stable point does not join the set but only refits what
// is stored. After a purge nothing is stored, so the same kind of dwell gives no success and no
// fit.
TEST_F(FlyModuleTest, APurgeFollowedByAPointBeforeTheWarmUpLeavesNoFit) {
  const std::string path = writeTable(flytest::edited(flytest::tableWithThreePoints(),
                                                      "<WarmupTime>10</WarmupTime>",
                                                      "<WarmupTime>7200</WarmupTime>"));
  ASSERT_EQ(init(path), 0);
  ASSERT_EQ(module_.AdmFlyUpdate(), 0);
  // Before the warm-up, stable points refit from the stored points.
  EXPECT_EQ(successes(dwell(5000.0, 15)), (std::vector<int>{10, 11}));
  EXPECT_EQ(module_.flyCalibration->pointsSet().count(), 3u);

  EXPECT_EQ(module_.AdmFlyPurge(), 0);
  EXPECT_EQ(module_.flyCalibration->pointsSet().count(), 0u);
  EXPECT_EQ(successes(dwell(6000.0, 15)), std::vector<int>{});
  EXPECT_FALSE(module_.flyCalibration->fitValid());
  EXPECT_EQ(module_.AdmFlyUpdate(), -1);

  // Sample times are in ms and the table's WarmupTime in seconds, so this is 7200001 ms, 1 ms past
  // the warm-up. From here stable points are added again, and one is enough for a fit.
  timeMs_ = 7200.0 * 1000.0 + 1.0;
  EXPECT_EQ(successes(dwell(7000.0, 15)), (std::vector<int>{10, 11}));
  EXPECT_EQ(module_.AdmFlyUpdate(), 0);
}

// These two elements are optional, unlike StableRange, whose absence leaves the calibration
// uninitialised. A missing one keeps the current value: 7200 in a new module, but 10 and 30 once
// another table has set them. What a table without them means thus depends on what was loaded
// before.
TEST_F(FlyModuleTest, WithoutWarmupTimeOrHomeAgingTheTimesStayAsTheyWere) {
  std::string withoutTimes =
      flytest::edited(flytest::tableWithThreePoints(), "<WarmupTime>10</WarmupTime>", "");
  withoutTimes = flytest::edited(withoutTimes, "<HomeAging>7200</HomeAging>", "");
  const std::string absent = writeTable(withoutTimes, "absent.xml");
  // The reference is used across three loads, so it relies on the module reloading this
  // calibration object in place.
  const CAdmFlyCalibration& calibration = *module_.flyCalibration;
  ASSERT_EQ(init(absent), 0);
  ASSERT_TRUE(calibration.initialised());
  EXPECT_EQ(calibration.warmupTime(), 7200.0);
  EXPECT_EQ(calibration.homeAging(), 7200.0);
  EXPECT_EQ(module_.AdmFlyUpdate(), 0);

  const std::string given = writeTable(
      flytest::edited(flytest::tableWithThreePoints(), "<HomeAging>7200</HomeAging>",
                      "<HomeAging>30</HomeAging>"),
      "given.xml");
  ASSERT_EQ(init(given), 0);
  EXPECT_EQ(calibration.warmupTime(), 10.0);
  EXPECT_EQ(calibration.homeAging(), 30.0);
  ASSERT_EQ(init(absent), 0);
  ASSERT_TRUE(calibration.initialised());
  EXPECT_EQ(calibration.warmupTime(), 10.0);
  EXPECT_EQ(calibration.homeAging(), 30.0);
}

TEST_F(FlyModuleTest, HomeWindowAndHomeAge) {
  // With a warm-up of 0 the dwells add points from the start, so each station's own relative error
  // can be read from the set.
  std::string xml = flytest::edited(flytest::tableWithThreePoints(), "<WarmupTime>10</WarmupTime>",
                                    "<WarmupTime>0</WarmupTime>");
  ASSERT_EQ(init(writeTable(xml)), 0);
  const CAdmFlyCalibration& calibration = *module_.flyCalibration;
  // The window's bounds are outside it.
  for (double edge : {155.0, 165.0}) {
    EXPECT_EQ(successes(dwell(edge, 15)), (std::vector<int>{10, 11}));
    EXPECT_EQ(calibration.homeOffset(), 0.0);
    // back() is the newest point, not the farthest: 155 is nearer than the stored 1000, 5000 and
    // 9000 and still stands last. With no home offset yet, its error is the full 0.4.
    EXPECT_EQ(calibration.pointsSet().points().back().relativeError, admOf(edge) - edge);
  }
  EXPECT_EQ(successes(dwell(160.0, 15)), (std::vector<int>{10, 11}));
  // 160 lies inside the home window, so its ADM minus IFM difference, 0.4, becomes the home
  // offset. Measured against that offset, the same point has an error of 0.
  EXPECT_EQ(calibration.homeOffset(), admOf(160.0) - 160.0);
  EXPECT_EQ(calibration.pointsSet().points().back().relativeError, 0.0);

  // HomeAging 7200 s: a home reference older than that, in ms, is refused.
  EXPECT_EQ(successes(dwell(3000.0, 15, 7200.0 * 1000.0 + 1.0)), std::vector<int>{});
  // The limit itself is still accepted: 7200000 ms passes, while 7200001 ms was refused above.
  EXPECT_EQ(successes(dwell(3500.0, 15, 7200.0 * 1000.0)), (std::vector<int>{10, 11}));

  // HomeAging 0 turns the test off.
  CADMModule module;
  const std::string off = writeTable(
      flytest::edited(xml, "<HomeAging>7200</HomeAging>", "<HomeAging>0</HomeAging>"), "off.xml");
  std::wstring wide = tcsupport::widen(off);
  ASSERT_EQ(module.AdmFlyInit(&wide[0]), 0);
  std::vector<int> results;
  // dwell feeds module_, so the second module gets its samples here. Its clock may start at 0
  // because the table's warm-up is 0, and a home age of 1e12 ms would fail any limit that was in
  // force.
  for (int i = 0; i < 15; ++i) {
    results.push_back(module.AdmFlySet(100.0 * i, 1e12, 4000.0, 1.0, 4000.4, true));
  }
  EXPECT_EQ(successes(results), (std::vector<int>{10, 11}));
}

// The attribute shuts out samples, saving and later tables, but not the fit of the points that
// come with it. It takes an AdmFlyDisable call to lift it: in DisableModes, mode 0 lets a table
// disabled in the same way be saved.
TEST_F(FlyModuleTest, ACalibrationDisabledByItsTableIgnoresSamplesAndLaterTables) {
  const std::string disabled = writeTable(
      flytest::edited(flytest::tableWithThreePoints(), "<AdmFlyCalibration disable=\"0\">",
                      "<AdmFlyCalibration disable=\"1\">"),
      "disabled.xml");
  ASSERT_EQ(init(disabled), 0);
  EXPECT_TRUE(module_.flyCalibration->disabled());
  EXPECT_EQ(module_.AdmFlyUpdate(), 0);  // the stored points were still fitted
  EXPECT_EQ(successes(dwell(5000.0, 15)), std::vector<int>{});
  EXPECT_EQ(module_.AdmFlyExit(), -1);

  // A disabled calibration does not read the next table at all.
  const std::string other = writeTable(flytest::fixtureTable(), "other.xml");
  ASSERT_EQ(init(other), 0);
  EXPECT_TRUE(module_.flyCalibration->disabled());
  // The second table holds no points, so the three still here are the first table's, although
  // AdmFlyInit returned 0 for the second.
  EXPECT_EQ(module_.flyCalibration->pointsSet().count(), 3u);
}

// The outcome of each dwell depends on how the threads interleave, so the results are ignored; the
// test asks that both threads get through and that the set can be emptied afterwards.
TEST_F(FlyModuleTest, APurgeNeverRacesASample) {
  ASSERT_EQ(init(writeTable(flytest::tableWithThreePoints())), 0);
  std::atomic<bool> done{false};
  // The thread uses module_ and done by reference, so it has to be joined before the test returns.
  // An early return between here and the join would destroy a running std::thread and end the
  // program.
  std::thread purger([&] {
    while (!done.load()) module_.AdmFlyPurge();
  });
  // Many stations, each giving stable points that add and fit while the
  // other thread keeps freeing the points.
  for (int station = 0; station < 40; ++station) dwell(1000.0 + 400.0 * station, 15);
  // The flag must be set before the join, or the purging loop would never end and the join would
  // wait for good.
  done.store(true);
  purger.join();
  // A last sample may have added a point after the other thread's final purge, so the set is
  // emptied once more before it is counted.
  EXPECT_EQ(module_.AdmFlyPurge(), 0);
  EXPECT_EQ(module_.flyCalibration->pointsSet().count(), 0u);
}

}  // namespace

namespace {

// Checks that the shipped example agrees with itself: the coefficients in its text must be what
// the library fits from its five stored points. If the fit or the example changes, the other has
// to follow.
TEST(FlyExampleTableTest, ItsCurveIsTheFitOfItsStoredPoints) {
  const std::string example = std::string(TRACKERCOMP_EXAMPLES_DIR) + "/adm_parameter_table.xml";
  const char* coefficientsPath =
      "\\AdmParameterTable\\AdmFlyCompensation\\SplineBCurveFitting\\ParameterYi";
  const std::vector<double> written = flytest::listInFile(example, coefficientsPath);
  tcsupport::TempDir dir;
  const std::string path = dir.file("adm_parameter_table.xml");
  // The exit at the end rewrites its table, so the test works on a copy and the example stays as
  // it is.
  tcsupport::writeFile(path, tcsupport::readFile(example));
  CADMModule module;
  std::wstring wide = tcsupport::widen(path);
  ASSERT_EQ(module.AdmFlyInit(&wide[0]), 0);
  EXPECT_EQ(module.flyCalibration->pointsSet().count(), 5u);
  ASSERT_TRUE(module.flyCompensation->updated());
  const FlyCurve curve = module.flyCompensation->curve();
  EXPECT_EQ(curve.n, 12);
  ASSERT_EQ(curve.coefficients.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    // Text with 8 decimals is off by at most half a unit of the last place, 0.5e-8, which is the
    // tolerance here.
    EXPECT_NEAR(curve.coefficients[i], written[i], 5e-9) << i;  // "%.8f" text
  }
  EXPECT_EQ(module.AdmFlyExit(), 0);
  // Exact equality holds although the fitted values differ slightly from the text: saving rounds
  // them to 8 decimals again, which must give the same digits as before.
  EXPECT_EQ(flytest::listInFile(path, coefficientsPath), written);
}

}  // namespace
