// The arithmetic of a plot's layout: tick steps and their labels, where a
// legend goes, the panels and series made by name.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

#include "tools/plot/plot.h"
#include "trackercomp/platform_services.h"

namespace tctools {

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

}  // namespace tctools
