// The writing half of the tool's file layer: output files and folders that
// appear whole or not at all, the holds on staging folders, the standard
// output's last flush. files.cpp has the reading half and the interrupts.
#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "tools/io/files.h"
#include "tools/io/internal/file_calls.h"
#include "tools/text/errors.h"

namespace tctools {

using namespace file_calls;

namespace {

fs::path parentOrCurrent(const fs::path& path) {
  const fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// The absolute path that writing `path` reaches: each symbolic link along
// the last component replaced by what it points at (the folders above may
// be links; the kernel follows them, and the rename lands in the same place).
fs::path throughLinks(const fs::path& path) {
  std::error_code error;
  fs::path current = fs::absolute(path, error);
  if (error) failIn(displayPath(path), 0, "cannot be resolved: " + error.message());
#ifdef _WIN32
  // Windows resolves its links when the file is opened and renamed.
  return current;
#else
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat info;
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::string link(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t length = ::readlink(current.c_str(), &link[0], link.size());
    if (length < 0) failIn(displayPath(path), 0, "cannot be resolved: " + reasonOf(errno));
    link.resize(static_cast<std::size_t>(length));
    const fs::path next(link);
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  failIn(displayPath(path), 0, "cannot be resolved: too many levels of symbolic links");
#endif
}

}  // namespace

// ---- holds on staging folders ----
//
// A staging folder is held by the run that fills it, as the library holds
// its temporary files: an exclusive lock on the open folder (POSIX), an open
// handle that shares no deletion (Windows). A run that ends without
// removing its folder (killed, the power gone) loses its hold with the
// process, so a later run to the same output may remove the folder; a run
// still going keeps its own.
class FolderHold {
 public:
  FolderHold() = default;
  explicit FolderHold(const fs::path& folder) { take(folder); }
  ~FolderHold() { release(); }
  FolderHold(const FolderHold&) = delete;
  FolderHold& operator=(const FolderHold&) = delete;
  FolderHold(FolderHold&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}
  FolderHold& operator=(FolderHold&& other) noexcept {
    release();
    handle_ = std::exchange(other.handle_, kNone);
    return *this;
  }

  // Takes the hold when no process has it. False when one does, or when
  // `folder` is no longer the folder that was opened (a sweep removed it).
  bool take(const fs::path& folder) {
    release();
#ifdef _WIN32
    // Reading its attributes only, so that the folder can still be listed;
    // sharing no deletion, so that no other process can open it to delete.
    const HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      CloseHandle(handle);
      return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    return true;
#else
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
#endif
  }

#ifdef _WIN32
  // No run holds the folder: an open for deletion is refused while a hold
  // shares none. (Only the probe's moment is checked; a run takes the hold
  // of a folder it has just made, whose name no other run can give.)
  static bool unheld(const fs::path& folder) {
    const HANDLE probe = CreateFileW(folder.c_str(), DELETE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr);
    if (probe == INVALID_HANDLE_VALUE) return false;
    CloseHandle(probe);
    return true;
  }
#endif

  // The folder may be renamed or removed by this process only without the
  // hold on Windows; the caller releases it just before.
  bool held() const { return handle_ != kNone; }
  std::intptr_t handle() const { return handle_; }

  void release() {
    if (handle_ == kNone) return;
#ifdef _WIN32
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
#else
    ::close(static_cast<int>(handle_));
#endif
    handle_ = kNone;
  }

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle_ = kNone;
};

namespace {

// The staging folders of `target` (".NAME.partial-*" beside it) that no
// run holds: left by runs that were killed.
void removeAbandonedStaging(const fs::path& absoluteTarget) {
  const std::string prefix = "." + pathText(absoluteTarget.filename()) + ".partial-";
  std::error_code error;
  fs::directory_iterator entries(absoluteTarget.parent_path(), error);
  if (error) return;
  std::vector<fs::path> abandoned;
  for (const fs::directory_entry& entry : entries) {
    const std::string name = pathText(entry.path().filename());
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        entry.is_directory(error) && !entry.is_symlink(error)) {
      abandoned.push_back(entry.path());
    }
  }
  for (const fs::path& folder : abandoned) {
#ifdef _WIN32
    if (FolderHold::unheld(folder)) fs::remove_all(folder, error);
#else
    // Removed under the hold, so that no run can take it meanwhile.
    FolderHold hold;
    if (hold.take(folder)) fs::remove_all(folder, error);
#endif
  }
}

}  // namespace

void file_calls::writeAll(int fd, const char* data, std::size_t size, int& code) {
  while (size > 0) {
#ifdef _WIN32
    const int chunk = static_cast<int>(std::min<std::size_t>(size, 1u << 30));
    const int written = ::_write(fd, data, static_cast<unsigned>(chunk));
#else
    const ssize_t written = ::write(fd, data, size);
#endif
    if (written < 0) {
      if (errno == EINTR) continue;
      code = errno;
      return;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

OutputFile::OutputFile(fs::path target) : target_(std::move(target)) {
  if (target_.empty()) usageError("an output file name is empty");
  std::error_code error;
  StatInfo info;
  if (isStandardStream(target_)) {
    mode_ = Mode::kStandardOutput;
  } else if (statPath(target_, &info) == 0 &&
             (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))) {
    // Opened by the name given: /dev/stdout and its kin are links that
    // only the kernel resolves (to names that are no paths).
    mode_ = Mode::kDevice;
    resolved_ = target_;
  } else {
    resolved_ = throughLinks(target_);
    if (statPath(resolved_, &info) == 0) {
      if (S_ISDIR(info.st_mode)) failIn(displayPath(target_), 0, "is a directory; give a file name");
      if (!S_ISREG(info.st_mode)) {
        failIn(displayPath(target_), 0,
               "is a special file, not a regular file, a pipe or a terminal; it is not replaced");
      }
      // A file made read-only says that it must not change (a calibrated
      // table, say); a rename would replace it all the same.
      if ((info.st_mode & 0222) == 0) {
        failIn(displayPath(target_), 0,
               "is read-only; it is not replaced (make it writable to replace it)");
      }
      replaces_ = true;
      fileMode_ = info.st_mode & 07777;
      owner_ = static_cast<long>(info.st_uid);
      group_ = static_cast<long>(info.st_gid);
    } else if (errno != ENOENT) {
      failIn(displayPath(target_), 0, "cannot be written: " + reasonOf(errno));
    }
  }
  const std::string name =
      "." + (mode_ == Mode::kFile ? pathText(resolved_.filename()) : std::string("stream")) +
      ".partial-" + uniqueSuffix();
  if (mode_ == Mode::kFile) {
    const fs::path parent = resolved_.parent_path();
    if (!fs::is_directory(parent, error)) {
      failIn(displayPath(target_), 0,
             "cannot be written: folder " + displayPath(parentOrCurrent(target_)) +
                 " does not exist");
    }
    temporary_ = parent / fs::u8path(name);
  } else {
    // Writers that take a path write here; commit copies it to the stream.
    temporary_ = fs::temp_directory_path(error) / fs::u8path(name);
  }
  remember(temporary_, false);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ || mode_ != Mode::kFile) unlinkPath(temporary_);
  forget(temporary_);
}

void OutputFile::writeFailed(int code) const {
  if (code == EPIPE) outputClosed();
  failIn(displayPath(target_), 0, "write error: " + reasonOf(code));
}

void flushStandardOutput(std::ostream& out) {
  // Output waits in the stream's buffer until here: a full disk or a closed
  // pipe shows at the flush, and a command whose output did not arrive has
  // failed.
  errno = 0;
  out.flush();
  if (out) return;
  int code = errno;
  if (code == 0) {
    // An earlier write failed and the reason has gone with errno; the
    // buffer still holds what did not arrive, and a second flush says why.
    out.clear();
    out.flush();
    code = errno;
    out.setstate(std::ios::badbit);
  }
  if (code == EPIPE) outputClosed();
  failIn("standard output", 0, code == 0 ? std::string("write error") : "write error: " + reasonOf(code));
}

void OutputFile::open() {
  opened_ = true;
  if (mode_ == Mode::kStandardOutput) return;
  if (mode_ == Mode::kDevice) {
    fd_ = openPath(resolved_, O_WRONLY);
  } else {
    fd_ = openPath(temporary_, O_WRONLY | O_CREAT | O_EXCL, 0666);
  }
  if (fd_ < 0) failIn(displayPath(target_), 0, "cannot be written: " + reasonOf(errno));
}

void OutputFile::flush() {
  if (buffer_.empty()) return;
  if (mode_ == Mode::kStandardOutput) {
    errno = 0;
    standardOutput().write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    if (!standardOutput()) {
      const int code = errno;
      if (code == EPIPE) outputClosed();
      failIn("standard output", 0,
             code == 0 ? std::string("write error") : "write error: " + reasonOf(code));
    }
  } else {
    int code = 0;
    writeAll(fd_, buffer_.data(), buffer_.size(), code);
    if (code != 0) writeFailed(code);
  }
  buffer_.clear();
}

void OutputFile::closeFile() {
  flush();
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) writeFailed(errno);
}

void OutputFile::append(const char* data, std::size_t size) {
  if (!opened_) open();
  buffer_.append(data, size);
  if (buffer_.size() >= kWriteBuffer) flush();
}

void OutputFile::write(const std::string& bytes) {
  if (opened_) fail("internal: " + displayPath(target_) + " written twice");
  // The whole content goes to the temporary file, where a writer that
  // takes the path may go on with it; commit delivers it.
  const int fd = openPath(temporary_, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) failIn(displayPath(target_), 0, "cannot be written: " + reasonOf(errno));
  int code = 0;
  writeAll(fd, bytes.data(), bytes.size(), code);
  if (::close(fd) != 0 && code == 0 && errno != EINTR) code = errno;
  if (code != 0) writeFailed(code);
}

void OutputFile::commit() {
  if (opened_) {
    closeFile();
    if (mode_ == Mode::kStandardOutput) flushStandardOutput(standardOutput());
    if (mode_ != Mode::kFile) {
      committed_ = true;
      return;
    }
  }
  StatInfo info;
  if (statPath(temporary_, &info) != 0 || !S_ISREG(info.st_mode)) {
    failIn(displayPath(target_), 0, "was not produced");
  }
  if (mode_ != Mode::kFile) {
    // A stream receives what was written under the temporary name, piece
    // by piece, however long it is.
    std::ifstream written(temporary_, std::ios::binary);
    char chunk[kWriteBuffer];
    while (written.read(chunk, sizeof chunk) || written.gcount() > 0) {
      append(chunk, static_cast<std::size_t>(written.gcount()));
    }
    if (written.bad()) failIn(displayPath(target_), 0, "read error on its temporary file");
    commit();
    return;
  }
  // The content must be on the disk before the name points at it; a full
  // disk or a failing device shows here at the latest. By path: a writer
  // may have replaced the temporary file.
  // (Windows' _commit needs a handle open for writing.)
#ifdef _WIN32
  const int fd = openPath(temporary_, O_WRONLY);
#else
  const int fd = openPath(temporary_, O_RDONLY);
#endif
  if (fd < 0) writeFailed(errno);
  int code = 0;
  if (syncFile(fd) != 0) code = errno;
#ifndef _WIN32
  // Windows files have no mode bits or owner of this kind; a replaced file
  // takes the folder's permissions.
  if (code == 0 && replaces_) {
    if (::fchmod(fd, static_cast<mode_t>(fileMode_)) != 0) code = errno;
    // Only the superuser may give a file away; others keep their own.
    if (code == 0 &&
        ::fchown(fd, static_cast<uid_t>(owner_), static_cast<gid_t>(group_)) != 0 &&
        errno != EPERM) {
      code = errno;
    }
  }
#endif
  ::close(fd);
  if (code != 0) writeFailed(code);
  if (renamePath(temporary_, resolved_) != 0) {
    failIn(displayPath(target_), 0, "cannot be replaced: " + reasonOf(errno));
  }
  committed_ = true;
}

void writeOutputFile(const fs::path& target, const std::string& bytes) {
  OutputFile file(target);
  file.write(bytes);
  file.commit();
}

OutputDir::OutputDir(fs::path target, bool replaceContents) : target_(std::move(target)) {
  if (target_.empty()) usageError("an output folder name is empty");
  if (isStandardStream(target_)) usageError("'-' names a stream; an output folder needs a name");
  std::error_code error;
  absoluteTarget_ = fs::absolute(target_, error);
  if (error) failIn(displayPath(target_), 0, "cannot be resolved: " + error.message());
  // "out/" and "out/." name the folder "out".
  absoluteTarget_ = absoluteTarget_.lexically_normal();
  if (absoluteTarget_.filename().empty()) absoluteTarget_ = absoluteTarget_.parent_path();
  const fs::file_status status = fs::status(absoluteTarget_, error);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) {
      failIn(displayPath(target_), 0, "exists and is not a folder");
    }
    targetExisted_ = true;
    // The new folder takes the old one's place and mode: only for a user
    // who may write into the old one.
    if (writablePath(absoluteTarget_) != 0) {
      failIn(displayPath(target_), 0, "cannot be written: " + reasonOf(errno));
    }
    StatInfo info;
    if (statPath(absoluteTarget_, &info) == 0) folderMode_ = info.st_mode & 07777;
    if (!fs::is_empty(absoluteTarget_, error)) {
      if (!replaceContents) {
        usageError(displayPath(target_) +
                   ": the folder is not empty (give --force to replace what it holds)");
      }
      // The folder is swapped for the new one at commit; the process must
      // not stand inside it.
      const std::optional<Identity> folder = identityOf(absoluteTarget_);
      for (fs::path inside = fs::current_path(error); !error && inside.has_relative_path();
           inside = inside.parent_path()) {
        if (identityOf(inside) == folder) {
          usageError(displayPath(target_) +
                     ": holds the current folder; it cannot be replaced from inside");
        }
      }
    }
  }
  const fs::path parent = absoluteTarget_.parent_path();
  fs::create_directories(parent, error);
  if (error) failIn(displayPath(parent), 0, "cannot create the folder: " + error.message());
  removeAbandonedStaging(absoluteTarget_);
  hold_ = std::make_unique<FolderHold>();
  // A sweep of another run may take the new folder between its creation
  // and the hold; this run then starts again under another name.
  for (int attempt = 0; attempt < 8 && !hold_->held(); ++attempt) {
    staging_ = parent / fs::u8path("." + pathText(absoluteTarget_.filename()) + ".partial-" +
                                   uniqueSuffix());
    // Remembered before it exists, so that an interrupt arriving between
    // the two steps still finds it (the name is unique, so nothing else is
    // there).
    remember(staging_, true, target_);
    fs::create_directory(staging_, error);
    if (error) {
      forget(staging_);
      failIn(displayPath(target_), 0, "cannot create a folder there: " + error.message());
    }
    if (!hold_->take(staging_)) {
      fs::remove_all(staging_, error);
      forget(staging_);
    }
  }
  if (!hold_->held()) failIn(displayPath(target_), 0, "cannot hold a staging folder beside it");
  holdStaging(staging_, hold_->handle());
}

OutputDir::~OutputDir() {
  if (!committed_ && hold_) {
    std::error_code error;
    holdStaging(staging_, -1);
    hold_->release();
    fs::remove_all(staging_, error);
  }
  forget(staging_);
}

void OutputDir::commit() {
  // An empty folder is replaced by the rename itself; a full one is moved
  // aside first, and back when the new one cannot take its place.
  std::error_code error;
  if (targetExisted_ && modePath(staging_, folderMode_) != 0) {
    failIn(displayPath(target_), 0, "cannot be written: " + reasonOf(errno));
  }
  fs::path aside;
  if (targetExisted_ && !fs::is_empty(absoluteTarget_, error)) {
    aside = absoluteTarget_.parent_path() /
            fs::u8path("." + pathText(absoluteTarget_.filename()) + ".old-" + uniqueSuffix());
    remember(aside, true, target_, absoluteTarget_);
    fs::rename(absoluteTarget_, aside, error);
    if (error) {
      forget(aside);
      failIn(displayPath(target_), 0, "cannot be replaced: " + error.message());
    }
  }
  // Windows renames no folder that a handle of its own holds.
  holdStaging(staging_, -1);
  hold_->release();
  fs::rename(staging_, absoluteTarget_, error);
  if (error) {
    // Another run made the folder and filled it while this one worked: its
    // outputs stay, this run's are dropped.
    const bool taken = aside.empty() && (error == std::errc::directory_not_empty ||
                                         error == std::errc::file_exists);
    const std::string reason = error.message();
    if (!aside.empty()) fs::rename(aside, absoluteTarget_, error);
    forget(aside);
    if (taken) {
      failIn(displayPath(target_), 0,
             "was filled by another run while this one worked; its files are left as they are "
             "and this run's are not kept (give --force to replace them)");
    }
    failIn(displayPath(target_), 0, "cannot be written: " + reason);
  }
  committed_ = true;
  if (!aside.empty()) {
    fs::remove_all(aside, error);
    forget(aside);
  }
}

void copyInputFile(const fs::path& source, const fs::path& target) {
  writeOutputFile(target, readInputFile(source));
}

}  // namespace tctools
