// Helpers shared by the fuzz targets: one scratch directory per fuzzing
// process (the readers take paths, so every input goes through a real
// file), whole-file writes, and the minimal PRM file that the targets which
// need a loaded parameter manager start from.
//
// The scratch directory lives on /dev/shm when that exists: the rewrites
// sync their temporary file, which on a disk costs milliseconds per input.
#ifndef TRACKERCOMP_FUZZ_FUZZ_SUPPORT_H
#define TRACKERCOMP_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tcfuzz {

inline std::filesystem::path makeScratchDir() {
  std::error_code error;
  std::filesystem::path base = "/dev/shm";
  if (const char* chosen = std::getenv("TRACKERCOMP_FUZZ_SCRATCH")) base = chosen;
  if (!std::filesystem::is_directory(base, error)) base = std::filesystem::temp_directory_path();
  for (unsigned attempt = 0;; ++attempt) {
    std::filesystem::path candidate =
        base / ("trackercomp-fuzz-" + std::to_string(static_cast<unsigned long>(std::rand())) +
                "-" + std::to_string(attempt));
    if (std::filesystem::create_directory(candidate, error)) return candidate;
    if (attempt > 1000) std::abort();  // no writable scratch space: nothing to fuzz
  }
}

// Created at the first use, removed when the process exits normally (a
// crashing input leaves it behind for inspection).
class ScratchDir {
 public:
  static const ScratchDir& instance() {
    static const ScratchDir dir;
    return dir;
  }
  std::string path() const { return path_.string(); }
  std::string file(const char* name) const { return (path_ / name).string(); }
  ~ScratchDir() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }

 private:
  ScratchDir() : path_(makeScratchDir()) {}
  std::filesystem::path path_;
};

inline bool writeBytes(const std::string& path, const void* data, std::size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = (size == 0 || std::fwrite(data, 1, size, file) == size);
  return std::fclose(file) == 0 && ok;
}

inline bool readBytes(const std::string& path, std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bytes.clear();
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  std::fclose(file);
  return true;
}

// The scratch paths are plain ASCII, so widening byte by byte is exact.
inline std::wstring widen(const std::string& narrow) {
  return std::wstring(narrow.begin(), narrow.end());
}

// Stops the run with a message: an invariant of the reader was broken.
[[noreturn]] inline void fail(const char* what, int code = 0) {
  std::fprintf(stderr, "fuzz invariant broken: %s (code %d)\n", what, code);
  std::fflush(stderr);
  std::abort();
}

// A rewrite keeps the UTF-8 byte-order mark a file had and gives none to a
// file that had none: a file that gained one would read differently.
inline void checkMarkKept(const std::uint8_t* input, std::size_t size, const std::string& output) {
  const auto marked = [](const char* bytes, std::size_t length) {
    return length >= 3 && std::string(bytes, 3) == "\xEF\xBB\xBF";
  };
  if (marked(reinterpret_cast<const char*>(input), size) != marked(output.data(), output.size())) {
    fail("a rewrite changed whether the file begins with a byte-order mark");
  }
}

// Value counts of the 53 fixed PRM lines, in file order.
constexpr int kPrmLineValues[53] = {6, 6, 6, 6, 6, 6, 6, 6, 4, 4, 4, 2, 4, 4, 3, 4, 4, 4,
                                    4, 4, 1, 4, 4, 4, 4, 2, 11, 2, 2, 1, 6, 1, 1, 3, 1, 2,
                                    6, 6, 6, 6, 6, 6, 2, 4, 4, 4, 4, 2, 1, 4, 4, 6, 8};

// The identifier that the generated PRM file names for its ADM B-spline
// file; the B-spline corpus carries it.
constexpr const char* kSplineId = "FZ-BSPL-01";

// A small complete PRM file: every fixed line, encoder tables of two pairs,
// level tables of three points (tails of three values, no level
// parameters), a tagged section with a slope pair and a CTE value.
inline std::string minimalPrmText() {
  std::string text = "2.50\r\ncarried-text\r\nDEV-0001\r\n";
  text += kSplineId;
  text += "\r\n";
  auto line = [&text](int number) {
    const int count = kPrmLineValues[number - 1];
    for (int k = 0; k < count; ++k) {
      text += std::to_string(number) + "." + std::to_string(k + 1);
      text += (k + 1 < count) ? "\t" : "\r\n";
    }
  };
  for (int n = 1; n <= 41; ++n) line(n);
  text += "2\r\n0.0\t1.5\r\n180.0\t-2.0\r\n";           // azimuth table
  text += "2\r\n-60.0\t0.5\r\n80.0\t-0.25\r\n";          // elevation table
  text += "3\r\n-1.0\t-0.9\r\n0.0\t0.0\r\n1.0\t1.1\r\n-2.0\t2.0\t1.0\r\n----\r\n";  // level X
  text += "3\r\n-1.0\t-1.1\r\n0.0\t0.0\r\n1.0\t0.9\r\n-2.0\t2.0\t1.0\r\n----\r\n";  // level Y
  for (int n = 42; n <= 53; ++n) line(n);
  text += "[rztslope] 0.001\t-0.002\r\n[cte] 0.0000115\r\n";
  return text;
}

}  // namespace tcfuzz

#endif
