// Plot layout: legends that hide no data, tick labels the margins hold.
#include "tools/plot/plot.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/tools/tool_test_util.h"

namespace {

using tctools::LegendCorner;
using tctools::PlotPanel;
using tctools::PlotSeries;

PlotSeries series(std::vector<double> x, std::vector<double> y,
                  tctools::SeriesStyle style = tctools::SeriesStyle::kLine) {
  PlotSeries s = tctools::makeSeries("data", 0x1f77b4, style);
  s.x = std::move(x);
  s.y = std::move(y);
  return s;
}

// A legend of 30 % by 20 % of a panel over 0..10 x 0..10.
constexpr double kWidth = 0.3;
constexpr double kHeight = 0.2;

TEST(PlotLayout, LegendGoesToACornerWithoutData) {
  struct Case {
    const char* name;
    PlotSeries data;
    LegendCorner expected;
  };
  const Case cases[] = {
      {"Empty", series({}, {}), LegendCorner::kTopRight},
      {"PointsTopRight", series({9.5, 9.0}, {9.5, 9.0}, tctools::SeriesStyle::kPoints),
       LegendCorner::kTopLeft},
      // A line whose two points lie outside the top-right box but which
      // crosses it.
      {"LineThroughTopRight", series({5.0, 10.0}, {10.0, 5.0}), LegendCorner::kTopLeft},
      {"RisingLine", series({0.0, 10.0}, {0.0, 10.0}), LegendCorner::kTopLeft},
      {"HighEverywhereButBottomRight", series({0.0, 6.0, 10.0}, {10.0, 10.0, 7.0}),
       LegendCorner::kBottomRight},
  };
  for (const Case& c : cases) {
    PlotPanel panel;
    panel.series.push_back(c.data);
    const tctools::LegendPlacement at =
        tctools::placeLegend(panel, 0.0, 10.0, 0.0, 10.0, kWidth, kHeight);
    EXPECT_EQ(at.corner, c.expected) << c.name;
    EXPECT_EQ(at.yHigh, 10.0) << c.name;
  }
}

TEST(PlotLayout, DataInEveryCornerMakesRoomAboveIt) {
  PlotPanel panel;
  PlotSeries wave = series({}, {});
  for (int i = 0; i <= 200; ++i) {
    wave.x.push_back(i * 0.05);
    wave.y.push_back(5.0 + 5.0 * std::sin(i * 0.3));
  }
  panel.series.push_back(wave);
  panel.markers = {5.0};
  const tctools::LegendPlacement at =
      tctools::placeLegend(panel, 0.0, 10.0, 0.0, 10.0, kWidth, kHeight);
  EXPECT_EQ(at.corner, LegendCorner::kTopRight);
  // The highest data point now lies below the legend's box.
  EXPECT_GT(at.yHigh, 10.0);
  const double legendBottom = 1.0 - tctools::kLegendInset - kHeight;
  EXPECT_LT((10.0 - 0.0) / (at.yHigh - 0.0), legendBottom);
}

TEST(PlotLayout, TickLabelsAreTheNumbersTheAxisShows) {
  struct Case {
    double low, high;
    double step;
    std::size_t widest;  // characters of the longest label
  };
  const Case cases[] = {
      {0.0, 10.0, 2.0, 2},            // 0 2 4 6 8 10
      {0.59997, 0.60123, 0.0002, 6},  // 0.6 .. 0.6012
      {-0.0306, -0.0300, 0.0001, 7},  // -0.0306
      {-0.035, 0.02, 0.01, 5},        // -0.03, 0 (not -1.7e-18)
      {0.0, 60000.0, 10000.0, 5},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(tctools::tickStep(c.low, c.high), c.step) << c.low << " .. " << c.high;
    EXPECT_EQ(tctools::widestTickLabel(c.low, c.high), c.widest) << c.low << " .. " << c.high;
  }
  EXPECT_EQ(tctools::tickText(0.1 + 0.2 - 0.3, 0.1), "0");
  EXPECT_EQ(tctools::tickText(0.30000000000000004, 0.1), "0.3");
}

// A plot of a run without reference visits still draws, with a note.
TEST(PlotLayout, EmptyPanelIsDrawnWithItsNote) {
  tcsupport::TempDir dir;
  tctools::Figure figure;
  PlotPanel panel = tctools::makePanel("Nothing here", "time (h)", "error (mm)");
  panel.series.push_back(tctools::makeSeries("points", 0x1f77b4, tctools::SeriesStyle::kPoints));
  panel.emptyNote = "no points in these samples";
  panel.xRange = {0.0, 0.5};
  figure.panels.push_back(panel);
  tctools::renderFigure(figure, {dir.file("empty.png"), dir.file("empty.svg")});
  EXPECT_EQ(tcsupport::readFile(dir.file("empty.png")).substr(0, 4), "\x89PNG");
  const std::string file = tcsupport::readFile(dir.file("empty.svg"));
  EXPECT_NE(file.find("<svg"), std::string::npos);
  // Its words are text, not glyph outlines: what a viewer's search sees
  // (the driver writes each character as a reference, "&#x4e;").
  std::string svg;
  for (std::size_t i = 0; i < file.size(); ++i) {
    const std::size_t end = file.find(';', i);
    if (file.compare(i, 3, "&#x") == 0 && end != std::string::npos && end - i <= 8) {
      svg += static_cast<char>(std::stoi(file.substr(i + 3, end - i - 3), nullptr, 16));
      i = end;
    } else {
      svg += file[i];
    }
  }
  EXPECT_NE(svg.find("Nothing here"), std::string::npos);
  EXPECT_NE(svg.find("no points in these samples"), std::string::npos);
}

}  // namespace
