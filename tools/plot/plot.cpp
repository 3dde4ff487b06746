#include "tools/plot/plot.h"

#include <plplot.h>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <system_error>
#include <tuple>
#ifdef _WIN32
#include <windows.h>
#include <zlib.h>
#endif

#include "platform/platform.h"
#include "tools/io/files.h"
#include "tools/text/errors.h"

namespace tctools {

namespace {

std::string reasonOf(int code) { return std::generic_category().message(code); }

// cmap0 slots: background, ink, grid, markers, then one slot per series.
constexpr int kBackground = 0;
constexpr int kInk = 1;
constexpr int kGrid = 2;
constexpr int kMarker = 3;
constexpr int kFirstSeriesColor = 4;
constexpr int kColorSlots = 32;

void setColor(int slot, unsigned rgb) {
  plscol0(slot, static_cast<PLINT>((rgb >> 16) & 0xff), static_cast<PLINT>((rgb >> 8) & 0xff),
          static_cast<PLINT>(rgb & 0xff));
}

// Line plots go to SVG through PLplot's own driver everywhere: it writes
// text as text (searchable, copyable), where the cairo one draws glyph
// outlines. A heat map through that driver is a rectangle per sample (20 MB
// for the landform); the cairo driver embeds it as one image.
constexpr const char* kSvgDevice = "svg";
#ifdef _WIN32
// The Windows build's PLplot is cross-built without cairo: no PNG.
constexpr const char* kPngDevice = nullptr;
constexpr const char* kSvgImageDevice = "svg";
#else
constexpr const char* kPngDevice = "pngcairo";
constexpr const char* kSvgImageDevice = "svgcairo";
#endif

constexpr const char* kNoPngNote =
    "PNG output is not available in this build of trackercomp, whose PLplot has no cairo driver";

bool isPng(const fs::path& target) { return target.extension() == ".png"; }

const char* deviceFor(const fs::path& target) {
  if (isPng(target)) return kPngDevice;
  if (target.extension() == ".svg") return kSvgDevice;
  return nullptr;
}

#ifdef _WIN32
// PLplot reads its font and colour-map files from the folder that
// PLPLOT_LIB names, by narrow name (the ANSI code page); the Windows SDK
// keeps them in share\plplot beside the tool's bin folder, wherever the SDK
// was unpacked. The files PLplot cannot draw without.
constexpr const wchar_t* kPlplotDataFiles[] = {L"plstnd5.fnt", L"plxtnd5.fnt",
                                               L"cmap0_default.pal", L"cmap1_default.pal"};

// The narrow form of a wide name exactly as the ANSI code page writes it,
// or nothing when a letter has no place in it (never a look-alike).
std::optional<std::string> ansiForm(const std::wstring& wide) {
  if (wide.empty()) return std::nullopt;
  BOOL lossy = FALSE;
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0,
                                       nullptr, &lossy);
  if (size <= 0 || lossy) return std::nullopt;
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, &narrow[0], size, nullptr,
                      &lossy);
  if (lossy) return std::nullopt;
  narrow.resize(static_cast<std::size_t>(size - 1));
  return narrow;
}

// The folder of PLplot's files in a narrow form that opens them: the
// folder's own name in the ANSI code page, else its short (8.3) name; a
// failure naming the folder when neither reaches the files, before any
// output is made (PLplot would end the process instead).
std::string plplotDataFolder() {
  std::wstring exe(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, &exe[0], static_cast<DWORD>(exe.size()));
  if (length == 0 || length >= exe.size()) fail("the tool cannot tell where its own file is");
  exe.resize(length);
  const fs::path folder = fs::path(exe).parent_path().parent_path() / "share" / "plplot";
  std::vector<std::string> candidates;
  if (const std::optional<std::string> narrow = ansiForm(folder.wstring())) {
    candidates.push_back(*narrow);
  }
  std::wstring shortName(32768, L'\0');
  const DWORD shortLength =
      GetShortPathNameW(folder.c_str(), &shortName[0], static_cast<DWORD>(shortName.size()));
  if (shortLength > 0 && shortLength < shortName.size()) {
    shortName.resize(shortLength);
    if (const std::optional<std::string> narrow = ansiForm(shortName)) {
      candidates.push_back(*narrow);
    }
  }
  for (const std::string& candidate : candidates) {
    bool all = true;
    for (const wchar_t* name : kPlplotDataFiles) {
      const std::optional<std::string> file = ansiForm(name);
      FILE* probe = file ? std::fopen((candidate + "\\" + *file).c_str(), "rb") : nullptr;
      if (probe == nullptr) {
        all = false;
        break;
      }
      std::fclose(probe);
    }
    if (all) return candidate;
  }
  failIn(displayPath(folder), 0,
         std::string(fs::exists(folder / kPlplotDataFiles[0])
                         ? "holds PLplot's font and colour files, but PLplot cannot open them by "
                           "that name (letters outside the system's code page and no short name "
                           "on this volume); unpack the SDK into a folder with another name"
                         : "does not hold PLplot's font and colour files (plstnd5.fnt, ...); "
                           "the plots need the SDK's share\\plplot folder beside its bin folder"));
}

// Points PLplot at its files before the first plot; a PLPLOT_LIB of the
// user's own is kept.
void pointPlplotAtItsData() {
  static bool pointed = false;
  if (pointed || std::getenv("PLPLOT_LIB") != nullptr) return;
  const std::string folder = plplotDataFolder();
  if (_putenv_s("PLPLOT_LIB", folder.c_str()) != 0) fail("PLPLOT_LIB cannot be set");
  pointed = true;
}
#endif

// PLplot prompts on the terminal for a device it does not know; make sure
// the cairo driver is there before asking for it.
void requireDevice(const char* device) {
  static std::vector<std::string> known;
  if (known.empty()) {
    const int capacity = 128;
    std::vector<const char*> menu(capacity, nullptr);
    std::vector<const char*> names(capacity, nullptr);
    int count = capacity;
    const char** menuArray = menu.data();
    const char** nameArray = names.data();
    plgDevs(&menuArray, &nameArray, &count);
    for (int i = 0; i < count && i < capacity; ++i) {
      if (names[i] != nullptr) known.emplace_back(names[i]);
    }
  }
  if (std::find(known.begin(), known.end(), device) == known.end()) {
    fail(std::string("PLplot has no '") + device +
         "' output; install Debian's plplot-driver-cairo (scripts/setup does)");
  }
}

int openForWriting(const fs::path& path) {
#ifdef _WIN32
  return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
#else
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
#endif
}

// PLplot ends the process when it cannot open its output file; test the
// temporary name first so that the command fails with a message instead.
void requireCreatable(const OutputFile& file) {
  const int fd = openForWriting(file.temporary());
  if (fd < 0) failIn(displayPath(file.target()), 0, "cannot be written: " + reasonOf(errno));
  ::close(fd);
}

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

struct Range {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  void add(double value) {
    if (!std::isfinite(value)) return;
    low = std::min(low, value);
    high = std::max(high, value);
  }
  // Empty or zero-width ranges become drawable ones; a margin keeps points
  // off the frame.
  void finish(double margin) {
    if (!(low <= high)) {
      low = 0.0;
      high = 1.0;
      return;
    }
    const double span = high - low;
    if (span <= std::abs(high) * 1e-12 || span == 0.0) {
      const double pad = low == 0.0 ? 1.0 : std::abs(low) * 0.01;
      low -= pad;
      high += pad;
      return;
    }
    low -= span * margin;
    high += span * margin;
  }
};

// One PLplot stream for the lifetime of the object.
class Stream {
 public:
  Stream(const char* device, FILE* file, int width, int height) {
    PLINT stream = 0;
#ifdef _WIN32
    pointPlplotAtItsData();
#endif
    plmkstrm(&stream);
    plsdev(device);
    plsfile(file);
    const std::string geometry = std::to_string(width) + "x" + std::to_string(height);
    plsetopt("geometry", geometry.c_str());
    plscmap0n(kColorSlots);
    plscolbg(255, 255, 255);
    plinit();
    setColor(kBackground, 0xffffff);
    setColor(kInk, 0x202020);
    setColor(kGrid, 0xd8d8d8);
    setColor(kMarker, 0xe07b00);
    pladv(0);
  }
  ~Stream() { plend1(); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
};

// Character sizes, as scale factors of PLplot's default height, and the
// width of a digit of the cairo driver's sans font in those heights.
constexpr double kTickScale = 0.85;
constexpr double kLabelScale = 0.95;
constexpr double kDigitWidth = 0.85;
// Tick labels stand this far from their axis (in tick-label heights).
constexpr double kTickGap = 0.5;

// Height of a character of the given scale, in pixels of a page `width`
// pixels wide.
double characterPixels(double scale, int width) {
  PLFLT defaultHeight = 0.0;
  PLFLT height = 0.0;
  plgchr(&defaultHeight, &height);
  PLFLT xMin = 0.0, xMax = 0.0, yMin = 0.0, yMax = 0.0;
  plgspa(&xMin, &xMax, &yMin, &yMax);
  return xMax > xMin ? defaultHeight * scale * width / (xMax - xMin) : 12.0 * scale;
}

// Displacement (in label heights) of an axis label's baseline beyond tick
// labels of `chars` characters, leaving a little air between them; the
// label's letters lie beyond its baseline, on either side.
double labelDisplacement(std::size_t chars) {
  return ((kTickGap + kDigitWidth * static_cast<double>(chars)) * kTickScale + kLabelScale) /
         kLabelScale;
}

// Tick labels as plain numbers: PLplot's own labels move a common power of
// ten into a separate "(x10^n)" note that collides with titles.
void plainLabel(PLINT, PLFLT value, char* label, PLINT length, PLPointer step) {
  const std::string text = tickText(value, *static_cast<const double*>(step));
  std::snprintf(label, static_cast<std::size_t>(length), "%s", text.c_str());
}

// An axis box with major ticks at multiples of the steps, labelled by
// tickText, so that the labels are known before they are drawn.
void drawAxes(double xLow, double xHigh, double yLow, double yHigh, const char* xOptions,
              const char* yOptions) {
  static double xStep = 1.0;
  static double yStep = 1.0;
  xStep = tickStep(xLow, xHigh);
  yStep = tickStep(yLow, yHigh);
  plslabelfunc(plainLabel, &xStep);
  plbox(xOptions, xStep, 0, "", 0.0, 0);
  plslabelfunc(plainLabel, &yStep);
  plbox("", 0.0, 0, yOptions, yStep, 0);
  plslabelfunc(nullptr, nullptr);
}

struct Ranges {
  double xLow = 0.0, xHigh = 1.0, yLow = 0.0, yHigh = 1.0;
};

bool hasData(const PlotSeries& series) {
  const std::size_t n = std::min(series.x.size(), series.y.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (std::isfinite(series.x[i]) && std::isfinite(series.y[i])) return true;
  }
  return false;
}

Ranges dataRanges(const PlotPanel& panel) {
  Range x;
  Range y;
  for (const PlotSeries& series : panel.series) {
    const std::size_t n = std::min(series.x.size(), series.y.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (!std::isfinite(series.x[i]) || !std::isfinite(series.y[i])) continue;
      x.add(series.x[i]);
      y.add(series.y[i]);
    }
  }
  for (double v : panel.markers) x.add(v);
  if (panel.xRange) {
    x.low = panel.xRange->first;
    x.high = panel.xRange->second;
  }
  x.finish(0.0);
  y.finish(0.06);
  return {x.low, x.high, y.low, y.high};
}

void drawFrame(const PlotPanel& panel, const Ranges& r, bool xLabels, std::size_t yChars) {
  plwind(r.xLow, r.xHigh, r.yLow, r.yHigh);
  plcol0(kGrid);
  plwidth(0.8);
  plbox("g", tickStep(r.xLow, r.xHigh), 0, "g", tickStep(r.yLow, r.yHigh), 0);
  plcol0(kInk);
  plwidth(1.0);
  plschr(0, kTickScale);
  drawAxes(r.xLow, r.xHigh, r.yLow, r.yHigh, xLabels ? "bcnsto" : "bcsto", "bcnstvo");
  plschr(0, kLabelScale);
  pllab(xLabels ? panel.xLabel.c_str() : "", "", panel.title.c_str());
  plmtex("l", labelDisplacement(yChars), 0.5, 0.5, panel.yLabel.c_str());
}

void drawSeries(const PlotSeries& series, int slot) {
  if (series.x.empty()) return;
  plcol0(slot);
  plwidth(series.width);
  const PLINT n = static_cast<PLINT>(std::min(series.x.size(), series.y.size()));
  if (series.style == SeriesStyle::kPoints) {
    plschr(0, 0.9);
    plstring(n, series.x.data(), series.y.data(), "•");
    return;
  }
  std::vector<double> xs;
  std::vector<double> ys;
  for (PLINT i = 0; i < n; ++i) {
    if (series.style == SeriesStyle::kSteps && i > 0) {
      xs.push_back(series.x[i]);
      ys.push_back(series.y[i - 1]);
    }
    xs.push_back(series.x[i]);
    ys.push_back(series.y[i]);
  }
  // Gaps (NaN) split the line.
  std::size_t start = 0;
  for (std::size_t i = 0; i <= xs.size(); ++i) {
    if (i == xs.size() || !std::isfinite(ys[i]) || !std::isfinite(xs[i])) {
      if (i - start >= 2) {
        plline(static_cast<PLINT>(i - start), xs.data() + start, ys.data() + start);
      }
      start = i + 1;
    }
  }
}

int seriesSlot(std::size_t index) {
  return kFirstSeriesColor + static_cast<int>(index % (kColorSlots - kFirstSeriesColor));
}

PLINT legendPosition(LegendCorner corner) {
  switch (corner) {
    case LegendCorner::kTopRight:
      return PL_POSITION_TOP | PL_POSITION_RIGHT | PL_POSITION_INSIDE;
    case LegendCorner::kTopLeft:
      return PL_POSITION_TOP | PL_POSITION_LEFT | PL_POSITION_INSIDE;
    case LegendCorner::kBottomRight:
      return PL_POSITION_BOTTOM | PL_POSITION_RIGHT | PL_POSITION_INSIDE;
    case LegendCorner::kBottomLeft:
      return PL_POSITION_BOTTOM | PL_POSITION_LEFT | PL_POSITION_INSIDE;
  }
  return PL_POSITION_TOP | PL_POSITION_RIGHT | PL_POSITION_INSIDE;
}

// Draws the legend of the series that have data (and of the markers) and
// returns its size as fractions of the viewport; `visible` false draws it
// in the background colour, to learn its size before the panel is laid out.
bool drawLegend(const PlotPanel& panel, LegendCorner corner, bool visible, double& width,
                double& height) {
  std::vector<PLINT> options, textColors, lineColors, lineStyles, symbolColors, symbolNumbers;
  std::vector<PLFLT> lineWidths, symbolScales;
  std::vector<const char*> texts, symbols;
  auto color = [visible](int slot) { return visible ? slot : kBackground; };
  for (std::size_t i = 0; i < panel.series.size(); ++i) {
    const PlotSeries& series = panel.series[i];
    if (series.label.empty() || !hasData(series)) continue;
    const bool points = series.style == SeriesStyle::kPoints;
    options.push_back(points ? PL_LEGEND_SYMBOL : PL_LEGEND_LINE);
    textColors.push_back(color(kInk));
    texts.push_back(series.label.c_str());
    lineColors.push_back(color(seriesSlot(i)));
    lineStyles.push_back(1);
    lineWidths.push_back(series.width);
    symbolColors.push_back(color(seriesSlot(i)));
    symbolScales.push_back(1.0);
    symbolNumbers.push_back(3);
    symbols.push_back("•");
  }
  if (!panel.markers.empty() && !panel.markerLabel.empty()) {
    options.push_back(PL_LEGEND_LINE);
    textColors.push_back(color(kInk));
    texts.push_back(panel.markerLabel.c_str());
    lineColors.push_back(color(kMarker));
    lineStyles.push_back(2);
    lineWidths.push_back(1.0);
    symbolColors.push_back(color(kMarker));
    symbolScales.push_back(1.0);
    symbolNumbers.push_back(0);
    symbols.push_back("");
  }
  if (texts.empty()) return false;
  PLFLT w = 0.0;
  PLFLT h = 0.0;
  plschr(0, 0.72);
  pllegend(&w, &h, visible ? PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX : PL_LEGEND_NONE,
           legendPosition(corner), kLegendInset, kLegendInset, 0.06, kBackground,
           visible ? kGrid : kBackground, 1, 0, 0, static_cast<PLINT>(texts.size()), options.data(),
           1.0, 0.9, 1.6, 0.0, textColors.data(), texts.data(), nullptr, nullptr, nullptr, nullptr,
           lineColors.data(), lineStyles.data(), lineWidths.data(), symbolColors.data(),
           symbolScales.data(), symbolNumbers.data(), symbols.data());
  width = w;
  height = h;
  return true;
}

void drawPanel(const PlotPanel& panel, double left, double top, double bottom, bool xLabels,
               std::size_t yChars) {
  plvpor(left, 0.97, bottom, top);
  for (std::size_t i = 0; i < panel.series.size(); ++i) {
    setColor(seriesSlot(i), panel.series[i].color);
  }
  Ranges r = dataRanges(panel);
  double legendWidth = 0.0;
  double legendHeight = 0.0;
  plwind(0.0, 1.0, 0.0, 1.0);
  const bool legend = drawLegend(panel, LegendCorner::kTopRight, false, legendWidth, legendHeight);
  LegendPlacement placement;
  if (legend) {
    placement = placeLegend(panel, r.xLow, r.xHigh, r.yLow, r.yHigh, legendWidth, legendHeight);
    r.yHigh = placement.yHigh;
  }
  drawFrame(panel, r, xLabels, yChars);
  for (std::size_t i = 0; i < panel.series.size(); ++i) drawSeries(panel.series[i], seriesSlot(i));
  if (!panel.markers.empty()) {
    plcol0(kMarker);
    plwidth(1.0);
    pllsty(2);
    for (double m : panel.markers) {
      const PLFLT xs[2] = {m, m};
      const PLFLT ys[2] = {r.yLow, r.yHigh};
      plline(2, xs, ys);
    }
    pllsty(1);
  }
  const bool empty = std::none_of(panel.series.begin(), panel.series.end(), hasData);
  if (empty && !panel.emptyNote.empty()) {
    plcol0(kInk);
    plschr(0, kLabelScale);
    plptex(0.5 * (r.xLow + r.xHigh), 0.5 * (r.yLow + r.yHigh), 1.0, 0.0, 0.5,
           panel.emptyNote.c_str());
  }
  if (legend) drawLegend(panel, placement.corner, true, legendWidth, legendHeight);
}

// The heat map's colour scale, perceptually ordered from dark blue through
// green to yellow: control points in RGB, over 256 colours.
constexpr int kHeatColourCount = 256;
constexpr PLFLT kHeatPosition[5] = {0.0, 0.25, 0.5, 0.75, 1.0};
constexpr PLFLT kHeatRed[5] = {0.27, 0.23, 0.13, 0.37, 0.99};
constexpr PLFLT kHeatGreen[5] = {0.00, 0.32, 0.57, 0.79, 0.91};
constexpr PLFLT kHeatBlue[5] = {0.33, 0.55, 0.55, 0.38, 0.14};

#ifdef _WIN32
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

EmbeddedImage& embeddedImage() {
  static EmbeddedImage image;
  return image;
}

// The colour PLplot's colour map 1 gives a position in 0..1 (linear in RGB
// between the control points, over kHeatColourCount colours).
void heatColour(double position, unsigned char* rgb) {
  const double t =
      std::floor(std::clamp(position, 0.0, 1.0) * (kHeatColourCount - 1) + 0.5) /
      (kHeatColourCount - 1);
  int i = 0;
  while (i < 3 && t > kHeatPosition[i + 1]) ++i;
  const double f = (t - kHeatPosition[i]) / (kHeatPosition[i + 1] - kHeatPosition[i]);
  const PLFLT* channels[3] = {kHeatRed, kHeatGreen, kHeatBlue};
  for (int c = 0; c < 3; ++c) {
    const double v = channels[c][i] + (channels[c][i + 1] - channels[c][i]) * f;
    rgb[c] = static_cast<unsigned char>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
  }
}

void appendBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void appendChunk(std::string& out, const char* type, const std::string& data) {
  appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  appendBigEndian(out, static_cast<std::uint32_t>(
                           crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                 static_cast<uInt>(typed.size()))));
}

// An 8-bit RGBA PNG, each row filtered by its left neighbour (a smooth
// surface compresses to a fraction of its size).
std::string pngOf(int width, int height, const std::vector<unsigned char>& rgba) {
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  std::string filtered;
  filtered.reserve((stride + 1) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = rgba.data() + stride * static_cast<std::size_t>(y);
    filtered += '\x01';
    for (std::size_t i = 0; i < stride; ++i) {
      filtered += static_cast<char>(row[i] - (i >= 4 ? row[i - 4] : 0));
    }
  }
  uLongf size = compressBound(static_cast<uLong>(filtered.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &size,
                reinterpret_cast<const Bytef*>(filtered.data()),
                static_cast<uLong>(filtered.size()), 9) != Z_OK) {
    fail("the heat map's image could not be compressed");
  }
  packed.resize(size);
  std::string header;
  appendBigEndian(header, static_cast<std::uint32_t>(width));
  appendBigEndian(header, static_cast<std::uint32_t>(height));
  header += std::string("\x08\x06\x00\x00\x00", 5);
  std::string png = "\x89PNG\r\n\x1A\n";
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", packed);
  appendChunk(png, "IEND", std::string());
  return png;
}

std::string base64Of(const std::string& bytes) {
  static const char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      text += k <= n ? kDigits[(v >> (18 - 6 * k)) & 0x3F] : '=';
    }
  }
  return text;
}

// Puts the noted image into the SVG PLplot wrote at `path`, under every
// other element (after the page's background), where the image would have
// been drawn.
void embedPendingImage(const fs::path& path, const fs::path& target) {
  EmbeddedImage& image = embeddedImage();
  if (!image.pending) return;
  image.pending = false;
  std::string svg;
  {
    std::ifstream in(path, std::ios::binary);
    svg.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  double pageWidth = 0.0;
  double pageHeight = 0.0;
  const std::size_t box = svg.find("viewBox=\"0 0 ");
  const std::size_t group = svg.find("<g");
  if (box == std::string::npos || group == std::string::npos ||
      std::sscanf(svg.c_str() + box, "viewBox=\"0 0 %lf %lf", &pageWidth, &pageHeight) != 2) {
    failIn(displayPath(target), 0, "the plotting library wrote an SVG of a form the tool does not know");
  }
  char place[160];
  std::snprintf(place, sizeof place,
                "  <image x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" "
                "preserveAspectRatio=\"none\" image-rendering=\"pixelated\" ",
                image.left * pageWidth, (1.0 - image.top) * pageHeight,
                (image.right - image.left) * pageWidth, (image.top - image.bottom) * pageHeight);
  const std::string element = std::string(place) + "xlink:href=\"data:image/png;base64," +
                              base64Of(pngOf(image.width, image.height, image.rgba)) + "\"/>\n";
  svg.insert(group, element);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(svg.data(), static_cast<std::streamsize>(svg.size()));
  out.close();
  if (!out) failIn(displayPath(target), 0, "write error" + systemReason());
}
#endif

template <typename Draw>
void renderToTargets(const std::vector<fs::path>& targets, int width, int height, Draw draw,
                     bool image = false) {
  for (const fs::path& target : targets) requirePlotExtension(target);
#ifdef _WIN32
  pointPlplotAtItsData();
#endif
  for (const fs::path& target : targets) {
    const char* device = image && !isPng(target) ? kSvgImageDevice : deviceFor(target);
    requireDevice(device);
    OutputFile file(target);
    PlotSink sink(file);
#ifdef _WIN32
    embeddedImage().wanted = image && !isPng(target);
#endif
    {
      Stream stream(device, sink.stream(), width, height);
      draw();
    }
    sink.requireComplete();
#ifdef _WIN32
    embedPendingImage(file.temporary(), target);
#endif
    file.commit();
  }
}

void setHeatColours() {
  PLFLT position[5], red[5], green[5], blue[5];
  std::copy(kHeatPosition, kHeatPosition + 5, position);
  std::copy(kHeatRed, kHeatRed + 5, red);
  std::copy(kHeatGreen, kHeatGreen + 5, green);
  std::copy(kHeatBlue, kHeatBlue + 5, blue);
  plscmap1n(kHeatColourCount);
  plscmap1l(1, 5, position, red, green, blue, nullptr);
}

void drawHeatMap(const HeatMap& map) {
  setHeatColours();
  Range z;
  for (double v : map.values) z.add(v);
  z.finish(0.0);
  // Samples without data sit below the plotted range and are left out.
  const double missing = z.low - (z.high - z.low) - 1.0;
  std::vector<std::vector<PLFLT>> columns(static_cast<std::size_t>(map.columns),
                                          std::vector<PLFLT>(static_cast<std::size_t>(map.rows)));
  std::vector<const PLFLT*> pointers;
  for (int c = 0; c < map.columns; ++c) {
    for (int r = 0; r < map.rows; ++r) {
      const double v = map.values[static_cast<std::size_t>(r) * map.columns + c];
      columns[c][r] = std::isfinite(v) ? v : missing;
    }
    pointers.push_back(columns[c].data());
  }
  // Margins from the widest tick labels: the distance labels on the left,
  // the value labels right of the colour bar and its label beyond them.
  const double labelPixels = characterPixels(kLabelScale, map.width);
  const std::size_t yChars = widestTickLabel(map.yMin, map.yMax);
  const std::size_t zChars = widestTickLabel(z.low, z.high);
  const double left = std::max(0.08, (labelDisplacement(yChars) + 1.3) * labelPixels / map.width);
  const double barRight = 1.0 - (labelDisplacement(zChars) + 1.3) * labelPixels / map.width;
  const double barLeft = barRight - 0.025;
  const double bottom = 62.0 / map.height;
  const double top = 1.0 - 46.0 / map.height;
  plvpor(left, barLeft - 0.035, bottom, top);
  plwind(map.xMin, map.xMax, map.yMin, map.yMax);
#ifdef _WIN32
  if (map.columns > 0 && map.rows > 0 && embeddedImage().wanted) {
    // Noted for the SVG as one image; samples without data stay clear.
    EmbeddedImage& image = embeddedImage();
    plgvpd(&image.left, &image.right, &image.bottom, &image.top);
    image.width = map.columns;
    image.height = map.rows;
    image.rgba.assign(static_cast<std::size_t>(map.columns) * map.rows * 4, 0);
    for (int r = 0; r < map.rows; ++r) {
      for (int c = 0; c < map.columns; ++c) {
        const double v = columns[c][r];
        if (v < z.low) continue;
        unsigned char* pixel =
            &image.rgba[(static_cast<std::size_t>(map.rows - 1 - r) * map.columns + c) * 4];
        heatColour(z.high > z.low ? (v - z.low) / (z.high - z.low) : 0.0, pixel);
        pixel[3] = 255;
      }
    }
    image.pending = true;
  } else
#endif
  if (map.columns > 0 && map.rows > 0) {
    plimagefr(pointers.data(), map.columns, map.rows, map.xMin, map.xMax, map.yMin, map.yMax, z.low,
              z.high, z.low, z.high, nullptr, nullptr);
  }
  setColor(kFirstSeriesColor, 0x909090);
  plcol0(kFirstSeriesColor);
  plwidth(0.8);
  for (const auto& line : map.overlay) {
    if (line.size() < 2) continue;
    std::vector<PLFLT> xs;
    std::vector<PLFLT> ys;
    for (const auto& point : line) {
      xs.push_back(point.first);
      ys.push_back(point.second);
    }
    plline(static_cast<PLINT>(xs.size()), xs.data(), ys.data());
  }
  plcol0(kInk);
  plwidth(1.0);
  plschr(0, kTickScale);
  drawAxes(map.xMin, map.xMax, map.yMin, map.yMax, "bcnsto", "bcnstvo");
  plschr(0, kLabelScale);
  pllab(map.xLabel.c_str(), "", map.title.c_str());
  plmtex("l", labelDisplacement(yChars), 0.5, 0.5, map.yLabel.c_str());

  // The colour bar: a one-column image of the value range with its axis.
  const int steps = 128;
  std::vector<PLFLT> ramp(steps);
  for (int i = 0; i < steps; ++i) ramp[i] = z.low + (z.high - z.low) * i / (steps - 1);
  // Two identical columns: PLplot draws no image one sample wide.
  const PLFLT* rampColumns[2] = {ramp.data(), ramp.data()};
  plvpor(barLeft, barRight, bottom, top);
  plwind(0.0, 1.0, z.low, z.high);
  plimagefr(rampColumns, 2, steps, 0.0, 1.0, z.low, z.high, z.low, z.high, z.low, z.high, nullptr,
            nullptr);
  plcol0(kInk);
  plschr(0, kTickScale);
  drawAxes(0.0, 1.0, z.low, z.high, "bc", "bcmstvo");
  plschr(0, kLabelScale);
  plmtex("r", labelDisplacement(zChars), 0.5, 0.5, map.valueLabel.c_str());
}

}  // namespace

namespace {

// Whether the segment from (x0, y0) to (x1, y1) meets the box (clipping of
// the segment's parameter range against each side).
bool segmentMeetsBox(double x0, double y0, double x1, double y1, double left, double right,
                     double bottom, double top) {
  double enter = 0.0;
  double leave = 1.0;
  const double dx = x1 - x0;
  const double dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - left, right - x0, y0 - bottom, top - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      enter = std::max(enter, t);
    } else {
      leave = std::min(leave, t);
    }
    if (enter > leave) return false;
  }
  return true;
}

// Whether any point, line or marker of the panel, in fractions of the
// ranges, meets the box.
bool panelMeetsBox(const PlotPanel& panel, double xLow, double xHigh, double yLow, double yHigh,
                   double left, double right, double bottom, double top) {
  const double xSpan = xHigh - xLow;
  const double ySpan = yHigh - yLow;
  auto fx = [&](double x) { return (x - xLow) / xSpan; };
  auto fy = [&](double y) { return (y - yLow) / ySpan; };
  for (const PlotSeries& series : panel.series) {
    const std::size_t n = std::min(series.x.size(), series.y.size());
    const bool points = series.style != SeriesStyle::kLine && series.style != SeriesStyle::kSteps;
    bool previous = false;
    double px = 0.0, py = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      if (!std::isfinite(series.x[i]) || !std::isfinite(series.y[i])) {
        previous = false;
        continue;
      }
      const double x = fx(series.x[i]);
      const double y = fy(series.y[i]);
      if (x >= left && x <= right && y >= bottom && y <= top) return true;
      if (!points && previous) {
        // A step runs level to the next x, then rises or falls.
        if (series.style == SeriesStyle::kSteps) {
          if (segmentMeetsBox(px, py, x, py, left, right, bottom, top) ||
              segmentMeetsBox(x, py, x, y, left, right, bottom, top)) {
            return true;
          }
        } else if (segmentMeetsBox(px, py, x, y, left, right, bottom, top)) {
          return true;
        }
      }
      previous = true;
      px = x;
      py = y;
    }
  }
  for (double m : panel.markers) {
    const double x = fx(m);
    if (x >= left && x <= right) return true;
  }
  return false;
}

}  // namespace

LegendPlacement placeLegend(const PlotPanel& panel, double xLow, double xHigh, double yLow,
                            double yHigh, double legendWidth, double legendHeight) {
  // The box the legend may not share with data: its own with a margin.
  constexpr double kClearance = 0.02;
  const double w = legendWidth + kLegendInset + kClearance;
  const double h = legendHeight + kLegendInset + kClearance;
  const struct {
    LegendCorner corner;
    double left, right, bottom, top;
  } corners[] = {
      {LegendCorner::kTopRight, 1.0 - w, 1.0, 1.0 - h, 1.0},
      {LegendCorner::kTopLeft, 0.0, w, 1.0 - h, 1.0},
      {LegendCorner::kBottomRight, 1.0 - w, 1.0, 0.0, h},
      {LegendCorner::kBottomLeft, 0.0, w, 0.0, h},
  };
  LegendPlacement placement;
  placement.yHigh = yHigh;
  if (!(xHigh > xLow) || !(yHigh > yLow)) return placement;
  for (const auto& c : corners) {
    if (!panelMeetsBox(panel, xLow, xHigh, yLow, yHigh, c.left, c.right, c.bottom, c.top)) {
      placement.corner = c.corner;
      return placement;
    }
  }
  // Every corner holds data: raise the range's top so that the highest
  // value ends below the legend, which then takes the top right.
  double dataHigh = yLow;
  for (const PlotSeries& series : panel.series) {
    for (double y : series.y) {
      if (std::isfinite(y)) dataHigh = std::max(dataHigh, y);
    }
  }
  const double room = std::max(0.3, 1.0 - h);
  placement.yHigh = yLow + (dataHigh - yLow) / room;
  return placement;
}

double tickStep(double low, double high) {
  const double span = high - low;
  if (!(span > 0.0) || !std::isfinite(span)) return 1.0;
  const double raw = span / 5.0;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double n = raw / magnitude;
  const double nice = n < 1.5 ? 1.0 : n < 3.5 ? 2.0 : n < 7.5 ? 5.0 : 10.0;
  return nice * magnitude;
}

std::string tickText(double value, double step) {
  // A multiple of the step that should be zero may come out as 1e-18.
  if (std::abs(value) < std::abs(step) * 1e-6) value = 0.0;
  char text[32];
  tcplat::formatNumbers(text, sizeof text, "%.6g", value);
  return text;
}

std::size_t widestTickLabel(double low, double high) {
  const double step = tickStep(low, high);
  std::size_t widest = 1;
  const double first = std::ceil(low / step - 1e-9);
  for (int k = 0; k <= 50; ++k) {
    const double value = (first + k) * step;
    if (value > high + step * 1e-9) break;
    widest = std::max(widest, tickText(value, step).size());
  }
  return widest;
}

PlotPanel makePanel(std::string title, std::string xLabel, std::string yLabel) {
  PlotPanel panel;
  panel.title = std::move(title);
  panel.xLabel = std::move(xLabel);
  panel.yLabel = std::move(yLabel);
  return panel;
}

PlotSeries makeSeries(std::string label, unsigned color, SeriesStyle style, double width) {
  PlotSeries series;
  series.label = std::move(label);
  series.color = color;
  series.style = style;
  series.width = width;
  return series;
}

void requirePlotExtension(const fs::path& target) {
  if (isPng(target) && kPngDevice == nullptr) {
    usageError("plot file " + displayPath(target) + ": " + kNoPngNote + "; name a .svg file");
  }
  if (deviceFor(target) == nullptr) {
    usageError("plot file " + displayPath(target) + ": the name must end in .png or .svg");
  }
}

std::vector<fs::path> plotTargets(const std::string& png, const std::string& svg) {
  std::vector<fs::path> targets;
  for (const auto& [option, name, extension] :
       {std::make_tuple("--png", &png, ".png"), std::make_tuple("--svg", &svg, ".svg")}) {
    if (name->empty()) continue;
    const fs::path target(*name);
    if (isStandardStream(target)) {
      usageError(std::string(option) + " -: a plot is written to a file, not to the standard "
                 "output; name a file ending in " + extension);
    }
    if (target.extension() != extension) {
      usageError(std::string(option) + " " + displayPath(target) + ": the name must end in " +
                 extension + " (the option, not the name, chooses the format)");
    }
    targets.push_back(target);
  }
  return targets;
}

void requirePlotting() {
#ifdef _WIN32
  pointPlplotAtItsData();
#endif
}

void requirePlotTargets(const std::vector<fs::path>& targets) {
  for (const fs::path& target : targets) requirePlotExtension(target);
  if (!targets.empty()) requirePlotting();
  for (const fs::path& target : targets) {
    const OutputFile probe(target);
    requireCreatable(probe);
  }
}

bool pngPlotsAvailable() { return kPngDevice != nullptr; }

std::vector<fs::path> pngAndSvg(const fs::path& folder, const std::string& stem) {
  if (kPngDevice == nullptr) return {folder / (stem + ".svg")};
  return {folder / (stem + ".png"), folder / (stem + ".svg")};
}

std::string pngOptionHelp(const std::string& text) {
  if (kPngDevice != nullptr) return text;
  return text + " (" + kNoPngNote + ")";
}

void renderFigure(const Figure& figure, const std::vector<fs::path>& targets) {
  renderToTargets(targets, figure.width, figure.height, [&figure] {
    const std::size_t count = std::max<std::size_t>(1, figure.panels.size());
    // Room in pixels for the title above and the axis labels below.
    // (characters grow with the page, hence the lower bounds).
    const double top = 1.0 - std::max(46.0 / figure.height, 0.06);
    const double bottom = std::max(62.0 / figure.height, 0.088);
    const double gap = 58.0 / figure.height;
    const double height =
        (top - bottom - gap * static_cast<double>(count - 1)) / static_cast<double>(count);
    // One left margin for all panels, so that they line up: wide enough
    // for the widest tick labels of any of them, also when a legend raises
    // a range by up to a half.
    std::size_t yChars = 1;
    for (const PlotPanel& panel : figure.panels) {
      const Ranges r = dataRanges(panel);
      yChars = std::max({yChars, widestTickLabel(r.yLow, r.yHigh),
                         widestTickLabel(r.yLow, r.yHigh + 0.5 * (r.yHigh - r.yLow))});
    }
    const double labelPixels = characterPixels(kLabelScale, figure.width);
    const double left =
        std::max(0.08, (labelDisplacement(yChars) + 1.3) * labelPixels / figure.width);
    for (std::size_t i = 0; i < figure.panels.size(); ++i) {
      const double panelTop = top - static_cast<double>(i) * (height + gap);
      // Stacked panels share the time axis: only the lowest one labels it.
      const bool last = i + 1 == figure.panels.size();
      drawPanel(figure.panels[i], left, panelTop, panelTop - height,
                last || figure.panels[i].xLabel != figure.panels[i + 1].xLabel, yChars);
    }
  });
}

void renderHeatMap(const HeatMap& map, const std::vector<fs::path>& targets) {
  if (map.values.size() != static_cast<std::size_t>(map.columns) * map.rows) {
    fail("heat map: sample count does not match its size");
  }
  renderToTargets(targets, map.width, map.height, [&map] { drawHeatMap(map); }, true);
}

}  // namespace tctools
