// Outputs are complete or absent: the temporary names and staging folders.
#include "tools/files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tools/tool_test_util.h"
#include "tools/errors.h"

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

TEST(OutputDir, ExistingFolderKeepsWhatTheRunDoesNotReplace) {
  tcsupport::TempDir dir;
  tcsupport::writeFile(dir.file("keep.txt"), "keep");
  tcsupport::writeFile(dir.file("a.txt"), "old");
  {
    tctools::OutputDir out(dir.path());
    tcsupport::writeFile(out.file("a.txt"), "new");
    tcsupport::writeFile(out.file("b.txt"), "b");
    out.commit();
  }
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.txt", "b.txt", "keep.txt"}));
  EXPECT_EQ(tcsupport::readFile(dir.file("a.txt")), "new");
  EXPECT_EQ(tcsupport::readFile(dir.file("keep.txt")), "keep");
}

TEST(OutputDir, RefusesAFileAsTarget) {
  tcsupport::TempDir dir;
  tcsupport::writeFile(dir.file("plain"), "x");
  EXPECT_THROW(tctools::OutputDir(dir.file("plain")), tctools::ToolError);
}

}  // namespace
