// The fitted fly curve evaluated over the arrays tc_tracker_fly_curve gives.
#include <limits>

#include "capi/internal/boundary.h"
#include "trackercomp/fly_curve.h"

extern "C" {

// Evaluates a fitted fly curve at n distances, after checking the curve's arrays and then the
// batch's. The curve must have at least two knots and exactly two more coefficients than knots: 5
// knots need 7 coefficients and give 4 intervals. With n of 0 it succeeds without looking at
// distance_mm or value. Each result starts as NaN, so a distance for which eval sets nothing comes
// out as NaN and not as the previous point's value.
int32_t tc_fly_curve_eval(const double* knots, size_t knot_count, const double* coefficients,
                          size_t coefficient_count, const double* distance_mm, double* value,
                          size_t n) {
  return tccapi::call("tc_fly_curve_eval", [&]() -> int32_t {
    if (knots == nullptr || coefficients == nullptr) return TC_E_NULL_ARGUMENT;
    if (knot_count < 2 || coefficient_count != knot_count + 2 || !tccapi::fitsInt(knot_count)) {
      return TC_E_INVALID_ARGUMENT;
    }
    if (n == 0) return TC_OK;
    const int32_t status = tccapi::checkArrays(
        n, {tccapi::inSpan(distance_mm), tccapi::outSpan(value)});
    if (status != TC_OK) return status;
    if (tccapi::misaligned(knots) || tccapi::misaligned(coefficients)) return TC_E_MISALIGNED;
    const int intervals = static_cast<int>(knot_count) - 1;
    for (size_t i = 0; i < n; ++i) {
      double y = std::numeric_limits<double>::quiet_NaN();
      FlyCurve::eval(intervals, knots, coefficients, distance_mm[i], y);
      value[i] = y;
    }
    return TC_OK;
  });
}

}  // extern "C"
