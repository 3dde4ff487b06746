#include "tools/documents/fly_table.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>

#include "admfly/adm_fly_calibration.h"
#include "admfly/adm_parameter_table.h"
#include "admfly/spline_fit.h"
#include "tools/io/files.h"
#include "tools/text/errors.h"
#include "tools/text/text.h"

namespace tctools {

namespace {

// The element under `root` along the names, or null.
const TiXmlElement* find(const TiXmlElement* root, std::initializer_list<const char*> names) {
  const TiXmlElement* element = root;
  for (const char* name : names) {
    if (element == nullptr) return nullptr;
    element = element->FirstChildElement(name);
  }
  return element;
}

std::string textOf(const TiXmlElement* element) {
  if (element == nullptr) return std::string();
  const char* text = element->GetText();
  return text == nullptr ? std::string() : std::string(text);
}

// A list read exactly as the library's fly calibration reads it.
std::vector<double> listOf(const TiXmlElement* element) {
  std::vector<double> values;
  ParseList(textOf(element).c_str(), values);
  return values;
}

double scalarOf(const TiXmlElement* element, double fallback) {
  const std::vector<double> values = listOf(element);
  return values.empty() ? fallback : values.front();
}

bool disabled(const TiXmlElement* element) {
  int value = 0;
  return element != nullptr && element->QueryIntAttribute("disable", &value) == TIXML_SUCCESS &&
         value != 0;
}

}  // namespace

void checkFlyTable(const std::filesystem::path& path, const FlyTableContent& table) {
  // The library's own check of what the fly calibration reads, line for line.
  const std::string bytes = readInputText(path, kFlyTableLimit);
  CAdmParameterTable library;
  std::vector<ZORVIN::LoadFinding> findings;
  if (library.LoadBytes(bytes, displayPath(path), &findings) == 1) {
    FindFlyTableFaults(library, displayPath(path), findings);
  }
  for (const ZORVIN::LoadFinding& f : findings) {
    if (f.kind == ZORVIN::kFindingError) {
      failIn(f.file, f.line, f.message + "; the fly calibration would not take this table");
    }
  }
  TiXmlDocument document;
  ParseXmlText(document, bytes);
  const TiXmlElement* root = document.RootElement();
  if (root == nullptr) return;  // readFlyTable said why
  const TiXmlElement* calibration = root->FirstChildElement("AdmFlyCalibration");
  const TiXmlElement* stable = find(calibration, {"StablePoint"});
  const TiXmlElement* points = find(calibration, {"PointsSet"});
  if (table.windowSize > table.bufferSize) {
    failIn(displayPath(path), find(stable, {"WindowSize"})->Row(),
           format("<WindowSize> %g is larger than <BufferSize> %g: the fly calibration can never "
                  "find a stable point",
                  table.windowSize, table.bufferSize));
  }
  if (table.ifmDistance.size() != table.admDistance.size() ||
      table.admDistance.size() != table.relativeError.size()) {
    failIn(displayPath(path), find(points, {"IfmDistance"}) ? find(points, {"IfmDistance"})->Row() : 0,
           format("the stored points' lists differ in length: IfmDistance %zu, AdmDistance %zu, "
                  "RelativeError %zu values",
                  table.ifmDistance.size(), table.admDistance.size(), table.relativeError.size()));
  }
}

FlyTableContent readFlyTable(const std::filesystem::path& path) {
  const std::string bytes = readInputFile(path, kFlyTableLimit);
  if (trim(bytes).empty()) failIn(displayPath(path), 0, "is empty");
  TiXmlDocument document;
  XmlRefusal refusal;
  // Nested too deep or too large: refused before TinyXML parses it.
  if (!ParseXmlText(document, bytes, &refusal) && !document.Error()) {
    failIn(displayPath(path), refusal.line, refusal.message);
  }
  // TinyXML calls text without any element an empty document.
  if (document.Error() && document.ErrorId() == TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY) {
    failIn(displayPath(path), 0, "is not XML (no element in it)");
  }
  if (document.Error()) {
    failIn(displayPath(path), document.ErrorRow(),
           std::string("not valid XML: ") + document.ErrorDesc());
  }
  const TiXmlElement* root = document.RootElement();
  if (root == nullptr) failIn(displayPath(path), 0, "has no root element");
  const TiXmlElement* calibration = root->FirstChildElement("AdmFlyCalibration");
  const TiXmlElement* compensation = root->FirstChildElement("AdmFlyCompensation");
  if (calibration == nullptr || compensation == nullptr) {
    failIn(displayPath(path), 0,
           "is not an ADM parameter table (no AdmFlyCalibration and AdmFlyCompensation elements)");
  }
  FlyTableContent table;
  table.calibrationDisabled = disabled(calibration);
  table.compensationDisabled = disabled(compensation);
  const TiXmlElement* stable = find(calibration, {"StablePoint"});
  const TiXmlElement* points = find(calibration, {"PointsSet"});
  table.limitDistances = listOf(find(stable, {"AdmDistance"}));
  table.limitIntensities = listOf(find(stable, {"AdmIntensity"}));
  table.changeRange = scalarOf(find(stable, {"ChangeRange"}), 0.0);
  table.stableRange = scalarOf(find(stable, {"StableRange"}), 0.0);
  table.bufferSize = scalarOf(find(stable, {"BufferSize"}), 0.0);
  table.windowSize = scalarOf(find(stable, {"WindowSize"}), 0.0);
  table.warmupSeconds = scalarOf(find(points, {"WarmupTime"}), 7200.0);
  table.homeAgingSeconds = scalarOf(find(points, {"HomeAging"}), 7200.0);
  table.minPosition = scalarOf(find(points, {"MinPosition"}), 0.0);
  table.maxPosition = scalarOf(find(points, {"MaxPosition"}), 0.0);
  table.interval = scalarOf(find(points, {"Interval"}), 0.0);
  table.ifmDistance = listOf(find(points, {"IfmDistance"}));
  table.admDistance = listOf(find(points, {"AdmDistance"}));
  table.relativeError = listOf(find(points, {"RelativeError"}));
  table.calibrationKnots = listOf(find(calibration, {"SplineBCurveFittingRE", "ParameterXi"}));
  table.fitWeights = listOf(find(calibration, {"SplineBCurveFittingRE", "ParameterK"}));
  const TiXmlElement* curve = find(compensation, {"SplineBCurveFitting"});
  table.curveIntervals = static_cast<int>(scalarOf(find(curve, {"PointNum"}), 0.0));
  table.curveKnots = listOf(find(curve, {"ParameterXi"}));
  table.curveCoefficients = listOf(find(curve, {"ParameterYi"}));
  return table;
}

bool evaluateCurve(const FlyTableContent& table, double x, double& value) {
  FlyCurve curve;
  curve.n = table.curveIntervals;
  curve.knots = table.curveKnots;
  curve.coefficients = table.curveCoefficients;
  if (curve.n < 1) return false;
  return EvaluateFlyCurve(curve, x, value);
}

Figure flyFigure(const FlyTableContent& table, const std::string& title) {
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
