// Shared by the files that implement the tc_tracker functions.
#ifndef TRACKERCOMP_CAPI_TRACKER_API_H
#define TRACKERCOMP_CAPI_TRACKER_API_H

#include "capi/internal/boundary.h"
#include "capi/internal/objects.h"

namespace tccapi {

// Null tracker: TC_E_NULL_ARGUMENT; otherwise body(tracker) guarded.
template <typename Body>
std::int32_t withTracker(tc_tracker* tracker, Body&& body) noexcept {
  if (tracker == nullptr) return TC_E_NULL_ARGUMENT;
  return guarded([&]() -> std::int32_t { return body(*tracker); });
}

// A call with an output pointer: nothing runs when it is null.
template <typename Out, typename Body>
std::int32_t withTrackerOut(tc_tracker* tracker, Out* out, Body&& body) noexcept {
  if (out == nullptr) return TC_E_NULL_ARGUMENT;
  return withTracker(tracker, [&](tc_tracker& t) { return body(t, *out); });
}

}  // namespace tccapi

#endif
