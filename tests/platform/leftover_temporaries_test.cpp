// What a rewrite removes beside its target: the temporary files that killed
// rewrites of the same target left behind, and nothing else: not files of
// other names, not other kinds of entries, and not the temporary file of a
// rewrite that is still running.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/internal/fault_injection.h"
#include "platform/internal/platform_internal.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace {

// A temporary name as this platform's rewrites make them for "tracker.prm".
#if defined(_WIN32)
const char kLeftover[] = ".tracker.prm.tmp.4242.7.123456";
const char kLeftoverToo[] = ".tracker.prm.tmp.1.0.0";
#else
const char kLeftover[] = ".tracker.prm.tmp.Ab3xZ9";
const char kLeftoverToo[] = ".tracker.prm.tmp.000000";
#endif

TEST(LeftoverTemporaries, TheNextRewriteRemovesThemAndNothingElse) {
  tcsupport::TempDir dir;
  const std::string target = dir.file("tracker.prm");
  tcsupport::writeFile(target, "old\r\n");
  tcsupport::writeFile(dir.file(kLeftover), "half of a new fi");
  tcsupport::writeFile(dir.file(kLeftoverToo), "");
  // Names that the platform's rewrites of this target never make.
  const std::vector<std::string> foreign = {
      ".other.prm.tmp.Ab3xZ9",      // another target's
      ".other.prm.tmp.4242.7.123",  // another target's
      "tracker.prm.tmp.Ab3xZ9",     // no leading dot
      ".tracker.prm.tmp.Ab3xZ",     // too short for either form
      ".tracker.prm.tmp.Ab3-Z9",    // a character neither form has
      ".tracker.prm.tmp.4242..7",   // an empty number
      ".tracker.prm.tmp.1.2.3.4",   // four numbers
      ".tracker.prm.bak",
      "tracker.prm~",
  };
  for (const std::string& name : foreign) tcsupport::writeFile(dir.file(name), "keep");
  ASSERT_TRUE(tcplat::replaceFileAtomically(target, "new\r\n"));

  std::vector<std::string> expected = foreign;
  expected.push_back("tracker.prm");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir.entries(), expected);
  EXPECT_EQ(tcsupport::readFile(target), "new\r\n");
}

TEST(LeftoverTemporaries, EntriesThatAreNotPlainFilesStay) {
  tcsupport::TempDir dir;
  const std::string target = dir.file("tracker.prm");
  std::filesystem::create_directory(dir.file(kLeftover));
#if !defined(_WIN32)
  // A link under the pattern, and a file with a second name: neither was
  // made by a rewrite, and removing either would reach past the pattern.
  tcsupport::writeFile(dir.file("elsewhere"), "x");
  std::filesystem::create_symlink(dir.file("elsewhere"), dir.file(".tracker.prm.tmp.link00"));
  std::filesystem::create_hard_link(dir.file("elsewhere"), dir.file(".tracker.prm.tmp.hard00"));
#endif
  const std::vector<std::string> before = dir.entries();
  ASSERT_TRUE(tcplat::replaceFileAtomically(target, "new\r\n"));
  std::vector<std::string> expected = before;
  expected.push_back("tracker.prm");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir.entries(), expected);
}

// A second rewrite of the same target starts while the first one is writing
// its temporary file (from the step observer, on the same thread: the hold
// on a temporary file is per open file, so this is what another process
// would see). The second must leave the first one's file alone.
std::string gTarget;
bool gInnerOk = false;
std::vector<std::string> gEntriesDuringInner;

void rewriteAgainWhileWriting(tcplat::RewriteStep step) {
  if (step != tcplat::RewriteStep::kWrite) return;
  gInnerOk = tcplat::replaceFileAtomically(gTarget, "inner\r\n");
  gEntriesDuringInner = tcsupport::TempDir::entriesOf(tcplat::directoryOf(gTarget));
}

TEST(LeftoverTemporaries, ARewriteStillRunningKeepsItsFile) {
  tcsupport::TempDir dir;
  gTarget = dir.file("tracker.prm");
  tcsupport::writeFile(gTarget, "old\r\n");
  tcplat::setRewriteStepObserver(&rewriteAgainWhileWriting);
  const bool outerOk = tcplat::replaceFileAtomically(gTarget, "outer\r\n");
  tcplat::setRewriteStepObserver(nullptr);

  EXPECT_TRUE(gInnerOk);
  EXPECT_TRUE(outerOk);
  // While the inner rewrite was done, the outer one's file was still there.
  ASSERT_EQ(gEntriesDuringInner.size(), 2u);
  EXPECT_EQ(gEntriesDuringInner[0].rfind(".tracker.prm.tmp.", 0), 0u);
  // The later replacement wins, and nothing is left over.
  EXPECT_EQ(tcsupport::readFile(gTarget), "outer\r\n");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"tracker.prm"});
}

// The hold itself, without the rest of a rewrite: while the creating call's
// file is open, the sweep's removal is refused (and the name stays); once it
// is closed, the same removal goes through.
TEST(LeftoverTemporaries, AnOpenTemporaryFileCannotBeRemovedAClosedOneCan) {
  tcsupport::TempDir dir;
  std::string path;
  FILE* held = tcplat::os::createUniqueFile(dir.file(".tracker.prm.tmp."), dir.file("tracker.prm"),
                                            path);
  ASSERT_NE(held, nullptr);
  EXPECT_FALSE(tcplat::os::removeIfAbandoned(path));
  EXPECT_TRUE(tcplat::fileExists(path));
  std::fclose(held);
  EXPECT_TRUE(tcplat::os::removeIfAbandoned(path));
  EXPECT_FALSE(tcplat::fileExists(path));
}

}  // namespace
