// The operating-system part of the crash test: start this same program as a
// child process, and end it without warning (SIGKILL on POSIX,
// TerminateProcess on Windows), the way the operating system, a crash
// elsewhere in a driver or a power cut ends a process.
#ifndef TRACKERCOMP_TESTS_CRASH_CHILD_PROCESS_H
#define TRACKERCOMP_TESTS_CRASH_CHILD_PROCESS_H

#include <string>
#include <vector>

namespace crashtest {

// The path of the running program, for starting it again as a child.
std::string thisProgram();

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { kill(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Runs `program` with `args` (no shell in between). False when it cannot
  // be started.
  bool start(const std::string& program, const std::vector<std::string>& args);
  // True once the child has ended by itself (it is then reaped).
  bool hasEnded();
  // Kills the child at once and waits until it is gone; nothing of it runs
  // after this returns. True when the kill ended it, false when it had
  // already ended by itself (or no child runs).
  bool kill();

 private:
#if defined(_WIN32)
  void* process_ = nullptr;
#else
  int pid_ = -1;
#endif
};

}  // namespace crashtest

#endif
