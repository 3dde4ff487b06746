// Whether the error stream is a terminal, and a progress line for long runs.
#ifndef TRACKERCOMP_TOOLS_TERMINAL_H
#define TRACKERCOMP_TOOLS_TERMINAL_H

#include <cstddef>
#include <iosfwd>
#include <string>

namespace tctools {

bool errorStreamIsTerminal();

// Rewrites one line on the error stream with the percentage done; silent
// unless enabled and the run is long enough to be worth watching.
class Progress {
 public:
  Progress(std::ostream& err, bool enabled, std::string label, std::size_t total);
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
};

}  // namespace tctools

#endif
