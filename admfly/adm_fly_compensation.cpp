/*
 * Keeps a copy of the latest curve given to Update and turns it into table text in Save. Init must
 * find the section first; until then Update, Save and Disable do nothing. The lock covers the
 * curve alone, not the flags, and a curve that was taken stays through later Init calls.
 */
#include "admfly/adm_fly_compensation.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "admfly/adm_parameter_table.h"
#include "platform/platform.h"

namespace {

const char kSection[] = "\\AdmParameterTable\\AdmFlyCompensation";
const char kPointNum[] = "\\AdmParameterTable\\AdmFlyCompensation\\SplineBCurveFitting\\PointNum";
const char kKnots[] = "\\AdmParameterTable\\AdmFlyCompensation\\SplineBCurveFitting\\ParameterXi";
const char kCoefficients[] =
    "\\AdmParameterTable\\AdmFlyCompensation\\SplineBCurveFitting\\ParameterYi";

// Each value in "%.8f", separated by one space, none after the last.
std::string compensationList(const std::vector<double>& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ' ';
    text += tcplat::formatString("%.8f", values[i]);
  }
  return text;
}

// For n = 4 this wants 5 knots and 7 coefficients. The sign test comes first because n = -1 would
// wrap in the cast and match 0 knots and 2 coefficients.
bool consistent(const FlyCurve& curve) {
  return curve.n >= 0 && curve.knots.size() == static_cast<std::size_t>(curve.n) + 1 &&
         curve.coefficients.size() == static_cast<std::size_t>(curve.n) + 3;
}

}  // namespace

int CAdmFlyCompensation::Init(CAdmParameterTable& table) {
  int disableValue = 0;
  // A section without the attribute still returns 1 with the value 0, so it counts as enabled.
  if (table.GetIntAttribute(kSection, "disable", &disableValue) != 1) {
    initialised_ = false;
    return 0;
  }
  disabled_ = disableValue != 0;
  initialised_ = true;
  return 1;
}

int CAdmFlyCompensation::Update(const FlyCurve& curve) {
  if (!initialised_ || !consistent(curve)) return 0;
  FlyCurve copy;
  try {
    copy = curve;  // allocated before the lock, so the lock is held only for the swap
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // Declared after copy, the guard is destroyed first, so the replaced arrays are freed once the
  // lock is released.
  tcplat::ScopedLock guard(lock_);
  std::swap(curve_, copy);
  updated_ = true;
  return 1;
}

int CAdmFlyCompensation::Save(CAdmParameterTable& table) {
  if (!initialised_) return 0;
  const int disableValue = disabled_ ? 1 : 0;
  // Before the first Update the stored curve texts stay untouched; only the flag can be written.
  if (!updated_) {
    if (!persist_) return 0;
    return table.SetIntAttribute(kSection, "disable", disableValue);
  }
  try {
    std::string pointNum;
    std::string knots;
    std::string coefficients;
    {
      // One lock spans all three conversions, so the count, knots and coefficients come from the
      // same curve.
      tcplat::ScopedLock guard(lock_);
      pointNum = tcplat::formatString("%d", curve_.n);
      knots = compensationList(curve_.knots);
      coefficients = compensationList(curve_.coefficients);
    }
    if (table.SetText(kPointNum, pointNum.c_str()) == nullptr ||
        table.SetText(kKnots, knots.c_str()) == nullptr ||
        table.SetText(kCoefficients, coefficients.c_str()) == nullptr) {
      return 0;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (persist_ && table.SetIntAttribute(kSection, "disable", disableValue) != 1) return 0;
  return 1;
}

void CAdmFlyCompensation::Disable(bool disabled, bool persist) {
  if (!initialised_) return;
  disabled_ = disabled;
  persist_ = persist;
}

FlyCurve CAdmFlyCompensation::curve() const {
  tcplat::ScopedLock guard(lock_);
  return curve_;
}
