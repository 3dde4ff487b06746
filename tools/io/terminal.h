// Whether the error stream is a terminal, and a progress line for long runs.
#ifndef TRACKERCOMP_TOOLS_TERMINAL_H
#define TRACKERCOMP_TOOLS_TERMINAL_H

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <string>

namespace tctools {

bool errorStreamIsTerminal();

// Rewrites one line on the error stream with the percentage done; silent
// unless enabled (the error stream is a terminal) and the run is long
// enough to be worth watching.
class Progress {
 public:
  Progress(std::ostream& err, bool enabled, std::string label, std::size_t total);
  // Progress through an input by the bytes its line reader has read: a bar
  // with the share done, the rate and the time left when its size is known
  // (a regular file), the bytes read and the rate for a stream. update()'s
  // count is then only the tick that lets it look.
  Progress(std::ostream& err, bool enabled, std::string label,
           const std::filesystem::path& input);
  ~Progress();  // erases the line, so that what follows starts clean
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void update(std::size_t done);

 private:
  std::ostream& err_;
  bool active_;
  std::string label_;
  std::size_t total_;
  int lastPercent_ = -1;
  std::size_t shownLength_ = 0;  // of the line on the terminal now
  // By input: its name, its size (0: a stream) and when the run started.
  void updateByInput();
  void show(const std::string& line);
  std::filesystem::path input_;
  bool byInput_ = false;
  unsigned long long inputSize_ = 0;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point shownAt_;
  std::size_t ticks_ = 0;
};

}  // namespace tctools

#endif
