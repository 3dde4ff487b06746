/// @file
/// The XML ADM parameter table read as the fly calibration reads it: its
/// settings, its stored points and the compensation's curve, and what would
/// keep the calibration from working on it.
///
/// For a program that plans, checks or draws a fly run without running one
/// (CADMModule's AdmFly members run it, and own the table's writing). Both
/// functions take the file's bytes, so the caller decides how the file is
/// opened; the text is parsed as the calibration parses it (the limits of
/// AdmFlyInitWithFindings included), and a list is read as the calibration
/// reads it: split at commas and spaces, each item converted in the "C"
/// locale whatever the process's, an item without a leading number read as
/// 0. Neither function throws: when memory runs out they answer 10
/// (kResultNoStorage). Results are the codes of
/// "trackercomp/result_codes.h".
#ifndef TRACKERCOMP_FLY_TABLE_H
#define TRACKERCOMP_FLY_TABLE_H

#include <string>
#include <vector>

#include "trackercomp/export.h"
#include "trackercomp/load_finding.h"

namespace ZORVIN {

/// What an XML ADM parameter table holds for the fly calibration
/// (AdmFlyCalibration) and compensation (AdmFlyCompensation). A scalar
/// whose element is missing or empty keeps the default below; a missing
/// list is empty.
struct FlyTable {
  bool calibrationDisabled = false;   ///< AdmFlyCalibration's "disable" attribute is a non-zero integer
  bool compensationDisabled = false;  ///< the same of AdmFlyCompensation
  double warmupSeconds = 7200.0;      ///< PointsSet WarmupTime (s)
  double homeAgingSeconds = 7200.0;   ///< PointsSet HomeAging (s)
  double minPosition = 0.0;           ///< PointsSet MinPosition (IFM distance, mm)
  double maxPosition = 0.0;           ///< PointsSet MaxPosition (mm)
  double interval = 0.0;              ///< PointsSet Interval: the width of a distance bin (mm)
  double changeRange = 0.0;           ///< StablePoint ChangeRange (mm)
  double stableRange = 0.0;           ///< StablePoint StableRange (mm)
  double bufferSize = 0.0;            ///< StablePoint BufferSize (samples)
  double windowSize = 0.0;            ///< StablePoint WindowSize (samples)
  std::vector<double> limitDistances;    ///< StablePoint AdmDistance (mm)
  std::vector<double> limitIntensities;  ///< StablePoint AdmIntensity (V), one per distance
  std::vector<double> calibrationKnots;  ///< SplineBCurveFittingRE ParameterXi (mm)
  std::vector<double> fitWeights;        ///< SplineBCurveFittingRE ParameterK
  std::vector<double> ifmDistance;       ///< stored points: PointsSet IfmDistance (mm)
  std::vector<double> admDistance;       ///< stored points: PointsSet AdmDistance (mm)
  std::vector<double> relativeError;     ///< stored points: PointsSet RelativeError (mm)
  /// The compensation's curve (SplineBCurveFitting PointNum, ParameterXi,
  /// ParameterYi), as FlyCurve's n, knots and coefficients.
  int curveIntervals = 0;
  std::vector<double> curveKnots;         ///< the curve's knots (ADM distance, mm)
  std::vector<double> curveCoefficients;  ///< the curve's coefficients
};

/// Reads the table from the file's `bytes`; `name` names the file in the
/// finding. 0 with `table` filled. 304 (kResultNotLoaded), `table` as it
/// was, with one "error" finding appended that names the line where one
/// applies, for a
/// text that is empty or blank ("is empty"), with a line longer than
/// tcplat::kMaxLineBytes (1 MB), larger than 16 MiB or nested deeper than
/// 32 levels, without any element ("is not XML (no element in
/// it)"), not valid XML ("not valid XML: " and the parser's reason), or
/// without an AdmFlyCalibration and an AdmFlyCompensation element under
/// its root. 10 (kResultNoStorage), `table` as it was, when memory runs
/// out (a finding may then be missing).
TRACKERCOMP_API int readFlyTable(const std::string& bytes, const std::string& name,
                                 FlyTable& table, std::vector<LoadFinding>& findings) noexcept;

/// Appends what would keep the fly calibration from working on the table
/// in `bytes` (`name` names the file), each as an "error" finding with its
/// line. `refusals`: what keeps it from running on the table at all, the
/// findings the start-up and AdmFlyInitWithFindings give for it (a text
/// that does not parse, a missing section or setting, a setting that is
/// not one number, a list value that is not a number). `conflicts`:
/// settings it runs on but cannot work with, in this order: a WindowSize
/// larger than the BufferSize (no stable point is ever found), stored point
/// lists of different lengths. An empty result does not promise that the
/// calibration takes the table (its range rules still apply). 0 when the
/// table was looked at whole; 10 (kResultNoStorage) when memory ran out,
/// and the lists may then lack findings.
TRACKERCOMP_API int findFlyTableFaults(const std::string& bytes, const std::string& name,
                                       std::vector<LoadFinding>& refusals,
                                       std::vector<LoadFinding>& conflicts) noexcept;

}  // namespace ZORVIN

#endif
