// The program as a process: its peak memory on a long replay, and what an
// interrupt leaves behind.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/tool_test_util.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The program with its standard input on a pipe the test writes.
class Child {
 public:
  // The standard output goes to /dev/null, or to `output` when given.
  explicit Child(const std::vector<std::string>& arguments, int output = -1) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    if (output >= 0) {
      posix_spawn_file_actions_adddup2(&actions, output, 1);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> all = {TRACKERCOMP_TOOL_PROGRAM};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, all[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    input_ = fds[1];
    if (spawned != 0) throw std::runtime_error("cannot start " + all[0]);
  }
  ~Child() {
    closeInput();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(input_, bytes.data() + done, bytes.size() - done);
      if (n < 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  void closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  void signal(int number) { ::kill(pid_, number); }
  // The exit status (128 + the signal for one that ended it by default),
  // and the peak resident memory in kilobytes.
  // With `endInput`, the program's input ends first (a program that is
  // being ended by a signal must not see its input end meanwhile, or it may
  // finish its work first).
  int wait(long& peakKb, bool endInput = true) {
    if (endInput) closeInput();
    int status = 0;
    rusage usage = {};
    ::wait4(pid_, &status, 0, &usage);
    pid_ = -1;
    peakKb = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

void appendNumber(std::string& text, double value) {
  char buffer[32];
  text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// A replay streams its samples: three million of them (about three days
// at 10 Hz) need no more memory than a few thousand.
TEST(Process, ReplayOfThreeMillionSamplesStaysUnderAHundredMegabytes) {
  if (kSanitized) GTEST_SKIP() << "peak memory is measured without the sanitizers' shadow memory";
  tcsupport::TempDir dir;
  Child child({"adm", "replay", "--prm", tctest::fixture("tracker.prm"), "--no-data-files",
               "--samples", "-", "-o", dir.file("replay")});
  std::string block = "time_ms\tintensity_counts\ttemperature_v\tdistance_mm\ttrue_mm\n";
  constexpr int kSamples = 3000000;
  bool written = true;
  for (int i = 0; i < kSamples && written; ++i) {
    const double distance = 2000.0 + (i % 1000) * 0.5;
    block += std::to_string(i * 100) + "\t20000\t0.6\t";
    appendNumber(block, distance);
    block += '\t';
    appendNumber(block, distance - 0.01);
    block += '\n';
    if (block.size() > (1 << 20)) {
      written = child.write(block);
      block.clear();
    }
  }
  ASSERT_TRUE(written && child.write(block));
  long peakKb = 0;
  ASSERT_EQ(child.wait(peakKb), 0);
  EXPECT_LT(peakKb, 100 * 1024) << "peak memory " << peakKb << " kB";
  EXPECT_EQ(fs::file_size(dir.file("replay/compensated.tsv")) > 3000000u * 40u, true);
}

// A simulated session is written as it is made: half a million samples
// (about 120 MB of text) need no more memory than a few thousand.
TEST(Process, SimulateStreamsItsSamplesInConstantMemory) {
  if (kSanitized) GTEST_SKIP() << "peak memory is measured without the sanitizers' shadow memory";
  Child child({"simulate", "--prm", tctest::example("example.prm"), "--hours", "3", "--rate", "50",
               "--no-fly", "-o", "-"});
  long peakKb = 0;
  ASSERT_EQ(child.wait(peakKb), 0);
  EXPECT_LT(peakKb, 40 * 1024) << "peak memory " << peakKb << " kB";
}

// A replay into dir/replay that waits for more samples, its staging folder
// created.
std::unique_ptr<Child> waitingReplay(const tcsupport::TempDir& dir, std::size_t entriesBefore) {
  auto child = std::make_unique<Child>(std::vector<std::string>{
      "adm", "replay", "--prm", tctest::fixture("tracker.prm"), "--samples", "-", "-o",
      dir.file("replay")});
  EXPECT_TRUE(child->write("time_ms\tintensity_counts\ttemperature_v\tdistance_mm\n0\t1\t1\t1\n"));
  for (int wait = 0; wait < 1000 && dir.entries().size() <= entriesBefore; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return child;
}

// Every signal that ends a program by default and that users, terminals,
// SSH sessions and scripts send: the command removes its staging folder and
// temporary files, then ends with 128 + the signal.
TEST(Process, EverySignalRemovesTheStagingFolder) {
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM}) {
    SCOPED_TRACE(strsignal(number));
    tcsupport::TempDir dir;
    const std::unique_ptr<Child> child = waitingReplay(dir, 0);
    ASSERT_EQ(dir.entries().size(), 1u);
    EXPECT_NE(dir.entries()[0].find(".replay.partial-"), std::string::npos);
    child->signal(number);
    long peakKb = 0;
    EXPECT_EQ(child->wait(peakKb, false), 128 + number);
    EXPECT_TRUE(dir.entries().empty()) << dir.entries()[0];
  }
}

// A staging folder that a killed run left is removed by the next run to the
// same output; one that a running replay fills is not.
TEST(Process, ARunRemovesOnlyTheStagingFoldersNoRunHolds) {
  tcsupport::TempDir dir;
  const std::unique_ptr<Child> running = waitingReplay(dir, 0);
  ASSERT_EQ(dir.entries().size(), 1u);
  const std::string held = dir.entries()[0];
  const fs::path left = dir.file(".replay.partial-left-by-a-killed-run");
  fs::create_directories(left / "inner");
  { std::ofstream(left / "inner" / "compensated.tsv") << "0\t1\n"; }

  tcsupport::TempDir inputs;
  const std::string samples = inputs.file("samples.tsv");
  {
    std::ofstream(samples) << "time_ms\tintensity_counts\ttemperature_v\tdistance_mm\n"
                              "0\t20000\t0.6\t2000\n100\t20000\t0.6\t2000.5\n";
  }
  Child next({"adm", "replay", "--prm", tctest::fixture("tracker.prm"), "--no-data-files",
              "--samples", samples, "-o", dir.file("replay")});
  long peakKb = 0;
  ASSERT_EQ(next.wait(peakKb), 0);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{held, "replay"}));

  running->signal(SIGKILL);
  running->wait(peakKb);
  Child after({"adm", "replay", "--prm", tctest::fixture("tracker.prm"), "--no-data-files",
               "--samples", samples, "-o", dir.file("replay"), "--force"});
  ASSERT_EQ(after.wait(peakKb), 0);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"replay"});
}

// Output that did not arrive is a failure: a full disk gives 1 (never 0 with
// the text or JSON cut short), a pipe whose reader went away 141 as the
// signal would, and neither leaves a temporary file.
TEST(Process, OutputThatDoesNotArriveFails) {
  const std::string prm = tctest::example("example.prm");
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  int closed[2];
  ASSERT_EQ(::pipe2(closed, O_CLOEXEC), 0);
  ::close(closed[0]);
  struct Case {
    std::vector<std::string> arguments;
    int output;
    int code;
  };
  const std::vector<Case> cases = {
      {{"prm", "show", prm}, full, 1},
      {{"prm", "show", "--json", prm}, full, 1},
      {{"--help"}, full, 1},
      {{"simulate", "--prm", prm, "--hours", "0.05", "--no-fly", "-o", "-"}, full, 1},
      {{"prm", "show", prm}, closed[1], 141},
      {{"simulate", "--prm", prm, "--hours", "0.05", "--no-fly", "-o", "-"}, closed[1], 141},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back() + " into " +
                 (c.output == full ? "/dev/full" : "a closed pipe"));
    Child child(c.arguments, c.output);
    long peakKb = 0;
    EXPECT_EQ(child.wait(peakKb), c.code);
  }
  ::close(full);
  ::close(closed[1]);
}

// The program with its address space limited (as ulimit -v does) and
// ended after `seconds` (a guard against a run without end, not a measure);
// its exit code, or -1 when it had to be ended. Its error stream goes to
// `errorFile`.
int runLimited(const std::vector<std::string>& arguments, std::size_t megabytes, int seconds,
               const std::string& errorFile) {
  std::vector<std::string> all = {TRACKERCOMP_TOOL_PROGRAM};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  const rlimit limit = {megabytes << 20, megabytes << 20};
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only calls that are safe after a fork of a threaded process.
    const int out = ::open("/dev/null", O_WRONLY);
    const int err = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::setrlimit(RLIMIT_AS, &limit) != 0) {
      ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (pid < 0) return -2;
  int status = 0;
  for (int wait = 0; wait < seconds * 100; ++wait) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// A file larger than its kind can be, a line longer than any line of the
// tracker's files, and a stream without end: every reader refuses each with
// a message, inside an address space smaller than the file and in moments.
TEST(Process, EveryReaderRefusesAHostileSizeWithinItsLimits) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  tcsupport::TempDir dir;
  constexpr off_t kHostile = off_t{300} << 20;
  // A PRM file that goes on for 300 MB after its real content, and one line
  // of 300 MB (both sparse: the disk holds almost nothing of them).
  const std::string prm = tctest::example("example.prm");
  const std::string longPrm = dir.file("long.prm");
  tcsupport::writeFile(longPrm, tcsupport::readFile(prm));
  const std::string oneLine = dir.file("one-line.dat");
  tcsupport::writeFile(oneLine, "7");
  // Within the size of its kind, but with a line of 2 MB.
  const std::string longLine = dir.file("long-line.prm");
  tcsupport::writeFile(longLine, tcsupport::readFile(prm) + std::string(2 << 20, '7') + "\n");
  ASSERT_EQ(::truncate(longPrm.c_str(), kHostile), 0);
  ASSERT_EQ(::truncate(oneLine.c_str(), kHostile), 0);
  const std::string samples = dir.file("s.tsv");
  tcsupport::writeFile(samples,
                       "time_ms\tintensity_counts\ttemperature_v\tdistance_mm\n0\t20000\t0.6\t2000\n");
  const std::vector<std::string> replay = {"adm", "replay", "--prm", prm, "--no-data-files", "-o",
                                           dir.file("replay"), "--force"};
  auto with = [](std::vector<std::string> base, const std::vector<std::string>& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
  };
  const std::vector<std::vector<std::string>> cases = {
      {"prm", "show", longPrm},
      {"prm", "check", longPrm},
      {"prm", "diff", prm, longPrm},
      {"prm", "show", "/dev/zero"},
      {"prm", "check", longLine},
      {"angles", "--prm", longPrm, "--az", "1", "--el", "1"},
      {"simulate", "--prm", longPrm, "--hours", "0.05", "-o", dir.file("sim.tsv")},
      {"ini", "show", oneLine},
      {"ini", "check", oneLine},
      {"landform", "show", oneLine},
      {"landform", "show", "/dev/zero"},
      {"table", "check", oneLine},
      {"bspline", "check", oneLine},
      with(replay, {"--samples", oneLine}),
      with(replay, {"--samples", "/dev/zero"}),
      with(replay, {"--samples", samples, "--landform", oneLine}),
      with(replay, {"--samples", samples, "--xml", oneLine}),
  };
  for (const std::vector<std::string>& arguments : cases) {
    std::string shown;
    for (const std::string& a : arguments) shown += " " + a;
    SCOPED_TRACE(shown);
    const std::string errorFile = dir.file("err.txt");
    EXPECT_EQ(runLimited(arguments, 256, 30, errorFile), 1);
    const std::string err = tcsupport::readFile(errorFile);
    EXPECT_TRUE(err.find("larger than") != std::string::npos ||
                err.find("longer than") != std::string::npos)
        << err;
  }
}

// The replay's standard error on a terminal (a pseudo-terminal here) or on
// a file; what the program wrote there.
std::string replayErrorStream(const std::string& samples, const std::string& out, bool terminal,
                              const std::string& errorFile) {
  int master = -1;
  int errorFd = -1;
  if (terminal) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "no pty";
    errorFd = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  } else {
    errorFd = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  if (errorFd < 0) return "cannot open the error stream";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errorFd, 2);
  std::vector<std::string> all = {TRACKERCOMP_TOOL_PROGRAM, "adm", "replay", "--prm",
                                  tctest::fixture("tracker.prm"), "--no-data-files", "--samples",
                                  samples, "-o", out};
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(errorFd);
  std::string shown;
  if (terminal) {
    // Read while the program runs (a full terminal would stop it); the
    // read fails once the program has closed its side.
    char buffer[4096];
    ssize_t n = 0;
    while (spawned == 0 && (n = ::read(master, buffer, sizeof buffer)) > 0) shown.append(buffer, n);
    ::close(master);
  }
  int status = 0;
  if (spawned == 0) ::waitpid(pid, &status, 0);
  if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the replay failed";
  return terminal ? shown : tcsupport::readFile(errorFile);
}

// A replay of a long file shows a bar with its rate and the time left on a
// terminal, redrawn in place, and writes nothing of it to a file. (The bar
// is drawn a quarter of a second after the start: one and a half million
// samples take longer than that on any machine.)
TEST(Process, ReplayShowsProgressOnATerminalOnly) {
  tcsupport::TempDir dir;
  const std::string samples = dir.file("long.tsv");
  {
    std::ofstream file(samples, std::ios::binary);
    std::string block = "time_ms\tintensity_counts\ttemperature_v\tdistance_mm\ttrue_mm\n";
    for (int i = 0; i < 1500000; ++i) {
      const double distance = 2000.0 + (i % 1000) * 0.5;
      block += std::to_string(i * 100) + "\t20000\t0.6\t";
      appendNumber(block, distance);
      block += '\t';
      appendNumber(block, distance - 0.01);
      block += '\n';
      if (block.size() > (1 << 20)) {
        file << block;
        block.clear();
      }
    }
    file << block;
    ASSERT_TRUE(file.good());
  }
  const std::string onTerminal = replayErrorStream(samples, dir.file("a"), true, "");
  EXPECT_NE(onTerminal.find("replay ["), std::string::npos) << onTerminal;
  EXPECT_NE(onTerminal.find("MB/s, "), std::string::npos) << onTerminal;
  EXPECT_NE(onTerminal.find(" left"), std::string::npos) << onTerminal;
  EXPECT_NE(onTerminal.find('\r'), std::string::npos) << onTerminal;
  const std::string onFile = replayErrorStream(samples, dir.file("b"), false, dir.file("err.txt"));
  EXPECT_EQ(onFile, "");
}

}  // namespace
