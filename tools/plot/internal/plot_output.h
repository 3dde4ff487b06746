// Where the tool's plots go: the PLplot device for each file name, the
// sink PLplot writes into (which keeps the first write failure), and on
// Windows PLplot's own files and the heat map's image in the SVG. Private to
// tools/plot: plot.cpp draws, plot_output.cpp holds the rest.
#ifndef TRACKERCOMP_TOOLS_PLOT_INTERNAL_PLOT_OUTPUT_H
#define TRACKERCOMP_TOOLS_PLOT_INTERNAL_PLOT_OUTPUT_H

#include <plplot.h>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "tools/io/files.h"
#include "tools/text/errors.h"

namespace tctools {
namespace plot_output {

inline std::string reasonOf(int code) { return std::generic_category().message(code); }

// Line plots go to SVG through PLplot's own driver everywhere: it writes
// text as text (searchable, copyable), where the cairo one draws glyph
// outlines. A heat map through that driver is a rectangle per sample (20 MB
// for the landform); the cairo driver embeds it as one image.
inline constexpr const char* kSvgDevice = "svg";
#ifdef _WIN32
// The Windows build's PLplot is cross-built without cairo: no PNG.
inline constexpr const char* kPngDevice = nullptr;
inline constexpr const char* kSvgImageDevice = "svg";
#else
inline constexpr const char* kPngDevice = "pngcairo";
inline constexpr const char* kSvgImageDevice = "svgcairo";
#endif

inline constexpr const char* kNoPngNote =
    "PNG output is not available in this build of trackercomp, whose PLplot has no cairo driver";

inline bool isPng(const fs::path& target) { return target.extension() == ".png"; }

inline const char* deviceFor(const fs::path& target) {
  if (isPng(target)) return kPngDevice;
  if (target.extension() == ".svg") return kSvgDevice;
  return nullptr;
}

// PLplot prompts on the terminal for a device it does not know; make sure
// the cairo driver is there before asking for it.
void requireDevice(const char* device);
int openForWriting(const fs::path& path);
// PLplot ends the process when it cannot open its output file; test the
// temporary name first so that the command fails with a message instead.
void requireCreatable(const OutputFile& file);

#ifdef _WIN32
// Points PLplot at its files before the first plot; a PLPLOT_LIB of the
// user's own is kept.
void pointPlplotAtItsData();

// PLplot's own SVG driver (the Windows build has no cairo) draws an image
// as one polygon per sample: some 77,000 for a default landform plot, 20 MB,
// 200 MB at the highest resolution. The heat map goes into the SVG as one
// embedded PNG image instead, as the cairo driver draws it on Linux: the
// drawing leaves the image out and notes it here, and the SVG is given the
// image below everything else once PLplot has written it.
struct EmbeddedImage {
  bool wanted = false;   // this plot is an SVG that takes the image
  bool pending = false;  // the drawing left one out
  // The viewport in normalised device coordinates (0..1, y up).
  PLFLT left = 0, right = 0, bottom = 0, top = 0;
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;  // rows from the top
};

EmbeddedImage& embeddedImage();
// Puts the noted image into the SVG PLplot wrote at `path`, under every
// other element (after the page's background), where the image would have
// been drawn.
void embedPendingImage(const fs::path& path, const fs::path& target);
#endif

#ifdef _WIN32
// Where PLplot writes a plot on Windows, which has no stream over functions
// of the tool's own: a plain stream on the temporary file, which PLplot
// closes at the end of the plot. A write failure that PLplot drops goes
// unseen here; a plot that was not written is caught by its size.
class PlotSink {
 public:
  explicit PlotSink(const OutputFile& file) : target_(file.target()), path_(file.temporary()) {
    stream_ = ::_wfopen(path_.c_str(), L"wb");
    if (stream_ == nullptr) failIn(displayPath(target_), 0, "cannot be written: " + reasonOf(errno));
  }
  ~PlotSink() {
    if (!handedOver_) std::fclose(stream_);
  }
  PlotSink(const PlotSink&) = delete;
  PlotSink& operator=(const PlotSink&) = delete;

  FILE* stream() {
    handedOver_ = true;
    return stream_;
  }
  void requireComplete() const {
    std::error_code error;
    if (fs::file_size(path_, error) == 0 || error) {
      failIn(displayPath(target_), 0, "the plotting library did not finish it");
    }
  }

 private:
  fs::path target_;
  fs::path path_;
  FILE* stream_ = nullptr;
  bool handedOver_ = false;
};
#else
// Where PLplot writes a plot: a stream of the tool's own over the temporary
// file. PLplot and cairo drop the result of every write; this stream keeps
// the first failure (and that of the sync and close when PLplot closes it),
// so that a full disk fails the command instead of leaving a cut plot.
class PlotSink {
 public:
  explicit PlotSink(const OutputFile& file) : target_(file.target()) {
    fd_ = openForWriting(file.temporary());
    if (fd_ < 0) failIn(displayPath(target_), 0, "cannot be written: " + reasonOf(errno));
    cookie_io_functions_t functions = {};
    functions.write = &PlotSink::write;
    functions.close = &PlotSink::close;
    stream_ = fopencookie(this, "w", functions);
    if (stream_ == nullptr) {
      ::close(fd_);
      fail("out of memory");
    }
  }
  ~PlotSink() {
    // PLplot closes the stream at the end of the plot; this is for a plot
    // that never began.
    if (!closed_ && stream_ != nullptr) std::fclose(stream_);
  }
  PlotSink(const PlotSink&) = delete;
  PlotSink& operator=(const PlotSink&) = delete;

  FILE* stream() const { return stream_; }
  // After the plot: fails naming the file with the first failure seen.
  void requireComplete() const {
    if (!closed_) failIn(displayPath(target_), 0, "the plotting library did not finish it");
    if (error_ != 0) failIn(displayPath(target_), 0, "write error: " + reasonOf(error_));
  }

 private:
  static ssize_t write(void* cookie, const char* data, std::size_t size) {
    auto* sink = static_cast<PlotSink*>(cookie);
    std::size_t left = size;
    while (left > 0 && sink->error_ == 0) {
      const ssize_t written = ::write(sink->fd_, data, left);
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) {
        sink->error_ = errno;
        break;
      }
      data += written;
      left -= static_cast<std::size_t>(written);
    }
    return sink->error_ == 0 ? static_cast<ssize_t>(size) : -1;
  }
  static int close(void* cookie) {
    auto* sink = static_cast<PlotSink*>(cookie);
    sink->closed_ = true;
    if (::fsync(sink->fd_) != 0 && sink->error_ == 0) sink->error_ = errno;
    if (::close(sink->fd_) != 0 && sink->error_ == 0 && errno != EINTR) sink->error_ = errno;
    return sink->error_ == 0 ? 0 : -1;
  }

  fs::path target_;
  int fd_ = -1;
  FILE* stream_ = nullptr;
  int error_ = 0;
  bool closed_ = false;
};
#endif

}  // namespace plot_output
}  // namespace tctools

#endif
