// The command line's contract: usage errors exit with 2 and one message
// naming the problem, failures with 1 and a message naming the file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "tests/tools/tool_test_util.h"
#include "tools/io/terminal.h"

namespace {

using tctest::fixture;
using tctest::run;

// One row of the usage-error table. The name becomes the suffix of a generated test, so it has to
// be unique in the table and made of letters, digits or underscores. The arguments go to run() as
// separate words, without the program name and without a shell's quoting.
struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* mentions;  // the message names this
};

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

// Runs once for each row of the table below. Exit code, output streams and wording are checked
// together, since a caller tells a mistyped command (2) from a failed one (1) by the code, while a
// person needs the offending word and the pointer to --help.
TEST_P(UsageErrors, ExitTwoWithOneMessage) {
  const UsageCase& c = GetParam();
  const tctest::Run r = run(c.arguments);
  EXPECT_EQ(r.code, 2) << r.err;
  // The message belongs on standard error alone; with the output piped or redirected, text here
  // would be taken for a result.
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_EQ(tctest::countLines(r.err, ""), 1) << r.err;
  EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
}

// The file names in these rows, such as x.prm, t.xml and s.tsv, are not created by the test. A
// command that opened its inputs before it had checked all its options would report a missing file
// with exit code 1, as in Failures below, and the row would fail. The lambda at the end names the
// tests, for example Cli/UsageErrors.ExitTwoWithOneMessage/NoCommand.
INSTANTIATE_TEST_SUITE_P(
    Cli, UsageErrors,
    ::testing::Values(
        UsageCase{"NoCommand", {}, "subcommand is required"},
        UsageCase{"UnknownCommand", {"frobnicate"}, "frobnicate"},
        UsageCase{"PrmWithoutSubcommand", {"prm"}, "trackercomp prm"},
        UsageCase{"UnknownOption", {"air", "--frobnicate"}, "--frobnicate"},
        UsageCase{"MissingPositional", {"prm", "show"}, "FILE"},
        UsageCase{"NotANumber", {"air", "--pressure", "abc"}, "abc"},
        UsageCase{"OutOfRange", {"air", "--humidity", "150"}, "150"},
        UsageCase{"BadChoice", {"prm", "show", "x.prm", "--level-params", "maybe"}, "maybe"},
        UsageCase{"OddPointCount", {"landform", "eval", "x.dat", "1.0"}, "pairs"},
        UsageCase{"PlotWithoutTarget", {"landform", "plot", "x.dat"}, "--png"},
        UsageCase{"FlyFitWithoutOutput",
                  {"fly", "fit", "--xml", "t.xml", "--samples", "s.tsv"},
                  "--in-place"},
        UsageCase{
            "OutAndInPlace",
            {"fly", "fit", "--xml", "t.xml", "--samples", "s.tsv", "-o", "x.xml", "--in-place"},
            "excludes"},
        UsageCase{"MissingRequiredOption", {"adm", "replay", "--prm", "x.prm"}, "--samples"},
        UsageCase{
            "ElevationOutOfRange", {"angles", "--prm", "x.prm", "--az", "1", "--el", "95"}, "95"},
        // A range check lets NaN through; no measured quantity is NaN.
        UsageCase{"NotANumberAzimuth",
                  {"angles", "--prm", "x.prm", "--az", "nan", "--el", "1"},
                  "--az: 'nan'"},
        UsageCase{"NotANumberPressure", {"air", "--pressure", "nan"}, "--pressure: 'nan'"},
        UsageCase{"NotANumberHours", {"simulate", "-o", "s.tsv", "--hours", "nan"}, "--hours"},
        UsageCase{"EmptyOutputName", {"simulate", "-o", ""}, "an output file name is empty"},
        // The option, not the name, says which format a plot is.
        UsageCase{"SvgOptionWithAPngName",
                  {"landform", "plot", "x.dat", "--svg", "y.png"},
                  "--svg y.png: the name must end in .svg"},
        UsageCase{"NegativeInterval",
                  {"adm", "replay", "--prm", "x.prm", "--samples", "s.tsv", "-o", "out",
                   "--interval", "-5"},
                  "-5"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// The landform is a real fixture, which leaves the .jpg name as the one thing wrong with the call.
// This case stands apart from the table because it needs a temporary folder to see whether
// anything was written.
TEST(Cli, PlotExtensionIsAUsageError) {
  tcsupport::TempDir dir;
  const tctest::Run r =
      run({"landform", "plot", fixture("flat_landform.dat"), "--png", dir.file("map.jpg")});
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("map.jpg"), std::string::npos) << r.err;
  // The name has to be refused before the output is opened, otherwise an empty or partial map.jpg
  // would be left in the folder.
  EXPECT_TRUE(dir.entries().empty());
}

// Help that was asked for is a result: exit code 0 and standard output, so that it can be piped to
// a pager. The same options named in a usage error go to standard error instead.
TEST(Cli, HelpOfACommandGoesToStandardOutput) {
  const tctest::Run r = run({"adm", "replay", "--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Usage: trackercomp adm replay"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--samples"), std::string::npos);
  EXPECT_TRUE(r.err.empty());
}

// What a service engineer reads in --help: the kind of every value (a file
// or a folder, not CLI11's "TEXT"), and under a command its own notes, not
// the program's pointer to the commands.
TEST(Cli, HelpNamesFilesAndFoldersAndSaysWhatEachCommandDoes) {
  // Each entry is a full command path. A new command has to be added here by hand to have its help
  // checked.
  for (const char* leaf :
       {"demo", "prm show", "prm check", "prm diff", "adm replay", "landform show", "landform eval",
        "landform plot", "fly fit", "air", "angles", "simulate", "table show", "table check",
        "bspline show", "bspline check", "ini show", "ini check"}) {
    // Splits the path at blanks, because run() takes one word per element: "prm show" becomes
    // "prm", "show", and with the option added below "prm", "show", "--help".
    std::istringstream words(leaf);
    std::vector<std::string> command;
    for (std::string word; words >> word;) command.push_back(word);
    const std::string name = leaf;
    command.push_back("--help");
    const tctest::Run r = run(command);
    ASSERT_EQ(r.code, 0) << name;
    EXPECT_EQ(r.out.find(" TEXT"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("for the options of a command"), std::string::npos) << r.out;
    // The notes under the options: at least one line after the last option.
    const std::size_t notes = r.out.rfind("\n\n");
    // The last blank line starts the last block of the help. An option row begins with two blanks
    // and a dash, so if the help ended with its options, the search from here would find one;
    // finding none means that the last block is prose.
    ASSERT_NE(notes, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("  -", notes), std::string::npos) << name << ": no notes\n" << r.out;
  }
  // The replay's help lists the sample file's columns.
  const tctest::Run replay = run({"adm", "replay", "--help"});
  // These are the column names as they stand in a sample file's header, so a renamed column has to
  // be changed in the help as well.
  for (const char* column :
       {"time_ms", "intensity_counts", "temperature_v", "distance_mm", "ifm_mm", "true_mm"}) {
    EXPECT_NE(replay.out.find(column), std::string::npos) << column;
  }
  // A group points at its commands' help.
  EXPECT_NE(run({"prm", "--help"}).out.find("Run 'trackercomp prm COMMAND --help'"),
            std::string::npos);
}

// The progress line of a long run is erased at its end, whether the run
// finished or failed: what follows starts on a clean line.
TEST(Cli, ProgressLineIsErasedAtTheEnd) {
  // Progress writes to the stream it is given, which lets a string stream record the exact bytes.
  // The inner block matters: the line is erased when the object is destroyed, so the text is read
  // only after the block has ended.
  std::ostringstream err;
  {
    tctools::Progress progress(err, true, "replay", 100000);
    // 99999 of 100000 is 99.999 %, and the expected text says 99 %: the percentage is cut off, not
    // rounded, so that 100 % does not appear before the work is done.
    progress.update(99999);
  }
  const std::string text = err.str();
  const std::string shown = "\rreplay: 99 % (99999 of 100000)";
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. It has to stop the test on failure, because the next line cuts off shown.size()
  // characters.
  ASSERT_EQ(text.rfind(shown, 0), 0u) << text;
  // The erasure is a carriage return, blanks over the old text, and another return. The leading
  // return in shown takes up no column, hence the minus one: 31 characters were written, 30 of
  // them visible, so 30 blanks cover them.
  EXPECT_EQ(text.substr(shown.size()), "\r" + std::string(shown.size() - 1, ' ') + "\r");
  std::ostringstream quiet;
  {
    tctools::Progress progress(quiet, false, "replay", 100000);
    progress.update(5);
  }
  // With the second argument false nothing at all may be written, not even the erasing blanks at
  // destruction.
  EXPECT_TRUE(quiet.str().empty());
}

// An empty input says so, whichever command and option it reaches; a
// landform file given to a replay is explained with its line as by
// 'landform show'.
TEST(Cli, EmptyAndBrokenInputsAreNamedWithWhatIsWrong) {
  tcsupport::TempDir dir;
  const std::string empty = dir.file("empty.dat");
  tcsupport::writeFile(empty, "");
  const std::string broken = dir.file("broken.dat");
  tcsupport::writeFile(broken, "1 1\n0 0\n3 0\nx 70000\n");
  const std::string samples = dir.file("s.tsv");
  // A well-formed sample file with a single row, so that the replays below can fail only through
  // the parameter or landform file.
  tcsupport::writeFile(
      samples, "time_ms\tintensity_counts\ttemperature_v\tdistance_mm\n0\t20000\t1\t1000\n");
  const std::string prm = fixture("tracker.prm");
  const std::string out = dir.file("out");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // The message is a std::string here, not a literal as in the other tables, because it starts
  // with a path known only at run time. The three empty-file rows share one wording across
  // different commands and options.
  const Case cases[] = {
      {{"prm", "show", empty}, empty + ": is empty"},
      {{"angles", "--prm", empty, "--az", "1", "--el", "1"}, empty + ": is empty"},
      {{"adm", "replay", "--prm", empty, "--samples", samples, "-o", out}, empty + ": is empty"},
      {{"adm", "replay", "--prm", prm, "--landform", broken, "--samples", samples, "-o", out},
       broken + ":4: 'x' is not a number (grid value 5 of 8)"},
  };
  for (const Case& c : cases) {
    const tctest::Run r = run(c.arguments);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(tctest::countLines(r.err, ""), 1) << r.err;
  }
  // Both replays name this folder as their output. It must not exist afterwards, which means the
  // inputs are read before the output folder is made.
  EXPECT_FALSE(std::filesystem::exists(out));
}

// Has the same form as UsageCase but is a type of its own, since its rows feed a different fixture
// with a different exit code and no demand for a pointer to --help.
struct FailureCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* mentions;
};

class Failures : public ::testing::TestWithParam<FailureCase> {};

// Missing and wrong-kind inputs are failures (1), named in the message.
TEST_P(Failures, ExitOneNamingTheFile) {
  const FailureCase& c = GetParam();
  const tctest::Run r = run(c.arguments);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(tctest::countLines(r.err, ""), 1) << r.err;
  EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
}

// The missing names are relative and must not exist in the folder the tests run in. The other rows
// use inputs that do exist but are of the wrong kind, a directory or a parameter file, and so get
// past a mere check for existence.
INSTANTIATE_TEST_SUITE_P(
    Cli, Failures,
    ::testing::Values(
        FailureCase{"MissingPrm", {"prm", "show", "no-such.prm"}, "no-such.prm: no such file"},
        FailureCase{
            "DirectoryAsPrm", {"prm", "check", TRACKERCOMP_TEST_DATA_DIR}, "is a directory"},
        FailureCase{"MissingLandform", {"landform", "show", "none.dat"}, "none.dat: no such file"},
        FailureCase{"PrmAsLandform", {"landform", "show", fixture("tracker.prm")}, "tracker.prm"},
        FailureCase{"DemoIniOfNeitherForm",
                    {"demo", "--ini", fixture("tracker.prm"), "--out", "never-written"},
                    "tracker.prm: is neither a keyed INI file"},
        FailureCase{"AnglesMissingPrm",
                    {"angles", "--prm", "gone.prm", "--az", "1", "--el", "1"},
                    "gone.prm: no such file"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// States the air model cannot describe are named, in text and JSON; a
// session without a fly run says nothing of one.
TEST(Cli, AirWarnsOutsideItsModelAndSimulateSpeaksOnlyOfItsOwnFlyRun) {
  // A state outside the model is still computed and exits with 0: the warning accompanies the
  // result and does not replace it.
  const tctest::Run thin = run({"air", "--pressure", "1", "--temperature", "100"});
  EXPECT_EQ(thin.code, 0);
  EXPECT_NE(thin.out.find("warning: at 1 mmHg and 100 C the model gives n = 0.99995"),
            std::string::npos)
      << thin.out;
  const tctest::Run json = run({"air", "--pressure", "1", "--temperature", "100", "--json"});
  EXPECT_NE(json.out.find("\"warning\": \"at 1 mmHg"), std::string::npos) << json.out;
  // The warning key is present in ordinary JSON too, with null, so a reader need not test whether
  // it exists.
  const tctest::Run ordinary = run({"air", "--humidity", "-0", "--json"});
  EXPECT_NE(ordinary.out.find("\"warning\": null"), std::string::npos) << ordinary.out;
  // Humidity given as -0 must print without its sign. The comma and blank before the 0 are part of
  // the search, so "-0 % relative" would not match.
  EXPECT_NE(run({"air", "--humidity", "-0"}).out.find(", 0 % relative"), std::string::npos);

  tcsupport::TempDir dir;
  // 0.05 hours is a three-minute session, which keeps the test short.
  const tctest::Run simulated = run({"simulate", "--hours", "0.05", "--no-fly", "-o",
                                     dir.file("s.tsv")});
  EXPECT_EQ(simulated.code, 0) << simulated.err;
  EXPECT_EQ(simulated.out.find("fly"), std::string::npos) << simulated.out;
}

}  // namespace

namespace {

// An angle outside the encoder table it would go through is named with the
// table's range, in text and JSON; JSON has no NaN, and absurd angles are
// usage errors.
TEST(Cli, AnglesOutsideTheirEncoderTableAreNamed) {
  const std::string prm = tctest::example("example.prm");
  struct Case {
    std::vector<std::string> angles;
    const char* warning;  // "" for none
  };
  // Azimuth 390 is not wrapped to 30, and 80.1 lies just beyond the upper end of 80. These values
  // pass the option check and give a warning with exit code 0, unlike elevation 95, which
  // UsageErrors expects to be refused. The last row takes the same check through --inverse.
  const Case cases[] = {
      {{"--az", "30", "--el", "10"}, ""},
      {{"--az", "390", "--el", "10"}, "azimuth 390 lies outside its encoder table (0 to 360"},
      {{"--az", "-30", "--el", "10"}, "azimuth -30 lies outside"},
      {{"--az", "30", "--el", "80.1"}, "elevation 80.1 lies outside its encoder table (-60 to 80"},
      {{"--az", "30", "--el", "85", "--inverse"}, "elevation 85 lies outside"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"angles", "--prm", prm};
    arguments.insert(arguments.end(), c.angles.begin(), c.angles.end());
    // Indexes 1 and 3 are the two values, so every row has to give --az first and --el second.
    SCOPED_TRACE(c.angles[1] + " " + c.angles[3]);
    const tctest::Run text = run(arguments);
    ASSERT_EQ(text.code, 0) << text.err;
    if (*c.warning) {
      EXPECT_NE(text.out.find(std::string("warning: ") + c.warning), std::string::npos)
          << text.out;
    } else {
      EXPECT_EQ(text.out.find("warning: "), std::string::npos) << text.out;
    }
    arguments.push_back("--json");
    const tctest::Run json = run(arguments);
    // The expected text has no closing quote after the warning, because the table holds only the
    // start of each message. For a row without one, the null is matched in full.
    EXPECT_NE(json.out.find(*c.warning ? std::string("\"warning\": \"") + c.warning
                                       : std::string("\"warning\": null")),
              std::string::npos)
        << json.out;
    EXPECT_EQ(json.out.find("nan"), std::string::npos) << json.out;
  }
  EXPECT_EQ(run({"angles", "--prm", prm, "--az", "1e300", "--el", "1"}).code, 2);
}

}  // namespace

namespace {

// Without a stable point the replay's table copy is the input's bytes, and
// the summary does not claim an update.
TEST(Cli, ReplayWithoutInterferometerSamplesLeavesTheTableCopyAsItWas) {
  tcsupport::TempDir dir;
  // A dash in ifm_mm stands for no interferometer distance. Both rows are otherwise usable, which
  // the JSON below confirms with two signal samples.
  tcsupport::writeFile(dir.file("s.tsv"),
                       "time_ms\tintensity_counts\ttemperature_v\tdistance_mm\tifm_mm\n"
                       "0\t20000\t1\t1000\t-\n100\t20000\t1\t1000\t-\n");
  const tctest::Run r = run({"adm", "replay", "--prm", fixture("tracker.prm"), "--xml",
                             fixture("fly_table.xml"), "--samples", dir.file("s.tsv"), "-o",
                             dir.file("out")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("0 samples with an interferometer distance, 0 stable points refitted the "
                       "curve; table copy left as it was"),
            std::string::npos)
      << r.out;
  // Compares the raw bytes: a table that was parsed and written again could differ in spacing or
  // number format even with equal values.
  EXPECT_EQ(tcsupport::readFile(dir.file("out/fly_table.xml")),
            tcsupport::readFile(fixture("fly_table.xml")));
  // The same replay goes to a second folder, so its results cannot be mixed up with those of the
  // text run.
  const tctest::Run json = run({"adm", "replay", "--prm", fixture("tracker.prm"), "--xml",
                                fixture("fly_table.xml"), "--samples", dir.file("s.tsv"), "-o",
                                dir.file("json"), "--json"});
  ASSERT_EQ(json.code, 0) << json.err;
  // The object must be the first thing on standard output; a line of text ahead of it would break
  // a JSON parser.
  EXPECT_EQ(json.out.rfind("{\"samples\": ", 0), 0u) << json.out;
  EXPECT_NE(json.out.find("\"signalSamples\": 2, "), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"errorsMm\": null"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"fly\": {\"samples\": 0, \"stablePoints\": 0, \"tableUpdated\": false}"),
            std::string::npos)
      << json.out;
}

}  // namespace

namespace {

// Table settings that would keep the fly calibration from ever working are
// named with their line before the fit runs.
TEST(Cli, FlyFitNamesTableSettingsTheCalibrationCannotUse) {
  tcsupport::TempDir dir;
  tcsupport::writeFile(dir.file("s.tsv"),
                       "time_ms\tintensity_counts\ttemperature_v\tdistance_mm\tifm_mm\n"
                       "0\t20000\t1\t1000\t1000\n");
  const std::string table = tcsupport::readFile(fixture("fly_table.xml"));
  // Each row replaces one piece of the fixture table. The message starts with a colon because it
  // is joined to the file's path, giving path:line: text.
  struct Case {
    const char* from;
    const char* to;
    const char* message;
  };
  // A window of 100000 samples cannot fit in a buffer of 10, a word stands where a number is
  // needed, and one of five interferometer distances is removed, leaving 4 against 5 ADM
  // distances. The line numbers are those of the fixture, so adding a line to it shifts them.
  const Case cases[] = {
      {"<WindowSize>10<", "<WindowSize>100000<",
       ":15: <WindowSize> 100000 is larger than <BufferSize> 10"},
      {"<WarmupTime>7200<", "<WarmupTime>abc<",
       ":18: <AdmFlyCalibration><PointsSet><WarmupTime> value 0: 'abc' is not a number"},
      {"45000.0</IfmDistance>", "</IfmDistance>",
       ":25: the stored points' lists differ in length: IfmDistance 4, AdmDistance 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    // Starts from the untouched table each time, so a row has one fault only. If the fixture no
    // longer holds the searched text, find returns npos and replace throws, which fails the test
    // and keeps an unedited table from being tried.
    std::string text = table;
    text.replace(text.find(c.from), std::strlen(c.from), c.to);
    tcsupport::writeFile(dir.file("t.xml"), text);
    const tctest::Run r = run({"fly", "fit", "--xml", dir.file("t.xml"), "--samples",
                               dir.file("s.tsv"), "-o", dir.file("out.xml")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(dir.file("t.xml") + c.message), std::string::npos) << r.err;
    // A refused table must leave no result file behind that could be mistaken for a fit.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.xml")));
  }
}

// table check names the line of every value the fly calibration would read
// as 0 (a letter in a list, a word for a setting), and of a table nested too
// deep to parse; the same words as the start-up's findings.
TEST(Cli, TableCheckNamesTheLineOfAValueThatIsNoNumber) {
  tcsupport::TempDir dir;
  const std::string table = tcsupport::readFile(fixture("fly_table.xml"));
  std::string deep = "<AdmParameterTable>\n";
  for (int i = 0; i < 200000; ++i) deep += "<x>";
  struct Case {
    const char* from;
    const char* to;
    const char* message;
  };
  // Values in a list are counted from 0, so 5000.0 is value 1 and 15OOO.0, with letters O for
  // zeros, is value 2. In the ChangeRange row both words are valid numbers and the fault is their
  // count. The last row has no text to replace and selects the deeply nested file.
  const Case cases[] = {
      {"5000.0, 15000.0", "5000.0, 15OOO.0",
       ":25: <AdmFlyCalibration><PointsSet><IfmDistance> value 2: '15OOO.0' is not a number"},
      {"<StableRange>0.02<", "<StableRange>tight<",
       ":13: <AdmFlyCalibration><StablePoint><StableRange>: 'tight' is not a number"},
      {"<ChangeRange>1.0<", "<ChangeRange>1.0 2.0<",
       ":12: <AdmFlyCalibration><StablePoint><ChangeRange> holds 2 values; it must be one number"},
      {"", "", ":2: elements are nested deeper than 32 levels here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string text = deep;
    if (*c.from != '\0') {
      text = table;
      text.replace(text.find(c.from), std::strlen(c.from), c.to);
    }
    tcsupport::writeFile(dir.file("t.xml"), text);
    // show does not present a table the start-up refuses as read either.
    for (const char* command : {"check", "show"}) {
      const tctest::Run r = run({"table", command, dir.file("t.xml")});
      EXPECT_EQ(r.code, 1) << command;
      EXPECT_NE(r.err.find(dir.file("t.xml") + c.message), std::string::npos) << r.err;
    }
  }
  // show gives every value the calibration reads.
  const tctest::Run show = run({"table", "show", "--json", fixture("fly_table.xml")});
  EXPECT_EQ(show.code, 0) << show.err;
  EXPECT_NE(show.out.find("\"changeRangeMm\": 1, \"stableRangeMm\": 0.02,"), std::string::npos)
      << show.out;
  EXPECT_NE(show.out.find("\"fitWeights\": [0, 1e+10, 0, 1, 1e-06, 1, 1e-06]"), std::string::npos)
      << show.out;
}

}  // namespace

namespace {

// The table and the B-spline file have show and check commands of their
// own, and a file of another kind is named as what it is.
TEST(Cli, TableAndBSplineCommandsAndFilesOfAnotherKind) {
  const std::string table = tctest::example("adm_parameter_table.xml");
  const std::string spline = tctest::example("example_bspline.dat");
  const std::string prm = tctest::example("example.prm");
  const std::string landform = tctest::example("landform.dat");
  tcsupport::TempDir dir;
  const std::string badIni = dir.file("svtcker.ini");
  std::string keyed = tcsupport::readFile(tctest::example("keyed/svtcker.ini"));
  // 19 is the length of "[El-Servo] 0.920000": 10 for the key, 1 blank and 8 for the number. Only
  // the first value is replaced, so the message has to name value 0 and the rest of the line stays
  // valid.
  keyed.replace(keyed.find("[El-Servo] 0.920000"), 19, "[El-Servo] abc");
  tcsupport::writeFile(badIni, keyed);
  struct Case {
    std::vector<std::string> arguments;
    int code;
    std::string mentions;
  };
  // Pairs each file with its own commands and then with those of another kind. For the wrong kind
  // the message must say both what the file is and what was wanted, so the kind has to be
  // recognised from the content.
  const Case cases[] = {
      {{"table", "show", table}, 0, "stable points: buffer 10 samples, window 10 samples"},
      {{"table", "check", table}, 0, "the fly calibration can use it (5 stored points"},
      {{"bspline", "show", spline}, 0, "identifier 'ADM06021A', 6 segments"},
      {{"bspline", "show", spline, "--json"}, 0,
       "\"identifier\": \"ADM06021A\", \"segments\": 6, \"breakpointsMm\": [0, 10000,"},
      {{"table", "show", table, "--json"}, 0, "\"bufferSize\": 10, \"windowSize\": 10,"},
      {{"bspline", "check", spline, "--prm", prm}, 0, "the library uses it whole (6 segments)"},
      {{"table", "show", prm}, 1, "this is a PRM file, not an XML ADM parameter table"},
      {{"prm", "check", table}, 1, "this is an XML ADM parameter table, not a PRM file"},
      {{"prm", "show", landform}, 1, "this is a landform file, not a PRM file"},
      {{"landform", "show", spline}, 1, "this is an ADM B-spline file, not a landform file"},
      {{"bspline", "check", landform}, 1, "this is a landform file, not an ADM B-spline file"},
      {{"ini", "show", tctest::example("keyed/svtcker.ini")}, 0,
       "[Az-Servo]     0.850000 0.012000 2.400000 0.000500; the servo rewrite writes PRM line 1"},
      {{"ini", "show", tctest::example("keyed/svtcker.ini"), "--json"}, 0,
       "\"key\": \"[Az-Servo]\", \"values\": [\"0.850000\", \"0.012000\", \"2.400000\", "
       "\"0.000500\"], \"kinds\": \"ffff\", \"servoPrmLine\": 1, \"psdGain\": false}"},
      {{"ini", "check", tctest::example("positional/svtcker.ini")}, 0,
       "the positional rewrites can take it (24 setting lines, 0 notes)"},
      {{"ini", "check", prm}, 1, "is neither a keyed INI file"},
      {{"ini", "check", badIni}, 1, ":4: [El-Servo] value 0: 'abc' is not a number"},
  };
  for (const Case& c : cases) {
    // Reads three arguments, so every row needs at least that many.
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1] + " " + c.arguments[2]);
    const tctest::Run r = run(c.arguments);
    EXPECT_EQ(r.code, c.code) << r.err;
    // A successful command is searched on standard output, a failed one on standard error; the
    // same words on the wrong stream do not count.
    EXPECT_NE((c.code == 0 ? r.out : r.err).find(c.mentions), std::string::npos) << r.out << r.err;
  }
}

}  // namespace

namespace {

TEST(Cli, DiffAndLandformShowAlsoSpeakJson) {
  const std::string prm = tctest::example("example.prm");
  // A file compared with itself gives a count of 0 and an empty list, not a missing key.
  const tctest::Run same = run({"prm", "diff", "--json", prm, prm});
  EXPECT_EQ(same.code, 0) << same.err;
  EXPECT_NE(same.out.find("\"count\": 0, \"differences\": []}"), std::string::npos) << same.out;
  const tctest::Run other = run({"prm", "diff", "--json", prm, fixture("tracker.prm")});
  EXPECT_NE(other.out.find("{\"difference\": \"line 31 value 0 (kinematic entries 15 to 20): "),
            std::string::npos)
      << other.out;
  EXPECT_NE(other.out.find("\"lineA\": 35, \"lineB\": 35}"), std::string::npos) << other.out;
  const tctest::Run landform = run({"landform", "show", "--json", tctest::example("landform.dat")});
  // The numbers hang together: 8 x 12 cells need (8 + 3)(12 + 3) = 165 coefficients, and the 96
  // cells counted below are 8 x 12.
  EXPECT_NE(landform.out.find("\"nx\": 8, \"ny\": 12, \"coefficients\": 165"), std::string::npos)
      << landform.out;
  EXPECT_NE(landform.out.find("\"cells\": 96, \"cellsFound\": 96}"), std::string::npos)
      << landform.out;
}

}  // namespace
