// Seams that let tests make each step of an atomic rewrite fail, to prove
// that no failure leaves a damaged or missing target or a stray temporary
// file behind. Production code never arms them.
#ifndef TRACKERCOMP_PLATFORM_FAULT_INJECTION_H
#define TRACKERCOMP_PLATFORM_FAULT_INJECTION_H

#include "trackercomp/export.h"

namespace tcplat {

enum class RewriteStep {
  kNone,
  kCreateTemp,  // the temporary file cannot be created
  kWrite,       // the write fails outright
  kShortWrite,  // only part of the content is written (disk full)
  kFlush,
  kSync,
  kRename,
};

// Arms a fault: the `occurrence`-th time (1 = next) that `step` is reached in
// any rewrite, it fails. kNone disarms.
TRACKERCOMP_API void injectRewriteFault(RewriteStep step, int occurrence = 1);
TRACKERCOMP_API void clearRewriteFault();
// How many atomic rewrites have been attempted since the process started.
TRACKERCOMP_API int rewriteAttempts();

// Scoped form for tests.
class RewriteFaultGuard {
 public:
  explicit RewriteFaultGuard(RewriteStep step, int occurrence = 1) {
    injectRewriteFault(step, occurrence);
  }
  ~RewriteFaultGuard() { clearRewriteFault(); }
  RewriteFaultGuard(const RewriteFaultGuard&) = delete;
  RewriteFaultGuard& operator=(const RewriteFaultGuard&) = delete;
};

}  // namespace tcplat

#endif
