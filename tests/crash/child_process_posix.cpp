// POSIX part of the crash test: fork and exec, SIGKILL, waitpid.
#if !defined(_WIN32)

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "child_process.h"

namespace crashtest {

// readlink adds no terminating zero, so the string is built from the returned length. Gives an
// empty string on failure.
std::string thisProgram() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return std::string();
  return std::string(path, static_cast<std::size_t>(length));
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& args) {
  // An earlier child is ended and reaped first, since pid_ can hold only one.
  kill();
  // Built before the fork: the child only calls exec and _exit.
  std::vector<std::string> strings;
  strings.push_back(program);
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers stay valid because strings is not changed after this; execv needs the null
  // entry at the end.
  for (std::string& s : strings) argv.push_back(&s[0]);
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  pid_ = pid;
  return true;
}

bool ChildProcess::hasEnded() {
  if (pid_ < 0) return true;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs.
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
  // Once reaped, the number may go to another process, so it must not be signalled again.
  pid_ = -1;
  return true;
}

bool ChildProcess::kill() {
  if (pid_ < 0) return false;
  ::kill(pid_, SIGKILL);
  int status = 0;
  pid_t waited;
  while ((waited = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  // A child that exited before the signal reports a normal exit here, which gives false.
  return waited > 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace crashtest

#endif
