// What the reading and the writing halves of the tool's file layer share:
// the operating system's file calls by path, the file identity, the list of
// temporaries an interrupt removes, and the standard streams in use.
// Private to tools/io.
#ifndef TRACKERCOMP_TOOLS_IO_INTERNAL_FILE_CALLS_H
#define TRACKERCOMP_TOOLS_IO_INTERNAL_FILE_CALLS_H

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <system_error>

#include "tools/io/files.h"

namespace tctools {
namespace file_calls {

// Output buffers are flushed at this size.
constexpr std::size_t kWriteBuffer = 1 << 16;
// Inputs are read in pieces of this size.
constexpr std::size_t kReadBuffer = 1 << 18;
// Symbolic links followed before a path counts as a loop (as the kernel does).
constexpr int kMaxLinks = 40;

inline std::string reasonOf(int code) { return std::generic_category().message(code); }

// ---- the operating system's file calls, by path ----
//
// On Windows a path is wide and goes to the _w functions; files open in
// binary mode (the tool writes the bytes it means) and are not inherited.

#ifdef _WIN32
using StatInfo = struct _stat64;
inline constexpr int kCloseOnExec = _O_BINARY | _O_NOINHERIT;
inline int statPath(const fs::path& path, StatInfo* info) { return ::_wstat64(path.c_str(), info); }
inline int openPath(const fs::path& path, int flags, int mode = 0) {
  return ::_wopen(path.c_str(), flags | kCloseOnExec, mode);
}
inline int unlinkPath(const fs::path& path) { return ::_wunlink(path.c_str()); }
// Replaces an existing target as rename does on POSIX.
inline int renamePath(const fs::path& from, const fs::path& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return -1;
}
inline int syncFile(int fd) { return ::_commit(fd); }
inline int writablePath(const fs::path& path) { return ::_waccess(path.c_str(), 2); }
// Windows folders have no mode bits of this kind; the new one takes the
// parent's permissions.
inline int modePath(const fs::path&, long) { return 0; }
// The path's text as the tool shows and compares it: UTF-8.
inline std::string pathText(const fs::path& path) { return path.u8string(); }
#else
using StatInfo = struct stat;
inline constexpr int kCloseOnExec = O_CLOEXEC;
inline int statPath(const fs::path& path, StatInfo* info) { return ::stat(path.c_str(), info); }
inline int openPath(const fs::path& path, int flags, int mode = 0) {
  return ::open(path.c_str(), flags | kCloseOnExec, mode);
}
inline int unlinkPath(const fs::path& path) { return ::unlink(path.c_str()); }
inline int renamePath(const fs::path& from, const fs::path& to) {
  return ::rename(from.c_str(), to.c_str());
}
inline int syncFile(int fd) { return ::fsync(fd); }
inline int writablePath(const fs::path& path) { return ::access(path.c_str(), W_OK); }
inline int modePath(const fs::path& path, long mode) {
  return ::chmod(path.c_str(), static_cast<mode_t>(mode));
}
inline std::string pathText(const fs::path& path) { return path.native(); }
#endif

// ---- what an interrupt removes (files.cpp) ----

void remember(const fs::path& path, bool folder, const fs::path& shownAs = fs::path(),
              const fs::path& restoreTo = fs::path());
// A staging folder's hold, which an interrupt closes first (Windows).
void holdStaging(const fs::path& path, std::intptr_t hold);
void forget(const fs::path& path);

// ---- the streams and files in use ----

std::ostream& standardOutput();

struct Identity {
  unsigned long long device;
  unsigned long long inode;
  bool operator==(const Identity& other) const {
    return device == other.device && inode == other.inode;
  }
};
std::optional<Identity> identityOf(const fs::path& path);

// Writes all of `data`; on failure `code` is the errno (output_files.cpp).
void writeAll(int fd, const char* data, std::size_t size, int& code);

}  // namespace file_calls
}  // namespace tctools

#endif
