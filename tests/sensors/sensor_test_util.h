// Helpers shared by the sensor model tests.
#ifndef TRACKERCOMP_TESTS_SENSORS_SENSOR_TEST_UTIL_H
#define TRACKERCOMP_TESTS_SENSORS_SENSOR_TEST_UTIL_H

#include <cstdint>
#include <cstring>

namespace sensortest {

// The bit pattern, so that comparisons are exact (and tell -0 from +0).
inline std::uint32_t bitsOf(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace sensortest

#endif
