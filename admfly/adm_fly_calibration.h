// The ADM fly calibration: stable points collected while the target rests
// at places along the beam, kept one per distance bin, and a B-spline curve
// of relative error over ADM distance refitted after every stable point.
//
// The relative error of a point is ADM minus IFM distance minus the home
// offset, the same difference taken at the last stable point in the home
// window (IFM distance strictly between 155 and 165 mm). Settings and stored
// points come from the AdmFlyCalibration section of the parameter table;
// the points go back there at exit.
//
// No lock of its own: the ADM module serialises every call (its fly lock),
// so a purge can never free points that a sample is still using.
#ifndef TRACKERCOMP_ADMFLY_ADM_FLY_CALIBRATION_H
#define TRACKERCOMP_ADMFLY_ADM_FLY_CALIBRATION_H

#include <string>
#include <vector>

#include "admfly/internal/points_set.h"
#include "admfly/internal/stable_point.h"
#include "admfly/spline_fit.h"

#include "trackercomp/load_finding.h"

class CAdmParameterTable;

// Appends to `findings` (each naming `file` and the element's line) what
// keeps the fly calibration and compensation from running on a loaded
// table: a missing AdmFlyCalibration or AdmFlyCompensation element, a
// missing setting, a setting that is not one number, a list value that is
// not a number. The settings and lists are exactly those Init reads. An
// empty result does not promise that Init takes the table (its range rules
// still apply).
void FindFlyTableFaults(const CAdmParameterTable& table, const std::string& file,
                        std::vector<ZORVIN::LoadFinding>& findings);

class CAdmFlyCalibration {
 public:
  CAdmFlyCalibration() = default;
  CAdmFlyCalibration(const CAdmFlyCalibration&) = delete;
  CAdmFlyCalibration& operator=(const CAdmFlyCalibration&) = delete;

  // Reads the settings, the stored points and the fit weights from the table
  // and fits the stored points. Returns 0 without reading when disabled is
  // already set. The "disable" attribute of the section sets disabled.
  //
  // A table the calibration cannot run on is refused: 0, and the
  // calibration is left uninitialised (its earlier settings no longer
  // describe the table in memory) rather than running on undefined values.
  // Refused are: a missing element among those read (an element without
  // text is an empty list, but a scalar needs its text), except WarmupTime
  // and HomeAging, whose absence leaves the two times as they were; fewer than two
  // entries in the intensity table or fewer intensities than distances; a
  // BufferSize or WindowSize whose integer part is below 1 or beyond the
  // int range; an Interval not above 0; a MinPosition not below
  // MaxPosition; fewer than two AdditionPoint values; fewer than two knots,
  // or knots that are not finite and strictly ascending (the fit divides by
  // the knot spans); fewer than seven fit weights. Running out of memory
  // sets disabled and returns 0.
  int Init(CAdmParameterTable& table);

  // Feeds one sample. 1 when it completed a stable point and the curve was
  // refitted.
  int Set(const FlySample& sample);

  // Writes the collected points (and, with persist, the disabled state)
  // into the table in memory. 1 when there was something to write and every
  // text and attribute was stored; 0 otherwise.
  int Save(CAdmParameterTable& table);

  // Empties the points set; detector and fit stay as they are.
  int Purge();

  // The last fitted curve, when initialised and the fit is valid.
  int ExportCurve(FlyCurve& curve) const;

  // Changes the two flags, only once initialised.
  void Disable(bool disabled, bool persist);

  bool initialised() const { return initialised_; }
  bool fitValid() const { return fitValid_; }
  bool disabled() const { return disabled_; }
  bool persist() const { return persist_; }
  double homeOffset() const { return homeOffset_; }
  double warmupTime() const { return warmupTime_; }
  double homeAging() const { return homeAging_; }
  const CPointsSet& pointsSet() const { return pointsSet_; }
  const CStablePoint& detector() const { return detector_; }

 private:
  // Builds the fit data from the points set and fits it; true when the
  // coefficients now hold a new fit.
  bool refit();

  double homeOffset_ = 0.0;
  CStablePoint detector_;
  CPointsSet pointsSet_;
  bool fitValid_ = false;
  int intervalCount_ = 0;
  std::vector<double> knots_;
  std::vector<double> coefficients_;
  std::vector<double> fitWeights_;
  bool disabled_ = false;
  bool persist_ = false;
  bool initialised_ = false;
  double warmupTime_ = 7200.0;  // s
  double homeAging_ = 7200.0;   // s
  // Scratch of the refit, kept between samples.
  std::vector<double> fitPairs_;
  std::vector<double> pointWeights_;
};

#endif
