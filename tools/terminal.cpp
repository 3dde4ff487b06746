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
