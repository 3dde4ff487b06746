// The steps of an atomic rewrite that the fault tests make fail, and their
// names for the test case names.
#ifndef TRACKERCOMP_TESTS_FAULTS_FAULT_STEPS_H
#define TRACKERCOMP_TESTS_FAULTS_FAULT_STEPS_H

#include "platform/internal/fault_injection.h"

namespace faulttest {

constexpr tcplat::RewriteStep kEveryStep[] = {
    tcplat::RewriteStep::kCreateTemp, tcplat::RewriteStep::kWrite,
    tcplat::RewriteStep::kShortWrite, tcplat::RewriteStep::kFlush,
    tcplat::RewriteStep::kSync,       tcplat::RewriteStep::kRename};

inline const char* stepName(tcplat::RewriteStep step) {
  static const char* const names[] = {"None", "CreateTemp", "Write", "ShortWrite",
                                      "Flush", "Sync", "Rename", "SyncDirectory",
                                      "RemoveLeftovers"};
  return names[static_cast<int>(step)];
}

}  // namespace faulttest

#endif
