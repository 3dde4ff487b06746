// Small helpers shared by the test programs: a scratch directory that
// cleans up after itself, a scoped change of the current directory (the ADM
// module writes its data files there), and whole-file reads and writes.
#ifndef TRACKERCOMP_TESTS_SUPPORT_TEST_SUPPORT_H
#define TRACKERCOMP_TESTS_SUPPORT_TEST_SUPPORT_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace tcsupport {

// Creates a uniquely named directory for the lifetime of an object, switches the process's current
// directory for a scope, and moves whole files to and from strings as raw bytes. The two guard
// classes undo their change in the destructor and cannot be copied, so each change is undone once.
// Declare a CurrentDirGuard after the TempDir it enters: it is then destroyed first, and the
// process has left the directory before it is removed.
class TempDir {
 public:
  TempDir() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::filesystem::path candidate =
          base / ("trackercomp-test-" + std::to_string(stamp) + "-" +
                  std::to_string(counter++));
      // With an error code, a name already taken returns false instead of throwing, and the next
      // attempt gets a fresh counter value.
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) {
        path_ = candidate;
        return;
      }
    }
    throw std::runtime_error("cannot create a temporary directory");
  }
  ~TempDir() {
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string path() const { return path_.string(); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  // Names of the entries in the directory, sorted.
  std::vector<std::string> entries() const { return entriesOf(path_.string()); }
  static std::vector<std::string> entriesOf(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no particular order, so sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

class CurrentDirGuard {
 public:
  explicit CurrentDirGuard(const std::string& path) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~CurrentDirGuard() {
    std::error_code error;
    std::filesystem::current_path(previous_, error);
  }
  CurrentDirGuard(const CurrentDirGuard&) = delete;
  CurrentDirGuard& operator=(const CurrentDirGuard&) = delete;

 private:
  std::filesystem::path previous_;
};

// A file that cannot be opened yields an empty string, not an exception.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Each char becomes one wchar_t with no decoding, which suits ASCII text only.
inline std::wstring widen(const std::string& narrow) {
  return std::wstring(narrow.begin(), narrow.end());
}

}  // namespace tcsupport

#endif
