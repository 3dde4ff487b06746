// Where the tool finds the example tracker's files: beside an installed
// program, else in the source tree, or where --examples says.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tool_test_util.h"
#include "tools/commands/app.h"

namespace {

namespace fs = std::filesystem;
using tctest::run;

TEST(ExamplesDir, InstalledFilesBesideTheProgramComeFirstThenTheSourceTree) {
  tcsupport::TempDir dir;
  const fs::path prefix = fs::path(dir.path()) / "prefix";
  const fs::path program = prefix / "bin" / "trackercomp";
  const fs::path installed = prefix / "share" / "trackercomp" / "examples";
  const fs::path source = fs::path(dir.path()) / "source" / "examples";
  fs::create_directories(prefix / "bin");
  fs::create_directories(installed);
  fs::create_directories(source);
  const fs::path relative = "../share/trackercomp/examples";

  // Neither has the files: the installed place is named (the message then
  // points to --examples).
  EXPECT_EQ(tctools::examplesDirFor(program, relative, source), installed);
  tcsupport::writeFile((source / "example.prm").string(), "x");
  EXPECT_EQ(tctools::examplesDirFor(program, relative, source), source);
  tcsupport::writeFile((installed / "example.prm").string(), "x");
  EXPECT_EQ(tctools::examplesDirFor(program, relative, source), installed);
  // A program whose path the system does not tell uses the source tree.
  EXPECT_EQ(tctools::examplesDirFor(fs::path(), relative, source), source);
}

TEST(ExamplesDir, AFolderWithoutTheFilesNamesTheOption) {
  tcsupport::TempDir dir;
  const tctest::Run r =
      run({"--examples", dir.path(), "simulate", "-o", dir.file("session.tsv"), "--no-fly"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("name their folder with --examples"), std::string::npos) << r.err;
}

}  // namespace
