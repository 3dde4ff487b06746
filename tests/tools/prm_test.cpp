// prm show, check and diff on the fixture PRM file and variants of it.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/tools/tool_test_util.h"

namespace {

using tctest::fixture;
using tctest::run;

// Runs the prm commands on a tracker parameter file and matches fragments of what they print, with
// findings expected in the output and the reason for a failure in the error text. Tests that need
// a changed file read the fixture's text, swap lines in it by file line number, write the copy to
// a temporary folder and pass its path to the command. The line constants tie those edits and the
// expected messages to the fixture, so inserting or removing a line there shifts them. By
// themselves, repairs and notes leave the exit code of check at 0; a file that does not load makes
// it nonzero.
std::string trackerPrm() { return tcsupport::readFile(fixture("tracker.prm")); }

// File lines of the fixture (see tests/data/tools/tracker.prm).
constexpr int kLine31 = 35;
// The pairs follow the count directly: pair 0 is at kAzimuthCount + 1 (47) and pair 1 at
// kAzimuthCount + 2 (48).
constexpr int kAzimuthCount = 46;
constexpr int kLine52 = 75;
constexpr int kLine53 = 76;
constexpr int kSlopeLine = 78;
constexpr int kCteLine = 79;
constexpr int kLevelXTail = 58;
constexpr int kLevelYTail = 63;

TEST(PrmShow, ReportsWhatTheLibraryLoads) {
  const tctest::Run r = run({"prm", "show", fixture("tracker.prm")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("device \"LT06021\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("tails of 5 values (from the file's layout)"), std::string::npos);
  EXPECT_NE(r.out.find("azimuth    3 pairs, angles 0 .. 360 deg, errors 0 .. 2 arcsec"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("[14] -165.234497"), std::string::npos);
  // Values are stored as floats and printed with up to nine significant digits, so 1.2 in the file
  // shows as 1.20000005.
  EXPECT_NE(r.out.find("optical reference p0..p7: 210  1.20000005"), std::string::npos);
  EXPECT_NE(r.out.find("CTE: 1.15e-05"), std::string::npos);
  // The kinematic block's columns line up whatever the values' widths.
  std::istringstream in(r.out);
  std::string line;
  std::vector<std::size_t> columns;
  while (std::getline(in, line)) {
    // rfind with position 0 tests only the start of the line, so this keeps the rows of the
    // kinematic block and skips other lines that merely contain a bracket.
    if (line.rfind("   [", 0) != 0) continue;
    std::vector<std::size_t> at;
    for (std::size_t i = line.find('['); i != std::string::npos; i = line.find('[', i + 1)) {
      at.push_back(i);
    }
    // The first row sets the expected bracket positions and the later rows must repeat them, which
    // also means that each row must hold the same number of entries.
    if (columns.empty()) columns = at;
    EXPECT_EQ(at, columns) << line;
  }
  // Without this check the loop would pass on output with no kinematic rows at all, since columns
  // would stay empty.
  EXPECT_EQ(columns.size(), 4u);
}

TEST(PrmShow, JsonCarriesTheValuesAndEveryFixedLine) {
  const tctest::Run r = run({"prm", "show", "--json", fixture("tracker.prm")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.front(), '{');
  EXPECT_NE(r.out.find("\"deviceNumber\": \"LT06021\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"levelParams\": true"), std::string::npos);
  EXPECT_NE(r.out.find("\"azimuth\": [[0, 0], [180, 2], [360, 0]]"), std::string::npos) << r.out;
  // The decimals are those of the stored floats: 0.0001 has no exact float and comes out as
  // 9.99999975e-05. A change in the number of printed digits breaks this match.
  EXPECT_NE(r.out.find("\"31\": [9.99999975e-05, -0.000199999995, 0.000150000007, 0, 1, 1]"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"53\": [210,"), std::string::npos);
}

TEST(PrmShow, ForcingTheLayoutTheFileContradictsIsRefused) {
  // Read with three-value tails, the level parameters would be taken as the
  // separator and the rest of the file would shift: the library refuses.
  const tctest::Run r = run({"prm", "show", "--level-params", "no", fixture("tracker.prm")});
  // Only failure is required here, not a particular exit code; the two messages below pin down the
  // reason.
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("the library refused it"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("level-table layout"), std::string::npos) << r.err;
}

TEST(PrmCheck, CleanFileLoadsWithItsDefaultsReported) {
  const tctest::Run r = run({"prm", "check", fixture("tracker.prm")});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("tracker.prm: loads (version 2.50, device LT06021, level tails of 5 values"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("level X table 3, level Y table 2"), std::string::npos);
  // Line 40 holds 0 for the ADM reference pair: the load takes 0.25 and 0.1.
  EXPECT_NE(
      r.out.find(":44: repair: line 40 value 0 is 0 (not set); the ADM reference pair uses 0.25"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("0 errors, 2 repairs by the load, 0 notes"), std::string::npos) << r.out;
}

TEST(PrmCheck, ReportsEachRepairWithItsLine) {
  tcsupport::TempDir dir;
  std::string text = trackerPrm();
  text = tctest::replaceLine(text, kLine52, "25.0\t-30.0\t95.0\t0.01\t-0.001\t0.5");
  text = tctest::replaceLine(text, kLine53, "210.0\t1.2\t0.000023");
  text = tctest::replaceLine(text, kSlopeLine, "[rztslope] 5e6\t12.5");
  text = tctest::replaceLine(text, kCteLine, "");
  text = tctest::replaceLine(text, kAzimuthCount, "03");
  const std::string path = dir.file("repairs.prm");
  tcsupport::writeFile(path, text);
  const tctest::Run r = run({"prm", "check", path});
  // The cut line 53 is an error the default start-up refuses: exit 1, and
  // every repair and note is still reported.
  ASSERT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("repairs.prm: loads only leniently (the default start-up refuses it)"),
            std::string::npos)
      << r.out;
  const std::string at52 = "repairs.prm:" + std::to_string(kLine52) + ": repair: line 52 ";
  EXPECT_NE(r.out.find(at52 + "temperature 1: -30 is out of range; the load uses -20"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(at52 + "temperature 2: 95 is out of range; the load uses 80"),
            std::string::npos);
  EXPECT_NE(r.out.find(at52 + "coefficient 1: -0.00100000005 is out of range; the load uses 0"),
            std::string::npos);
  EXPECT_NE(r.out.find(at52 + "coefficient 2: 0.5 is out of range; the load uses 0"),
            std::string::npos);
  EXPECT_EQ(r.out.find(at52 + "temperature 0"), std::string::npos) << "25 is in range";
  // Line 53 cut to three values: the reader takes the next line's word for
  // the fourth and stops there.
  EXPECT_NE(r.out.find(": error: line 53 value 3 (optical reference parameters): '[Line' is not "
                       "a number"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("[rztslope] value 0 5000000 is out of range; the load uses 0"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("[rztslope] value 1"), std::string::npos);
  EXPECT_NE(r.out.find("note: no [cte] section"), std::string::npos);
  EXPECT_NE(r.out.find(":" + std::to_string(kAzimuthCount) +
                       ": note: azimuth encoder table count '03' is read as 3"),
            std::string::npos)
      << r.out;
}

// A file the plain load takes but the default start-up refuses (line 53 cut
// to three values: the reader takes the next line's word for the fourth)
// is not shown or compared as if it were sound: both name the line and the
// value, as prm check does.
TEST(PrmShow, AFileTheStartUpRefusesIsNotShownOrCompared) {
  tcsupport::TempDir dir;
  const std::string path = dir.file("lenient.prm");
  tcsupport::writeFile(path, tctest::replaceLine(trackerPrm(), kLine53, "210.0\t1.2\t0.000023"));
  const std::string good = dir.file("good.prm");
  tcsupport::writeFile(good, trackerPrm());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"prm", "show", path},
        std::vector<std::string>{"prm", "diff", good, path}}) {
    const tctest::Run r = run(args);
    EXPECT_EQ(r.code, 1) << args[1];
    EXPECT_NE(r.err.find("lenient.prm:" + std::to_string(kLine53 + 1) +
                         ": the default start-up refuses it: line 53 value 3 (optical reference "
                         "parameters): '[Line' is not a number"),
              std::string::npos)
        << r.err;
  }
}

struct Rejection {
  // Becomes the last part of the test's name, so it must be unique in the list and made of
  // letters, digits and underscores.
  const char* name;
  int line;
  const char* replacement;
  // A fragment that must appear in the output of check. It may be a repair rather than a
  // rejection, when a bad word is reported first and the load then fails further on.
  const char* reported;
};

class PrmRejections : public ::testing::TestWithParam<Rejection> {};

TEST_P(PrmRejections, ExitOneWithTheLineThatStopsTheLoad) {
  const Rejection& c = GetParam();
  tcsupport::TempDir dir;
  const std::string path = dir.file("bad.prm");
  tcsupport::writeFile(path, tctest::replaceLine(trackerPrm(), c.line, c.replacement));
  const tctest::Run r = run({"prm", "check", path});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("bad.prm: does not load"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(c.reported), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("bad.prm would not load"), std::string::npos) << r.err;
  // The other commands refuse it with the same file and line named.
  const tctest::Run show = run({"prm", "show", path});
  EXPECT_EQ(show.code, 1);
  EXPECT_NE(show.err.find("bad.prm:" + std::to_string(c.line) + ": the library refused it"),
            std::string::npos)
      << show.err;
}

INSTANTIATE_TEST_SUITE_P(
    Prm, PrmRejections,
    ::testing::Values(
        Rejection{"ZeroCount", kAzimuthCount, "0",
                  ":46: error: azimuth encoder table count: found '0', but it must be a number "
                  "from 1 to 32000"},
        Rejection{"CountTooLarge", kAzimuthCount, "32001", "found '32001'"},
        // Not a number: the count's own line and word, not the value before.
        Rejection{"WordAsACount", kAzimuthCount, "abc",
                  ":46: error: azimuth encoder table count (a number from 1 to 32000): 'abc' is "
                  "not a number"},
        Rejection{"WordInATableRow", kAzimuthCount + 1, "1\tabc",
                  ":47: error: azimuth encoder table pair 0: 'abc' is not a number"},
        // A word among the values stops the reader there; the next table
        // count cannot be read and the load fails.
        Rejection{
            "WordInAFixedLine", kLine31, "0.0001\tabc\t0\t0\t1\t1",
            ":35: error: line 31 value 1 (kinematic entries 15 to 20): 'abc' is not a number"}),
    [](const ::testing::TestParamInfo<Rejection>& info) { return std::string(info.param.name); });

// A file that ends before its first table says so; prm diff refuses to
// compare a file that does not load; values that are no finite number are
// named although the load keeps them.
TEST(PrmCheck, ShortFilesUnloadableDiffsAndNonFiniteValues) {
  tcsupport::TempDir dir;
  tcsupport::writeFile(dir.file("one.prm"), "2.50\n");
  const tctest::Run one = run({"prm", "check", dir.file("one.prm")});
  EXPECT_EQ(one.code, 1);
  EXPECT_NE(one.out.find("one.prm:1: error: the file ends before header token 2 (the carried "
                         "text); the values from there on are not in the file; the load fails at "
                         "the azimuth encoder table count"),
            std::string::npos)
      << one.out;
  const tctest::Run diff = run({"prm", "diff", dir.file("one.prm"), fixture("tracker.prm")});
  EXPECT_EQ(diff.code, 1);
  EXPECT_NE(diff.err.find("one.prm:1: does not load: the file ends before header token 2"),
            std::string::npos)
      << diff.err;
  EXPECT_TRUE(diff.out.empty()) << diff.out;
  // The same findings as JSON, for scripts.
  const tctest::Run json = run({"prm", "check", "--json", dir.file("one.prm")});
  EXPECT_EQ(json.code, 1);
  EXPECT_NE(json.out.find("\"loads\": false"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("{\"line\": 1, \"kind\": \"error\", \"message\": \"the file ends "
                          "before header token 2"),
            std::string::npos)
      << json.out;
  for (const char* value : {"nan", "inf", "1e39"}) {
    SCOPED_TRACE(value);
    const std::string path = dir.file("k.prm");
    tcsupport::writeFile(path, tctest::replaceLine(trackerPrm(), kLine31,
                                                   std::string(value) + "\t0\t0\t0\t1\t1"));
    const tctest::Run r = run({"prm", "check", path});
    EXPECT_NE(r.out.find(": note: line 31 value 0 (kinematic entries 15 to 20): '" +
                         std::string(value) + "' is not a finite number"),
              std::string::npos)
        << r.out;
  }
}

// The layout forced the wrong way round: the tail values the load cannot
// read, and a separator that is a number, are reported with their lines.
TEST(PrmCheck, LevelTailsOfTheOtherLayout) {
  tcsupport::TempDir dir;
  std::string text = trackerPrm();
  text = tctest::replaceLine(text, kLevelXTail, "20000.000000\t-20000.000000\t100.000000");
  text = tctest::replaceLine(text, kLevelYTail, "20000.000000\t-20000.000000\t100.000000");
  const std::string three = dir.file("three.prm");
  tcsupport::writeFile(three, text);
  // The library refuses the load where the layout shows: at the level X
  // table's separator.
  const tctest::Run forcedFive = run({"prm", "check", "--level-params", "yes", three});
  EXPECT_NE(forcedFive.code, 0);
  EXPECT_NE(forcedFive.out.find("three.prm:59: error: level X table: the level-table layout "
                                "contradicts the load"),
            std::string::npos)
      << forcedFive.out;
  const tctest::Run forcedThree =
      run({"prm", "check", "--level-params", "no", fixture("tracker.prm")});
  EXPECT_NE(forcedThree.out.find(":58: note: level X table: the separator after the tail is "
                                 "the number 0.001500; the tails seem to carry the level "
                                 "parameter pairs (--level-params yes)"),
            std::string::npos)
      << forcedThree.out;
}

TEST(PrmCheck, EmptyFileIsRejected) {
  tcsupport::TempDir dir;
  tcsupport::writeFile(dir.file("empty.prm"), "");
  const tctest::Run r = run({"prm", "check", dir.file("empty.prm")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("error: the file is empty"), std::string::npos) << r.out;
}

TEST(PrmDiff, IdenticalFiles) {
  const tctest::Run r = run({"prm", "diff", fixture("tracker.prm"), fixture("tracker.prm")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("no differences", 0), 0u) << r.out;
}

TEST(PrmDiff, NamesEachChangedValueWithBothLines) {
  tcsupport::TempDir dir;
  std::string text = trackerPrm();
  text = tctest::replaceLine(text, kLine53, "211.5\t1.200000\t0.000023\t0\t0\t0\t0\t0");
  text = tctest::replaceLine(text, kAzimuthCount + 2, "180.000000\t2.500000");
  text = tctest::replaceLine(text, kSlopeLine, "[rztslope] 0.000125\t-0.000088\r\n[comment] added");
  tcsupport::writeFile(dir.file("b.prm"), text);
  const tctest::Run r = run({"prm", "diff", fixture("tracker.prm"), dir.file("b.prm")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("line 53 value 0 (optical reference parameters): 210 -> 211.5  (+1.5)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("azimuth encoder table entry 1: (180, 2) -> (180, 2.5)"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("tagged section, only in B: [comment] added"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("3 differences"), std::string::npos) << r.out;
  // Within a tolerance the small change disappears.
  const tctest::Run tolerant =
      run({"prm", "diff", "--tolerance", "2", fixture("tracker.prm"), dir.file("b.prm")});
  EXPECT_NE(tolerant.out.find("1 difference "), std::string::npos) << tolerant.out;
}

}  // namespace
