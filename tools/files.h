// Files as the tool reads and writes them.
//
// Inputs are read whole and never modified. Outputs are never half-written:
// a single file is written under a temporary name in its own directory and
// renamed over the target when it is complete; a set of files (an output
// folder) is collected in a staging folder and moved into place at the end.
// A command that fails leaves the previous outputs as they were and removes
// its temporary files. Temporary and staged paths are absolute, so that they
// stay valid when a command changes the current directory (the library
// writes its data-collection files there).
#ifndef TRACKERCOMP_TOOLS_FILES_H
#define TRACKERCOMP_TOOLS_FILES_H

#include <filesystem>
#include <string>
#include <vector>

namespace tctools {

namespace fs = std::filesystem;

// The path as the message of an error shows it.
std::string displayPath(const fs::path& path);

// The whole file as bytes; a failure naming the file when it is missing,
// a directory or unreadable.
std::string readInputFile(const fs::path& path);

// The file's lines without their line ends (CR LF or LF).
std::vector<std::string> readInputLines(const fs::path& path);

// Fails unless `path` names an existing regular file.
void requireInputFile(const fs::path& path);

// The wide form the library's file operations take.
std::wstring widePath(const fs::path& path);

// One output file, written under a temporary name beside the target.
class OutputFile {
 public:
  explicit OutputFile(fs::path target);
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const fs::path& target() const { return target_; }
  // Where the content goes until commit (for writers that take a path).
  const fs::path& temporary() const { return temporary_; }
  // Writes `bytes` as the whole content of the temporary file.
  void write(const std::string& bytes);
  // Renames the temporary file over the target.
  void commit();

 private:
  fs::path target_;  // as given, for messages
  fs::path absoluteTarget_;
  fs::path temporary_;
  bool committed_ = false;
};

// Writes a whole file atomically (OutputFile in one step).
void writeOutputFile(const fs::path& target, const std::string& bytes);

// An output folder filled through a staging folder.
//
// A target that does not exist yet is created by renaming the staging
// folder (a sibling of it) at commit. An existing target folder receives
// the staged files one rename each, replacing files of the same name and
// keeping the others.
class OutputDir {
 public:
  explicit OutputDir(fs::path target);
  ~OutputDir();  // removes the staging folder unless committed
  OutputDir(const OutputDir&) = delete;
  OutputDir& operator=(const OutputDir&) = delete;

  // The target as given (for messages).
  const fs::path& target() const { return target_; }
  const fs::path& staging() const { return staging_; }
  fs::path file(const std::string& name) const { return staging_ / name; }
  void commit();

 private:
  fs::path target_;
  fs::path absoluteTarget_;
  fs::path staging_;
  bool targetExisted_ = false;
  bool committed_ = false;
};

// Makes `dir` the current directory for the scope: the library writes its
// data-collection files there.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const fs::path& dir);
  ~ScopedCurrentDir();
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

 private:
  fs::path previous_;
};

// ": <what the system said>" after a failed open or write, or nothing when
// it said nothing.
std::string systemReason();

// A name unique to this process and call, for temporary files and folders.
std::string uniqueSuffix();

// Copies an input file to `target` (used to work on copies of parameter files).
void copyInputFile(const fs::path& source, const fs::path& target);

}  // namespace tctools

#endif
