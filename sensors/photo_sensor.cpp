// Photo sensor reading and birdbath positions.
#include "trackercomp/photo_sensor.h"

#include <cstddef>
#include <memory>
#include <utility>

#include "sensors/internal/sensor_storage.h"
#include "trackercomp/result_codes.h"

using ZORVIN::kResultBirdbathArraysMissing;
using ZORVIN::kResultBirdbathIndexOutOfRange;
using ZORVIN::kResultInvalidArgument;
using ZORVIN::kResultNoStorage;
using ZORVIN::kResultOk;

// ---- photo sensor ------------------------------------------------------------

bool CPhotoSensor::getRawReading(ZORVIN::F_VECTOR4& reading) const {
  reading = rawReading_;
  return true;
}

bool CPhotoSensor::getIntensity(float& intensity) const {
  intensity = rawReading_.x;
  return true;
}

// Uses only the y and w components of the raw reading, each scaled by its own factor; z plays no
// part. With factors (2, 3), y = 0.5 and w = 4, the offsets are (1, 12).
bool CPhotoSensor::getDistance(ZORVIN::F_VECTOR2& offsets) const {
  offsets.x = factor_.x * rawReading_.y;
  offsets.y = factor_.y * rawReading_.w;
  return true;
}

// ---- birdbath manager ---------------------------------------------------------

namespace {

// The checks every single-value access makes. The distance operations test
// only the array; the angle operations also refuse a count below 1.
int checkIndex(const float* array, int count, bool angle, int index) {
  if (array == nullptr || (angle && count < 1)) return kResultBirdbathArraysMissing;
  // A count of 4 accepts 0 to 3. With a count of 0 the upper limit is -1, so a distance access
  // that passed the array test is still refused here.
  if (index < 0 || index > count - 1) return kResultBirdbathIndexOutOfRange;
  return kResultOk;
}

int storeAt(float* array, int count, bool angle, int index, float value) {
  const int rc = checkIndex(array, count, angle, index);
  if (rc == kResultOk) array[index] = value;
  return rc;
}

// On a refusal the value keeps what the caller had in it, so the result code must be tested before
// the value is used.
int loadAt(const float* array, int count, bool angle, int index, float& value) {
  const int rc = checkIndex(array, count, angle, index);
  if (rc == kResultOk) value = array[index];
  return rc;
}

// Both ends of the range are inclusive, and all checks come before the first write, so a refused
// call changes nothing.
int setRange(float* array, int count, bool angle, const float* values, int first, int last) {
  if (array == nullptr || (angle && count < 1)) return kResultBirdbathArraysMissing;
  if (first < 0 || last > count - 1) return kResultBirdbathIndexOutOfRange;
  // An empty range succeeds before the source pointer is looked at, so null is accepted with it.
  // With a count of 4, first = 3 and last = 1 pass the bounds test and end here. Past this line
  // first <= last, so the two bounds tests above cover both ends.
  if (first > last) return kResultOk;
  if (values == nullptr) return kResultInvalidArgument;
  // The source is indexed by the same k as the array, not from 0. For first = 2 and last = 3 it
  // reads values[2] and values[3], so the caller's buffer must reach index last.
  for (int k = first; k <= last; ++k) array[k] = values[k];
  return kResultOk;
}

// Does no checking: callers must have ruled out null pointers, and the destination needs room for
// count floats.
void copyAll(const float* array, int count, float* values) {
  for (int k = 0; k < count; ++k) values[k] = array[k];
}

// The whole-array angle getters accept only an incoming n inside the index
// range, as the driver has always called them.
int checkWholeAngles(const float* array, int count, const float* values, int n) {
  if (array == nullptr || count < 1) return kResultBirdbathArraysMissing;
  if (n < 0 || n > count - 1) return kResultBirdbathIndexOutOfRange;
  if (values == nullptr) return kResultInvalidArgument;
  return kResultOk;
}

// Names for the helpers' angle argument, which selects whether a count below 1 is reported as
// missing arrays.
constexpr bool kDistance = false;
constexpr bool kAngle = true;

}  // namespace

CBBManager::CBBManager() = default;

CBBManager::~CBBManager() = default;

int CBBManager::setBBNumber(int n) {
  if (n < 1) return kResultInvalidArgument;
  // Asking for the current count again keeps the arrays and the values stored in them. A different
  // count replaces all three arrays, so earlier positions are not carried over.
  if (n == count_ && distances_ != nullptr && elevations_ != nullptr && azimuths_ != nullptr) {
    return kResultOk;
  }
  // All three or none: a manager whose arrays disagree with its count would
  // let a valid index reach past an array.
  const std::size_t size = static_cast<std::size_t>(n);
  // The new arrays stay in locals until all three exist. An early return frees those already
  // obtained and leaves the members and the count as they were.
  std::unique_ptr<float[]> distances = tcsensors::obtainArray<float>(size);
  if (distances == nullptr) return kResultNoStorage;
  std::unique_ptr<float[]> elevations = tcsensors::obtainArray<float>(size);
  if (elevations == nullptr) return kResultNoStorage;
  std::unique_ptr<float[]> azimuths = tcsensors::obtainArray<float>(size);
  if (azimuths == nullptr) return kResultNoStorage;
  distances_ = std::move(distances);
  elevations_ = std::move(elevations);
  azimuths_ = std::move(azimuths);
  count_ = n;
  return kResultOk;
}

int CBBManager::setBBDistance(float value, int index) {
  return storeAt(distances_.get(), count_, kDistance, index, value);
}

int CBBManager::getBBDistance(float& value, int index) const {
  return loadAt(distances_.get(), count_, kDistance, index, value);
}

int CBBManager::setAzAngle(float value, int index) {
  return storeAt(azimuths_.get(), count_, kAngle, index, value);
}

int CBBManager::getAzAngle(float& value, int index) const {
  return loadAt(azimuths_.get(), count_, kAngle, index, value);
}

int CBBManager::setElAngle(float value, int index) {
  return storeAt(elevations_.get(), count_, kAngle, index, value);
}

int CBBManager::getElAngle(float& value, int index) {
  return loadAt(elevations_.get(), count_, kAngle, index, value);
}

int CBBManager::setBBDistance(const float* values, int first, int last) {
  return setRange(distances_.get(), count_, kDistance, values, first, last);
}

int CBBManager::setAzAngle(const float* values, int first, int last) {
  return setRange(azimuths_.get(), count_, kAngle, values, first, last);
}

int CBBManager::setElAngle(const float* values, int first, int last) {
  return setRange(elevations_.get(), count_, kAngle, values, first, last);
}

int CBBManager::getBBDistance(float* values, int& n) const {
  // The incoming n is not examined here, unlike in the whole-array angle getters; it only receives
  // the count.
  if (distances_ == nullptr || count_ < 1) return kResultBirdbathArraysMissing;
  if (values == nullptr) return kResultInvalidArgument;
  copyAll(distances_.get(), count_, values);
  n = count_;
  return kResultOk;
}

int CBBManager::getAzAngle(float* values, int& n) const {
  const int rc = checkWholeAngles(azimuths_.get(), count_, values, n);
  if (rc != kResultOk) return rc;
  copyAll(azimuths_.get(), count_, values);
  // With a count of 4, n comes in as 0 to 3 and leaves as 4. The caller must set it back into the
  // index range before passing it in again.
  n = count_;
  return kResultOk;
}

int CBBManager::getElAngle(float* values, int& n) {
  const int rc = checkWholeAngles(elevations_.get(), count_, values, n);
  if (rc != kResultOk) return rc;
  copyAll(elevations_.get(), count_, values);
  return kResultOk;
}
