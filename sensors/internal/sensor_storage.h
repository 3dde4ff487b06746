// Storage for the sensor models' tables and arrays.
//
// A table that cannot be allocated is reported to the caller as a result
// code, never as an exception, so every allocation here is non-throwing.
// Tests refuse a chosen allocation to reach those paths; production code
// never arms the refusal.
#ifndef TRACKERCOMP_SENSORS_SENSOR_STORAGE_H
#define TRACKERCOMP_SENSORS_SENSOR_STORAGE_H

#include <cstddef>
#include <limits>
#include <memory>
#include <new>


namespace tcsensors {

// True when the armed refusal hits this request; disarms after it fires.
bool storageRefusedNow();

// n value-initialised (zeroed) elements, or null when not obtained.
template <typename T>
std::unique_ptr<T[]> obtainArray(std::size_t n) {
  if (storageRefusedNow()) return nullptr;
  // A size that does not fit size_t makes even a non-throwing new[] throw.
  if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) return nullptr;
  return std::unique_ptr<T[]>(new (std::nothrow) T[n]());
}

// The `occurrence`-th sensor allocation from now (1 = the next) is refused.
void refuseStorage(int occurrence = 1);
void clearStorageRefusal();

// Scoped form for tests.
class StorageRefusalGuard {
 public:
  explicit StorageRefusalGuard(int occurrence = 1) { refuseStorage(occurrence); }
  ~StorageRefusalGuard() { clearStorageRefusal(); }
  StorageRefusalGuard(const StorageRefusalGuard&) = delete;
  StorageRefusalGuard& operator=(const StorageRefusalGuard&) = delete;
};

}  // namespace tcsensors

#endif
