#include "tools/terminal.h"

#include <cstdio>
#include <ostream>

#include "platform/platform.h"

namespace tctools {

namespace {
// Inputs shorter than this finish before a progress line would help.
constexpr std::size_t kWorthShowing = 20000;
}  // namespace

bool errorStreamIsTerminal() { return tcplat::isTerminal(stderr); }

Progress::Progress(std::ostream& err, bool enabled, std::string label, std::size_t total)
    : err_(err),
      active_(enabled && total >= kWorthShowing),
      label_(std::move(label)),
      total_(total) {}

// Also on a failure: the one-line message comes next, and a "done" there
// would say the opposite.
Progress::~Progress() {
  if (active_ && shownLength_ > 0)
    err_ << "\r" << std::string(shownLength_, ' ') << "\r" << std::flush;
}

void Progress::update(std::size_t done) {
  if (!active_ || total_ == 0) return;
  const int percent = static_cast<int>(done * 100 / total_);
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  const std::string line = label_ + ": " + std::to_string(percent) + " % (" + std::to_string(done) +
                           " of " + std::to_string(total_) + ")";
  shownLength_ = line.size();
  err_ << "\r" << line << std::flush;
}

}  // namespace tctools
