#include "admfly/internal/stable_point.h"

#include <cmath>
#include <new>
#include <utility>

namespace {

// Hold-off after a stable point before the rings restart at the same place.
constexpr double kHoldMs = 5000.0;
// A first sample with no stable point before it acts as if the last one
// was this long ago, so its hold ends 2000 ms after it.
constexpr double kFirstHoldBackMs = 3000.0;

}  // namespace

int CIntensityLimitTable::Set(int count, const double* distances, const double* intensities) {
  distances_.clear();
  intensities_.clear();
  if (count < 2 || distances == nullptr || intensities == nullptr) return 0;
  try {
    std::vector<double> d(distances, distances + count);
    std::vector<double> v(intensities, intensities + count);
    distances_.swap(d);
    intensities_.swap(v);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int CIntensityLimitTable::Lookup(double distance, double& out) const {
  const int count = this->count();
  if (count < 2) return 0;
  const double* d = distances_.data();
  const double* v = intensities_.data();
  // Written so that a NaN distance fails too.
  if (!(distance >= d[0] && distance <= d[count - 1])) return 0;
  int lo = 0;
  int hi = count - 1;
  if (hi > 1) {
    while (hi - lo > 1) {
      const int mid = (lo + hi) / 2;
      if (distance >= d[lo] && d[mid] >= distance) {
        hi = mid;
      } else {
        lo = mid;
      }
    }
  }
  out = (distance - d[lo]) / (d[hi] - d[lo]) * (v[hi] - v[lo]) + v[lo];
  return 1;
}

bool CStablePoint::Configure(const Settings& settings) {
  const std::size_t count = settings.limitDistances.size();
  if (count < 2 || settings.limitIntensities.size() < count || count > 0x7FFFFFFF) return false;
  CIntensityLimitTable limits;
  CRingBuffer ifmRing;
  CRingBuffer admRing;
  if (limits.Set(static_cast<int>(count), settings.limitDistances.data(),
                 settings.limitIntensities.data()) != 1 ||
      !ifmRing.Reset(settings.bufferSize, settings.windowSize) ||
      !admRing.Reset(settings.bufferSize, settings.windowSize)) {
    return false;
  }
  limits_ = std::move(limits);
  ifmRing_ = std::move(ifmRing);
  admRing_ = std::move(admRing);
  changeRange_ = settings.changeRange;
  stableRange_ = settings.stableRange;
  return true;
}

void CStablePoint::resetRings() {
  ifmRing_.Restart();
  admRing_.Restart();
}

int CStablePoint::AddSample(const FlySample& sample) {
  if (!sample.valid || !std::isfinite(sample.ifmDistance) || !std::isfinite(sample.admDistance) ||
      !std::isfinite(sample.admIntensity)) {
    return 0;
  }
  if (lastStableTime_ == -1.0) lastStableTime_ = sample.time - kFirstHoldBackMs;

  if (std::fabs(remembered_.ifmDistance - sample.ifmDistance) >= changeRange_) {
    remembered_.stable = false;
    if (admRing_.count() > 0) resetRings();
  } else {
    if (admRing_.count() > admRing_.window()) {
      // Holding after the stable points of this place: the sample is
      // dropped, and the first one past the hold restarts the collection.
      // Written as "not below" so that a time that cannot be compared ends
      // the hold instead of keeping it until the target moves.
      if (!(sample.time - lastStableTime_ < kHoldMs)) resetRings();
      return 0;
    }
    admRing_.Push(remembered_.admDistance);
    ifmRing_.Push(remembered_.ifmDistance);
  }

  remembered_ = sample;
  remembered_.stable = false;

  double limit = 0.0;
  if (limits_.Lookup(remembered_.ifmDistance, limit) != 1 || limit > remembered_.admIntensity) {
    return 0;
  }
  double range = 0.0;
  if (ifmRing_.Range(range) != 1) return 0;

  double ifmMean = 0.0;
  if (range > stableRange_) {
    if (ifmRing_.TrimmedMean(ifmMean) == 1) remembered_.ifmDistance = ifmMean;
    lastStableTime_ = -1.0;
    return 0;
  }
  double admMean = 0.0;
  if (ifmRing_.TrimmedMean(ifmMean) != 1) return 0;
  remembered_.ifmDistance = ifmMean;
  if (admRing_.TrimmedMean(admMean) != 1) return 0;
  remembered_.admDistance = admMean;
  lastStableTime_ = sample.time;
  remembered_.stable = true;
  return 1;
}

int CStablePoint::GetStablePoint(double& ifmDistance, double& admDistance) const {
  if (!remembered_.stable) return 0;
  ifmDistance = remembered_.ifmDistance;
  admDistance = remembered_.admDistance;
  return 1;
}
