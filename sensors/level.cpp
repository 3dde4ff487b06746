// Level sensor calibration by a natural cubic spline.
//
// The spline is the classic natural one (second derivative zero at both
// ends) solved through its tridiagonal system in c, the half second
// derivatives. The precision of each step is part of the result: interval
// widths are float differences widened to double, calibrated values are
// widened before they are subtracted, everything after that is double, and
// the evaluation is Horner's form ((d·t + c)·t + b)·t + a.
#include "trackercomp/level.h"

#include <cmath>
#include <cstddef>

#include "sensors/internal/sensor_storage.h"
#include "trackercomp/result_codes.h"

namespace {

// Each row of the tridiagonal system: diagonal, super-diagonal, right-hand
// side, sub-diagonal.
constexpr std::size_t kRowWidth = 4;
constexpr std::size_t kDiag = 0;
constexpr std::size_t kSuper = 1;
constexpr std::size_t kRhs = 2;
constexpr std::size_t kSub = 3;

// Coefficients per interval: a, b, c, d.
constexpr std::size_t kCoefsPerInterval = 4;

// A multiplier this small means the row has no sub-diagonal to eliminate.
constexpr double kNegligibleMultiplier = 1e-20;

// Number of the n ascending breakpoints x[0 .. n-1] that are at or below v
// (0 for a NaN v). The halving step picks its half by a comparison, not a
// branch, so readings in random order cost the same as ordered ones.
int countAtOrBelow(const float* x, int n, float v) {
  const float* base = x;
  int length = n;
  while (length > 1) {
    const int half = length / 2;
    base = base[half] <= v ? base + half : base;
    length -= half;
  }
  return static_cast<int>(base - x) + (*base <= v ? 1 : 0);
}

}  // namespace

CLevel::CLevel() = default;

CLevel::~CLevel() = default;

void CLevel::dropTable() {
  breakpoints_.reset();
  coefficients_.reset();
  count_ = 0;
}

int CLevel::setCalTable(const float* raw, const float* calibrated, int n) {
  if (raw == nullptr || calibrated == nullptr || n < 1) return ZORVIN::kResultInvalidArgument;
  const std::size_t points = static_cast<std::size_t>(n);
  // Both storages are always sized for count_, so count_ tells whether they fit.
  const bool storageFits = count_ == n;
  if (breakpoints_ == nullptr || !storageFits) {
    breakpoints_.reset();
    breakpoints_ = tcsensors::obtainArray<float>(points + 3);
    if (breakpoints_ == nullptr) {
      dropTable();
      return ZORVIN::kResultNoStorage;
    }
  }
  if (coefficients_ == nullptr || !storageFits) {
    coefficients_.reset();
    coefficients_ = tcsensors::obtainArray<double>(kCoefsPerInterval * points);
    if (coefficients_ == nullptr) {
      dropTable();
      return ZORVIN::kResultNoStorage;
    }
  }
  std::unique_ptr<float[]> values = tcsensors::obtainArray<float>(points);
  if (values == nullptr) {
    dropTable();
    return ZORVIN::kResultNoStorage;
  }

  count_ = n;
  for (std::size_t k = 0; k < points + 3; ++k) breakpoints_[k] = raw[k];
  ascending_ = true;
  for (std::size_t k = 0; k + 1 < points; ++k) ascending_ = ascending_ && breakpoints_[k] <= breakpoints_[k + 1];
  for (std::size_t k = 0; k < points; ++k) values[k] = calibrated[k];
  // A single breakpoint has no interval (20 here): every reading is then
  // divided by the scale and the coefficients are never read.
  if (CubicSplines(breakpoints_.get(), values.get(), n - 1, coefficients_.get()) ==
      ZORVIN::kResultNoStorage) {
    dropTable();
    return ZORVIN::kResultNoStorage;
  }
  return ZORVIN::kResultOk;
}

int CLevel::getCalTable(float* raw, int& n) const {
  if (breakpoints_ == nullptr || count_ < 1) return ZORVIN::kResultLevelTableNotLoaded;
  if (raw == nullptr) return ZORVIN::kResultInvalidArgument;
  n = count_;
  for (int k = 0; k < count_; ++k) raw[k] = breakpoints_[k];
  return ZORVIN::kResultOk;
}

float CLevel::levelCalibration() {
  const float v = rawReading_;
  const int n = count_;
  if (n <= 0 || breakpoints_ == nullptr || coefficients_ == nullptr) return v;
  const float* x = breakpoints_.get();
  int k = -1;
  if (ascending_) {
    // In an ascending table the first interval with x[k] <= v < x[k + 1] is
    // the one that begins at the last breakpoint at or below v, so a binary
    // search finds what the scan from the start finds.
    k = countAtOrBelow(x, n, v) - 1;
    if (k == n - 1) k = -1;
  } else {
    for (int i = 0; i + 1 < n; ++i) {
      if (x[i] <= v && v < x[i + 1]) {
        k = i;
        break;
      }
    }
  }
  if (k >= 0) {
    const double t = v - x[k];
    const double* coef = coefficients_.get() + kCoefsPerInterval * static_cast<std::size_t>(k);
    reading_ = static_cast<float>(((coef[3] * t + coef[2]) * t + coef[1]) * t + coef[0]);
    return reading_;
  }
  // Below the first breakpoint, at or above the last, or a single one.
  const float scale = x[n + 2];
  reading_ = v / scale;
  return reading_;
}

int CLevel::CubicSplines(float* x, float* y, int intervals, double* coef) {
  if (breakpoints_ == nullptr || count_ < 1) return ZORVIN::kResultLevelTableNotLoaded;
  if (intervals < 1 || x == nullptr || y == nullptr || coef == nullptr) {
    return ZORVIN::kResultInvalidArgument;
  }
  const std::size_t nIntervals = static_cast<std::size_t>(intervals);
  // h (one per interval), the rows 0..N-1 of the system (row 0 unused) and
  // c_0..c_N, zeroed so that the natural end conditions c_0 = c_N = 0 hold.
  std::unique_ptr<double[]> work =
      tcsensors::obtainArray<double>(nIntervals + kRowWidth * nIntervals + nIntervals + 1);
  if (work == nullptr) return ZORVIN::kResultNoStorage;
  double* h = work.get();
  double* rows = h + nIntervals;
  double* c = rows + kRowWidth * nIntervals;

  for (std::size_t k = 0; k < nIntervals; ++k) h[k] = x[k + 1] - x[k];
  for (std::size_t k = 1; k < nIntervals; ++k) {
    double* row = rows + kRowWidth * k;
    const double yPrev = y[k - 1];
    const double yHere = y[k];
    const double yNext = y[k + 1];
    row[kDiag] = 2.0 * (h[k - 1] + h[k]);
    row[kSuper] = h[k];
    row[kRhs] = 3.0 * ((yNext - yHere) / h[k] - (yHere - yPrev) / h[k - 1]);
    row[kSub] = h[k - 1];
  }
  // One interval has no interior knot: c_1 stays 0, the spline is a line.
  if (intervals > 1) tridiag(rows, intervals - 1, c);

  double b = (static_cast<double>(y[1]) - static_cast<double>(y[0])) / h[0] - h[0] * c[1] / 3.0;
  for (std::size_t k = 0; k < nIntervals; ++k) {
    if (k > 0) b = b + (c[k - 1] + c[k]) * h[k - 1];
    double* out = coef + kCoefsPerInterval * k;
    out[0] = y[k];
    out[1] = b;
    out[2] = c[k];
    out[3] = (c[k + 1] - c[k]) / (3.0 * h[k]);
  }
  return ZORVIN::kResultOk;
}

void CLevel::tridiag(double* rows, int n, double* solution) {
  if (rows == nullptr || solution == nullptr || n < 1) return;
  const std::size_t last = static_cast<std::size_t>(n);
  for (std::size_t r = 2; r <= last; ++r) {
    double* row = rows + kRowWidth * r;
    const double* previous = rows + kRowWidth * (r - 1);
    double multiplier = row[kSub] / previous[kDiag];
    if (std::fabs(multiplier) > kNegligibleMultiplier) {
      row[kDiag] -= multiplier * previous[kSuper];
      row[kRhs] -= multiplier * previous[kRhs];
    } else {
      multiplier = 0.0;
    }
    row[kSub] = multiplier;
  }
  solution[last] = rows[kRowWidth * last + kRhs] / rows[kRowWidth * last + kDiag];
  for (std::size_t r = last - 1; r >= 1; --r) {
    const double* row = rows + kRowWidth * r;
    solution[r] = (row[kRhs] - row[kSuper] * solution[r + 1]) / row[kDiag];
  }
}

double CLevel::PolyCalc(double x, double* c, int degree) {
  if (c == nullptr || degree < 0) return 0.0;
  double result = c[degree];
  for (int k = degree - 1; k >= 0; --k) result = result * x + c[k];
  return result;
}

bool CLevel::setLimits(ZORVIN::F_VECTOR2 limits) {
  maxLimit_ = limits.x;
  minLimit_ = limits.y;
  return true;
}

bool CLevel::getFactors(float* /*factors*/, int& /*count*/) const { return true; }

bool CLevel::setFactors(const float* /*factors*/, int /*count*/) { return true; }
