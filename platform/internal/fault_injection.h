// Seams that let tests make each step of an atomic rewrite fail, to prove
// that no failure leaves a damaged or missing target or a stray temporary
// file behind, and watch the order in which a rewrite takes its steps.
// Production code never arms them. They stay inside the library (the
// tests link its internal copy), out of the DLL's export table.
#ifndef TRACKERCOMP_PLATFORM_FAULT_INJECTION_H
#define TRACKERCOMP_PLATFORM_FAULT_INJECTION_H

namespace tcplat {

enum class RewriteStep {
  kNone,
  kCreateTemp,  // the temporary file cannot be created
  kWrite,       // the write fails outright
  kShortWrite,  // only part of the content is written (disk full)
  kFlush,
  kSync,
  kRename,
  // After the rename the directory entry is made durable (POSIX; on Windows
  // the rename itself writes through). A failure here cannot undo the
  // rename, so the rewrite still reports success.
  kSyncDirectory,
  // Before the temporary file is created, temporary files that killed
  // rewrites of the same target left behind are removed. Best effort: a
  // failure leaves them for the next rewrite.
  kRemoveLeftovers,
};

// Arms a fault: the `occurrence`-th time (1 = next) that `step` is reached in
// any rewrite, it fails. kNone disarms.
void injectRewriteFault(RewriteStep step, int occurrence = 1);
void clearRewriteFault();
// How many atomic rewrites have been attempted since the process started.
int rewriteAttempts();

// Called with each step as a rewrite reaches it, before the step's system
// call; nullptr stops it. The observer runs on the rewriting thread and may
// itself rewrite files (it is not called again from inside such a rewrite).
using RewriteStepObserver = void (*)(RewriteStep step);
void setRewriteStepObserver(RewriteStepObserver observer);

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
