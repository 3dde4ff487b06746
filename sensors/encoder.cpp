// Encoder calibration: linear interpolation of the error table.
//
// The rounding of every step is part of the result (the driver compares
// corrected angles with those of other tools to the bit): the scaled angle
// p = scale·angle is rounded to float and then widened, the on-breakpoint
// and outside-table values divide p in double, and the interpolation runs in
// float throughout.
#include "trackercomp/encoder.h"

#include <cstddef>

#include "sensors/internal/sensor_storage.h"
#include "trackercomp/result_codes.h"

CEncoder::CEncoder() = default;

CEncoder::~CEncoder() = default;

int CEncoder::setCalTable(const float* table, int count) {
  if (table == nullptr || count < 1) return ZORVIN::kResultInvalidArgument;
  const bool storageFits = table_ != nullptr && count_ == count;
  count_ = count;
  const std::size_t floats = 2 * static_cast<std::size_t>(count);
  if (!storageFits) {
    table_.reset();
    table_ = tcsensors::obtainArray<float>(floats);
    if (table_ == nullptr) return ZORVIN::kResultNoStorage;
  }
  for (std::size_t k = 0; k < floats; ++k) table_[k] = table[k];
  return ZORVIN::kResultOk;
}

int CEncoder::getCalTable(float* table, int& count) {
  if (table_ == nullptr || count < 1) return ZORVIN::kResultEncoderTableNotLoaded;
  if (table == nullptr) return ZORVIN::kResultInvalidArgument;
  count = count_;
  const std::size_t floats = 2 * static_cast<std::size_t>(count_);
  for (std::size_t k = 0; k < floats; ++k) table[k] = table_[k];
  return ZORVIN::kResultOk;
}

float CEncoder::applyTable(float angle, bool inverse) {
  if (table_ == nullptr || count_ < 1) return angle;
  const float* pairs = table_.get();
  const double scale = scale_;
  const double scaled = static_cast<float>(scale_ * angle);
  const float firstAngle = pairs[0];
  const float lastAngle = pairs[2 * (count_ - 1)];

  const bool outside = angle < firstAngle || angle > lastAngle;
  int i = 0;
  if (!outside) {
    while (i < count_ && !(angle <= pairs[2 * i])) ++i;
  }
  // No breakpoint at or above the angle happens inside the range only with a
  // NaN in the angle or the table; it is treated as outside.
  if (outside || i == count_) {
    reading_ = static_cast<float>(scaled / scale);
    return reading_;
  }

  const float x1 = pairs[2 * i];
  const float y1 = pairs[2 * i + 1];
  // i == 0 only when the angle is the first breakpoint; saying so keeps the
  // interpolation below from ever reaching before the table.
  if (angle == x1 || i == 0) {
    const double error = y1;
    reading_ = static_cast<float>((inverse ? error + scaled : scaled - error) / scale);
    return reading_;
  }
  const float x0 = pairs[2 * (i - 1)];
  const float y0 = pairs[2 * (i - 1) + 1];
  const float slope = (y1 - y0) / (x1 - x0);
  const float error = slope * (angle - x0) + y0;
  reading_ = inverse ? angle + error / scale_ : angle - error / scale_;
  return reading_;
}

float CEncoder::encCalibration(float angle) { return applyTable(angle, false); }

float CEncoder::inverseEncCalibration(float angle) { return applyTable(angle, true); }

bool CEncoder::getFactors(float* /*factors*/, int& /*count*/) { return true; }

bool CEncoder::setFactors(const float* /*factors*/, int /*count*/) { return true; }
