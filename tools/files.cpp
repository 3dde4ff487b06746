/*
 * Reads inputs from files or the standard input, and delivers outputs so that a target file or
 * folder is replaced only once its content is complete. Inputs pass through openInput, whole by
 * readInputFile or line by line by InputLines; what was read whole from "-" is kept for a second
 * read. OutputFile and OutputDir collect content under a temporary name, commit moves it to the
 * target, and the destructors remove what was not committed. Temporary paths are listed in a
 * locked registry, which the interrupt thread clears from the disk and displayPath uses to show a
 * staged file under its final name.
 */
#include "tools/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include "tools/errors.h"
#include "tools/text.h"

namespace tctools {

namespace {

// Plain pointers that own nothing: streams given to setStandardStreams must outlive their use
// here.
std::istream* gStandardInput = &std::cin;
std::ostream* gStandardOutput = &std::cout;
// Set once the raw stream has been handed out, since its bytes cannot be read a second time.
bool gStandardInputTaken = false;

// Output buffers are flushed at this size.
constexpr std::size_t kWriteBuffer = 1 << 16;
// Symbolic links followed before a path counts as a loop (as the kernel does).
constexpr int kMaxLinks = 40;

std::string reasonOf(int code) { return std::generic_category().message(code); }

// ---- what an interrupt removes ----

struct Temporary {
  std::string path;
  bool folder;
  std::string shownAs;  // a staging folder: the target's name in messages
};

// The interrupt thread holds this lock until the process ends, so remember and forget block once
// the removal has begun. The mutex is not recursive: code that holds it must not call displayPath,
// which takes it too.
std::mutex& temporariesLock() {
  static std::mutex lock;
  return lock;
}

// Read and changed only with temporariesLock held.
std::vector<Temporary>& temporaries() {
  static std::vector<Temporary> list;
  return list;
}

void remember(const fs::path& path, bool folder, const fs::path& shownAs = fs::path()) {
  const std::lock_guard<std::mutex> guard(temporariesLock());
  temporaries().push_back({path.string(), folder, shownAs.string()});
}

// A file inside a staging folder under the name it will have.
std::string shownName(const std::string& path) {
  const std::lock_guard<std::mutex> guard(temporariesLock());
  for (const Temporary& t : temporaries()) {
    // The character after the prefix must be a slash or the end, so that "/d/.out.partial-12" is
    // not taken for a file in "/d/.out.partial-1".
    if (t.folder && path.compare(0, t.path.size(), t.path) == 0 &&
        (path.size() == t.path.size() || path[t.path.size()] == '/')) {
      // With "/d/.out.partial-1" shown as "out", "/d/.out.partial-1/a.txt" becomes "out/a.txt".
      // The min covers the folder's own path, where size + 1 would lie past the end and substr
      // would throw.
      return (fs::path(t.shownAs) / path.substr(std::min(path.size(), t.path.size() + 1))).string();
    }
  }
  return path;
}

// Matches the path as text, so it has to be spelled as it was in remember; a path that is not
// listed changes nothing.
void forget(const fs::path& path) {
  const std::lock_guard<std::mutex> guard(temporariesLock());
  auto& list = temporaries();
  const std::string text = path.string();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&text](const Temporary& t) { return t.path == text; }),
             list.end());
}

// ---- reading ----

struct Identity {
  // Device and inode together identify a file whatever path leads to it, so links and different
  // spellings of one name compare equal.
  dev_t device;
  ino_t inode;
  bool operator==(const Identity& other) const {
    return device == other.device && inode == other.inode;
  }
};

std::optional<Identity> identityOf(const fs::path& path) {
  if (path.empty() || isStandardStream(path)) return std::nullopt;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return Identity{info.st_dev, info.st_ino};
}

// What the standard input held, once read whole: a command may read its
// one input twice (a look at it, then the load).
std::optional<std::string>& standardInputContent() {
  static std::optional<std::string> content;
  return content;
}

// The stream an input is read from: the standard input for "-", the file
// otherwise (owned by the caller).
std::istream* openInput(const fs::path& path, std::unique_ptr<std::istream>& owned) {
  if (isStandardStream(path)) {
    // Content kept by readInputFile can be served any number of times, each time through a fresh
    // stream that starts at the first byte.
    if (standardInputContent()) {
      owned = std::make_unique<std::istringstream>(*standardInputContent());
      return owned.get();
    }
    // Reached when the stream was handed out but its content was not kept, as after InputLines has
    // read "-".
    if (gStandardInputTaken) usageError("the standard input ('-') was read already");
    gStandardInputTaken = true;
    return gStandardInput;
  }
  requireInputFile(path);
  // The stream constructor need not set errno on failure; clearing it keeps systemReason from
  // reporting the code of some earlier call.
  errno = 0;
  auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
  if (!*in) failIn(displayPath(path), 0, "cannot be opened for reading" + systemReason());
  owned = std::move(in);
  return owned.get();
}

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// A text shorter than three bytes, even an empty one, compares unequal here and needs no length
// test.
bool startsWithByteOrderMark(const std::string& bytes) {
  return bytes.compare(0, 3, kByteOrderMark) == 0;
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
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat info;
    // A last component that does not exist ends the walk too: it is the file to be created, also
    // when a dangling link led to it.
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::string link(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t length = ::readlink(current.c_str(), &link[0], link.size());
    if (length < 0) failIn(displayPath(path), 0, "cannot be resolved: " + reasonOf(errno));
    // readlink returns a length and adds no terminator, so the buffer is cut to what it filled in.
    link.resize(static_cast<std::size_t>(length));
    const fs::path next(link);
    // A relative link counts from the folder that holds it: "/a/cur" pointing at "v2/x" leads to
    // "/a/v2/x".
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  failIn(displayPath(path), 0, "cannot be resolved: too many levels of symbolic links");
}

// Repeats until everything is out, because write may accept only part of the data. On failure the
// errno value goes into code and the rest is dropped; on success code is left as it was, so
// callers set it to 0 first. The descriptor stays open.
void writeAll(int fd, const char* data, std::size_t size, int& code) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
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

std::string displayPath(const fs::path& path) { return printable(shownName(path.native())); }

bool isStandardStream(const fs::path& path) { return path.native() == "-"; }

// Also forgets that the input was taken and what it held, so that "-" reads from the new stream.
void setStandardStreams(std::istream& in, std::ostream& out) {
  gStandardInput = &in;
  gStandardOutput = &out;
  gStandardInputTaken = false;
  standardInputContent().reset();
}

std::string systemReason() {
  // Takes errno as the last system call left it, so it belongs directly after the failure.
  const int code = errno;
  if (code == 0) return std::string();
  return ": " + reasonOf(code);
}

void requireInputFile(const fs::path& path) {
  if (isStandardStream(path)) return;
  if (path.empty()) usageError("an input file name is empty");
  struct stat info;
  // stat follows links, so a link is judged by what it points at. Permission to read is not tested
  // here; that shows when the file is opened.
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) failIn(displayPath(path), 0, "no such file");
    failIn(displayPath(path), 0, "cannot be read: " + reasonOf(errno));
  }
  if (S_ISDIR(info.st_mode)) failIn(displayPath(path), 0, "is a directory, not a file");
  if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode)) {
    failIn(displayPath(path), 0, "is not a regular file, a pipe or a terminal");
  }
}

std::string readInputFile(const fs::path& path) {
  if (isStandardStream(path) && standardInputContent()) return *standardInputContent();
  std::unique_ptr<std::istream> owned;
  std::istream* in = openInput(path, owned);
  std::string content;
  char chunk[kWriteBuffer];
  // The last read usually comes up short and fails, yet gcount still tells what arrived: 70000
  // bytes come as 65536 and then 4464. The read after that yields 0 and ends the loop.
  while (in->read(chunk, sizeof chunk) || in->gcount() > 0) {
    content.append(chunk, static_cast<std::size_t>(in->gcount()));
  }
  if (in->bad()) failIn(displayPath(path), 0, "read error");
  // Kept as raw bytes before any byte order mark is removed, so each later reader sees the same
  // input.
  if (isStandardStream(path)) standardInputContent() = content;
  return content;
}

std::string readInputText(const fs::path& path) {
  std::string text = readInputFile(path);
  if (startsWithByteOrderMark(text)) text.erase(0, 3);
  return text;
}

std::vector<std::string> readInputLines(const fs::path& path) {
  InputLines input(path);
  std::vector<std::string> lines;
  std::string line;
  while (input.next(line)) lines.push_back(line);
  return lines;
}

// Opens the input at once, so a missing file fails here and not at the first next. Lines read from
// "-" are not kept: a later read of it is refused unless its content had been read whole before.
InputLines::InputLines(const fs::path& path) : path_(path) { in_ = openInput(path, owned_); }

InputLines::~InputLines() = default;

// Drops the lines already handed out, then appends up to one chunk behind the unfinished line.
// With "a\nbc" in the buffer and start_ at 2, "bc" moves to the front and new bytes follow it.
// Returns false only when no more bytes came, and ended_ then keeps the stream from being read
// again.
bool InputLines::fill() {
  if (ended_) return false;
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  const std::size_t before = buffer_.size();
  buffer_.resize(before + kWriteBuffer);
  in_->read(&buffer_[before], kWriteBuffer);
  const auto got = static_cast<std::size_t>(in_->gcount());
  buffer_.resize(before + got);
  if (in_->bad()) failIn(displayPath(path_), 0, "read error");
  if (got == 0) ended_ = true;
  return got > 0;
}

bool InputLines::next(std::string& line) {
  while (true) {
    // A line longer than one chunk stays in the buffer and grows with each fill until its newline
    // turns up.
    const std::size_t end = buffer_.find('\n', start_);
    if (end != std::string::npos) {
      line.assign(buffer_, start_, end - start_);
      start_ = end + 1;
      break;
    }
    if (!fill()) {
      // Text after the last newline still counts as a line, but a final newline opens no empty
      // one: "a\nb" gives two lines, "a\n" gives one.
      if (start_ >= buffer_.size()) return false;
      line.assign(buffer_, start_, std::string::npos);
      start_ = buffer_.size();
      break;
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // The counter moves on with each line, so the mark is looked for on the first line only.
  if (lineNumber_++ == 0 && startsWithByteOrderMark(line)) line.erase(0, 3);
  return true;
}

namespace {

// Inputs the library reads by name but that are streams, copied into
// files for it; removed at exit.
struct StreamCopies {
  std::vector<std::pair<std::string, fs::path>> copies;  // name given, copy
  ~StreamCopies() {
    for (const auto& copy : copies) ::unlink(copy.second.c_str());
  }
};

StreamCopies& streamCopies() {
  static StreamCopies copies;
  return copies;
}

}  // namespace

fs::path libraryPath(const fs::path& path) {
  struct stat info;
  const bool stream = isStandardStream(path) ||
                      (::stat(path.c_str(), &info) == 0 &&
                       (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)));
  if (!stream) return path;
  // A stream gives its bytes once, so a second request under the same name gets the copy already
  // made.
  for (const auto& copy : streamCopies().copies) {
    if (copy.first == path.native()) return copy.second;
  }
  std::error_code error;
  const fs::path copy = fs::temp_directory_path(error) / (".trackercomp-input-" + uniqueSuffix());
  // Registered before it is created, so an interrupt finds it at any moment. An interrupt ends the
  // process without running static destructors, so StreamCopies would not remove it then.
  remember(copy, false);
  streamCopies().copies.emplace_back(path.native(), copy);
  const std::string bytes = readInputFile(path);
  // O_EXCL refuses a name that is already there, and mode 0600 keeps the copied input readable by
  // its owner only.
  const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  int code = fd < 0 ? errno : 0;
  if (fd >= 0) {
    writeAll(fd, bytes.data(), bytes.size(), code);
    ::close(fd);
  }
  if (code != 0) failIn(displayPath(path), 0, "cannot be copied for the library: " + reasonOf(code));
  return copy;
}

std::wstring widePath(const fs::path& path) {
  std::wstring wide;
  // The given name is checked before libraryPath runs, so a bad name fails before a stream is
  // consumed.
  if (!decodeUtf8(path.native(), wide) || sizeof(wchar_t) < 4) {
    failIn(displayPath(path), 0,
           "the name is not UTF-8 text; the library takes file names as UTF-8 (rename the file "
           "or give it through a link with such a name)");
  }
  const fs::path readable = libraryPath(path);
  // For a stream the library gets the name of its copy, not the one the user gave.
  if (readable != path) decodeUtf8(readable.native(), wide);
  return wide;
}

// Meant to run before any output is opened: it compares files by identity on the disk, and an
// output that does not exist yet cannot clash with an input.
void requireSeparateOutputs(const std::vector<NamedPath>& inputs,
                            const std::vector<NamedPath>& outputFiles,
                            const std::vector<NamedPath>& outputFolders) {
  const NamedPath* standardInput = nullptr;
  for (const NamedPath& input : inputs) {
    if (!isStandardStream(input.path)) continue;
    // One option may name "-" more than once; two different options may not, since there is only
    // one stream to share.
    if (standardInput != nullptr && standardInput->option != input.option) {
      usageError("the standard input ('-') can be read by one option only: " +
                 standardInput->option + " and " + input.option + " name it");
    }
    standardInput = &input;
  }
  for (const NamedPath& output : outputFiles) {
    const std::optional<Identity> written = identityOf(output.path);
    // Two empty results compare equal, so without this exit a new output would seem to be the same
    // file as a missing input.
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
      // Climbs from the input to the root, comparing each folder on the way. For "/w/out/in/a.prm"
      // it visits "/w/out/in" and then "/w/out", where an output folder "/w/out" is found; the
      // input may lie at any depth.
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

// The seed is drawn once per process and tells processes apart, the counter tells calls within one
// process apart, even from several threads or at the same clock reading. The clock part is cut to
// its low 24 bits to keep names short.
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
  struct stat info;
  if (isStandardStream(target_)) {
    mode_ = Mode::kStandardOutput;
  } else if (::stat(target_.c_str(), &info) == 0 &&
             (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))) {
    // Opened by the name given: /dev/stdout and its kin are links that
    // only the kernel resolves (to names that are no paths).
    mode_ = Mode::kDevice;
    resolved_ = target_;
  } else {
    // Writing through a link replaces the file it points at; a rename onto the link itself would
    // turn the link into a plain file.
    resolved_ = throughLinks(target_);
    if (::stat(resolved_.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) failIn(displayPath(target_), 0, "is a directory; give a file name");
      if (!S_ISREG(info.st_mode)) {
        failIn(displayPath(target_), 0,
               "is a special file, not a regular file, a pipe or a terminal; it is not replaced");
      }
      // Mode and owner are noted now and put on the new file in commit, since a rename brings
      // along those of the temporary file.
      replaces_ = true;
      fileMode_ = info.st_mode & 07777;
      owner_ = static_cast<long>(info.st_uid);
      group_ = static_cast<long>(info.st_gid);
    } else if (errno != ENOENT) {
      failIn(displayPath(target_), 0, "cannot be written: " + reasonOf(errno));
    }
  }
  const std::string name =
      "." + (mode_ == Mode::kFile ? resolved_.filename().string() : std::string("stream")) +
      ".partial-" + uniqueSuffix();
  if (mode_ == Mode::kFile) {
    const fs::path parent = resolved_.parent_path();
    if (!fs::is_directory(parent, error)) {
      failIn(displayPath(target_), 0,
             "cannot be written: folder " + displayPath(parentOrCurrent(target_)) +
                 " does not exist");
    }
    // A sibling of the target, because rename works only within one file system: "/d/a.prm" is
    // collected in "/d/.a.prm.partial-" plus the suffix.
    temporary_ = parent / name;
  } else {
    // Writers that take a path write here; commit copies it to the stream.
    temporary_ = fs::temp_directory_path(error) / name;
  }
  remember(temporary_, false);
}

// Bytes still in the buffer are discarded, not flushed: only commit delivers them. For a stream
// the temporary file goes even after a commit, which copied it and did not move it.
OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ || mode_ != Mode::kFile) ::unlink(temporary_.c_str());
  forget(temporary_);
}

void OutputFile::writeFailed(int code) const {
  failIn(displayPath(target_), 0, "write error: " + reasonOf(code));
}

// Called by the first append, so an output that is filled through its temporary path never gets a
// descriptor here before commit.
void OutputFile::open() {
  opened_ = true;
  if (mode_ == Mode::kStandardOutput) return;
  if (mode_ == Mode::kDevice) {
    fd_ = ::open(resolved_.c_str(), O_WRONLY | O_CLOEXEC);
  } else {
    // Mode 0666 is narrowed by the umask, which gives a new target the usual permissions.
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  if (fd_ < 0) failIn(displayPath(target_), 0, "cannot be written: " + reasonOf(errno));
}

void OutputFile::flush() {
  if (buffer_.empty()) return;
  if (mode_ == Mode::kStandardOutput) {
    gStandardOutput->write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    if (!*gStandardOutput) failIn("standard output", 0, "write error");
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
  // Cleared before the close, so that the destructor does not close the same number again when
  // writeFailed leaves this method. An interrupted close is not repeated, as the descriptor may
  // already be free.
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) writeFailed(errno);
}

void OutputFile::append(const char* data, std::size_t size) {
  if (!opened_) open();
  buffer_.append(data, size);
  // The buffer is passed on whole once it reaches 65536 bytes; smaller pieces wait for more or for
  // closeFile.
  if (buffer_.size() >= kWriteBuffer) flush();
}

void OutputFile::write(const std::string& bytes) {
  // append and write are two separate ways to fill an output. Once append has opened it, write
  // would truncate the file underneath the open descriptor.
  if (opened_) fail("internal: " + displayPath(target_) + " written twice");
  // The whole content goes to the temporary file, where a writer that
  // takes the path may go on with it; commit delivers it.
  const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) failIn(displayPath(target_), 0, "cannot be written: " + reasonOf(errno));
  int code = 0;
  writeAll(fd, bytes.data(), bytes.size(), code);
  if (::close(fd) != 0 && code == 0 && errno != EINTR) code = errno;
  if (code != 0) writeFailed(code);
}

// Finishes appended content first; a stream is then done, while a file goes on to be synced and
// renamed. Content left under the temporary name, by write or by another writer, skips the first
// block. Until the rename succeeds the old target is untouched, and the destructor removes the
// temporary file.
void OutputFile::commit() {
  if (opened_) {
    closeFile();
    if (mode_ == Mode::kStandardOutput) {
      gStandardOutput->flush();
      if (!*gStandardOutput) failIn("standard output", 0, "write error");
    }
    if (mode_ != Mode::kFile) {
      committed_ = true;
      return;
    }
  }
  struct stat info;
  // Catches an output that nobody filled, and a writer that took the path but left no regular file
  // there.
  if (::stat(temporary_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    failIn(displayPath(target_), 0, "was not produced");
  }
  if (mode_ != Mode::kFile) {
    // A stream receives what was written under the temporary name.
    const std::string bytes = readInputFile(temporary_);
    // Appending marks the output as opened, so the nested commit ends in the first block and does
    // not come back here.
    append(bytes);
    commit();
    return;
  }
  // The content must be on the disk before the name points at it; a full
  // disk or a failing device shows here at the latest. By path: a writer
  // may have replaced the temporary file.
  const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) writeFailed(errno);
  int code = 0;
  if (::fsync(fd) != 0) code = errno;
  // Done before the rename, so the target never appears with other permissions. Without it a file
  // of mode 0600 would come back as 0644 under a umask of 022.
  if (code == 0 && replaces_) {
    if (::fchmod(fd, static_cast<mode_t>(fileMode_)) != 0) code = errno;
    // Only the superuser may give a file away; others keep their own.
    if (code == 0 &&
        ::fchown(fd, static_cast<uid_t>(owner_), static_cast<gid_t>(group_)) != 0 &&
        errno != EPERM) {
      code = errno;
    }
  }
  ::close(fd);
  if (code != 0) writeFailed(code);
  // The rename swaps the name in one step: whoever opens the target gets either the old content or
  // the new.
  if (::rename(temporary_.c_str(), resolved_.c_str()) != 0) {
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
  // Fixed now, because a relative name would mean another folder after ScopedCurrentDir has
  // changed the current one.
  absoluteTarget_ = fs::absolute(target_, error);
  if (error) failIn(displayPath(target_), 0, "cannot be resolved: " + error.message());
  // "out/" and "out/." name the folder "out".
  absoluteTarget_ = absoluteTarget_.lexically_normal();
  // Normalizing leaves a trailing slash, and "/w/out/" has an empty file name; its parent path is
  // "/w/out".
  if (absoluteTarget_.filename().empty()) absoluteTarget_ = absoluteTarget_.parent_path();
  const fs::file_status status = fs::status(absoluteTarget_, error);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) {
      failIn(displayPath(target_), 0, "exists and is not a folder");
    }
    targetExisted_ = true;
    // The new folder takes the old one's place and mode: only for a user
    // who may write into the old one.
    if (::access(absoluteTarget_.c_str(), W_OK) != 0) {
      failIn(displayPath(target_), 0, "cannot be written: " + reasonOf(errno));
    }
    struct stat info;
    // commit gives this mode to the staging folder, which otherwise has the default one.
    if (::stat(absoluteTarget_.c_str(), &info) == 0) folderMode_ = info.st_mode & 07777;
    if (!fs::is_empty(absoluteTarget_, error)) {
      if (!replaceContents) {
        usageError(displayPath(target_) +
                   ": the folder is not empty (give --force to replace what it holds)");
      }
      // The folder is swapped for the new one at commit; the process must
      // not stand inside it.
      const std::optional<Identity> folder = identityOf(absoluteTarget_);
      // Walks up from the current folder and compares by identity, so a target reached through a
      // link is recognized too.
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
  // Beside the target, so that commit can move the whole folder with one rename.
  staging_ = parent / ("." + absoluteTarget_.filename().string() + ".partial-" + uniqueSuffix());
  fs::create_directory(staging_, error);
  if (error) failIn(displayPath(target_), 0, "cannot create a folder there: " + error.message());
  // Registered together with the name given, so that messages about staged files show the target
  // and not the staging folder.
  remember(staging_, true, target_);
}

// The error code form of remove_all reports through its argument, so a failed removal raises no
// exception from the destructor.
OutputDir::~OutputDir() {
  if (!committed_) {
    std::error_code error;
    fs::remove_all(staging_, error);
  }
  forget(staging_);
}

void OutputDir::commit() {
  // An empty folder is replaced by the rename itself; a full one is moved
  // aside first, and back when the new one cannot take its place.
  std::error_code error;
  if (targetExisted_ && ::chmod(staging_.c_str(), static_cast<mode_t>(folderMode_)) != 0) {
    failIn(displayPath(target_), 0, "cannot be written: " + reasonOf(errno));
  }
  fs::path aside;
  if (targetExisted_ && !fs::is_empty(absoluteTarget_, error)) {
    aside = absoluteTarget_.parent_path() /
            ("." + absoluteTarget_.filename().string() + ".old-" + uniqueSuffix());
    remember(aside, true, target_);
    fs::rename(absoluteTarget_, aside, error);
    if (error) failIn(displayPath(target_), 0, "cannot be replaced: " + error.message());
  }
  fs::rename(staging_, absoluteTarget_, error);
  if (error) {
    // Saved first, because moving the old folder back overwrites error.
    const std::string reason = error.message();
    if (!aside.empty()) fs::rename(aside, absoluteTarget_, error);
    forget(aside);
    failIn(displayPath(target_), 0, "cannot be written: " + reason);
  }
  // Set before the old content is removed: the new folder is in place by then, and a failure to
  // remove the old one does not undo the commit.
  committed_ = true;
  if (!aside.empty()) {
    fs::remove_all(aside, error);
    forget(aside);
  }
}

// The current folder belongs to the whole process, so relative paths in other threads change
// meaning as well. When the change fails the destructor does not run, and nothing needs restoring.
ScopedCurrentDir::ScopedCurrentDir(const fs::path& dir) : previous_(fs::current_path()) {
  std::error_code error;
  fs::current_path(dir, error);
  if (error) failIn(displayPath(dir), 0, "cannot change into the folder: " + error.message());
}

ScopedCurrentDir::~ScopedCurrentDir() {
  std::error_code error;
  fs::current_path(previous_, error);
}

// The source is read completely before the output is set up, and its bytes are copied as they are,
// byte order mark included.
void copyInputFile(const fs::path& source, const fs::path& target) {
  writeOutputFile(target, readInputFile(source));
}

// Call it before other threads start: one that is already running keeps its own mask and could
// still be ended by the signal directly.
void removeTemporariesOnInterrupt() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Every thread started after this inherits the mask, so only the waiter
  // below sees the signals.
  if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
  // A waiting thread, unlike a signal handler, may take locks and allocate memory, which the
  // removal needs.
  std::thread([signals] {
    int received = 0;
    if (sigwait(&signals, &received) != 0) return;
    // Held up to the exit, so no temporary can be added to or dropped from the list during the
    // removal.
    const std::lock_guard<std::mutex> guard(temporariesLock());
    for (const Temporary& temporary : temporaries()) {
      std::error_code error;
      // The command may still be adding files to a staging folder.
      for (int attempt = 0; attempt < 5; ++attempt) {
        if (!temporary.folder) {
          ::unlink(temporary.path.c_str());
          break;
        }
        fs::remove_all(temporary.path, error);
        if (!fs::exists(temporary.path, error)) break;
      }
    }
    // _exit flushes no streams and runs no destructors. The status follows the shell's convention:
    // SIGINT, number 2, gives 130 and SIGTERM, number 15, gives 143.
    std::cerr << std::flush;
    ::_exit(128 + received);
  }).detach();
}

}  // namespace tctools
