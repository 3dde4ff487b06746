/*
 * Draws figures of stacked line panels, and heat maps, into PNG and SVG files with PLplot.
 * renderFigure() and renderHeatMap() hand a drawing callback to renderToTargets(), which runs it
 * once per target on a fresh Stream and commits the temporary file after that stream has ended.
 * The drawing helpers take no stream argument: they act on PLplot's current one, so a viewport,
 * colour, line width or character size stays in force until another call changes it. Within a
 * panel the order is ranges, window and axes, series, markers, legend, with later parts lying over
 * earlier ones.
 */
#include "tools/plot.h"

#include <plplot.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include "tools/errors.h"
#include "tools/files.h"

namespace tctools {

namespace {

// cmap0 slots: background, ink, grid, markers, then one slot per series.
constexpr int kBackground = 0;
constexpr int kInk = 1;
constexpr int kGrid = 2;
constexpr int kMarker = 3;
constexpr int kFirstSeriesColor = 4;
// Slots 4 to 31 are left for series, so 28 of them get a slot of their own and the 29th wraps
// round to slot 4.
constexpr int kColorSlots = 32;

// Takes the colour as 0xRRGGBB: 0xe07b00 becomes red 224, green 123, blue 0.
void setColor(int slot, unsigned rgb) {
  plscol0(slot, static_cast<PLINT>((rgb >> 16) & 0xff), static_cast<PLINT>((rgb >> 8) & 0xff),
          static_cast<PLINT>(rgb & 0xff));
}

// The comparison is case-sensitive, so ".PNG" gives nullptr, which requirePlotExtension() turns
// into a usage error.
const char* deviceFor(const fs::path& target) {
  const std::string extension = target.extension().string();
  if (extension == ".png") return "pngcairo";
  if (extension == ".svg") return "svgcairo";
  return nullptr;
}

// PLplot prompts on the terminal for a device it does not know; make sure
// the cairo driver is there before asking for it.
void requireDevice(const char* device) {
  // The device list is kept for the life of the process, so later targets are checked without
  // asking PLplot again.
  static std::vector<std::string> known;
  if (known.empty()) {
    const int capacity = 128;
    std::vector<const char*> menu(capacity, nullptr);
    std::vector<const char*> names(capacity, nullptr);
    // count takes the room in the arrays in and brings the number of devices back; the loop below
    // still stays within capacity.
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

// PLplot ends the process when it cannot open its output file; test the
// temporary name first so that the command fails with a message instead.
void requireCreatable(const OutputFile& file) {
  // Cleared so that a code left by an earlier call is not taken for the reason this open failed.
  errno = 0;
  std::ofstream probe(file.temporary(), std::ios::binary | std::ios::trunc);
  if (!probe) failIn(displayPath(file.target()), 0, "cannot be written" + systemReason());
}

// Starts inverted, with low above high: the first finite value sets both ends, and a range that is
// still inverted in finish() has seen no data. NaN and infinities are ignored.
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
    // The width is judged against the size of the values, so rounding noise does not count as a
    // range. Values all equal to 5 give 4.95 to 5.05, and all zeros give -1 to 1. A real range of
    // 0 to 10 with margin 0.06 becomes -0.6 to 10.6.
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
  // Device, file name, page size and background must be set before plinit(), which starts the
  // device with them. The cmap0 colours follow, and pladv(0) moves to the page on which viewports
  // can then be placed.
  Stream(const char* device, const fs::path& file, int width, int height) {
    PLINT stream = 0;
    plmkstrm(&stream);
    plsdev(device);
    const std::string name = file.string();
    plsfnam(name.c_str());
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
  // Ends the current PLplot stream, which finishes the output file; the file is complete only
  // after this has run.
  ~Stream() { plend1(); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
};

// Tick labels as plain numbers: PLplot's own labels move a common power of
// ten into a separate "(x10^n)" note that collides with titles.
void plainLabel(PLINT, PLFLT value, char* label, PLINT length, PLPointer span) {
  const double scale = *static_cast<const double*>(span);
  // A tick meant to be zero can come out as a tiny remainder. With a largest bound of 100,
  // anything below 1e-7 in size is written as 0.
  const double shown = std::abs(value) < scale * 1e-9 ? 0.0 : value;
  std::snprintf(label, static_cast<std::size_t>(length), "%.6g", shown);
}

// plbox() calls plainLabel() back with the address of span, so span has to be set before the box
// is drawn. The "o" in an option string is what makes an axis use that function. It is unset
// afterwards so that other boxes keep PLplot's own labelling.
void drawAxes(double xLow, double xHigh, double yLow, double yHigh, const char* xOptions,
              const char* yOptions) {
  static double span = 1.0;
  span = std::max({std::abs(xLow), std::abs(xHigh), std::abs(yLow), std::abs(yHigh)});
  plslabelfunc(plainLabel, &span);
  plbox(xOptions, 0, 0, yOptions, 0, 0);
  plslabelfunc(nullptr, nullptr);
}

// Sets the window that drawSeries() and the marker lines rely on for their data coordinates, so it
// has to run before them. The grid goes first, under the axes.
void drawFrame(const PlotPanel& panel, double xLow, double xHigh, double yLow, double yHigh,
               bool xLabels) {
  plwind(xLow, xHigh, yLow, yHigh);
  plcol0(kGrid);
  plwidth(0.8);
  plbox("g", 0, 0, "g", 0, 0);
  plcol0(kInk);
  plwidth(1.0);
  plschr(0, 0.85);
  // Without "n" the x axis keeps its ticks but has no numbers, for a panel that leaves them to the
  // one below.
  drawAxes(xLow, xHigh, yLow, yHigh, xLabels ? "bcnsto" : "bcsto", "bcnstvo");
  plschr(0, 0.95);
  pllab(xLabels ? panel.xLabel.c_str() : "", panel.yLabel.c_str(), panel.title.c_str());
}

void drawSeries(const PlotSeries& series, int slot) {
  if (series.x.empty()) return;
  setColor(slot, series.color);
  plcol0(slot);
  plwidth(series.width);
  // The shorter list decides: values without a partner are left out.
  const PLINT n = static_cast<PLINT>(std::min(series.x.size(), series.y.size()));
  if (series.style == SeriesStyle::kPoints) {
    plschr(0, 0.9);
    plstring(n, series.x.data(), series.y.data(), "•");
    return;
  }
  std::vector<double> xs;
  std::vector<double> ys;
  for (PLINT i = 0; i < n; ++i) {
    // Each value is held until the next x. The points (0,5) and (1,7) become (0,5), (1,5), (1,7).
    if (series.style == SeriesStyle::kSteps && i > 0) {
      xs.push_back(series.x[i]);
      ys.push_back(series.y[i - 1]);
    }
    xs.push_back(series.x[i]);
    ys.push_back(series.y[i]);
  }
  // Gaps (NaN) split the line.
  std::size_t start = 0;
  // The loop runs one past the last point so that the final run is drawn too, and the size test
  // comes first so that nothing is read there. With y values 1, 2, NaN, 4, 5 it draws points 0 to
  // 1 and 3 to 4. A run of one point draws no line.
  for (std::size_t i = 0; i <= xs.size(); ++i) {
    if (i == xs.size() || !std::isfinite(ys[i]) || !std::isfinite(xs[i])) {
      if (i - start >= 2) {
        plline(static_cast<PLINT>(i - start), xs.data() + start, ys.data() + start);
      }
      start = i + 1;
    }
  }
}

// Fills parallel arrays for pllegend(): the same index in each describes one entry, so every entry
// must push to all of them, including those its kind does not use. The texts point into the
// panel's own strings, which must stay unchanged until the call is over.
void drawLegend(const PlotPanel& panel) {
  std::vector<PLINT> options, textColors, lineColors, lineStyles, symbolColors, symbolNumbers;
  std::vector<PLFLT> lineWidths, symbolScales;
  std::vector<const char*> texts, symbols;
  for (std::size_t i = 0; i < panel.series.size(); ++i) {
    const PlotSeries& series = panel.series[i];
    if (series.label.empty()) continue;
    // Computed from the series index, not from the number of entries so far, so that skipping an
    // unlabelled series does not shift the colours away from those drawPanel() used.
    const int slot = kFirstSeriesColor + static_cast<int>(i % (kColorSlots - kFirstSeriesColor));
    const bool points = series.style == SeriesStyle::kPoints;
    options.push_back(points ? PL_LEGEND_SYMBOL : PL_LEGEND_LINE);
    textColors.push_back(kInk);
    texts.push_back(series.label.c_str());
    lineColors.push_back(slot);
    lineStyles.push_back(1);
    lineWidths.push_back(series.width);
    symbolColors.push_back(slot);
    symbolScales.push_back(1.0);
    symbolNumbers.push_back(3);
    symbols.push_back("•");
  }
  if (!panel.markers.empty() && !panel.markerLabel.empty()) {
    options.push_back(PL_LEGEND_LINE);
    textColors.push_back(kInk);
    texts.push_back(panel.markerLabel.c_str());
    lineColors.push_back(kMarker);
    // The same line style as the marker lines in drawPanel().
    lineStyles.push_back(2);
    lineWidths.push_back(1.0);
    symbolColors.push_back(kMarker);
    symbolScales.push_back(1.0);
    symbolNumbers.push_back(0);
    symbols.push_back("");
  }
  if (texts.empty()) return;
  PLFLT width = 0.0;
  PLFLT height = 0.0;
  plschr(0, 0.72);
  // The size reported in width and height is not used here. The four null arrays describe colour
  // boxes, and no entry is of that kind.
  pllegend(&width, &height, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX,
           PL_POSITION_TOP | PL_POSITION_RIGHT | PL_POSITION_INSIDE, 0.01, 0.02, 0.06, kBackground,
           kGrid, 1, 0, 0, static_cast<PLINT>(texts.size()), options.data(), 1.0, 0.9, 1.6, 0.0,
           textColors.data(), texts.data(), nullptr, nullptr, nullptr, nullptr, lineColors.data(),
           lineStyles.data(), lineWidths.data(), symbolColors.data(), symbolScales.data(),
           symbolNumbers.data(), symbols.data());
}

// top and bottom are fractions of the page height, measured from its lower edge.
void drawPanel(const PlotPanel& panel, double top, double bottom, bool xLabels) {
  plvpor(0.10, 0.97, bottom, top);
  Range x;
  Range y;
  for (const PlotSeries& series : panel.series) {
    for (double v : series.x) x.add(v);
    for (double v : series.y) y.add(v);
  }
  // Markers widen the x range, so one that lies outside the series is still within the frame.
  for (double v : panel.markers) x.add(v);
  // Curves run to the left and right edges of the frame, while 6 percent of the y range is added
  // above and below.
  x.finish(0.0);
  y.finish(0.06);
  drawFrame(panel, x.low, x.high, y.low, y.high, xLabels);
  for (std::size_t i = 0; i < panel.series.size(); ++i) {
    drawSeries(panel.series[i],
               kFirstSeriesColor + static_cast<int>(i % (kColorSlots - kFirstSeriesColor)));
  }
  if (!panel.markers.empty()) {
    plcol0(kMarker);
    plwidth(1.0);
    pllsty(2);
    for (double m : panel.markers) {
      const PLFLT xs[2] = {m, m};
      // Taken after finish(), so a marker spans the full height of the frame, margins included.
      const PLFLT ys[2] = {y.low, y.high};
      plline(2, xs, ys);
    }
    // The line style belongs to the stream; left at 2, it would carry over to the lines drawn
    // after this.
    pllsty(1);
  }
  drawLegend(panel);
}

template <typename Draw>
void renderToTargets(const std::vector<fs::path>& targets, int width, int height, Draw draw) {
  // All names are checked before the first file is opened, so a bad second name does not leave the
  // first plot already written.
  for (const fs::path& target : targets) requirePlotExtension(target);
  for (const fs::path& target : targets) {
    const char* device = deviceFor(target);
    requireDevice(device);
    OutputFile file(target);
    requireCreatable(file);
    {
      // The inner block ends the stream, and with it the file, before commit() below. draw() runs
      // anew for each target, so it must give the same picture every time.
      Stream stream(device, file.temporary(), width, height);
      draw();
    }
    file.commit();
  }
}

void setHeatColours() {
  // A perceptually ordered scale from dark blue through green to yellow.
  PLFLT position[5] = {0.0, 0.25, 0.5, 0.75, 1.0};
  PLFLT red[5] = {0.27, 0.23, 0.13, 0.37, 0.99};
  PLFLT green[5] = {0.00, 0.32, 0.57, 0.79, 0.91};
  PLFLT blue[5] = {0.33, 0.55, 0.55, 0.38, 0.14};
  plscmap1n(256);
  // The leading 1 says that the three channels are red, green and blue, not hue, lightness and
  // saturation.
  plscmap1l(1, 5, position, red, green, blue, nullptr);
}

void drawHeatMap(const HeatMap& map) {
  setHeatColours();
  Range z;
  for (double v : map.values) z.add(v);
  // No margin here: the ends of the colour scale are the smallest and largest finite values, or 0
  // and 1 when there are none.
  z.finish(0.0);
  // Samples without data sit below the plotted range and are left out.
  const double missing = z.low - (z.high - z.low) - 1.0;
  std::vector<std::vector<PLFLT>> columns(static_cast<std::size_t>(map.columns),
                                          std::vector<PLFLT>(static_cast<std::size_t>(map.rows)));
  std::vector<const PLFLT*> pointers;
  for (int c = 0; c < map.columns; ++c) {
    for (int r = 0; r < map.rows; ++r) {
      // The values lie row by row, while PLplot wants one array per column. In a map of 3 columns,
      // row 1 and column 2 is value 5.
      const double v = map.values[static_cast<std::size_t>(r) * map.columns + c];
      // For values from 2 to 6, missing is -3: a finite number that PLplot can compare, where a
      // NaN would not order against the range.
      columns[c][r] = std::isfinite(v) ? v : missing;
    }
    // columns already has its full size, so these pointers stay valid until the image is drawn.
    pointers.push_back(columns[c].data());
  }
  // The margins are fixed in pixels and turned into page fractions: on a page 620 high, the 62
  // below come to 0.1. The space right of 0.82 is for the colour bar and its labels.
  plvpor(0.10, 0.82, 62.0 / map.height, 1.0 - 46.0 / map.height);
  plwind(map.xMin, map.xMax, map.yMin, map.yMax);
  if (map.columns > 0 && map.rows > 0) {
    plimagefr(pointers.data(), map.columns, map.rows, map.xMin, map.xMax, map.yMin, map.yMax, z.low,
              z.high, z.low, z.high, nullptr, nullptr);
  }
  // A heat map has no series, so their first slot is free for the overlay lines.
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
  plschr(0, 0.85);
  drawAxes(map.xMin, map.xMax, map.yMin, map.yMax, "bcnsto", "bcnstvo");
  plschr(0, 0.95);
  pllab(map.xLabel.c_str(), map.yLabel.c_str(), map.title.c_str());

  // The colour bar: a one-column image of the value range with its axis.
  const int steps = 128;
  std::vector<PLFLT> ramp(steps);
  // Dividing by steps - 1 makes the last sample exactly the top of the range, so the bar shows
  // both end colours.
  for (int i = 0; i < steps; ++i) ramp[i] = z.low + (z.high - z.low) * i / (steps - 1);
  // Two identical columns: PLplot draws no image one sample wide.
  const PLFLT* rampColumns[2] = {ramp.data(), ramp.data()};
  plvpor(0.85, 0.875, 62.0 / map.height, 1.0 - 46.0 / map.height);
  // The window's y axis is the value range itself, so the ticks beside the bar read as values.
  plwind(0.0, 1.0, z.low, z.high);
  plimagefr(rampColumns, 2, steps, 0.0, 1.0, z.low, z.high, z.low, z.high, z.low, z.high, nullptr,
            nullptr);
  plcol0(kInk);
  plschr(0, 0.8);
  drawAxes(0.0, 1.0, z.low, z.high, "bc", "bcmstvo");
  plschr(0, 0.9);
  // Set 5.2 character heights out from the bar to clear its tick labels, and centred along its
  // height.
  plmtex("r", 5.2, 0.5, 0.5, map.valueLabel.c_str());
}

}  // namespace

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
  if (deviceFor(target) == nullptr) {
    usageError("plot file " + displayPath(target) + ": the name must end in .png or .svg");
  }
}

// Makes the name and write checks without drawing, so that a caller can refuse a bad target before
// it does any work. The probe is not committed.
void requirePlotTargets(const std::vector<fs::path>& targets) {
  for (const fs::path& target : targets) requirePlotExtension(target);
  for (const fs::path& target : targets) {
    const OutputFile probe(target);
    requireCreatable(probe);
  }
}

// The extension is appended, not replaced, so a stem "run.1" gives run.1.png and run.1.svg.
std::vector<fs::path> pngAndSvg(const fs::path& folder, const std::string& stem) {
  return {folder / (stem + ".png"), folder / (stem + ".svg")};
}

void renderFigure(const Figure& figure, const std::vector<fs::path>& targets) {
  renderToTargets(targets, figure.width, figure.height, [&figure] {
    // Counting at least one panel keeps the division below defined for a figure without any.
    const std::size_t count = std::max<std::size_t>(1, figure.panels.size());
    // Room in pixels for the title above and the axis labels below.
    // (characters grow with the page, hence the lower bounds).
    const double top = 1.0 - std::max(46.0 / figure.height, 0.06);
    const double bottom = std::max(62.0 / figure.height, 0.088);
    // Two panels on a page 1000 high: top is 0.94, bottom 0.088 and gap 0.058, so each panel is
    // 0.397 high. They cover 0.94 to 0.543 and 0.485 to 0.088.
    const double gap = 58.0 / figure.height;
    const double height =
        (top - bottom - gap * static_cast<double>(count - 1)) / static_cast<double>(count);
    for (std::size_t i = 0; i < figure.panels.size(); ++i) {
      const double panelTop = top - static_cast<double>(i) * (height + gap);
      // Stacked panels share the time axis: only the lowest one labels it.
      const bool last = i + 1 == figure.panels.size();
      // A panel whose x label differs from that of the next one down also gets its own. Testing
      // last first keeps i + 1 within the list.
      drawPanel(figure.panels[i], panelTop, panelTop - height,
                last || figure.panels[i].xLabel != figure.panels[i + 1].xLabel);
    }
  });
}

void renderHeatMap(const HeatMap& map, const std::vector<fs::path>& targets) {
  // drawHeatMap() indexes the values by row and column without a check of its own, so the count
  // has to match here.
  if (map.values.size() != static_cast<std::size_t>(map.columns) * map.rows) {
    fail("heat map: sample count does not match its size");
  }
  renderToTargets(targets, map.width, map.height, [&map] { drawHeatMap(map); });
}

}  // namespace tctools
