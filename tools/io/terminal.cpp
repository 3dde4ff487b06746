#include "tools/io/terminal.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <system_error>

#include "tools/io/files.h"
#include "trackercomp/platform_services.h"

namespace tctools {

namespace {
// Inputs shorter than this finish before a progress line would help.
constexpr std::size_t kWorthShowing = 20000;
constexpr unsigned long long kBytesWorthShowing = 4ull << 20;
// The clock is looked at once in this many samples, the line redrawn at
// most this often.
constexpr std::size_t kTicksPerLook = 4096;
constexpr auto kRedrawEvery = std::chrono::milliseconds(250);
constexpr int kBarWidth = 24;

std::string fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string megabytes(double bytes) { return fixed(bytes / (1 << 20), bytes < (10 << 20) ? 1 : 0); }

std::string duration(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  if (s < 60) return std::to_string(s) + " s";
  if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
  return std::to_string(s / 3600) + " h " + std::to_string(s / 60 % 60) + " min";
}
}  // namespace

bool errorStreamIsTerminal() { return tcplat::isTerminal(stderr); }

Progress::Progress(std::ostream& err, bool enabled, std::string label, std::size_t total)
    : err_(err),
      active_(enabled && total >= kWorthShowing),
      label_(std::move(label)),
      total_(total) {}

Progress::Progress(std::ostream& err, bool enabled, std::string label,
                   const std::filesystem::path& input)
    : err_(err), active_(false), label_(std::move(label)), total_(0), input_(input), byInput_(true) {
  if (!enabled) return;
  std::error_code error;
  const bool regular = std::filesystem::is_regular_file(input, error);
  inputSize_ = regular ? static_cast<unsigned long long>(std::filesystem::file_size(input, error))
                       : 0;
  if (error) inputSize_ = 0;
  // A small file is read before the line would help; a stream may be long.
  active_ = !regular || inputSize_ >= kBytesWorthShowing;
  started_ = shownAt_ = std::chrono::steady_clock::now();
}

// Also on a failure: the one-line message comes next, and a "done" there
// would say the opposite.
Progress::~Progress() {
  if (active_ && shownLength_ > 0)
    err_ << "\r" << std::string(shownLength_, ' ') << "\r" << std::flush;
}

void Progress::show(const std::string& line) {
  // A shorter line than the one before leaves no remains of it.
  const std::size_t clear = shownLength_ > line.size() ? shownLength_ - line.size() : 0;
  shownLength_ = line.size();
  err_ << "\r" << line << std::string(clear, ' ') << std::flush;
}

void Progress::updateByInput() {
  const auto now = std::chrono::steady_clock::now();
  if (now - shownAt_ < kRedrawEvery) return;
  shownAt_ = now;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  const double done = static_cast<double>(bytesReadOf(input_));
  const double rate = seconds > 0.0 ? done / seconds : 0.0;
  if (inputSize_ == 0) {
    show(label_ + ": " + megabytes(done) + " MB read, " + megabytes(rate) + " MB/s");
    return;
  }
  const double share = std::min(1.0, done / static_cast<double>(inputSize_));
  const int filled = static_cast<int>(share * kBarWidth);
  std::string line = label_ + " [" + std::string(static_cast<std::size_t>(filled), '#') +
                     std::string(static_cast<std::size_t>(kBarWidth - filled), '-') + "] " +
                     std::to_string(static_cast<int>(share * 100.0)) + " %  " + megabytes(rate) +
                     " MB/s";
  if (rate > 0.0) {
    line += ", " + duration((static_cast<double>(inputSize_) - done) / rate) + " left";
  }
  show(line);
}

void Progress::update(std::size_t done) {
  if (byInput_) {
    if (active_ && ++ticks_ % kTicksPerLook == 0) updateByInput();
    return;
  }
  if (!active_ || total_ == 0) return;
  const int percent = static_cast<int>(done * 100 / total_);
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  show(label_ + ": " + std::to_string(percent) + " % (" + std::to_string(done) + " of " +
       std::to_string(total_) + ")");
}

}  // namespace tctools
