#include "tools/plot/plot.h"

#include <plplot.h>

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

#include "tools/io/files.h"
#include "tools/plot/internal/plot_output.h"
#include "tools/text/errors.h"

namespace tctools {

using namespace plot_output;

namespace {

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
    pointPlplotAtItsData();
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

template <typename Draw>
void renderToTargets(const std::vector<fs::path>& targets, int width, int height, Draw draw,
                     bool image = false) {
  for (const fs::path& target : targets) requirePlotExtension(target);
  pointPlplotAtItsData();
  for (const fs::path& target : targets) {
    const char* device = image && !isPng(target) ? kSvgImageDevice : deviceFor(target);
    requireDevice(device);
    OutputFile file(target);
    PlotSink sink(file);
    embeddedImage().wanted = !kCairo && image && !isPng(target);
    {
      Stream stream(device, sink.stream(), width, height);
      draw();
    }
    sink.requireComplete();
    embedPendingImage(file.temporary(), target);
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
  } else if (map.columns > 0 && map.rows > 0) {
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
