// Where the tool's plots go: the PLplot device for each file name, the
// sink PLplot writes into (which keeps the first write failure), PLplot's
// own files where the tool must point it at them, and the heat map's image
// in the SVG of a PLplot without cairo. Private to tools/plot: plot.cpp
// draws, plot_output.cpp holds the rest.
#ifndef TRACKERCOMP_TOOLS_PLOT_INTERNAL_PLOT_OUTPUT_H
#define TRACKERCOMP_TOOLS_PLOT_INTERNAL_PLOT_OUTPUT_H

#include <plplot.h>

#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "platform/tool/tool_platform.h"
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
// The build says whether its PLplot has the cairo driver (the Windows
// build's is cross-built without it): without it, no PNG.
#if !defined(TRACKERCOMP_PLOT_CAIRO)
#error "the build defines TRACKERCOMP_PLOT_CAIRO for tools/plot (tools/CMakeLists.txt)"
#elif TRACKERCOMP_PLOT_CAIRO
inline constexpr bool kCairo = true;
#else
inline constexpr bool kCairo = false;
#endif
inline constexpr const char* kPngDevice = kCairo ? "pngcairo" : nullptr;
inline constexpr const char* kSvgImageDevice = kCairo ? "svgcairo" : "svg";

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
// PLplot ends the process when it cannot open its output file; test the
// temporary name first so that the command fails with a message instead.
void requireCreatable(const OutputFile& file);

// Points PLplot at its files before the first plot where the tool must
// (os::plotDataFolder); a PLPLOT_LIB of the user's own is kept.
void pointPlplotAtItsData();

// PLplot's own SVG driver (a PLplot without cairo) draws an image as one
// polygon per sample: some 77,000 for a default landform plot, 20 MB,
// 200 MB at the highest resolution. The heat map goes into the SVG as one
// embedded PNG image instead, as the cairo driver draws it: the drawing
// leaves the image out and notes it here, and the SVG is given the image
// below everything else once PLplot has written it.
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

// Where PLplot writes a plot: a stream on the temporary file that keeps
// the first write failure where the system lets it (os::LibraryStream),
// so that a full disk fails the command instead of leaving a cut plot.
class PlotSink {
 public:
  explicit PlotSink(const OutputFile& file) : target_(file.target()) {
    const int code = stream_.open(file.temporary());
    if (code < 0) fail("out of memory");
    if (code > 0) failIn(displayPath(target_), 0, "cannot be written: " + reasonOf(code));
  }
  PlotSink(const PlotSink&) = delete;
  PlotSink& operator=(const PlotSink&) = delete;

  // For PLplot, which closes it at the end of the plot.
  FILE* stream() { return stream_.handOver(); }
  // After the plot: fails naming the file with the first failure seen.
  void requireComplete() const {
    const os::LibraryStream::Outcome outcome = stream_.outcome();
    if (!outcome.finished) {
      failIn(displayPath(target_), 0, "the plotting library did not finish it");
    }
    if (outcome.error != 0) {
      failIn(displayPath(target_), 0, "write error: " + reasonOf(outcome.error));
    }
  }

 private:
  fs::path target_;
  os::LibraryStream stream_;
};

}  // namespace plot_output
}  // namespace tctools

#endif
