// Outputs are complete or absent: the temporary names and staging folders.
#include "tools/io/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/tools/tool_test_util.h"
#include "tools/text/errors.h"

namespace {

namespace fs = std::filesystem;

TEST(OutputFile, ReplacesTheTargetOnlyAtCommit) {
  tcsupport::TempDir dir;
  const std::string target = dir.file("out.txt");
  tcsupport::writeFile(target, "old");
  {
    tctools::OutputFile file(target);
    file.write("new");
    EXPECT_EQ(tcsupport::readFile(target), "old");
    EXPECT_EQ(dir.entries().size(), 2u);
  }  // not committed: the temporary file goes, the target stays
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.txt"});
  EXPECT_EQ(tcsupport::readFile(target), "old");
  tctools::writeOutputFile(target, "new");
  EXPECT_EQ(tcsupport::readFile(target), "new");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.txt"});
}

TEST(OutputFile, RefusesAFolderOrAMissingFolder) {
  tcsupport::TempDir dir;
  EXPECT_THROW(tctools::OutputFile(dir.path()), tctools::ToolError);
  try {
    tctools::OutputFile(dir.file("no/such/out.txt"));
    FAIL();
  } catch (const tctools::ToolError& e) {
    EXPECT_NE(std::string(e.what()).find("does not exist"), std::string::npos) << e.what();
  }
}

TEST(OutputDir, NewFolderAppearsWhole) {
  tcsupport::TempDir dir;
  const std::string target = dir.file("results");
  {
    tctools::OutputDir out(target);
    tcsupport::writeFile(out.file("a.txt"), "a");
    EXPECT_FALSE(fs::exists(target));
  }  // a failure before commit leaves nothing
  EXPECT_TRUE(dir.entries().empty());
  tctools::OutputDir out(target);
  tcsupport::writeFile(out.file("a.txt"), "a");
  out.commit();
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"results"});
  EXPECT_EQ(tcsupport::readFile(target + "/a.txt"), "a");
}

// An existing folder ends up with this run's files and nothing else: an
// empty one is taken over, a full one only with --force (replaceContents).
TEST(OutputDir, ExistingFolderHoldsOnlyTheNewFilesAndAFullOneNeedsForce) {
  tcsupport::TempDir dir;
  const std::string target = dir.file("out");
  fs::create_directory(target);
  {
    tctools::OutputDir out(target);
    tcsupport::writeFile(out.file("a.txt"), "first");
    out.commit();
  }
  EXPECT_EQ(tcsupport::readFile(target + "/a.txt"), "first");
  try {
    tctools::OutputDir refused(target);
    FAIL();
  } catch (const tctools::ToolError& e) {
    EXPECT_EQ(e.exitCode(), 2);
    EXPECT_NE(std::string(e.what()).find("not empty (give --force"), std::string::npos);
  }
  {
    tctools::OutputDir out(target, true);
    tcsupport::writeFile(out.file("b.txt"), "second");
    EXPECT_EQ(tcsupport::readFile(target + "/a.txt"), "first");  // until commit
    out.commit();
  }
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"out"});
  EXPECT_EQ(tcsupport::TempDir::entriesOf(target), std::vector<std::string>{"b.txt"});
  // Replacing the folder the process stands in would leave it nowhere.
  const tcsupport::CurrentDirGuard inside(target);
  EXPECT_THROW(tctools::OutputDir(".", true), tctools::ToolError);
}

TEST(OutputDir, RefusesAFileAsTarget) {
  tcsupport::TempDir dir;
  tcsupport::writeFile(dir.file("plain"), "x");
  EXPECT_THROW(tctools::OutputDir(dir.file("plain")), tctools::ToolError);
}

// A folder the user may not write into: every command that writes fails
// with one message naming its target (not a temporary name) and the
// reason, and leaves the folder empty. A user who may write anywhere (the
// administrator) cannot see this, and the test says so.
// Two runs to one new folder: the first to commit keeps it, the other is
// told so and leaves nothing.
TEST(OutputDir, TheSecondOfTwoRunsToOneNewFolderIsToldAndLeavesNothing) {
  tcsupport::TempDir dir;
  const std::string target = dir.file("results");
  tctools::OutputDir second(target);
  tcsupport::writeFile(second.file("a.txt"), "second");
  {
    tctools::OutputDir first(target);
    tcsupport::writeFile(first.file("a.txt"), "first");
    first.commit();
  }
  try {
    second.commit();
    ADD_FAILURE() << "the second commit replaced the first run's folder";
  } catch (const tctools::ToolError& e) {
    EXPECT_NE(std::string(e.what()).find("was filled by another run"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(tcsupport::readFile(target + "/a.txt"), "first");
}

// A read-only file says it must not change: no command replaces it.
TEST(OutputFile, AReadOnlyFileIsNotReplaced) {
  tcsupport::TempDir dir;
  const std::string table = dir.file("table.xml");
  tcsupport::writeFile(table, tcsupport::readFile(tctest::fixture("fly_table.xml")));
  const std::string samples = dir.file("s.tsv");
  tcsupport::writeFile(samples,
                       "time_ms\tintensity_counts\ttemperature_v\tdistance_mm\tifm_mm\n"
                       "0\t20000\t1\t1000\t1000\n");
  const std::string sessionFile = dir.file("session.tsv");
  tcsupport::writeFile(sessionFile, "old");
  for (const std::string& file : {table, sessionFile}) {
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  const std::vector<std::vector<std::string>> cases = {
      {"fly", "fit", "--xml", table, "--samples", samples, "--in-place"},
      {"simulate", "--prm", tctest::fixture("tracker.prm"), "--hours", "0.05", "--no-fly", "-o",
       sessionFile},
  };
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(arguments[0]);
    const tctest::Run r = tctest::run(arguments);
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("is read-only; it is not replaced"), std::string::npos) << r.err;
  }
  EXPECT_EQ(tcsupport::readFile(table), tcsupport::readFile(tctest::fixture("fly_table.xml")));
  EXPECT_EQ(tcsupport::readFile(sessionFile), "old");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"s.tsv", "session.tsv", "table.xml"}));
}

TEST(ReadOnlyFolder, EveryWriterNamesItsTargetAndLeavesNothing) {
  tcsupport::TempDir dir;
  const std::string folder = dir.file("locked");
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  struct Restore {
    std::string path;
    ~Restore() { fs::permissions(path, fs::perms::owner_all); }
  } restore{folder};
  {
    std::ofstream probe(folder + "/probe");
    if (probe) {
      probe.close();
      fs::remove(folder + "/probe");
      GTEST_SKIP() << "this user may write into a read-only folder";
    }
  }
  const std::string prm = tctest::fixture("tracker.prm");
  const std::string table = tctest::fixture("fly_table.xml");
  const std::string samples = dir.file("s.tsv");
  tcsupport::writeFile(samples,
                       "time_ms\tintensity_counts\ttemperature_v\tdistance_mm\tifm_mm\n"
                       "0\t20000\t1\t1000\t1000\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string target;
  };
  const std::vector<Case> cases = {
      {{"simulate", "--prm", prm, "--hours", "0.05", "--no-fly", "-o", folder + "/s.tsv"},
       folder + "/s.tsv"},
      {{"landform", "plot", tctest::fixture("flat_landform.dat"), "--png", folder + "/l.png"},
       folder + "/l.png"},
      {{"fly", "fit", "--xml", table, "--samples", samples, "-o", folder + "/t.xml"},
       folder + "/t.xml"},
      {{"adm", "replay", "--prm", prm, "--samples", samples, "-o", folder + "/replay"},
       folder + "/replay"},
      {{"adm", "replay", "--prm", prm, "--samples", samples, "-o", folder}, folder},
  };
  for (const Case& c : cases) {
    const tctest::Run r = tctest::run(c.arguments);
    EXPECT_EQ(r.code, 1) << c.target << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find(c.target + ": "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("partial"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ermission denied"), std::string::npos) << r.err;
    EXPECT_EQ(tctest::countLines(r.err, ""), 1) << r.err;
    EXPECT_TRUE(fs::is_empty(folder)) << c.target;
  }
}

}  // namespace
