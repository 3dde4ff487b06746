// The writing half of the tool's file layer: output files and folders that
// appear whole or not at all, the holds on staging folders, the standard
// output's last flush. files.cpp has the reading half and the interrupts.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/tool/tool_platform.h"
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

// The absolute path that writing `path` reaches, through symbolic links.
fs::path throughLinks(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) failIn(displayPath(path), 0, "cannot be resolved: " + error.message());
  int code = 0;
  const std::optional<fs::path> resolved = os::throughLinks(absolute, code);
  if (!resolved) {
    failIn(displayPath(path), 0,
           "cannot be resolved: " +
               (code == ELOOP ? std::string("too many levels of symbolic links") : reasonOf(code)));
  }
  return *resolved;
}

// The staging folders of `target` (".NAME.partial-*" beside it) that no
// run holds: left by runs that were killed. A staging folder is held by
// the run that fills it (os::FolderHold), as the library holds its
// temporary files, and loses its hold with the process.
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
  for (const fs::path& folder : abandoned) os::removeFolderUnlessHeld(folder);
}

}  // namespace

OutputFile::OutputFile(fs::path target) : target_(std::move(target)) {
  if (target_.empty()) usageError("an output file name is empty");
  std::error_code error;
  if (isStandardStream(target_)) {
    mode_ = Mode::kStandardOutput;
  } else if (isPipeOrDevice(os::fileStatus(target_))) {
    // Opened by the name given: /dev/stdout and its kin are links that
    // only the kernel resolves (to names that are no paths).
    mode_ = Mode::kDevice;
    resolved_ = target_;
  } else {
    resolved_ = throughLinks(target_);
    if (const std::optional<os::FileStatus> info = os::fileStatus(resolved_)) {
      if (info->kind == os::FileKind::kDirectory) {
        failIn(displayPath(target_), 0, "is a directory; give a file name");
      }
      if (info->kind != os::FileKind::kRegular) {
        failIn(displayPath(target_), 0,
               "is a special file, not a regular file, a pipe or a terminal; it is not replaced");
      }
      // A file made read-only says that it must not change (a calibrated
      // table, say); a rename would replace it all the same.
      if ((info->permissions & 0222) == 0) {
        failIn(displayPath(target_), 0,
               "is read-only; it is not replaced (make it writable to replace it)");
      }
      replaces_ = true;
      fileMode_ = info->permissions;
      owner_ = info->owner;
      group_ = info->group;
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
  if (fd_ >= 0) os::closeFile(fd_);
  if (!committed_ || mode_ != Mode::kFile) os::removeFile(temporary_);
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
    fd_ = os::openFile(resolved_, os::Open::kWriteExisting);
  } else {
    fd_ = os::openFile(temporary_, os::Open::kCreateNew, 0666);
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
    const int code = os::writeAll(fd_, buffer_.data(), buffer_.size());
    if (code != 0) writeFailed(code);
  }
  buffer_.clear();
}

void OutputFile::closeFile() {
  flush();
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  const int code = os::closeFile(fd);
  if (code != 0) writeFailed(code);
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
  const int fd = os::openFile(temporary_, os::Open::kCreateOrTruncate, 0666);
  if (fd < 0) failIn(displayPath(target_), 0, "cannot be written: " + reasonOf(errno));
  int code = os::writeAll(fd, bytes.data(), bytes.size());
  const int closed = os::closeFile(fd);
  if (code == 0) code = closed;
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
  const std::optional<os::FileStatus> produced = os::fileStatus(temporary_);
  if (!produced || produced->kind != os::FileKind::kRegular) {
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
  const int fd = os::openFile(temporary_, os::Open::kToSync);
  if (fd < 0) writeFailed(errno);
  int code = os::syncFile(fd);
  if (code == 0 && replaces_) code = os::takeModeAndOwner(fd, fileMode_, owner_, group_);
  os::closeFile(fd);
  if (code != 0) writeFailed(code);
  if (!os::replaceFile(temporary_, resolved_)) {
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
    if (!os::mayWrite(absoluteTarget_)) {
      failIn(displayPath(target_), 0, "cannot be written: " + reasonOf(errno));
    }
    if (const std::optional<os::FileStatus> info = os::fileStatus(absoluteTarget_)) {
      folderMode_ = info->permissions;
    }
    if (!fs::is_empty(absoluteTarget_, error)) {
      if (!replaceContents) {
        usageError(displayPath(target_) +
                   ": the folder is not empty (give --force to replace what it holds)");
      }
      // The folder is swapped for the new one at commit; the process must
      // not stand inside it.
      const std::optional<os::FileIdentity> folder = identityOf(absoluteTarget_);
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
  hold_ = std::make_unique<os::FolderHold>();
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
  if (targetExisted_ && !os::setPermissions(staging_, folderMode_)) {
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
