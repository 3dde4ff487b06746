// Reading the XML ADM parameter table for planning and plotting.
//
// The library's fly calibration owns the table's reading and writing; the
// tool only reads, with TinyXML, the settings it needs to plan a simulated
// fly run and the points and curve to draw after a calibration.
#ifndef TRACKERCOMP_TOOLS_FLY_TABLE_H
#define TRACKERCOMP_TOOLS_FLY_TABLE_H

#include <filesystem>
#include <string>
#include <vector>

#include "tools/plot/plot.h"

namespace tctools {

struct FlyTableContent {
  bool calibrationDisabled = false;
  bool compensationDisabled = false;
  double warmupSeconds = 7200.0;
  double homeAgingSeconds = 7200.0;
  double minPosition = 0.0;
  double maxPosition = 0.0;
  double interval = 0.0;
  double changeRange = 0.0;  // StablePoint ChangeRange (mm)
  double stableRange = 0.0;  // StablePoint StableRange (mm)
  double bufferSize = 0.0;
  double windowSize = 0.0;
  std::vector<double> limitDistances;    // StablePoint AdmDistance
  std::vector<double> limitIntensities;  // StablePoint AdmIntensity
  std::vector<double> calibrationKnots;  // SplineBCurveFittingRE ParameterXi
  std::vector<double> fitWeights;        // SplineBCurveFittingRE ParameterK
  // Stored points.
  std::vector<double> ifmDistance;
  std::vector<double> admDistance;
  std::vector<double> relativeError;
  // The compensation's curve.
  int curveIntervals = 0;
  std::vector<double> curveKnots;
  std::vector<double> curveCoefficients;
};

// Fails naming the file when it is not XML or lacks the table's root.
FlyTableContent readFlyTable(const std::filesystem::path& path);

// Fails naming the file, the line and the value where the table's settings
// would keep the fly calibration from working: what the library's check of
// a table finds (a missing section or setting, a setting that is not one
// number, a list value that is not a number), then a window larger than its
// buffer, stored point lists of different lengths. For `table check` and
// `fly fit`, which runs the calibration on the table.
void checkFlyTable(const std::filesystem::path& path, const FlyTableContent& table);

// The curve's value at x, false outside its knots or when there is none.
bool evaluateCurve(const FlyTableContent& table, double x, double& value);

// The calibration's points (relative error over ADM distance) with the
// compensation's curve.
Figure flyFigure(const FlyTableContent& table, const std::string& title);

}  // namespace tctools

#endif
