// POSIX implementation of the tool's platform layer (Linux).
#if !defined(_WIN32)

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>

#include "platform/tool/internal/system_calls.h"
#include "platform/tool/tool_platform.h"
#include "trackercomp/platform_services.h"

namespace tctools {
namespace os {

namespace {

// Symbolic links followed before a path counts as a loop (as the kernel does).
constexpr int kMaxLinks = 40;

}  // namespace

std::vector<std::string> programArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}

std::string pathText(const fs::path& path) { return path.native(); }

bool wideName(const fs::path& path, std::wstring& wide) {
  // The library takes a wide name on POSIX as UTF-32.
  return tcplat::utf8ToWide(path.native(), wide) && sizeof(wchar_t) >= 4;
}

std::vector<std::string> narrowNames(const fs::path& path) { return {path.native()}; }

std::optional<fs::path> throughLinks(const fs::path& absolute, int& code) {
  fs::path current = absolute;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat info;
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::string link(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t length = ::readlink(current.c_str(), &link[0], link.size());
    if (length < 0) {
      code = errno;
      return std::nullopt;
    }
    link.resize(static_cast<std::size_t>(length));
    const fs::path next(link);
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  code = ELOOP;
  return std::nullopt;
}

std::optional<FileStatus> fileStatus(const fs::path& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return statusFrom(info);
}

bool mayWrite(const fs::path& path) { return ::access(path.c_str(), W_OK) == 0; }

bool setPermissions(const fs::path& path, unsigned permissions) {
  return ::chmod(path.c_str(), static_cast<mode_t>(permissions)) == 0;
}

bool removeFile(const fs::path& path) { return ::unlink(path.c_str()) == 0; }

bool replaceFile(const fs::path& from, const fs::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

std::optional<FileIdentity> fileIdentity(const fs::path& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<unsigned long long>(info.st_dev),
                      static_cast<unsigned long long>(info.st_ino)};
}

int openFile(const fs::path& path, Open how, unsigned mode) {
  int flags = O_CLOEXEC;
  switch (how) {
    case Open::kWriteExisting: flags |= O_WRONLY; break;
    case Open::kCreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
    case Open::kCreateOrTruncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case Open::kToSync: flags |= O_RDONLY; break;
  }
  return ::open(path.c_str(), flags, static_cast<mode_t>(mode));
}

long long writeSome(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }

int syncFile(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

int takeModeAndOwner(int fd, unsigned permissions, long owner, long group) {
  if (::fchmod(fd, static_cast<mode_t>(permissions)) != 0) return errno;
  // Only the superuser may give a file away; others keep their own.
  if (::fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0 && errno != EPERM) {
    return errno;
  }
  return 0;
}

int closeFile(int fd) { return ::close(fd) == 0 || errno == EINTR ? 0 : errno; }

// ---- the library's stream ----

struct LibraryStream::Calls {
  static ssize_t write(void* cookie, const char* data, std::size_t size) {
    auto* stream = static_cast<LibraryStream*>(cookie);
    if (stream->error_ == 0) stream->error_ = writeAll(stream->fd_, data, size);
    return stream->error_ == 0 ? static_cast<ssize_t>(size) : -1;
  }
  static int close(void* cookie) {
    auto* stream = static_cast<LibraryStream*>(cookie);
    stream->closed_ = true;
    const int synced = syncFile(stream->fd_);
    if (stream->error_ == 0) stream->error_ = synced;
    const int closed = closeFile(stream->fd_);
    if (stream->error_ == 0) stream->error_ = closed;
    return stream->error_ == 0 ? 0 : -1;
  }
};

LibraryStream::~LibraryStream() {
  // The library closes the stream at its end; this is for one that never began.
  if (!closed_ && stream_ != nullptr) std::fclose(stream_);
}

int LibraryStream::open(const fs::path& path) {
  path_ = path;
  fd_ = openFile(path, Open::kCreateOrTruncate);
  if (fd_ < 0) return errno;
  cookie_io_functions_t functions = {};
  functions.write = &Calls::write;
  functions.close = &Calls::close;
  stream_ = fopencookie(this, "w", functions);
  if (stream_ == nullptr) {
    ::close(fd_);
    return -1;
  }
  return 0;
}

LibraryStream::Outcome LibraryStream::outcome() const { return {closed_, error_}; }

// ---- holds on folders ----

bool FolderHold::take(const fs::path& folder) {
  release();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat held;
  struct stat named;
  // Holding the lock, the folder is checked to be still the one under the
  // name: a sweep that removed it released its lock on nothing.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 ||
      ::lstat(folder.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
      held.st_ino != named.st_ino) {
    ::close(fd);
    return false;
  }
  handle_ = fd;
  return true;
}

void FolderHold::release() {
  if (handle_ == kNone) return;
  ::close(static_cast<int>(handle_));
  handle_ = kNone;
}

void removeFolderUnlessHeld(const fs::path& folder) {
  FolderHold hold;
  std::error_code error;
  if (hold.take(folder)) fs::remove_all(folder, error);
}

void releaseBeforeRemoval(std::intptr_t) {}

// ---- the process ----

namespace {

// The signals that end the program by default and that a user or the
// system sends: an interrupt, a terminal or SSH session that went away, a
// quit, a reader of the output that went away, and the user signals and
// alarm that scripts send.
constexpr int kTerminationSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                       SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM};

}  // namespace

void onTerminationSignals(void (*handler)(int status)) {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int number : kTerminationSignals) sigaddset(&signals, number);
  // Every thread started after this inherits the mask, so only the waiter
  // below sees the signals.
  if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
  std::thread([signals, handler] {
    int received = 0;
    if (sigwait(&signals, &received) != 0) return;
    handler(128 + received);
    endProcess(128 + received);
  }).detach();
}

void endProcess(int status) { ::_exit(status); }

void useUtf8Console() {}

bool setEnvironment(const char* name, const std::string& value) {
  return ::setenv(name, value.c_str(), 1) == 0;
}

std::tm utcTime(std::time_t time) {
  std::tm utc{};
  gmtime_r(&time, &utc);
  return utc;
}

std::optional<fs::path> plotDataFolder() { return std::nullopt; }

}  // namespace os
}  // namespace tctools

#endif
