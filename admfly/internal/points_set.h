// The points collected by the fly calibration, one per distance bin.
//
// A bin is trunc((IFM distance - MinPosition) / Interval); a new point
// replaces the point of its bin and goes to the end of the list, so the list
// is in the order the points were last taken. The set turns itself into the
// (ADM distance, relative error) pairs of the curve fit, with seven anchor
// pairs that hold the curve flat beyond the measured range.
#ifndef TRACKERCOMP_ADMFLY_POINTS_SET_H
#define TRACKERCOMP_ADMFLY_POINTS_SET_H

#include <cstddef>
#include <vector>

#include "trackercomp/fly_curve.h"

class CPointsSet {
 public:
  // A set larger than this is discarded when fit data is built.
  static constexpr std::size_t kMaxFitPoints = 1024;
  // The most points the table keeps.
  static constexpr std::size_t kMaxExportPoints = 682;
  // Bins are ints; a range of more bins than this is refused.
  static constexpr double kMaxBins = 1e9;

  struct Settings {
    double minPosition = 0.0;
    double maxPosition = 0.0;
    double interval = 0.0;
    double maxSeed = 0.0;   // start of the running maximum ADM distance
    double minSeed = 0.0;   // start of the running minimum ADM distance
  };

  // Empties the set, takes the settings and loads the stored points (as many
  // as the shortest of the three lists) as one batch. Refuses (false, set
  // unchanged) an Interval that is not above 0, a MinPosition not below
  // MaxPosition, non-finite bounds or a range of more than kMaxBins bins;
  // false too when memory runs out.
  bool Configure(const Settings& settings, const std::vector<double>& ifm,
                 const std::vector<double>& adm, const std::vector<double>& relativeError);

  // A live point: taken only strictly inside (MinPosition, MaxPosition); it
  // replaces every point of its bin and joins the end of the list. 1 when
  // taken.
  int AddPoint(double ifm, double adm, double relativeError);

  // A batch of stored points: each one inside [MinPosition, MaxPosition]
  // (both bounds included, whatever the batch size) is taken in batch order,
  // replacing a point of its bin taken earlier in the same batch; the
  // finished batch is appended. 0 for an empty batch or when memory runs out
  // (the set is then unchanged).
  int AddPoints(std::size_t m, const double* ifm, const double* adm, const double* relativeError);

  // Fills `pairs` with count + 7 (ADM distance, relative error) pairs, x and y
  // interleaved: the points in list order, then the anchors. An empty set or
  // one of more than kMaxFitPoints points is cleared and gives 0.
  int BuildFitData(std::vector<double>& pairs);

  // 1 and the points in list order, unless the set is empty or holds more
  // than kMaxExportPoints points.
  int Export(std::vector<FlyPoint>& points) const;

  // Frees every point; both relative errors at the ends go back to 0.0.
  void Clear();

  std::size_t count() const { return points_.size(); }
  const std::vector<FlyPoint>& points() const { return points_; }
  double errorAtLargest() const { return errorAtLargest_; }
  double errorAtSmallest() const { return errorAtSmallest_; }

 private:
  int binOf(double ifm) const { return static_cast<int>((ifm - minPosition_) / interval_); }

  double maxPosition_ = 0.0;
  double minPosition_ = 0.0;
  double interval_ = 0.0;  // 0 until configured: nothing is taken then
  std::vector<FlyPoint> points_;
  double minSeed_ = 0.0;
  double errorAtLargest_ = 0.0;
  double maxSeed_ = 0.0;
  double errorAtSmallest_ = 0.0;
};

#endif
