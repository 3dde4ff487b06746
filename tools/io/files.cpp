#include "tools/io/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <list>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/platform.h"
#include "tools/text/errors.h"
#include "tools/text/text.h"

namespace tctools {

namespace {

std::istream* gStandardInput = &std::cin;
std::ostream* gStandardOutput = &std::cout;

// Output buffers are flushed at this size.
constexpr std::size_t kWriteBuffer = 1 << 16;
// Inputs are read in pieces of this size.
constexpr std::size_t kReadBuffer = 1 << 18;
// Symbolic links followed before a path counts as a loop (as the kernel does).
constexpr int kMaxLinks = 40;

std::string reasonOf(int code) { return std::generic_category().message(code); }

// ---- the operating system's file calls, by path ----
//
// On Windows a path is wide and goes to the _w functions; files open in
// binary mode (the tool writes the bytes it means) and are not inherited.

#ifdef _WIN32
using StatInfo = struct _stat64;
constexpr int kCloseOnExec = _O_BINARY | _O_NOINHERIT;
int statPath(const fs::path& path, StatInfo* info) { return ::_wstat64(path.c_str(), info); }
int openPath(const fs::path& path, int flags, int mode = 0) {
  return ::_wopen(path.c_str(), flags | kCloseOnExec, mode);
}
int unlinkPath(const fs::path& path) { return ::_wunlink(path.c_str()); }
// Replaces an existing target as rename does on POSIX.
int renamePath(const fs::path& from, const fs::path& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return -1;
}
int syncFile(int fd) { return ::_commit(fd); }
int writablePath(const fs::path& path) { return ::_waccess(path.c_str(), 2); }
// Windows folders have no mode bits of this kind; the new one takes the
// parent's permissions.
int modePath(const fs::path&, long) { return 0; }
// The path's text as the tool shows and compares it: UTF-8.
std::string pathText(const fs::path& path) { return path.u8string(); }
#else
using StatInfo = struct stat;
constexpr int kCloseOnExec = O_CLOEXEC;
int statPath(const fs::path& path, StatInfo* info) { return ::stat(path.c_str(), info); }
int openPath(const fs::path& path, int flags, int mode = 0) {
  return ::open(path.c_str(), flags | kCloseOnExec, mode);
}
int unlinkPath(const fs::path& path) { return ::unlink(path.c_str()); }
int renamePath(const fs::path& from, const fs::path& to) {
  return ::rename(from.c_str(), to.c_str());
}
int syncFile(int fd) { return ::fsync(fd); }
int writablePath(const fs::path& path) { return ::access(path.c_str(), W_OK); }
int modePath(const fs::path& path, long mode) {
  return ::chmod(path.c_str(), static_cast<mode_t>(mode));
}
std::string pathText(const fs::path& path) { return path.native(); }
#endif

// ---- what an interrupt removes ----

struct Temporary {
  std::string path;
  bool folder;
  std::string shownAs;  // a staging folder: the target's name in messages
  // An old folder moved aside at commit: put back when the new one has not
  // taken its place yet.
  std::string restoreTo;
  // A staging folder's hold (Windows keeps a held folder from removal).
  std::intptr_t hold = -1;
};

std::mutex& temporariesLock() {
  static std::mutex lock;
  return lock;
}

std::vector<Temporary>& temporaries() {
  static std::vector<Temporary> list;
  return list;
}

void remember(const fs::path& path, bool folder, const fs::path& shownAs = fs::path(),
              const fs::path& restoreTo = fs::path()) {
  const std::lock_guard<std::mutex> guard(temporariesLock());
  temporaries().push_back({pathText(path), folder, pathText(shownAs), pathText(restoreTo)});
}

void holdStaging(const fs::path& path, std::intptr_t hold) {
  const std::lock_guard<std::mutex> guard(temporariesLock());
  const std::string text = pathText(path);
  for (Temporary& t : temporaries()) {
    if (t.path == text) t.hold = hold;
  }
}

// A file inside a staging folder under the name it will have.
std::string shownName(const std::string& path) {
  const std::lock_guard<std::mutex> guard(temporariesLock());
  for (const Temporary& t : temporaries()) {
    if (t.folder && path.compare(0, t.path.size(), t.path) == 0 &&
        (path.size() == t.path.size() || path[t.path.size()] == '/')) {
      return pathText(fs::u8path(t.shownAs) /
                      fs::u8path(path.substr(std::min(path.size(), t.path.size() + 1))));
    }
  }
  return path;
}

void forget(const fs::path& path) {
  const std::lock_guard<std::mutex> guard(temporariesLock());
  auto& list = temporaries();
  const std::string text = pathText(path);
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&text](const Temporary& t) { return t.path == text; }),
             list.end());
}

// ---- reading ----

struct Identity {
  unsigned long long device;
  unsigned long long inode;
  bool operator==(const Identity& other) const {
    return device == other.device && inode == other.inode;
  }
};

std::optional<Identity> identityOf(const fs::path& path) {
  if (path.empty() || isStandardStream(path)) return std::nullopt;
#ifdef _WIN32
  // Windows' stat has no file number; the volume and file index do.
  const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!known) return std::nullopt;
  return Identity{info.dwVolumeSerialNumber,
                  (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
#else
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return Identity{static_cast<unsigned long long>(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino)};
#endif
}

// An input that is not a regular file ("-", a pipe, a FIFO, a terminal)
// can be opened and read only once. Read whole, its bytes are kept, so that
// a second look (the kind of the file, then the load) and the library's
// copy of it get the same bytes; read line by line (a sample stream of any
// length), it is read once only.
struct StreamInput {
  std::string key;  // "-", or the device and file number
  std::optional<std::string> content;
  bool streamed = false;
  fs::path copy;  // the file the library reads it from, once made
};

struct StreamInputs {
  std::list<StreamInput> inputs;  // stable: callers keep pointers
  void clear() {
    for (const StreamInput& input : inputs) {
      if (!input.copy.empty()) unlinkPath(input.copy);
    }
    inputs.clear();
  }
  ~StreamInputs() { clear(); }
};

StreamInputs& streamInputs() {
  static StreamInputs inputs;
  return inputs;
}

// The record of `path` when it names a stream, else nullptr (a regular
// file, which may be opened again).
StreamInput* streamInputOf(const fs::path& path) {
  std::string key;
  if (isStandardStream(path)) {
    key = "-";
  } else {
    StatInfo info;
    if (statPath(path, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))) {
      return nullptr;
    }
    // A pipe is one whatever name reaches it (/dev/fd/N, /dev/stdin, a
    // FIFO's path); a terminal or another device by its device number.
    key = std::to_string(static_cast<unsigned long long>(info.st_dev)) + ":" +
          std::to_string(static_cast<unsigned long long>(info.st_ino)) + ":" +
          std::to_string(static_cast<unsigned long long>(info.st_rdev));
  }
  for (StreamInput& input : streamInputs().inputs) {
    if (input.key == key) return &input;
  }
  streamInputs().inputs.push_back({key, std::nullopt, false, fs::path()});
  return &streamInputs().inputs.back();
}

[[noreturn]] void readAlready(const fs::path& path) {
  usageError(std::string(isStandardStream(path) ? "the standard input ('-')" : displayPath(path)) +
             " is a stream and was read already; it can be read once (save it to a file)");
}

// The stream an input is read from: the standard input for "-", the file
// otherwise (owned by the caller). `stream` is the input's record when it
// is a stream.
std::istream* openInput(const fs::path& path, StreamInput* stream,
                        std::unique_ptr<std::istream>& owned) {
  if (stream != nullptr) {
    if (stream->content) {
      owned = std::make_unique<std::istringstream>(*stream->content);
      return owned.get();
    }
    if (stream->streamed) readAlready(path);
    stream->streamed = true;
    if (isStandardStream(path)) return gStandardInput;
  }
  requireInputFile(path);
  errno = 0;
  auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
  if (!*in) failIn(displayPath(path), 0, "cannot be opened for reading" + systemReason());
  owned = std::move(in);
  return owned.get();
}

std::string megabytes(unsigned long long bytes) {
  std::ostringstream text;
  text << (bytes + (1u << 20) - 1) / (1u << 20) << " MB";
  return text.str();
}

[[noreturn]] void tooLarge(const fs::path& path, const char* kind, std::size_t limit,
                           unsigned long long size) {
  failIn(displayPath(path), 0,
         std::string(size > 0 ? "is " + megabytes(size) + ", " : std::string("is ")) +
             "larger than " + kind + " can be (at most " + megabytes(limit) +
             "); it is not read");
}

[[noreturn]] void lineTooLong(const fs::path& path, long line) {
  failIn(displayPath(path), line,
         "the line is longer than " + megabytes(kMaxLineBytes) +
             ", longer than any line of the tracker's files; it is not read further");
}

// A regular file says its size: one too large for its kind is refused
// before any of it is read.
void requireSizeWithin(const fs::path& path, const WholeInputLimit& limit) {
  StatInfo info;
  if (statPath(path, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<unsigned long long>(info.st_size) > limit.bytes) {
    tooLarge(path, limit.kind, limit.bytes, static_cast<unsigned long long>(info.st_size));
  }
}

// ---- writing ----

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

void writeAll(int fd, const char* data, std::size_t size, int& code) {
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

}  // namespace

std::string displayPath(const fs::path& path) { return printable(shownName(pathText(path))); }

bool isStandardStream(const fs::path& path) { return pathText(path) == "-"; }

void setStandardStreams(std::istream& in, std::ostream& out) {
  gStandardInput = &in;
  gStandardOutput = &out;
  streamInputs().clear();
}

std::string systemReason() {
  const int code = errno;
  if (code == 0) return std::string();
  return ": " + reasonOf(code);
}

void requireInputFile(const fs::path& path) {
  if (isStandardStream(path)) return;
  if (path.empty()) usageError("an input file name is empty");
  StatInfo info;
  if (statPath(path, &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) failIn(displayPath(path), 0, "no such file");
    failIn(displayPath(path), 0, "cannot be read: " + reasonOf(errno));
  }
  if (S_ISDIR(info.st_mode)) failIn(displayPath(path), 0, "is a directory, not a file");
  if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode)) {
    failIn(displayPath(path), 0, "is not a regular file, a pipe or a terminal");
  }
}

std::string readInputFile(const fs::path& path, const WholeInputLimit& limit) {
  StreamInput* stream = streamInputOf(path);
  if (stream != nullptr && stream->content) {
    if (stream->content->size() > limit.bytes) tooLarge(path, limit.kind, limit.bytes, 0);
    return *stream->content;
  }
  if (stream == nullptr) requireSizeWithin(path, limit);
  std::unique_ptr<std::istream> owned;
  std::istream* in = openInput(path, stream, owned);
  std::string content;
  char chunk[kWriteBuffer];
  while (in->read(chunk, sizeof chunk) || in->gcount() > 0) {
    content.append(chunk, static_cast<std::size_t>(in->gcount()));
    // A stream (or a file that grows) is read no further than its kind can be.
    if (content.size() > limit.bytes) tooLarge(path, limit.kind, limit.bytes, 0);
  }
  if (in->bad()) failIn(displayPath(path), 0, "read error");
  if (stream == nullptr) return content;
  stream->content = std::move(content);
  return *stream->content;
}

namespace {

// Text saved in a form the tracker's readers do not take would read as
// noise or as one empty line; the start of the file tells.
void requireTextForm(const fs::path& path, std::string_view start) {
  const auto byte = [&start](std::size_t i) {
    return i < start.size() ? static_cast<unsigned char>(start[i]) : 0x100u;
  };
  const bool mark = (byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF);
  // ASCII letters saved as UTF-16 without a mark: every other byte 0.
  const bool little = byte(0) != 0 && byte(1) == 0 && byte(2) != 0 && byte(3) == 0;
  const bool big = byte(0) == 0 && byte(1) != 0 && byte(2) == 0 && byte(3) != 0;
  if (mark || (start.size() >= 4 && (little || big))) {
    failIn(displayPath(path), 0,
           "is UTF-16 text; the tracker's files are UTF-8 or ASCII: save it as UTF-8");
  }
  if (start.find('\n') == std::string_view::npos &&
      std::count(start.begin(), start.end(), '\r') >= 2) {
    failIn(displayPath(path), 0,
           "has lines ended by CR alone; save it with LF or CR LF line ends");
  }
}

}  // namespace

std::string readInputText(const fs::path& path, const WholeInputLimit& limit) {
  std::string text = readInputFile(path, limit);
  requireTextForm(path, std::string_view(text).substr(0, kReadBuffer));
  // The same line limit as the line reader's, with the line's number.
  long line = 1;
  for (std::size_t start = 0; start < text.size(); ++line) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end - start > kMaxLineBytes) lineTooLong(path, line);
    start = end + 1;
  }
  if (tcplat::startsWithUtf8ByteOrderMark(text)) text.erase(0, tcplat::kUtf8ByteOrderMark.size());
  return text;
}

std::vector<std::string> readInputLines(const fs::path& path, const WholeInputLimit& limit) {
  // All of it is held anyway: a stream is kept for a second reading.
  if (streamInputOf(path) != nullptr) {
    readInputFile(path, limit);
  } else {
    requireSizeWithin(path, limit);
  }
  InputLines input(path);
  std::vector<std::string> lines;
  std::string line;
  while (input.next(line)) lines.push_back(line);
  return lines;
}

namespace {

std::mutex& bytesReadLock() {
  static std::mutex lock;
  return lock;
}

// The bytes read of each input by name, shared with the readers.
std::shared_ptr<std::atomic<unsigned long long>> bytesReadCounter(const fs::path& path) {
  static std::vector<std::pair<std::string, std::shared_ptr<std::atomic<unsigned long long>>>>
      counters;
  const std::lock_guard<std::mutex> guard(bytesReadLock());
  const std::string key = pathText(path);
  for (const auto& counter : counters) {
    if (counter.first == key) return counter.second;
  }
  counters.emplace_back(key, std::make_shared<std::atomic<unsigned long long>>(0));
  return counters.back().second;
}

}  // namespace

unsigned long long bytesReadOf(const fs::path& path) { return bytesReadCounter(path)->load(); }

InputLines::InputLines(const fs::path& path) : path_(path), bytesRead_(bytesReadCounter(path)) {
  bytesRead_->store(0);
  in_ = openInput(path, streamInputOf(path), owned_);
}

InputLines::~InputLines() = default;

bool InputLines::fill() {
  if (ended_) return false;
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  const std::size_t before = buffer_.size();
  buffer_.resize(before + kReadBuffer);
  in_->read(&buffer_[before], kReadBuffer);
  const auto got = static_cast<std::size_t>(in_->gcount());
  buffer_.resize(before + got);
  bytesRead_->fetch_add(got, std::memory_order_relaxed);
  if (in_->bad()) failIn(displayPath(path_), 0, "read error");
  if (got == 0) ended_ = true;
  return got > 0;
}

bool InputLines::next(std::string_view& line) {
  if (lineNumber_ == 0 && start_ == 0 && buffer_.empty() && fill()) requireTextForm(path_, buffer_);
  while (true) {
    const std::size_t end = buffer_.find('\n', start_);
    if (end != std::string::npos) {
      line = std::string_view(buffer_).substr(start_, end - start_);
      start_ = end + 1;
      break;
    }
    // A line is never held longer than the limit, whatever the input (one
    // line of 300 MB, /dev/zero).
    if (buffer_.size() - start_ > kMaxLineBytes) lineTooLong(path_, lineNumber_ + 1);
    if (!fill()) {
      if (start_ >= buffer_.size()) return false;
      line = std::string_view(buffer_).substr(start_);
      start_ = buffer_.size();
      break;
    }
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (lineNumber_++ == 0 && tcplat::startsWithUtf8ByteOrderMark(line)) {
    line.remove_prefix(tcplat::kUtf8ByteOrderMark.size());
  }
  return true;
}

bool InputLines::next(std::string& line) {
  std::string_view view;
  if (!next(view)) return false;
  line.assign(view.data(), view.size());
  return true;
}

fs::path libraryPath(const fs::path& path) {
  StreamInput* stream = streamInputOf(path);
  if (stream == nullptr) return path;
  if (!stream->copy.empty()) return stream->copy;
  const std::string bytes = readInputFile(path);
  std::error_code error;
  const fs::path copy = fs::temp_directory_path(error) / (".trackercomp-input-" + uniqueSuffix());
  // Removed at exit, or by an interrupt.
  remember(copy, false);
  stream = streamInputOf(path);
  stream->copy = copy;
  const int fd = openPath(copy, O_WRONLY | O_CREAT | O_EXCL, 0600);
  int code = fd < 0 ? errno : 0;
  if (fd >= 0) {
    writeAll(fd, bytes.data(), bytes.size(), code);
    ::close(fd);
  }
  if (code != 0) failIn(displayPath(path), 0, "cannot be copied for the library: " + reasonOf(code));
  return copy;
}

std::wstring widePath(const fs::path& path) {
#ifdef _WIN32
  // The path is wide already, as the library takes it.
  return libraryPath(path).wstring();
#else
  std::wstring wide;
  if (!tcplat::utf8ToWide(path.native(), wide) || sizeof(wchar_t) < 4) {
    failIn(displayPath(path), 0,
           "the name is not UTF-8 text; the library takes file names as UTF-8 (rename the file "
           "or give it through a link with such a name)");
  }
  const fs::path readable = libraryPath(path);
  if (readable != path) tcplat::utf8ToWide(readable.native(), wide);
  return wide;
#endif
}

void requireSeparateOutputs(const std::vector<NamedPath>& inputs,
                            const std::vector<NamedPath>& outputFiles,
                            const std::vector<NamedPath>& outputFolders) {
  const NamedPath* standardInput = nullptr;
  for (const NamedPath& input : inputs) {
    if (!isStandardStream(input.path)) continue;
    if (standardInput != nullptr) {
      usageError("the standard input ('-') can be read once: " +
                 (standardInput->option == input.option
                      ? input.option + " names it twice"
                      : standardInput->option + " and " + input.option + " name it"));
    }
    standardInput = &input;
  }
  for (const NamedPath& output : outputFiles) {
    const std::optional<Identity> written = identityOf(output.path);
    if (!written) continue;
    for (const NamedPath& input : inputs) {
      if (identityOf(input.path) == written) {
        usageError(output.option + " " + displayPath(output.path) + " is the input " +
                   input.option + " " + displayPath(input.path) +
                   " (an input is never overwritten; write elsewhere)");
      }
    }
  }
  for (const NamedPath& folder : outputFolders) {
    const std::optional<Identity> written = identityOf(folder.path);
    if (!written) continue;
    for (const NamedPath& input : inputs) {
      if (input.path.empty() || isStandardStream(input.path)) continue;
      std::error_code error;
      fs::path ancestor = fs::weakly_canonical(fs::absolute(input.path, error), error);
      if (error) continue;
      while (ancestor.has_relative_path()) {
        ancestor = ancestor.parent_path();
        if (identityOf(ancestor) == written) {
          usageError(folder.option + " " + displayPath(folder.path) + " holds the input " +
                     input.option + " " + displayPath(input.path) +
                     " (an input is never overwritten; write elsewhere)");
        }
      }
    }
  }
}

std::string uniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  const auto stamp =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::ostringstream text;
  text << std::hex << seed << "-" << (stamp & 0xffffffULL) << "-" << counter++;
  return text.str();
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
    gStandardOutput->write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    if (!*gStandardOutput) {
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
    if (mode_ == Mode::kStandardOutput) flushStandardOutput(*gStandardOutput);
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

namespace {

// The caller holds temporariesLock() until it ends the process, so that the
// command cannot go on (nor report a failure) with its files gone.
void removeTemporaries() {
  for (const Temporary& temporary : temporaries()) {
    std::error_code error;
    if (!temporary.restoreTo.empty()) {
      // Interrupted between the two renames of a commit: the old outputs
      // go back to their place; once the new folder is there, the old
      // one is removed.
      if (!fs::exists(fs::u8path(temporary.restoreTo), error)) {
        fs::rename(fs::u8path(temporary.path), fs::u8path(temporary.restoreTo), error);
        if (!error) continue;
      }
    }
#ifdef _WIN32
    if (temporary.hold != -1) CloseHandle(reinterpret_cast<HANDLE>(temporary.hold));
#endif
    // The command may still be adding files to a staging folder.
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (!temporary.folder) {
        fs::remove(fs::u8path(temporary.path), error);
        break;
      }
      fs::remove_all(fs::u8path(temporary.path), error);
      if (!fs::exists(fs::u8path(temporary.path), error)) break;
    }
  }
  std::cerr << std::flush;
}

#ifndef _WIN32
// The signals that end the program by default and that a user or the
// system sends: an interrupt, a terminal or SSH session that went away, a
// quit, a reader of the output that went away, and the user signals and
// alarm that scripts send. Each removes the temporaries first.
constexpr int kCleanUpSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2,
                                   SIGALRM};
#endif

#ifdef _WIN32
// Ctrl+C and Ctrl+Break, and the console being closed, arrive on a thread
// of their own.
BOOL WINAPI onConsoleEvent(DWORD event) {
  const std::lock_guard<std::mutex> guard(temporariesLock());
  removeTemporaries();
  ::_exit(event == CTRL_C_EVENT ? 128 + SIGINT : 128 + SIGTERM);
  return TRUE;
}
#endif

}  // namespace

void removeTemporariesOnInterrupt() {
  // A library that ends the process with exit() (PLplot does on an error it
  // cannot go on from) skips the destructors that would remove the
  // temporaries; the same removal runs at exit. (After a normal end the
  // list is empty.) The list and its lock are made first, so that they
  // outlive the handler.
  temporariesLock();
  temporaries();
  std::atexit([] {
    const std::lock_guard<std::mutex> guard(temporariesLock());
    removeTemporaries();
  });
#ifdef _WIN32
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
  sigset_t signals;
  sigemptyset(&signals);
  for (const int number : kCleanUpSignals) sigaddset(&signals, number);
  // Every thread started after this inherits the mask, so only the waiter
  // below sees the signals.
  if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
  std::thread([signals] {
    int received = 0;
    if (sigwait(&signals, &received) != 0) return;
    const std::lock_guard<std::mutex> guard(temporariesLock());
    removeTemporaries();
    ::_exit(128 + received);
  }).detach();
#endif
}

}  // namespace tctools
