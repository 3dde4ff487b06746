// simulate, adm replay, fly fit and demo: the whole chain on fixtures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "tests/tools/tool_test_util.h"
#include "tools/documents/fly_table.h"
#include "tools/io/sample_file.h"
#include "tools/session/simulator.h"

namespace {

namespace fs = std::filesystem;
using tctest::fixture;
using tctest::run;

// The fixture table with a warm-up of one minute, so that a short session
// has its fly run.
std::string quickTable(const tcsupport::TempDir& dir) {
  std::string text = tcsupport::readFile(fixture("fly_table.xml"));
  const std::string from = "<WarmupTime>7200</WarmupTime>";
  text.replace(text.find(from), from.size(), "<WarmupTime>60</WarmupTime>");
  const std::string path = dir.file("table.xml");
  tcsupport::writeFile(path, text);
  return path;
}

std::vector<std::string> trackerFiles(const std::string& table) {
  return {"--prm",     fixture("tracker.prm"),         "--landform", fixture("flat_landform.dat"),
          "--bspline", fixture("tracker_bspline.dat"), "--xml",      table};
}

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) result.push_back(line);
  return result;
}

class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = quickTable(dir_);
    samples_ = dir_.file("session.tsv");
    const tctest::Run r =
        run(join({"simulate", "-o", samples_, "--hours", "0.25"}, trackerFiles(table_)));
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_NE(r.out.find("a fly run of"), std::string::npos) << r.out;
  }
  tcsupport::TempDir dir_;
  std::string table_;
  std::string samples_;
};

TEST_F(Session, SimulateMakesAReproducibleSessionFromTheTruth) {
  const tctools::SampleFile file = tctools::readSampleFile(samples_);
  std::size_t reference = 0, withIfm = 0;
  for (const tctools::AdmSample& s : file.samples) {
    if (s.reference) ++reference;
    if (s.hasIfm) {
      ++withIfm;
      // The interferometer sees the true distance within its noise.
      EXPECT_NEAR(s.ifmMm, s.trueMm, 0.002);
    }
    EXPECT_EQ(s.hasTruth, !s.reference);
  }
  EXPECT_GT(reference, 500u);
  EXPECT_GT(withIfm, 500u);
  // The same seed gives the same bytes; another seed other noise.
  const std::string again = dir_.file("again.tsv");
  ASSERT_EQ(run(join({"simulate", "-o", again, "--hours", "0.25"}, trackerFiles(table_))).code, 0);
  EXPECT_EQ(tcsupport::readFile(again), tcsupport::readFile(samples_));
  const std::string other = dir_.file("other.tsv");
  ASSERT_EQ(
      run(join({"simulate", "-o", other, "--hours", "0.25", "--seed", "2"}, trackerFiles(table_)))
          .code,
      0);
  EXPECT_NE(tcsupport::readFile(other), tcsupport::readFile(samples_));
}

TEST_F(Session, ReplayCompensatesAndWritesTheDataCollectionFiles) {
  const std::string tableBefore = tcsupport::readFile(table_);
  const std::string out = dir_.file("replay");
  const tctest::Run r =
      run(join({"adm", "replay", "--samples", samples_, "-o", out, "--interval", "1000", "--plots"},
               trackerFiles(table_)));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("thermal stages: 1 from 0:00:00, 2 from "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("fly calibration:"), std::string::npos);
  // The compensated file: one row per sample, the error smaller than raw.
  const std::vector<std::string> rows = lines(tcsupport::readFile(out + "/compensated.tsv"));
  const tctools::SampleFile input = tctools::readSampleFile(samples_);
  ASSERT_EQ(rows.size(), input.samples.size() + 1);
  double raw = 0.0, compensated = 0.0;
  std::size_t n = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    std::vector<std::string> f;
    std::istringstream in(rows[i]);
    std::string field;
    while (std::getline(in, field, '\t')) f.push_back(field);
    ASSERT_EQ(f.size(), 10u) << rows[i];
    if (f[1] == "1") continue;
    raw += std::abs(std::strtod(f[8].c_str(), nullptr));
    compensated += std::abs(std::strtod(f[9].c_str(), nullptr));
    ++n;
  }
  ASSERT_GT(n, 0u);
  EXPECT_LT(compensated / n, 0.3 * raw / n);
  // The library's files, named by the sample time at the start of the
  // collection, with the documented header and CR LF line ends.
  const std::string signal = tcsupport::readFile(out + "/ADMSignalData_0.dat");
  EXPECT_EQ(signal.rfind("TimeStamp\tRef_Flag\tADMTemp1(V)\tADMIntensity(V)\tADMRawData(mm)\t"
                         "AfterThermal(mm)\tAfter2D(mm)\tAfterTrend(mm)\tAfterLinear(mm)\t"
                         "AfterRTOffset(mm)\tFinalDistance(mm)\tORCoef0\tORCoef1\tRTOffset(mm)\r\n",
                         0),
            0u);
  // One signal row per second of sample time at most.
  const std::size_t signalRows = lines(signal).size() - 1;
  const double seconds = input.samples.back().timeMs / 1000.0;
  EXPECT_GT(signalRows, seconds / 2);
  EXPECT_LE(signalRows, seconds + 1);
  EXPECT_TRUE(fs::exists(out + "/ADMReferenceData_0.dat"));
  for (const char* name :
       {"summary.txt", "thermal.png", "thermal.svg", "trend.png", "trend.svg", "table.xml"}) {
    EXPECT_TRUE(fs::exists(out + "/" + name)) << name;
  }
  // The fly calibration ran on the copy; the input table is unchanged.
  EXPECT_EQ(tcsupport::readFile(table_), tableBefore);
  EXPECT_NE(tcsupport::readFile(out + "/table.xml"), tableBefore);
}

TEST_F(Session, RelativeOutputFolderHoldsTheTableCopyAndTheDataFiles) {
  // The library gets the staging folder as its data-file folder; relative
  // names must still reach the table copy, the data files and the target.
  tcsupport::CurrentDirGuard inside(dir_.path());
  const tctest::Run r = run(
      join({"adm", "replay", "--samples", "session.tsv", "-o", "out/"}, trackerFiles("table.xml")));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("table copy updated"), std::string::npos) << r.out;
  EXPECT_NE(tcsupport::readFile(dir_.file("out/table.xml")), tcsupport::readFile(table_));
  EXPECT_TRUE(fs::exists(dir_.file("out/ADMSignalData_0.dat")));
}

TEST_F(Session, FailedReplayLeavesTheOutputFolderAsItWas) {
  const std::string out = dir_.file("kept");
  fs::create_directory(out);
  tcsupport::writeFile(out + "/compensated.tsv", "old");
  std::string broken = tcsupport::readFile(samples_);
  broken += "1\t2\n";
  tcsupport::writeFile(dir_.file("broken.tsv"), broken);
  const tctest::Run r = run(join(
      {"adm", "replay", "--samples", dir_.file("broken.tsv"), "-o", out, "--force"},
      trackerFiles(table_)));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("broken.tsv:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("2 fields, but the header names 15 columns"), std::string::npos) << r.err;
  EXPECT_EQ(tcsupport::readFile(out + "/compensated.tsv"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
  // A parameter file the library refuses: the same, and no new folder.
  // (An azimuth table count of 0, file line 46.)
  tcsupport::writeFile(dir_.file("refused.prm"),
                       tctest::replaceLine(tcsupport::readFile(fixture("tracker.prm")), 46, "0"));
  const tctest::Run refused = run({"adm", "replay", "--prm", dir_.file("refused.prm"), "--samples",
                                   samples_, "-o", dir_.file("new")});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("refused.prm:46: the library refused it: azimuth encoder table count"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(dir_.file("new")));
}

// The library takes a B-spline file of another ADM, or one it reads no
// segments from, without a word; the tool refuses each with the line.
TEST(BSplineFile, EveryFileTheLibraryWouldNotUseWhollyIsRefusedWithItsLine) {
  struct Case {
    const char* name;
    const char* content;
    const char* message;  // after "<path>"
  };
  const Case cases[] = {
      {"Empty", "", ": the file is empty: no identifier"},
      {"OtherAdm", "ADM99999Z\n1\n0\n1000\n0 0 1 0\n",
       ":1: identifier 'ADM99999Z' is not 'ADM06021A', the PRM file's ADM B-spline identifier"},
      {"CountNotANumber", "ADM06021A\nmany\n0\n",
       ":2: the segment count: 'many' is not a number; the ADM gets no piecewise polynomial"},
      {"CountTooLarge", "ADM06021A\n200\n",
       ":2: segment count 200 is outside 1 to 199; the ADM gets no piecewise polynomial"},
      {"EndsEarly", "ADM06021A\n2\n0\n1000\n2000\n0 0 1 0\n",
       ":6: the file ends before coefficient 5 of 8 (it is cut short)"},
      {"WordInTheCoefficients", "ADM06021A\n1\n0\n1000\n0 x 1 0\n",
       ":5: coefficient 2 of 4: 'x' is not a number"},
  };
  tcsupport::TempDir dir;
  const std::string samples = dir.file("s.tsv");
  tcsupport::writeFile(
      samples, "time_ms\tintensity_counts\ttemperature_v\tdistance_mm\n0\t20000\t1\t1000\n");
  for (const Case& c : cases) {
    const std::string path = dir.file(std::string(c.name) + ".dat");
    tcsupport::writeFile(path, c.content);
    const tctest::Run r = run({"adm", "replay", "--prm", fixture("tracker.prm"), "--bspline", path,
                               "--samples", samples, "-o", dir.file("out")});
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_NE(r.err.find(path + c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(tctest::countLines(r.err, ""), 1) << r.err;
    EXPECT_FALSE(fs::exists(dir.file("out")));
  }
  // The fixtures of the library's own tests load as they are.
  const tctest::Run good = run({"adm", "replay", "--prm", fixture("tracker.prm"), "--bspline",
                                fixture("tracker_bspline.dat"), "--samples", samples, "-o",
                                dir.file("out"), "--no-data-files"});
  EXPECT_EQ(good.code, 0) << good.err;
}

TEST_F(Session, FlyFitWritesPointsAndCurveIntoACopy) {
  const std::string before = tcsupport::readFile(table_);
  const std::string out = dir_.file("fitted.xml");
  const tctest::Run r = run({"fly", "fit", "--xml", table_, "--samples", samples_, "-o", out,
                             "--prm", fixture("tracker.prm"), "--landform",
                             fixture("flat_landform.dat"), "--png", dir_.file("fly.png")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(tcsupport::readFile(table_), before);
  const ZORVIN::FlyTable fitted = tctools::readFlyTable(out);
  EXPECT_GT(fitted.admDistance.size(), 20u);
  EXPECT_EQ(fitted.curveIntervals, 12);
  // The curve follows the simulated distance-dependent error, relative to
  // the home position of the fly run; the points scatter by a few um.
  const tctools::TruthModel truth;
  for (double x : {5000.0, 15000.0, 25000.0, 35000.0, 45000.0}) {
    double value = 0.0;
    ASSERT_TRUE(tctools::evaluateCurve(fitted, x, value));
    EXPECT_NEAR(value, tctools::flyErrorAt(truth, x) - tctools::flyErrorAt(truth, 160.0), 0.002)
        << x;
  }
  EXPECT_EQ(tcsupport::readFile(dir_.file("fly.png")).substr(0, 4), "\x89PNG");
  const tctest::Run json = run({"fly", "fit", "--xml", table_, "--samples", samples_, "-o",
                                dir_.file("json.xml"), "--json"});
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_NE(json.out.find("\"curveIntervals\": 12"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"wrote\": [\"" + dir_.file("json.xml") + "\"]"), std::string::npos)
      << json.out;
  // --in-place updates the table itself.
  const tctest::Run inPlace =
      run({"fly", "fit", "--xml", table_, "--samples", samples_, "--in-place"});
  ASSERT_EQ(inPlace.code, 0) << inPlace.err;
  EXPECT_NE(tcsupport::readFile(table_), before);
}

TEST_F(Session, FlyFitWithoutInterferometerWritesNothing) {
  tcsupport::writeFile(
      dir_.file("plain.tsv"),
      "time_ms\tintensity_counts\ttemperature_v\tdistance_mm\n0\t20000\t1\t1000\n");
  const tctest::Run r = run({"fly", "fit", "--xml", table_, "--samples", dir_.file("plain.tsv"),
                             "-o", dir_.file("fitted.xml")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("plain.tsv: has no ifm_mm column"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_.file("fitted.xml")));
  const tctest::Run broken = run({"fly", "fit", "--xml", fixture("tracker.prm"), "--samples",
                                  samples_, "-o", dir_.file("fitted.xml")});
  EXPECT_EQ(broken.code, 1);
  EXPECT_NE(broken.err.find("tracker.prm: is not XML"), std::string::npos) << broken.err;
  EXPECT_FALSE(fs::exists(dir_.file("fitted.xml")));
}

// A plot that cannot be written fails the command before the table is
// written: a failed fit leaves no table behind.
TEST_F(Session, FlyFitWritesNoTableWhenAPlotCannotBeWritten) {
  const std::string before = tcsupport::readFile(table_);
  const tctest::Run r = run({"fly", "fit", "--xml", table_, "--samples", samples_, "-o",
                             dir_.file("fitted.xml"), "--png", dir_.file("none/fly.png")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("none/fly.png: cannot be written"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_.file("fitted.xml")));
  const tctest::Run inPlace = run({"fly", "fit", "--xml", table_, "--samples", samples_,
                                   "--in-place", "--svg", dir_.file("none/fly.svg")});
  EXPECT_EQ(inPlace.code, 1);
  EXPECT_EQ(tcsupport::readFile(table_), before);
}

// The replay runs the fly calibration on a copy of --xml; a table it cannot
// use is refused under the name the user gave, before anything is written.
TEST_F(Session, ReplayRefusesATableThatIsNoAdmParameterTable) {
  struct Case {
    const char* name;
    const char* content;
    const char* message;
  };
  for (const Case& c : {Case{"other.xml", "<?xml version=\"1.0\"?>\n<Other/>\n",
                             "other.xml: is not an ADM parameter table"},
                        Case{"empty.xml", "", "empty.xml: is empty"},
                        Case{"words.xml", "2.50\nCAL\n", "words.xml: is not XML"}}) {
    const std::string path = dir_.file(c.name);
    tcsupport::writeFile(path, c.content);
    const tctest::Run r = run({"adm", "replay", "--prm", fixture("tracker.prm"), "--xml", path,
                               "--samples", samples_, "-o", dir_.file("out")});
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_EQ(r.err.rfind("trackercomp adm replay: " + path + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_.file("out")));
  }
}

TEST(Demo, RunsTheWholeSessionOnTheExampleTracker) {
  tcsupport::TempDir dir;
  const std::string examples = TRACKERCOMP_EXAMPLES_DIR;
  const std::string prmBefore = tcsupport::readFile(examples + "/example.prm");
  const std::string tableBefore = tcsupport::readFile(examples + "/adm_parameter_table.xml");
  const std::string out = dir.file("demo");
  const tctest::Run r = run({"demo", "--out", out});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* line : {"thermal stages: 1 from 0:00:00, 2 from", "optical-reference trend: ",
                           "fly calibration: ", "birdbath calibration: measured",
                           "volumetric check: solved from a two-face survey of 24 targets",
                           "servo gains: azimuth servo gain 0.892500 written to example.prm "
                           "and svtcker.ini (keyed form)",
                           "PSD gains: 1.00 1.02 0.99 written to svtcker.ini", "outputs in "}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  // The volumetric check finds the simulated misalignment within its stated
  // uncertainty (4 standard uncertainties: one in 16000 misses by chance), and
  // the two-face errors fall.
  for (const char* entry : {"entry 3  ", "entry 4  ", "entry 5  ", "entry 6  ", "entry 23 ",
                            "entry 2  "}) {
    const std::size_t at = r.out.find(std::string("\n  ") + entry);
    ASSERT_NE(at, std::string::npos) << entry << "\n" << r.out;
    double estimate = 0.0, uncertainty = 0.0, truth = 0.0;
    char unit[8] = {};
    ASSERT_EQ(std::sscanf(r.out.c_str() + at + 3 + std::strlen(entry), "%lf +- %lf %7s (truth %lf",
                          &estimate, &uncertainty, unit, &truth),
              4)
        << entry;
    EXPECT_LE(std::abs(estimate - truth), 4.0 * uncertainty) << entry;
  }
  double before = 0.0, after = 0.0;
  const std::size_t rms = r.out.find("  two-face rms ");
  ASSERT_NE(rms, std::string::npos);
  ASSERT_EQ(std::sscanf(r.out.c_str() + rms, "  two-face rms %lf mm before, %lf mm after", &before,
                        &after),
            2);
  EXPECT_LT(after, before / 3.0);
  // The summary gives the command that shows what the copy changed.
  const std::string diffCommand =
      "(trackercomp prm diff " + examples + "/example.prm " + out + "/example.prm)\n";
  EXPECT_NE(
      r.out.find("PRM copy: 8 values differ from " + examples + "/example.prm " + diffCommand),
      std::string::npos)
      << r.out;
  for (const char* name :
       {"example.prm", "svtcker.ini", "adm_parameter_table.xml", "session.tsv", "compensated.tsv",
        "summary.txt", "survey.tsv", "field_check.html", "ADMSignalData_0.dat", "ADMReferenceData_0.dat", "thermal.png", "trend.png",
        "fly.png", "landform.png", "thermal.svg", "trend.svg", "fly.svg", "landform.svg"}) {
    EXPECT_TRUE(fs::exists(out + "/" + name)) << name;
  }
  // The field procedures reached the copies, not the examples.
  EXPECT_EQ(tcsupport::readFile(examples + "/example.prm"), prmBefore);
  EXPECT_EQ(tcsupport::readFile(examples + "/adm_parameter_table.xml"), tableBefore);
  const tctest::Run diff = run({"prm", "diff", examples + "/example.prm", out + "/example.prm"});
  EXPECT_NE(diff.out.find("line 27 value 0 "), std::string::npos) << diff.out;  // birdbath
  EXPECT_NE(diff.out.find("line 1 value 0 "), std::string::npos) << diff.out;   // servo gain
  EXPECT_NE(tcsupport::readFile(out + "/svtcker.ini").find("[psdGain] 1.000000 1.020000 0.990000"),
            std::string::npos);
  // The compensated error is a fraction of the raw one.
  const std::string summary = tcsupport::readFile(out + "/summary.txt");
  EXPECT_NE(summary.find("stable, trend fitted"), std::string::npos) << summary;
}

// The fly run starts after the table's warm-up: a shorter session asked for
// is made longer, and the command says why.
TEST(Simulate, SaysWhenTheFlyRunMakesTheSessionLonger) {
  tcsupport::TempDir dir;
  const tctest::Run r =
      run({"simulate", "--prm", fixture("tracker.prm"), "--xml", fixture("fly_table.xml"),
           "--hours", "0.05", "--rate", "0.5", "-o", dir.file("s.tsv")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("longer than the 0.05 h asked for: the fly run starts after the table's "
                       "warm-up of 7200 s (--no-fly keeps the length)"),
            std::string::npos)
      << r.out;
  const tctest::Run plain = run({"simulate", "--prm", fixture("tracker.prm"), "--hours", "0.05",
                                 "--rate", "0.5", "-o", dir.file("t.tsv")});
  EXPECT_EQ(plain.out.find("longer than"), std::string::npos) << plain.out;
}

// A copy of the example files given by a relative name, with the INI file
// of the positional form: the servo gains reach its servo line, and the PSD
// gains, which that form has no place for, are not claimed to be written.
TEST(Demo, RelativeExamplesFolderAndAPositionalIniFile) {
  tcsupport::TempDir dir;
  const fs::path examples = TRACKERCOMP_EXAMPLES_DIR;
  fs::create_directory(dir.file("mine"));
  for (const char* name :
       {"example.prm", "example_bspline.dat", "landform.dat", "adm_parameter_table.xml"}) {
    fs::copy_file(examples / name, dir.file("mine") + "/" + name);
  }
  fs::create_directories(dir.file("mine/keyed"));
  fs::copy_file(examples / "keyed" / "svtcker.ini", dir.file("mine/keyed/svtcker.ini"));
  const std::string positional =
      tcsupport::readFile((examples / "positional/svtcker.ini").string());
  tcsupport::writeFile(dir.file("positional.ini"), positional);
  tcsupport::CurrentDirGuard inside(dir.path());
  const tctest::Run r = run(
      {"demo", "--examples", "mine", "--ini", "positional.ini", "--out", "demo", "--hours", "2.5"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string ini = tcsupport::readFile(dir.file("demo/svtcker.ini"));
  EXPECT_NE(ini.find("0.892500 0.012000 2.400000 0.000500 AZ_SERVO"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("[psdGain]"), std::string::npos) << ini;
  EXPECT_NE(r.out.find("the positional INI form has no PSD gains"), std::string::npos) << r.out;
  EXPECT_EQ(tcsupport::readFile(dir.file("positional.ini")), positional);
}

}  // namespace
