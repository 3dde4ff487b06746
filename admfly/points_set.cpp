/*
 * Keeps the measured points by distance bin and turns them into input for the curve fit. Configure
 * comes first, because the bounds and the interval decide which points are taken and what their
 * bins are; it loads the stored points through AddPoints into a fresh set. AddPoint then renews
 * single bins, and BuildFitData and Export read the resulting list. The errors at the two ends
 * outlive a BuildFitData call and are reset by Clear or a successful Configure.
 */
#include "admfly/internal/points_set.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <unordered_map>

namespace {

void removeBin(std::vector<FlyPoint>& points, int bin) {
  points.erase(std::remove_if(points.begin(), points.end(),
                              [bin](const FlyPoint& p) { return p.bin == bin; }),
               points.end());
}

}  // namespace

bool CPointsSet::Configure(const Settings& settings, const std::vector<double>& ifm,
                           const std::vector<double>& adm,
                           const std::vector<double>& relativeError) {
  const double lo = settings.minPosition;
  const double hi = settings.maxPosition;
  // The comparisons are negated so that NaN is refused as well. The bin limit keeps the cast in
  // binOf within int.
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi) || !(settings.interval > 0.0) ||
      !((hi - lo) / settings.interval < kMaxBins)) {
    return false;
  }
  // Built aside and moved in last, so a failure leaves the present set untouched.
  CPointsSet configured;
  configured.minPosition_ = lo;
  configured.maxPosition_ = hi;
  configured.interval_ = settings.interval;
  configured.maxSeed_ = settings.maxSeed;
  configured.minSeed_ = settings.minSeed;
  const std::size_t m = std::min({ifm.size(), adm.size(), relativeError.size()});
  // Empty lists are a valid start, but AddPoints answers 0 for them, hence the test of m.
  if (m > 0 && configured.AddPoints(m, ifm.data(), adm.data(), relativeError.data()) != 1) {
    return false;
  }
  *this = std::move(configured);
  return true;
}

int CPointsSet::AddPoint(double ifm, double adm, double relativeError) {
  if (!(minPosition_ < ifm && ifm < maxPosition_)) return 0;
  // With MinPosition 100 and Interval 50, a distance of 230 gives 2.6 and so bin 2.
  const int bin = binOf(ifm);
  try {
    // Must precede the removal: if memory runs out, the bin still has its old point.
    points_.reserve(points_.size() + 1);  // the only step that can fail
  } catch (const std::bad_alloc&) {
    return 0;
  }
  removeBin(points_, bin);
  points_.push_back(FlyPoint{ifm, adm, relativeError, bin});
  return 1;
}

int CPointsSet::AddPoints(std::size_t m, const double* ifm, const double* adm,
                          const double* relativeError) {
  if (m == 0 || ifm == nullptr || adm == nullptr || relativeError == nullptr) return 0;
  // An unconfigured set has both bounds at 0 and would admit a distance of 0, which binOf would
  // then divide by a zero interval.
  if (interval_ <= 0.0) return 0;
  try {
    // Where each bin's point currently sits in the batch, so that a stored
    // list of any length loads in linear time; replaced entries are marked
    // and dropped at the end, which keeps the batch order.
    std::vector<FlyPoint> batch;
    std::vector<bool> replaced;
    std::unordered_map<int, std::size_t> slotOfBin;
    for (std::size_t k = 0; k < m; ++k) {
      if (!(minPosition_ <= ifm[k] && ifm[k] <= maxPosition_)) continue;
      const int bin = binOf(ifm[k]);
      const auto found = slotOfBin.find(bin);
      if (found != slotOfBin.end()) {
        // For bins 3, 5, 3 the first entry is marked and the map moves to the third, leaving the
        // order 5, 3.
        replaced[found->second] = true;
        found->second = batch.size();
      } else {
        slotOfBin.emplace(bin, batch.size());
      }
      batch.push_back(FlyPoint{ifm[k], adm[k], relativeError[k], bin});
      replaced.push_back(false);
    }
    points_.reserve(points_.size() + batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (!replaced[i]) points_.push_back(batch[i]);
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int CPointsSet::BuildFitData(std::vector<double>& pairs) {
  if (points_.empty() || points_.size() > kMaxFitPoints) {
    Clear();
    return 0;
  }
  try {
    pairs.clear();
    pairs.reserve(2 * (points_.size() + 7));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // A point moves an end only by passing its seed. With maxSeed 0 and ADM distances 500 and 2000,
  // the upper anchors lie at 3000, 4000, 5000 and 100000.
  double largest = maxSeed_;
  double smallest = minSeed_;
  for (const FlyPoint& p : points_) {
    pairs.push_back(p.admDistance);
    pairs.push_back(p.relativeError);
    if (p.admDistance > largest) {
      largest = p.admDistance;
      errorAtLargest_ = p.relativeError;
    }
    if (p.admDistance < smallest) {
      smallest = p.admDistance;
      errorAtSmallest_ = p.relativeError;
    }
  }
  // The lower anchors sit at fixed distances below any real one; the upper
  // ones follow the largest ADM distance, and the last one closes the range.
  const double anchors[7][2] = {
      {-3000.0, errorAtSmallest_},       {-2000.0, errorAtSmallest_},
      {-1000.0, errorAtSmallest_},       {largest + 1000.0, errorAtLargest_},
      {largest + 2000.0, errorAtLargest_}, {largest + 3000.0, errorAtLargest_},
      {100000.0, errorAtLargest_},
  };
  for (const auto& anchor : anchors) {
    pairs.push_back(anchor[0]);
    pairs.push_back(anchor[1]);
  }
  return 1;
}

int CPointsSet::Export(std::vector<FlyPoint>& points) const {
  if (points_.empty() || points_.size() > kMaxExportPoints) return 0;
  try {
    points = points_;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

// Bounds, interval and seeds stay, so the set can take points again without Configure.
void CPointsSet::Clear() {
  points_.clear();
  points_.shrink_to_fit();
  errorAtLargest_ = 0.0;
  errorAtSmallest_ = 0.0;
}
