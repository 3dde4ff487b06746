// POSIX implementation of the platform layer (Linux).
#if !defined(_WIN32)

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/internal/platform_internal.h"
#include "platform/platform.h"

namespace tcplat {

static_assert(sizeof(std::recursive_mutex) <= 64, "lock storage too small");
static_assert(alignof(std::recursive_mutex) <= 8, "lock storage misaligned");

namespace {
std::recursive_mutex* mutexIn(unsigned char* storage) {
  return std::launder(reinterpret_cast<std::recursive_mutex*>(storage));
}

// Appends the UTF-8 form of one code point; false for surrogates and values
// beyond Unicode, which have no UTF-8 form.
bool appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp <= 0x10FFFF) {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    return false;
  }
  return true;
}

std::string binaryMode(const char* mode) {
  std::string m = mode != nullptr ? mode : "r";
  if (m.find('b') == std::string::npos) m.push_back('b');
  return m;
}
}  // namespace

CriticalSection::CriticalSection(unsigned long spinCount) { init(spinCount); }

CriticalSection::~CriticalSection() { destroy(); }

bool CriticalSection::init(unsigned long /*spinCount: a Windows tuning value*/) {
  if (initialized_) return true;
  new (storage_) std::recursive_mutex();
  initialized_ = true;
  return true;
}

void CriticalSection::destroy() {
  if (!initialized_) return;
  mutexIn(storage_)->~recursive_mutex();
  initialized_ = false;
}

void CriticalSection::enter() { mutexIn(storage_)->lock(); }

void CriticalSection::leave() { mutexIn(storage_)->unlock(); }

void sleepMs(std::uint32_t milliseconds) {
  timespec wait{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

bool narrowPath(const wchar_t* wide, std::string& out) {
  if (wide == nullptr) return false;
  std::string narrow;
  for (const wchar_t* p = wide; *p != L'\0'; ++p) {
    if (!appendUtf8(narrow, static_cast<std::uint32_t>(*p))) return false;
  }
  out.swap(narrow);
  return true;
}

FILE* openFile(const std::string& nativePath, const char* mode) {
  return std::fopen(nativePath.c_str(), binaryMode(mode).c_str());
}

FILE* openFileWide(const wchar_t* path, const char* mode) {
  std::string narrow;
  if (!narrowPath(path, narrow)) return nullptr;
  return openFile(narrow, mode);
}

bool fileExists(const std::string& nativePath) {
  struct stat info;
  return ::stat(nativePath.c_str(), &info) == 0;
}

bool isRegularFile(const std::string& nativePath) {
  struct stat info;
  return ::stat(nativePath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool removeFile(const std::string& nativePath) { return ::unlink(nativePath.c_str()) == 0; }

bool isTerminal(FILE* stream) { return stream != nullptr && ::isatty(::fileno(stream)) != 0; }

std::string executablePath() {
  std::vector<char> buffer(256);
  while (true) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return std::string();
    if (static_cast<std::size_t>(length) < buffer.size()) {
      return std::string(buffer.data(), static_cast<std::size_t>(length));
    }
    if (buffer.size() >= 65536) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

namespace os {

int formatInCLocale(char* buffer, std::size_t size, const char* format, va_list args) {
  // One "C" locale object for the process (glibc hands out its built-in
  // one); uselocale switches only the calling thread, for this one call.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (cLocale == static_cast<locale_t>(0)) return -1;
  const locale_t previous = uselocale(cLocale);
  if (previous == static_cast<locale_t>(0)) return -1;
  const int length = std::vsnprintf(buffer, size, format, args);
  uselocale(previous);
  return length;
}

std::uint32_t systemTickCount() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const unsigned long long ms =
      static_cast<unsigned long long>(now.tv_sec) * 1000ULL +
      static_cast<unsigned long long>(now.tv_nsec) / 1000000ULL;
  return static_cast<std::uint32_t>(ms);  // wraps like the Windows tick count
}

namespace {

// mkstemp's six characters.
constexpr std::size_t kUniqueSuffixLength = 6;

bool namesThisFile(int fd, const std::string& path) {
  struct stat held;
  struct stat named;
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

// The writer's hold is an exclusive flock on the open file (per open file,
// so it also keeps apart two rewrites inside one process); a sweep removes
// only a file whose lock it gets itself.
FILE* createUniqueFile(const std::string& prefixPath, const std::string& targetPath,
                       std::string& path) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string name = prefixPath + std::string(kUniqueSuffixLength, 'X');
    const int fd = ::mkostemp(&name[0], O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Between mkstemp and the lock a sweep may take the new file; it then
    // removes it, and this rewrite starts again with another name. A file
    // system without locks leaves the file unlocked, and there no sweep can
    // lock it either.
    const int locked = ::flock(fd, LOCK_EX | LOCK_NB);
    if ((locked != 0 && errno == EWOULDBLOCK) || (locked == 0 && !namesThisFile(fd, name))) {
      ::close(fd);
      continue;
    }
    // mkstemp makes the file private; the replacement keeps the permissions
    // of the file it replaces (a new file gets the usual rw-r--r--).
    struct stat target;
    ::fchmod(fd, ::stat(targetPath.c_str(), &target) == 0 ? (target.st_mode & 07777) : 0644);
    FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
      ::unlink(name.c_str());
      ::close(fd);
      return nullptr;
    }
    path = name;
    return file;
  }
  return nullptr;
}

bool isTemporarySuffix(const std::string& suffix) {
  if (suffix.size() != kUniqueSuffixLength) return false;
  for (char c : suffix) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

bool removeIfAbandoned(const std::string& path) {
  // Never follows a link, never blocks on a FIFO of the same name.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat held;
  // Holding the lock, the file is checked to be still the one under the
  // name: a writer that renamed its file away and closed it leaves the lock
  // free on what is now the target.
  const bool abandoned = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
                         held.st_nlink == 1 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                         namesThisFile(fd, path);
  const bool removed = abandoned && ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

bool listDirectory(const std::string& dir, const std::string& prefix,
                   std::vector<std::string>& names) {
  DIR* stream = ::opendir(dir.c_str());
  if (stream == nullptr) return false;
  while (const dirent* entry = ::readdir(stream)) {
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(stream);
  return true;
}

bool syncFile(FILE* file) { return ::fsync(::fileno(file)) == 0; }

bool replaceByRename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool syncDirectory(const std::string& dir) {
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  const bool synced = ::fsync(dirFd) == 0;
  ::close(dirFd);
  return synced;
}

}  // namespace os
}  // namespace tcplat

#endif  // !_WIN32
