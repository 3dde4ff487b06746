#include "tools/documents/fly_table.h"

#include <algorithm>
#include <vector>

#include "tools/io/files.h"
#include "tools/text/errors.h"
#include "trackercomp/fly_curve.h"
#include "trackercomp/result_codes.h"

namespace tctools {

namespace {

[[noreturn]] void failWith(const ZORVIN::LoadFinding& finding, const std::string& suffix) {
  failIn(finding.file, finding.line, finding.message + suffix);
}

}  // namespace

ZORVIN::FlyTable readFlyTable(const std::filesystem::path& path) {
  ZORVIN::FlyTable table;
  std::vector<ZORVIN::LoadFinding> findings;
  const int result =
      ZORVIN::readFlyTable(readInputFile(path, kFlyTableLimit), displayPath(path), table, findings);
  if (result == ZORVIN::kResultNoStorage) {
    failIn(displayPath(path), 0, "cannot be read: storage not obtained");
  }
  if (result != ZORVIN::kResultOk) failWith(findings.front(), "");
  return table;
}

void checkFlyTable(const std::filesystem::path& path, bool settingsThatDefeatIt) {
  std::vector<ZORVIN::LoadFinding> refusals;
  std::vector<ZORVIN::LoadFinding> conflicts;
  if (ZORVIN::findFlyTableFaults(readInputText(path, kFlyTableLimit), displayPath(path), refusals,
                                 conflicts) != ZORVIN::kResultOk) {
    failIn(displayPath(path), 0, "cannot be checked: storage not obtained");
  }
  for (const ZORVIN::LoadFinding& f : refusals) {
    if (f.kind == ZORVIN::kFindingError) {
      failWith(f, "; the fly calibration would not take this table");
    }
  }
  if (settingsThatDefeatIt && !conflicts.empty()) failWith(conflicts.front(), "");
}

bool evaluateCurve(const ZORVIN::FlyTable& table, double x, double& value) {
  FlyCurve curve;
  curve.n = table.curveIntervals;
  curve.knots = table.curveKnots;
  curve.coefficients = table.curveCoefficients;
  if (curve.n < 1) return false;
  return curve.eval(x, value);
}

Figure flyFigure(const ZORVIN::FlyTable& table, const std::string& title) {
  Figure figure;
  PlotPanel panel = makePanel(title, "ADM distance (mm)", "relative error (mm)");
  PlotSeries points = makeSeries("calibration points", 0x1f77b4, SeriesStyle::kPoints);
  const std::size_t count = std::min({table.admDistance.size(), table.relativeError.size()});
  for (std::size_t i = 0; i < count; ++i) {
    points.x.push_back(table.admDistance[i]);
    points.y.push_back(table.relativeError[i]);
  }
  panel.series.push_back(points);
  if (table.curveIntervals >= 1 && table.curveKnots.size() >= 2) {
    PlotSeries curve = makeSeries("fitted curve", 0xd62728, SeriesStyle::kLine, 2.0);
    const double low = table.curveKnots.front();
    const double high = table.curveKnots.back();
    for (int i = 0; i <= 600; ++i) {
      const double x = low + (high - low) * i / 600.0;
      double y = 0.0;
      if (evaluateCurve(table, x, y)) {
        curve.x.push_back(x);
        curve.y.push_back(y);
      }
    }
    PlotSeries knots = makeSeries("knots", 0x7f7f7f, SeriesStyle::kPoints);
    for (double x : table.curveKnots) {
      double y = 0.0;
      if (evaluateCurve(table, x, y)) {
        knots.x.push_back(x);
        knots.y.push_back(y);
      }
    }
    panel.series.push_back(curve);
    panel.series.push_back(knots);
  }
  figure.panels.push_back(panel);
  return figure;
}

}  // namespace tctools
