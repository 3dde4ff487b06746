// CTracker's ADM sample path: the one sequence the C interface, the tool and
// a driver feed samples through.
#include <cstdint>
#include <functional>
#include <optional>

#include "tracker/tracker_lock.h"
#include "trackercomp/clock.h"
#include "trackercomp/result_codes.h"
#include "trackercomp/tracker.h"

namespace ZORVIN {

namespace {

// Results written while samples are still to be read would change them.
bool overlap(const void* a, std::size_t aBytes, const void* b, std::size_t bBytes) {
  const auto* aBegin = static_cast<const unsigned char*>(a);
  const auto* bBegin = static_cast<const unsigned char*>(b);
  const std::less<const unsigned char*> before;
  return before(aBegin, bBegin + bBytes) && before(bBegin, aBegin + aBytes);
}

// The ADM block of the internal record (slots 1 to 12).
void copyAdmBlock(const REALTIMEINFOINTERNAL& from, REALTIMEINFOINTERNAL& to) {
  to.rawIntensity = from.rawIntensity;
  to.intensity = from.intensity;
  to.rawDistance = from.rawDistance;
  to.afterThermal = from.afterThermal;
  to.afterOffset = from.afterOffset;
  to.afterLinear = from.afterLinear;
  to.finalDistance = from.finalDistance;
  to.temperature1 = from.temperature1;
  to.aux3 = from.aux3;
  to.aux5 = from.aux5;
  to.thermalRate = from.thermalRate;
  to.rtOffset = from.rtOffset;
}

}  // namespace

int CTracker::processAdm(const AdmSample* samples, std::size_t count, AdmResult* results,
                         std::uint32_t flags) {
  if ((flags & ~kAdmDriveClock) != 0) return kResultInvalidArgument;
  if (count == 0) return kResultOk;
  if (samples == nullptr || results == nullptr) return kResultNullBuffer;
  if (count > SIZE_MAX / sizeof(AdmResult) ||
      overlap(samples, count * sizeof(AdmSample), results, count * sizeof(AdmResult))) {
    return kResultInvalidArgument;
  }
  std::optional<SessionClock> clock;
  if ((flags & kAdmDriveClock) != 0) clock.emplace();
  for (std::size_t i = 0; i < count; ++i) {
    if (clock) clock->set(samples[i].raw.timeStamp);
    // Filled under admLock, published under realtimeLock: a driver thread
    // that holds realtimeLock while it reads the module cannot deadlock
    // against this one.
    REALTIMEINFOINTERNAL block;
    admModule.processAdmSample(samples[i], results[i], block);
    TrackerLockGuard guard(realtimeLock);
    copyAdmBlock(block, realtimeInfoInternal);
  }
  return kResultOk;
}

}  // namespace ZORVIN
