#include "tools/files.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "tools/errors.h"

namespace tctools {

std::string displayPath(const fs::path& path) { return path.string(); }

std::string systemReason() {
  const int code = errno;
  if (code == 0) return std::string();
  return ": " + std::generic_category().message(code);
}

void requireInputFile(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (!fs::exists(status)) failIn(displayPath(path), 0, "no such file");
  if (fs::is_directory(status)) failIn(displayPath(path), 0, "is a directory, not a file");
  if (!fs::is_regular_file(status)) failIn(displayPath(path), 0, "is not a regular file");
}

std::string readInputFile(const fs::path& path) {
  requireInputFile(path);
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) failIn(displayPath(path), 0, "cannot be opened for reading" + systemReason());
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) failIn(displayPath(path), 0, "read error");
  return content.str();
}

std::vector<std::string> readInputLines(const fs::path& path) {
  const std::string bytes = readInputFile(path);
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start < bytes.size()) {
    std::string::size_type end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::wstring widePath(const fs::path& path) { return path.wstring(); }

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

fs::path parentOrCurrent(const fs::path& path) {
  const fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

void requireWritableParent(const fs::path& target) {
  const fs::path parent = parentOrCurrent(target);
  std::error_code error;
  if (!fs::is_directory(parent, error)) {
    failIn(displayPath(target), 0,
           "cannot be written: folder " + displayPath(parent) + " does not exist");
  }
}

}  // namespace

OutputFile::OutputFile(fs::path target) : target_(std::move(target)) {
  std::error_code error;
  if (fs::is_directory(target_, error)) {
    failIn(displayPath(target_), 0, "is a directory; give a file name");
  }
  requireWritableParent(target_);
  temporary_ = fs::absolute(parentOrCurrent(target_), error) /
               ("." + target_.filename().string() + ".partial-" + uniqueSuffix());
  if (error) failIn(displayPath(target_), 0, "cannot be resolved: " + error.message());
  // The rename at commit must not depend on the directory current then.
  absoluteTarget_ = temporary_.parent_path() / target_.filename();
}

OutputFile::~OutputFile() {
  if (!committed_) {
    std::error_code error;
    fs::remove(temporary_, error);
  }
}

void OutputFile::write(const std::string& bytes) {
  errno = 0;
  std::ofstream out(temporary_, std::ios::binary | std::ios::trunc);
  if (!out) failIn(displayPath(target_), 0, "cannot be written" + systemReason());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (!out) failIn(displayPath(target_), 0, "write error" + systemReason());
}

void OutputFile::commit() {
  std::error_code error;
  if (!fs::is_regular_file(temporary_, error)) {
    failIn(displayPath(target_), 0, "was not produced");
  }
  fs::rename(temporary_, absoluteTarget_, error);
  if (error) failIn(displayPath(target_), 0, "cannot be replaced: " + error.message());
  committed_ = true;
}

void writeOutputFile(const fs::path& target, const std::string& bytes) {
  OutputFile file(target);
  file.write(bytes);
  file.commit();
}

OutputDir::OutputDir(fs::path target) : target_(std::move(target)) {
  std::error_code error;
  absoluteTarget_ = fs::absolute(target_, error);
  if (error) failIn(displayPath(target_), 0, "cannot be resolved: " + error.message());
  const fs::file_status status = fs::status(absoluteTarget_, error);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) {
      failIn(displayPath(target_), 0, "exists and is not a folder");
    }
    targetExisted_ = true;
    staging_ = absoluteTarget_ / (".trackercomp-partial-" + uniqueSuffix());
  } else {
    // "out/" names the folder "out".
    if (absoluteTarget_.filename().empty()) absoluteTarget_ = absoluteTarget_.parent_path();
    const fs::path parent = absoluteTarget_.parent_path();
    fs::create_directories(parent, error);
    if (error) failIn(displayPath(parent), 0, "cannot create the folder: " + error.message());
    staging_ = parent / ("." + absoluteTarget_.filename().string() + ".partial-" + uniqueSuffix());
  }
  fs::create_directory(staging_, error);
  if (error) failIn(displayPath(target_), 0, "cannot create a folder there: " + error.message());
}

OutputDir::~OutputDir() {
  if (!committed_) {
    std::error_code error;
    fs::remove_all(staging_, error);
  }
}

void OutputDir::commit() {
  std::error_code error;
  if (!targetExisted_) {
    fs::rename(staging_, absoluteTarget_, error);
    if (error) failIn(displayPath(target_), 0, "cannot be created: " + error.message());
    committed_ = true;
    return;
  }
  for (const auto& entry : fs::directory_iterator(staging_)) {
    const fs::path destination = absoluteTarget_ / entry.path().filename();
    if (fs::is_directory(destination, error) && !entry.is_directory()) {
      failIn(displayPath(destination), 0, "is a folder; cannot replace it with a file");
    }
    fs::rename(entry.path(), destination, error);
    if (error) failIn(displayPath(destination), 0, "cannot be written: " + error.message());
  }
  fs::remove_all(staging_, error);
  committed_ = true;
}

ScopedCurrentDir::ScopedCurrentDir(const fs::path& dir) : previous_(fs::current_path()) {
  std::error_code error;
  fs::current_path(dir, error);
  if (error) failIn(displayPath(dir), 0, "cannot change into the folder: " + error.message());
}

ScopedCurrentDir::~ScopedCurrentDir() {
  std::error_code error;
  fs::current_path(previous_, error);
}

void copyInputFile(const fs::path& source, const fs::path& target) {
  writeOutputFile(target, readInputFile(source));
}

}  // namespace tctools
