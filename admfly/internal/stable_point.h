// Stable-point detector of the fly calibration.
//
// While the target moves along the beam and rests at successive places, the
// detector decides when it has rested long enough to give a trustworthy pair
// of mean distances (interferometer and ADM). It keeps the newest distances
// in two rings that run one sample behind the samples given, judges them
// once the rings hold a window of values, and after two stable points at one
// place holds off for five seconds before it collects again. A sample is used
// only while the ADM intensity reaches a distance-dependent minimum.
#ifndef TRACKERCOMP_ADMFLY_STABLE_POINT_H
#define TRACKERCOMP_ADMFLY_STABLE_POINT_H

#include <vector>

#include "admfly/internal/ring_buffer.h"

// One sample as the driver hands it to the fly calibration.
struct FlySample {
  double time = 0.0;          // elapsed time, ms
  double homeAge = 0.0;       // age of the home reference, ms
  double ifmDistance = 0.0;   // mm
  double admIntensity = 0.0;
  double admDistance = 0.0;   // mm
  bool valid = false;
  bool stable = false;        // set by the detector on the sample it remembers
};

// Minimum ADM intensity over IFM distance, interpolated linearly between
// the entries (distances ascending).
class CIntensityLimitTable {
 public:
  // Replaces the table with copies of the first `count` entries. Fewer than
  // two entries are refused (0, table left empty): with none there is no
  // range to test against and with one the interpolation has no width.
  int Set(int count, const double* distances, const double* intensities);

  // 1 and the interpolated minimum at `distance`; 0 (out untouched) outside
  // [first distance, last distance] or for an empty table.
  int Lookup(double distance, double& out) const;

  int count() const { return static_cast<int>(distances_.size()); }

 private:
  std::vector<double> distances_;
  std::vector<double> intensities_;
};

class CStablePoint {
 public:
  // Buffer and window sizes as the integer parts the table gives; see
  // CRingBuffer::Reset for what is refused.
  struct Settings {
    std::vector<double> limitDistances;
    std::vector<double> limitIntensities;  // at least as many as limitDistances
    double changeRange = 0.0;   // a change of the IFM distance this large is a movement
    double stableRange = 0.0;   // largest IFM spread of a stable window
    int bufferSize = 0;
    int windowSize = 0;
  };

  // Takes the table, both thresholds and both rings (emptied). The
  // remembered sample and the time of the last stable point are kept. On
  // refusal (table or ring sizes) nothing changes and the result is false.
  bool Configure(const Settings& settings);

  // 1 when this sample completes a stable point. A sample that is flagged
  // invalid, or whose distances or intensity are not finite numbers, is
  // ignored altogether (its NaN would otherwise reach the sort of the
  // trimmed mean).
  int AddSample(const FlySample& sample);

  // 1 and the two trimmed means when the last remembered sample completed a
  // stable point.
  int GetStablePoint(double& ifmDistance, double& admDistance) const;

  // Inspection for tests.
  const FlySample& remembered() const { return remembered_; }
  double lastStableTime() const { return lastStableTime_; }
  int ringCount() const { return admRing_.count(); }

 private:
  void resetRings();

  FlySample remembered_;
  double changeRange_ = 0.0;
  double stableRange_ = 0.0;
  double lastStableTime_ = -1.0;  // -1.0: none
  CIntensityLimitTable limits_;
  CRingBuffer ifmRing_;
  CRingBuffer admRing_;
};

#endif
