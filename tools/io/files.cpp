#include "tools/io/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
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
#include <utility>

#include "platform/tool/tool_platform.h"
#include "tools/io/internal/file_calls.h"
#include "tools/text/errors.h"
#include "tools/text/text.h"
#include "trackercomp/platform_services.h"

namespace tctools {

using namespace file_calls;

namespace {

std::istream* gStandardInput = &std::cin;
std::ostream* gStandardOutput = &std::cout;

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

}  // namespace

void file_calls::remember(const fs::path& path, bool folder, const fs::path& shownAs,
                          const fs::path& restoreTo) {
  const std::lock_guard<std::mutex> guard(temporariesLock());
  temporaries().push_back({pathText(path), folder, pathText(shownAs), pathText(restoreTo)});
}

void file_calls::holdStaging(const fs::path& path, std::intptr_t hold) {
  const std::lock_guard<std::mutex> guard(temporariesLock());
  const std::string text = pathText(path);
  for (Temporary& t : temporaries()) {
    if (t.path == text) t.hold = hold;
  }
}

namespace {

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

}  // namespace

void file_calls::forget(const fs::path& path) {
  const std::lock_guard<std::mutex> guard(temporariesLock());
  auto& list = temporaries();
  const std::string text = pathText(path);
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&text](const Temporary& t) { return t.path == text; }),
             list.end());
}

namespace {

// ---- reading ----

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
      if (!input.copy.empty()) os::removeFile(input.copy);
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
    const std::optional<os::FileStatus> status = os::fileStatus(path);
    if (!isPipeOrDevice(status)) return nullptr;
    // A pipe is one whatever name reaches it (/dev/fd/N, /dev/stdin, a
    // FIFO's path); a terminal or another device by its device number.
    key = std::to_string(status->device) + ":" + std::to_string(status->inode) + ":" +
          std::to_string(status->specialDevice);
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
  const std::optional<os::FileStatus> status = os::fileStatus(path);
  if (status && status->kind == os::FileKind::kRegular && status->size > limit.bytes) {
    tooLarge(path, limit.kind, limit.bytes, status->size);
  }
}

}  // namespace

std::ostream& file_calls::standardOutput() { return *gStandardOutput; }

std::optional<os::FileIdentity> file_calls::identityOf(const fs::path& path) {
  if (path.empty() || isStandardStream(path)) return std::nullopt;
  return os::fileIdentity(path);
}

fs::path pathFromUtf8(const std::string& text) {
  try {
    return fs::u8path(text);
  } catch (const fs::filesystem_error&) {
    usageError("the name " + printable(text) + " is not UTF-8 text");
  }
}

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
  const std::optional<os::FileStatus> status = os::fileStatus(path);
  if (!status) {
    if (errno == ENOENT || errno == ENOTDIR) failIn(displayPath(path), 0, "no such file");
    failIn(displayPath(path), 0, "cannot be read: " + reasonOf(errno));
  }
  if (status->kind == os::FileKind::kDirectory) {
    failIn(displayPath(path), 0, "is a directory, not a file");
  }
  if (status->kind != os::FileKind::kRegular && !isPipeOrDevice(status)) {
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
  const fs::path copy =
      fs::temp_directory_path(error) / pathFromUtf8(".trackercomp-input-" + uniqueSuffix());
  // Removed at exit, or by an interrupt.
  remember(copy, false);
  stream = streamInputOf(path);
  stream->copy = copy;
  const int fd = os::openFile(copy, os::Open::kCreateNew, 0600);
  int code = fd < 0 ? errno : 0;
  if (fd >= 0) {
    code = os::writeAll(fd, bytes.data(), bytes.size());
    os::closeFile(fd);
  }
  if (code != 0) failIn(displayPath(path), 0, "cannot be copied for the library: " + reasonOf(code));
  return copy;
}

std::wstring widePath(const fs::path& path) {
  std::wstring wide;
  if (!os::wideName(path, wide)) {
    failIn(displayPath(path), 0,
           "the name is not UTF-8 text; the library takes file names as UTF-8 (rename the file "
           "or give it through a link with such a name)");
  }
  const fs::path readable = libraryPath(path);
  if (readable != path) os::wideName(readable, wide);
  return wide;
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
    const std::optional<os::FileIdentity> written = identityOf(output.path);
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
    const std::optional<os::FileIdentity> written = identityOf(folder.path);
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
    os::releaseBeforeRemoval(temporary.hold);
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

// Ends the process with `status` once the temporaries are gone.
void removeTemporariesAndEnd(int status) {
  const std::lock_guard<std::mutex> guard(temporariesLock());
  removeTemporaries();
  os::endProcess(status);
}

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
  os::onTerminationSignals(removeTemporariesAndEnd);
}

}  // namespace tctools
