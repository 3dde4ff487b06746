// The field check through the C interface: the caller's observations copied
// into the C++ records, the solve, and the result written only on success.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "capi/internal/boundary.h"
#include "capi/internal/objects.h"
#include "trackercomp/field_check.h"

namespace {

using ZORVIN::FieldObservation;

// Stops the build when a field of the C struct and its C++ counterpart drift to different offsets.
#define TC_SAME_OFFSET(c_type, c_field, cpp_type, cpp_field)                \
  static_assert(offsetof(c_type, c_field) == offsetof(cpp_type, cpp_field), \
                #c_type "." #c_field " lies where " #cpp_type "." #cpp_field " does")
static_assert(sizeof(tc_field_observation) == sizeof(FieldObservation),
              "tc_field_observation has the size of FieldObservation");
TC_SAME_OFFSET(tc_field_observation, target, FieldObservation, target);
TC_SAME_OFFSET(tc_field_observation, back_face, FieldObservation, backFace);
TC_SAME_OFFSET(tc_field_observation, azimuth_deg, FieldObservation, azimuth);
TC_SAME_OFFSET(tc_field_observation, elevation_deg, FieldObservation, elevation);
TC_SAME_OFFSET(tc_field_observation, distance_mm, FieldObservation, distance);
// The solver's status is returned to the C caller without translation, so these numbers must
// agree.
static_assert(TC_E_FIELD_SURVEY_TOO_SMALL == ZORVIN::kResultFieldSurveyTooSmall &&
                  TC_E_FIELD_SURVEY_INSEPARABLE == ZORVIN::kResultFieldSurveyInseparable &&
                  TC_E_FIELD_CHECK_NOT_CONVERGED == ZORVIN::kResultFieldCheckNotConverged,
              "the C codes are the C++ ones");

// Refusing nonzero reserved fields keeps them free to gain a meaning later without changing what
// accepted calls do.
bool reservedClear(const tc_field_observation& o) {
  return o.reserved[0] == 0 && o.reserved[1] == 0 && o.reserved[2] == 0 && o.reserved2 == 0;
}

}  // namespace

extern "C" {

// Arguments are checked first, then the observations are copied and solved, and the result is
// filled last. The reserved and target_capacity fields of out are read as inputs, so the caller
// must set them before the call.
int32_t tc_field_check_solve(tc_tracker* tracker, const tc_field_observation* observations,
                             size_t count, double angle_sigma_arcsec, double distance_sigma_mm,
                             tc_field_check_result* out) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (tracker == nullptr || out == nullptr) return TC_E_NULL_ARGUMENT;
    // A null pointer is accepted with a count of 0; whether an empty survey is acceptable is left
    // to the solver.
    if (count > 0 && observations == nullptr) return TC_E_NULL_ARGUMENT;
    if (count > 0 && tccapi::misaligned(observations)) return TC_E_MISALIGNED;
    if (out->reserved != 0) {
      return tccapi::refuse(TC_E_INVALID_ARGUMENT, "the result's reserved field is not 0");
    }
    const size_t capacity = static_cast<size_t>(out->target_capacity);
    // A capacity of 0 asks for no per-target arrays: their pointers are neither checked nor
    // written, but the solve still runs and target_count reports how many entries they would need.
    if (capacity > 0) {
      const int32_t arrays = tccapi::checkArrays(
          capacity, {tccapi::outSpan(out->targets), tccapi::outSpan(out->two_face_before_mm),
                     tccapi::outSpan(out->two_face_after_mm)});
      if (arrays != TC_OK) return arrays;
      // checkArrays takes one length for all its arrays and has compared the outputs with each
      // other. The observations have their own count, so each output is compared with them
      // separately here. The products with capacity were already found to fit.
      const size_t observationBytes = count * sizeof(tc_field_observation);
      for (const auto& a :
           {std::make_pair(static_cast<const void*>(out->targets), sizeof(int32_t)),
            std::make_pair(static_cast<const void*>(out->two_face_before_mm), sizeof(double)),
            std::make_pair(static_cast<const void*>(out->two_face_after_mm), sizeof(double))}) {
        if (count > 0 &&
            tccapi::rangesOverlap(a.first, capacity * a.second, observations, observationBytes)) {
          return TC_E_OVERLAP;
        }
      }
    }
    std::vector<FieldObservation> copies(count);
    for (size_t i = 0; i < count; ++i) {
      const tc_field_observation& o = observations[i];
      // Positions in the message count from 1, so the element at index 0 is called observation 1.
      if (!reservedClear(o)) {
        return tccapi::refuse(TC_E_INVALID_ARGUMENT, "observation " + std::to_string(i + 1) +
                                                         ": a reserved field is not 0");
      }
      // Any nonzero back_face becomes true.
      copies[i] = FieldObservation{o.target, o.back_face != 0, o.azimuth_deg, o.elevation_deg,
                                   o.distance_mm};
    }
    ZORVIN::FieldCheckOptions options;
    options.angleSigmaArcsec = angle_sigma_arcsec;
    options.distanceSigmaMm = distance_sigma_mm;
    const ZORVIN::FieldCheckResult result =
        ZORVIN::solveFieldCheck(*tracker, copies.data(), copies.size(), options);
    if (result.status != ZORVIN::kResultOk) return tccapi::refuse(result.status, result.message);
    const size_t used = result.targets.size();
    // A nonzero capacity must hold every target: 12 targets with room for 10 are refused and
    // nothing is written, rather than a shortened list returned.
    if (used > capacity && capacity > 0) {
      return tccapi::refuse(TC_E_BUFFER_TOO_SMALL,
                            "the survey has " + std::to_string(used) +
                                " targets measured in both faces; target_capacity is " +
                                std::to_string(capacity));
    }
    // Counting the targets left out: those seen, less those used.
    std::vector<int> seen;
    // unique removes only neighbouring repeats, hence the sort. Observed targets 3, 1, 3, 2 become
    // 1, 2, 3, 3 and count as 3 distinct; with 2 used, 1 is left out.
    for (const FieldObservation& o : copies) seen.push_back(o.target);
    std::sort(seen.begin(), seen.end());
    const size_t distinct =
        static_cast<size_t>(std::unique(seen.begin(), seen.end()) - seen.begin());
    // The steps that can fail or allocate lie above this point, so a refused call leaves out
    // untouched. Array entries from used up to capacity keep their old contents.
    if (capacity > 0) {
      for (size_t t = 0; t < used; ++t) {
        out->targets[t] = result.targets[t];
        out->two_face_before_mm[t] = result.twoFaceBeforeMm[t];
        out->two_face_after_mm[t] = result.twoFaceAfterMm[t];
      }
    }
    // Each size is taken from the destination, so the solver's matching array must hold at least
    // as many bytes, with the same element type and order.
    std::memcpy(out->rzt, result.rzt, sizeof out->rzt);
    std::memcpy(out->uncertainty, result.uncertainty, sizeof out->uncertainty);
    std::memcpy(out->correlation, result.correlation, sizeof out->correlation);
    out->iterations = result.iterations;
    out->target_count = used;
    // The subtraction is unsigned and relies on the solver listing each target once, and only
    // targets that occur in the observations.
    out->left_out_count = distinct - used;
    return TC_OK;
  });
}

}  // extern "C"
