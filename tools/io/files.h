// Files as the tool reads and writes them.
//
// Inputs are read and never modified. A path is made from the UTF-8 text
// the user typed (pathFromUtf8; any folder name works, in any script); the
// library receives it as UTF-8. "-" names the
// standard input or output, and pipes and terminals may be read and written
// like files.
//
// Outputs are never half-written: a single file is written under a
// temporary name in the folder of the file it replaces (through symbolic
// links, to their target), synced, and renamed over that file when it is
// complete, keeping the old file's mode and, where permitted, its owner.
// A pipe or a terminal is written in place, as a stream. A set of files
// (an output folder) is collected in a staging folder and moved into place
// at the end. A command that fails, or is interrupted, leaves the previous
// outputs as they were and removes its temporary files. Temporary and
// staged paths are absolute: they are named from the target's folder, which
// a relative target such as "out" or "." leaves unsaid.
//
// The calls to the operating system go through platform/tool/.
#ifndef TRACKERCOMP_TOOLS_FILES_H
#define TRACKERCOMP_TOOLS_FILES_H

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "trackercomp/platform_services.h"

namespace tctools {

namespace fs = std::filesystem;

// The path that a UTF-8 text names: every option value (the program's
// arguments are UTF-8 on Windows too) and every name the tool composes.
// Windows reads a path made from a plain narrow string in the ANSI code
// page instead, which has no place for most letters; POSIX takes the
// bytes as they are. A text that is not UTF-8 is refused as a usage error
// on Windows, where it can name no file.
fs::path pathFromUtf8(const std::string& text);

// The path as the message of an error shows it: control characters and
// bytes that are not UTF-8 escaped, so that a file name cannot steer the
// terminal.
std::string displayPath(const fs::path& path);

// True for "-", the standard input or output.
bool isStandardStream(const fs::path& path);

// The streams "-" reads and writes (runTool sets them for each command,
// and forgets what the last one read).
void setStandardStreams(std::istream& in, std::ostream& out);

// The longest line (or token, which a line holds) any reader of the tool
// takes: a longer one is refused with its line number before more of it is
// read. The tracker's files have lines of a few hundred bytes. The same
// limit as the library's readers.
using tcplat::kMaxLineBytes;

// The largest input read whole, for the message that refuses a larger one
// ("larger than a PRM file can be").
struct WholeInputLimit {
  std::size_t bytes;
  const char* kind;
};
// The largest file of each kind, with room to spare: a PRM file has four
// tables of at most 32000 rows of a few numbers (about 13 MB at most), a
// B-spline file at most 199 segments, an INI file some sixty lines, an XML
// table a few lists of stored points; a landform grid is the largest kind
// (a million coefficients and more).
inline constexpr WholeInputLimit kPrmLimit{std::size_t{16} << 20, "a PRM file"};
inline constexpr WholeInputLimit kIniLimit{std::size_t{1} << 20, "a tracker INI file"};
inline constexpr WholeInputLimit kBSplineLimit{std::size_t{1} << 20, "an ADM B-spline file"};
inline constexpr WholeInputLimit kFlyTableLimit{std::size_t{16} << 20,
                                                "an XML ADM parameter table"};
inline constexpr WholeInputLimit kLandformLimit{std::size_t{32} << 20, "a landform file"};
// Any input read whole: the largest the tracker's file kinds can be.
inline constexpr WholeInputLimit kAnyInput{std::size_t{32} << 20, "a file of the tracker"};

// The whole file as bytes; a failure naming the file when it is missing,
// a directory, unreadable or larger than `limit` (a regular file is then
// not read at all, a stream no further than the limit).
//
// An input that is not a regular file ("-", a pipe, <(...), a named FIFO,
// a terminal) is opened once: its bytes are kept, so that reading it again
// gives the same bytes, and the library reads a copy of them (libraryPath).
// One read line by line (InputLines) before it was read whole cannot be
// read again (a usage error).
std::string readInputFile(const fs::path& path, const WholeInputLimit& limit = kAnyInput);

// The same without a leading UTF-8 byte-order mark (text files).
std::string readInputText(const fs::path& path, const WholeInputLimit& limit = kAnyInput);

// The file's lines without their line ends (CR LF or LF) and without a
// leading UTF-8 byte-order mark; refused as readInputFile refuses it.
std::vector<std::string> readInputLines(const fs::path& path,
                                        const WholeInputLimit& limit = kAnyInput);

// An input read line by line, for files too long to hold: the same lines
// readInputLines gives, one at a time. A line longer than kMaxLineBytes is
// refused with its line number.
class InputLines {
 public:
  explicit InputLines(const fs::path& path);
  ~InputLines();
  InputLines(const InputLines&) = delete;
  InputLines& operator=(const InputLines&) = delete;
  // The next line; false at the end of the input.
  bool next(std::string& line);
  // The same without a copy: valid until the next call.
  bool next(std::string_view& line);
  // File line (from 1) of the line next() gave last.
  long lineNumber() const { return lineNumber_; }

 private:
  bool fill();
  fs::path path_;
  std::shared_ptr<std::atomic<unsigned long long>> bytesRead_;
  std::istream* in_ = nullptr;
  std::unique_ptr<std::istream> owned_;
  std::string buffer_;
  std::size_t start_ = 0;
  bool ended_ = false;
  long lineNumber_ = 0;
};

// The bytes the line readers (InputLines) have read so far of `path`, for
// a progress line; 0 before any.
unsigned long long bytesReadOf(const fs::path& path);

// Fails unless `path` names something that can be read as a file: a
// regular file, a pipe, a terminal or "-".
void requireInputFile(const fs::path& path);

// The wide form the library's file operations take (UTF-8 decoded); a
// failure naming the file when its name is not UTF-8. The library reads
// files by name: a stream ("-", a pipe) is first copied into a file.
std::wstring widePath(const fs::path& path);
// A name the library can open for `path`: the path itself, or the copy of
// a stream.
fs::path libraryPath(const fs::path& path);

// An input, an output file or an output folder, with the option that named it.
struct NamedPath {
  std::string option;
  fs::path path;
};

// Usage error (naming both options) when an output file is the same file
// as an input (same device and inode, whatever the names), an output
// folder holds an input, or two inputs are the standard input.
void requireSeparateOutputs(const std::vector<NamedPath>& inputs,
                            const std::vector<NamedPath>& outputFiles,
                            const std::vector<NamedPath>& outputFolders = {});
// The same for a command that only reads: "-" named by two inputs.
inline void requireSeparateInputs(const std::vector<NamedPath>& inputs) {
  requireSeparateOutputs(inputs, {});
}

// One output file: written under a temporary name beside the file it
// replaces and renamed over it at commit; "-", a pipe or a terminal is
// written directly.
class OutputFile {
 public:
  explicit OutputFile(fs::path target);
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const fs::path& target() const { return target_; }
  // The output is a stream (standard output, a pipe, a terminal): messages
  // about it belong on the error stream.
  bool streams() const { return mode_ != Mode::kFile; }
  // Where the content goes until commit (for writers that take a path).
  const fs::path& temporary() const { return temporary_; }
  // Appends to the content (buffered).
  void append(const char* data, std::size_t size);
  void append(const std::string& bytes) { append(bytes.data(), bytes.size()); }
  // Writes `bytes` as the whole content into the temporary file (where a
  // writer that takes the path may go on with it); once, instead of append.
  void write(const std::string& bytes);
  // Makes the content the file's: syncs the temporary file, gives it the
  // mode and owner of the file it replaces and renames it over that file.
  void commit();

 private:
  enum class Mode { kFile, kStandardOutput, kDevice };
  void open();
  void flush();
  void closeFile();
  [[noreturn]] void writeFailed(int code) const;
  fs::path target_;    // as given, for messages
  fs::path resolved_;  // absolute, through symbolic links
  fs::path temporary_;
  Mode mode_ = Mode::kFile;
  bool replaces_ = false;  // a regular file is there
  unsigned fileMode_ = 0;
  long owner_ = -1, group_ = -1;
  int fd_ = -1;
  bool opened_ = false;
  std::string buffer_;
  bool committed_ = false;
};

// Flushes the standard output (or the stream given for it); a failure
// naming it when the flush or an earlier write failed, a closed-output
// stop when its reader went away.
void flushStandardOutput(std::ostream& out);

// Writes a whole file atomically (OutputFile in one step).
void writeOutputFile(const fs::path& target, const std::string& bytes);

namespace os {
class FolderHold;
}

// An output folder filled through a staging folder beside it.
//
// At commit the staging folder takes the target's place in one rename, so
// the folder holds this run's files and nothing else. A target that holds
// files is refused (usage error) unless `replaceContents` (--force); then
// it is moved aside at commit and removed after the rename. The run holds
// its staging folder while it fills it, and removes the staging folders of
// the same target that no run holds (left by a run that was killed).
class OutputDir {
 public:
  explicit OutputDir(fs::path target, bool replaceContents = false);
  ~OutputDir();  // removes the staging folder unless committed
  OutputDir(const OutputDir&) = delete;
  OutputDir& operator=(const OutputDir&) = delete;

  // The target as given (for messages).
  const fs::path& target() const { return target_; }
  const fs::path& staging() const { return staging_; }
  fs::path file(const std::string& name) const { return staging_ / pathFromUtf8(name); }
  void commit();

 private:
  fs::path target_;
  fs::path absoluteTarget_;
  fs::path staging_;
  std::unique_ptr<os::FolderHold> hold_;
  bool targetExisted_ = false;
  unsigned folderMode_ = 0;
  bool committed_ = false;
};

// ": <what the system said>" after a failed open or write, or nothing when
// it said nothing.
std::string systemReason();

// A name unique to this process and call, for temporary files and folders.
std::string uniqueSuffix();

// Copies an input file to `target` (used to work on copies of parameter files).
void copyInputFile(const fs::path& source, const fs::path& target);

// From here on, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2
// and SIGALRM remove the temporary files and staging folders of the outputs
// being written and end the program with 128 + the signal (130 for Ctrl-C).
// A write into a pipe whose reader is gone fails with EPIPE instead of the
// signal and ends the command the same way (exit 141). For the program, not
// for in-process tests: it starts a thread that waits for the signals. The
// same removal runs when a library ends the process with exit().
void removeTemporariesOnInterrupt();

}  // namespace tctools

#endif
