// Plots of the tool, drawn by PLplot's cairo driver as PNG and SVG.
//
// A figure is a stack of panels sharing its width; each panel is a line or
// point chart with its own axes. The heat map shows a sampled surface with
// a colour bar and may overlay polylines (a grid). Every output file goes
// through a temporary name and is renamed when PLplot has finished it; the
// format follows the file's extension (".png" or ".svg").
#ifndef TRACKERCOMP_TOOLS_PLOT_H
#define TRACKERCOMP_TOOLS_PLOT_H

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tctools {

enum class SeriesStyle { kLine, kPoints, kSteps };

struct PlotSeries {
  std::vector<double> x;
  std::vector<double> y;
  std::string label;  // empty: not in the legend
  SeriesStyle style = SeriesStyle::kLine;
  unsigned color = 0x1f77b4;  // 0xRRGGBB
  double width = 1.5;
};

struct PlotPanel {
  std::string title;
  std::string xLabel;
  std::string yLabel;
  std::vector<PlotSeries> series;
  // Vertical marker lines (for example thermal stage changes) at these x.
  std::vector<double> markers;
  std::string markerLabel;  // legend text of the markers
  // Written across the panel when no series has a point to draw.
  std::string emptyNote;
  // The x range to show; empty: the data's.
  std::optional<std::pair<double, double>> xRange;
};

struct Figure {
  std::vector<PlotPanel> panels;  // top to bottom
  int width = 960;
  int height = 600;
};

struct HeatMap {
  std::string title;
  std::string xLabel;
  std::string yLabel;
  std::string valueLabel;
  // columns × rows samples over the rectangle; values[row * columns + col],
  // row 0 at yMin. NaN marks a sample without data (drawn as background).
  int columns = 0;
  int rows = 0;
  double xMin = 0.0, xMax = 1.0, yMin = 0.0, yMax = 1.0;
  std::vector<double> values;
  std::vector<std::vector<std::pair<double, double>>> overlay;  // drawn in grey
  int width = 960;
  int height = 680;
};

PlotPanel makePanel(std::string title, std::string xLabel, std::string yLabel);
PlotSeries makeSeries(std::string label, unsigned color, SeriesStyle style = SeriesStyle::kLine,
                      double width = 1.5);

// Writes the figure to every target (".png" or ".svg").
void renderFigure(const Figure& figure, const std::vector<std::filesystem::path>& targets);
void renderHeatMap(const HeatMap& map, const std::vector<std::filesystem::path>& targets);

// The PNG and SVG targets "<stem>.png" and "<stem>.svg" in a folder (only
// the SVG one in a build without PNG output, the Windows one).
// Whether this build draws PNG files (the Windows build's PLplot draws SVG
// only).
bool pngPlotsAvailable();
std::vector<std::filesystem::path> pngAndSvg(const std::filesystem::path& folder,
                                             const std::string& stem);

// The help text of a PNG option; a build without PNG output says so in it.
std::string pngOptionHelp(const std::string& text);

// ---- Layout, exposed for its tests ----

// Gap between a legend and the panel's frame, a fraction of the panel.
constexpr double kLegendInset = 0.015;

enum class LegendCorner { kTopRight, kTopLeft, kBottomRight, kBottomLeft };

struct LegendPlacement {
  LegendCorner corner = LegendCorner::kTopRight;
  double yHigh = 0.0;  // the top of the y range, raised when no corner is free
};

// The first corner (top right, top left, bottom right, bottom left) where a
// legend of the given size (fractions of the panel) covers no point, line
// or marker of the panel over the given ranges; when every corner is taken,
// the top right with the y range raised so that the data stays below it.
LegendPlacement placeLegend(const PlotPanel& panel, double xLow, double xHigh, double yLow,
                            double yHigh, double legendWidth, double legendHeight);

// Major tick spacing over a range: 1, 2 or 5 times a power of ten, about
// five ticks. The label of a tick value, as the axes print it.
double tickStep(double low, double high);
std::string tickText(double value, double step);
// Characters of the longest tick label over the range.
std::size_t widestTickLabel(double low, double high);

// The plot files of --png and --svg (either may be empty): a usage error
// unless each name ends in its option's extension and the two differ.
std::vector<std::filesystem::path> plotTargets(const std::filesystem::path& png,
                                               const std::filesystem::path& svg);

// Fails (usage) unless the extension is ".png" or ".svg".
void requirePlotExtension(const std::filesystem::path& target);
// The extension, and that each file can be created where it is to go: for
// commands that must not write anything else when a plot cannot be drawn.
void requirePlotTargets(const std::vector<std::filesystem::path>& targets);
// Fails now, before any work or output, when plots cannot be drawn here
// (on Windows: PLplot's font and colour files out of its reach).
void requirePlotting();

}  // namespace tctools

#endif
