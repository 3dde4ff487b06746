#include "tools/terminal.h"

#include <ostream>

// The one operating-system question the tool asks.
#if defined(_WIN32)
#include <io.h>
#include <stdio.h>
#define TRACKERCOMP_ISATTY(fd) _isatty(fd)
#define TRACKERCOMP_STDERR_FD 2
#else
#include <unistd.h>
#define TRACKERCOMP_ISATTY(fd) isatty(fd)
#define TRACKERCOMP_STDERR_FD STDERR_FILENO
#endif

namespace tctools {

namespace {
// Inputs shorter than this finish before a progress line would help.
constexpr std::size_t kWorthShowing = 20000;
}  // namespace

bool errorStreamIsTerminal() { return TRACKERCOMP_ISATTY(TRACKERCOMP_STDERR_FD) != 0; }

Progress::Progress(std::ostream& err, bool enabled, std::string label, std::size_t total)
    : err_(err),
      active_(enabled && total >= kWorthShowing),
      label_(std::move(label)),
      total_(total) {}

Progress::~Progress() {
  if (active_ && lastPercent_ >= 0) err_ << "\r" << label_ << ": done.    " << std::endl;
}

void Progress::update(std::size_t done) {
  if (!active_ || total_ == 0) return;
  const int percent = static_cast<int>(done * 100 / total_);
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  err_ << "\r" << label_ << ": " << percent << " % (" << done << " of " << total_ << ")"
       << std::flush;
}

}  // namespace tctools
