/// @file
/// Calibration model of one level sensor (one inclinometer axis).
///
/// A level reading is calibrated by a natural cubic spline through
/// (raw value, calibrated value) breakpoints; outside the breakpoint range
/// the raw value is divided by the table's scale (raw units per calibrated
/// unit). The table is n ascending breakpoints followed by three trailing
/// values: two range limits in raw units (read by the parameter manager, not
/// here) and the scale. The spline is built once when a table is loaded;
/// levelCalibration then does an interval search and one cubic evaluation,
/// without allocating.
///
/// The object also carries the sensor's limits and latest raw and calibrated
/// readings for the driver. It has no lock: the caller serialises loading a
/// table against calibration.
///
/// Copying is not offered: the object owns its breakpoints and coefficients
/// and the tracker, which embeds two of them by value, is itself not copyable.
#ifndef TRACKERCOMP_LEVEL_H
#define TRACKERCOMP_LEVEL_H

#include <memory>

#include "trackercomp/export.h"
#include "trackercomp/records.h"

/// One level sensor's calibration spline (see the file comment).
class TRACKERCOMP_API CLevel {
 public:
  CLevel();
  ~CLevel();

  CLevel(const CLevel&) = delete;
  CLevel& operator=(const CLevel&) = delete;

  /// raw: n breakpoints then the two range limits and the scale (n + 3
  /// floats); calibrated: the n calibrated values. Replaces the table and
  /// builds the spline. 20: a null array or n < 1, nothing changed.
  /// 10: storage not obtained; the object is then without a table.
  int setCalTable(const float* raw, const float* calibrated, int n);

  /// Copies the n breakpoints (not the trailing values) into `raw` and sets
  /// n. 221: no table. 20: raw null.
  int getCalTable(float* raw, int& n) const;

  /// Calibrates the stored raw reading and stores the result as the reading;
  /// without a table returns the raw reading and leaves the reading alone.
  float levelCalibration();

  /// Natural cubic spline through the intervals + 1 points (x[k], y[k]).
  /// Writes 4 doubles per interval into coef: a, b, c, d of
  /// S(t) = a + b·t + c·t² + d·t³, t measured from the interval's start.
  /// 221: this object has no table; 20: intervals < 1 or a null array;
  /// 10: work storage not obtained (coef untouched).
  int CubicSplines(float* x, float* y, int intervals, double* coef);

  /// Thomas algorithm on rows 1..n of four doubles each (diagonal,
  /// super-diagonal, right-hand side, sub-diagonal), stored after a leading
  /// row 0 that is not read; results in solution[1..n]. Overwrites the rows.
  /// Does nothing for a null array or n < 1.
  void tridiag(double* rows, int n, double* solution);

  /// c[0] + c[1]·x + ... + c[degree]·x^degree by Horner's rule. 0 for a null
  /// array or a negative degree.
  double PolyCalc(double x, double* c, int degree);

  /// First component is the maximum, second the minimum.
  bool setLimits(ZORVIN::F_VECTOR2 limits);
  /// The range's maximum.
  float getMaxLimit() const { return maxLimit_; }
  /// The range's minimum.
  float getMinLimit() const { return minLimit_; }

  /// The raw reading the driver stored.
  float getRawReading() const { return rawReading_; }
  /// Stores a raw reading (levelCalibration reads it).
  void setRawReading(float value) { rawReading_ = value; }
  /// The last calibrated reading.
  float getReading() const { return reading_; }

  /// Kept for the driver's interface; the level has no further factors.
  bool getFactors(float* factors, int& count) const;
  /// Kept for the driver's interface; true, nothing stored.
  bool setFactors(const float* factors, int count);

 private:
  void dropTable();

  float rawReading_ = 0.0f;
  float reading_ = 0.0f;
  /// n breakpoints, two range limits, scale: count_ + 3 floats.
  std::unique_ptr<float[]> breakpoints_;
  /// 4 doubles per interval (storage for 4·count_).
  std::unique_ptr<double[]> coefficients_;
  int count_ = 0;
  float minLimit_ = 0.0f;
  float maxLimit_ = 0.0f;
  /// Breakpoints in non-decreasing order (no NaN): levelCalibration may then
  /// search the interval by halving.
  bool ascending_ = false;
};

#endif
