// The order of an atomic rewrite's steps, as a power cut sees it: the
// temporary file's data is written, flushed and synced before the rename
// makes it the target, and the directory is synced after the rename (on
// Windows the rename writes through itself and the last step does nothing).
// A step that fails ends the rewrite: nothing after it runs, above all no
// rename of data that did not reach the disk.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/internal/fault_injection.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace {

using tcplat::RewriteStep;

std::vector<RewriteStep> gSteps;
// At the rename the temporary file must already hold every byte in the
// file, not in a stdio buffer. (Its size is taken from the directory: on
// Windows no one else may open the file while the rewrite holds it.)
std::string gDir;
std::uintmax_t gTemporarySizeAtRename = 0;

void recordStep(RewriteStep step) {
  gSteps.push_back(step);
  if (step != RewriteStep::kRename) return;
  for (const std::string& name : tcsupport::TempDir::entriesOf(gDir)) {
    if (name.rfind(".tracker.prm.tmp.", 0) == 0) {
      gTemporarySizeAtRename = std::filesystem::file_size(tcplat::joinPath(gDir, name));
    }
  }
}

class StepRecorder {
 public:
  explicit StepRecorder(const std::string& dir) {
    gSteps.clear();
    gDir = dir;
    gTemporarySizeAtRename = 0;
    tcplat::setRewriteStepObserver(&recordStep);
  }
  ~StepRecorder() { tcplat::setRewriteStepObserver(nullptr); }
  StepRecorder(const StepRecorder&) = delete;
  StepRecorder& operator=(const StepRecorder&) = delete;
};

const std::vector<RewriteStep> kFullOrder = {
    RewriteStep::kRemoveLeftovers, RewriteStep::kCreateTemp, RewriteStep::kWrite,
    RewriteStep::kFlush,           RewriteStep::kSync,       RewriteStep::kRename,
    RewriteStep::kSyncDirectory};

TEST(RewriteOrder, DataIsDurableBeforeTheRenameAndTheDirectoryAfterIt) {
  tcsupport::TempDir dir;
  const std::string target = dir.file("tracker.prm");
  tcsupport::writeFile(target, "old\r\n");
  const std::string bytes(100000, 'n');  // more than any stdio buffer
  StepRecorder recorder(dir.path());
  ASSERT_TRUE(tcplat::replaceFileAtomically(target, bytes));
  EXPECT_EQ(gSteps, kFullOrder);
  EXPECT_EQ(gTemporarySizeAtRename, bytes.size());
}

TEST(RewriteOrder, AFailingStepEndsTheRewrite) {
  // Each failing step, and the steps the rewrite took up to it.
  const struct {
    RewriteStep fault;
    std::size_t stepsTaken;
    bool succeeds;
  } cases[] = {
      {RewriteStep::kCreateTemp, 2, false},
      {RewriteStep::kWrite, 3, false},
      {RewriteStep::kShortWrite, 3, false},
      {RewriteStep::kFlush, 4, false},
      {RewriteStep::kSync, 5, false},
      {RewriteStep::kRename, 6, false},
      // After the rename the new file is in place whatever else happens.
      {RewriteStep::kSyncDirectory, 7, true},
      // Leftovers stay for a later rewrite; this one goes on.
      {RewriteStep::kRemoveLeftovers, 7, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    tcsupport::TempDir dir;
    const std::string target = dir.file("tracker.prm");
    tcsupport::writeFile(target, "old\r\n");
    StepRecorder recorder(dir.path());
    tcplat::RewriteFaultGuard fault(c.fault);
    EXPECT_EQ(tcplat::replaceFileAtomically(target, "new\r\n"), c.succeeds);
    EXPECT_EQ(gSteps, std::vector<RewriteStep>(kFullOrder.begin(),
                                               kFullOrder.begin() + c.stepsTaken));
    EXPECT_EQ(tcsupport::readFile(target), c.succeeds ? "new\r\n" : "old\r\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"tracker.prm"});
  }
}

}  // namespace
