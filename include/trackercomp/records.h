/// @file
/// Plain records exchanged between the tracker driver and the library.
///
/// They are copied whole and own nothing. The snapshot records are laid out
/// by the derived driver class; the library fixes only their sizes (counted
/// in 32-bit slots, which the static_asserts below hold us to) and the few
/// slots it reads or initialises. Slot helpers at the end read and write
/// typed values at a slot position without aliasing faults.
#ifndef TRACKERCOMP_RECORDS_H
#define TRACKERCOMP_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ZORVIN {

/// Two floats.
struct F_VECTOR2 {
  /// First component.
  float x;
  /// Second component.
  float y;
};

/// Four floats.
struct F_VECTOR4 {
  /// First component.
  float x;
  /// Second component.
  float y;
  /// Third component.
  float z;
  /// Fourth component.
  float w;
};

/// Three doubles.
struct D_VECTOR3 {
  /// First component.
  double x;
  /// Second component.
  double y;
  /// Third component.
  double z;
};

/// Home (birdbath) position as the parameter manager hands it out.
struct POLAR_REF {
  /// First value.
  float first;
  /// Second value.
  float second;
  /// Third value.
  float third;
};

/// Home (birdbath) position, the same three floats as POLAR_REF.
struct CARTESIAN_REF {
  /// First value.
  float first;
  /// Second value.
  float second;
  /// Third value.
  float third;
};

/// Input of the reset-distance solution: two observations of two points a
/// known distance apart. Angles in degrees; the vertical angle is measured
/// from the vertical axis. Positions 3 to 6 belong to the caller.
struct RESET_CARTESIAN {
  float azimuth1;         ///< 0
  float vertical1;        ///< 1
  float distance1;        ///< 2, caller's length unit
  float callerSlots[4];   ///< 3..6, never read by the library
  float azimuth2;         ///< 7
  float vertical2;        ///< 8
  float distance2;        ///< 9, same unit
};

/// Real-time measurement snapshot: 102 32-bit slots (the space of 51 doubles).
/// The library reads only the air values of slots 11 to 13.
struct alignas(8) REALTIME_INFO_STRUCT {
  std::uint32_t slotsBeforeAir[11];  ///< slots 0..10
  float airTemperature;              ///< slot 11, degrees Celsius
  float airPressure;                 ///< slot 12, mm of mercury
  float humidity;                    ///< slot 13, percent
  std::uint32_t slotsAfterAir[88];   ///< slots 14..101
};

/// Raw-reading snapshot: 22 32-bit slots, none read by the library.
struct REALTIME_RAWINFO {
  /// The derived class's slots.
  std::uint32_t slot[22];
};

/// Essential raw data handed to CTracker::updateRawData. The base class never
/// reads it; its layout belongs to the derived driver class.
struct alignas(8) TCKESSENTIALDATA_STRUCT {
  /// The derived class's slots.
  std::uint32_t slot[64];
};

/// The tracker's internal real-time record: 138 32-bit slots. Slots 1 to 12
/// are the ADM block that CADMModule::getADMInfoInternal fills; the rest
/// belong to the driver.
struct REALTIMEINFOINTERNAL {
  std::uint32_t slot0;          ///< never written by the library
  float rawIntensity;           ///< 1, ADC counts
  float intensity;              ///< 2, volts
  float rawDistance;            ///< 3
  float afterThermal;           ///< 4
  float afterOffset;            ///< 5
  float afterLinear;            ///< 6
  float finalDistance;          ///< 7
  float temperature1;           ///< 8, volts
  float aux3;                   ///< 9
  float aux5;                   ///< 10
  float thermalRate;            ///< 11, volts
  float rtOffset;               ///< 12, birdbath (ABC) offset
  std::uint32_t driverSlots[125];  ///< slots 13..137
};

/// Every stage of one ADM sample, as CTracker::processAdm reports it: the
/// distance after each term in the order the module applies them, and the
/// values in force. A stage the sample did not pass is NaN: a reference
/// sample with a number ends at the trend table, so its afterLinear is NaN
/// and afterTrend and compensated are the trend table's result. Distances
/// in mm, readings in volts.
struct AdmResult {
  std::uint32_t timeMs;  ///< the sample's time stamp, ms
  std::int32_t ref;      ///< 1 for a reference sample, else 0
  std::int32_t stage;    ///< thermal stage after the sample (3: thermal compensation off)
  float intensity;       ///< V
  float temperature;     ///< temperature reading, V
  float raw;             ///< distance as fed
  float afterThermal;    ///< after the thermal warm-up term
  float after2D;         ///< after the landform surface
  float afterOffset;     ///< after the target offset (reference: as after2D)
  float afterTrend;      ///< after the optical-reference trend (reference: its result)
  float afterLinear;     ///< after the linear term
  float compensated;     ///< the final distance the module reports
  float rtOffset;        ///< the birdbath (ABC) offset in force
  float orCoef0;         ///< trend intercept in force, mm
  float orCoef1;         ///< trend slope in force, mm per hour
  std::uint32_t flags;   ///< kAdmBelowWarning, kAdmNoReading, kAdmHwFail (as getADMInfo's flags)
};

/// AdmResult::flags: intensity at or below the warning intensity.
constexpr std::uint32_t kAdmBelowWarning = 1u;
/// AdmResult::flags: no reading (set with kAdmBelowWarning).
constexpr std::uint32_t kAdmNoReading = 2u;
/// AdmResult::flags: distance zero while the intensity is above the warning intensity.
constexpr std::uint32_t kAdmHwFail = 4u;

static_assert(sizeof(F_VECTOR2) == 2 * 4, "F_VECTOR2 is two floats");
static_assert(sizeof(F_VECTOR4) == 4 * 4, "F_VECTOR4 is four floats");
static_assert(sizeof(D_VECTOR3) == 3 * 8, "D_VECTOR3 is three doubles");
static_assert(sizeof(POLAR_REF) == 3 * 4, "POLAR_REF is three floats");
static_assert(sizeof(CARTESIAN_REF) == 3 * 4, "CARTESIAN_REF is three floats");
static_assert(sizeof(RESET_CARTESIAN) == 10 * 4, "RESET_CARTESIAN is ten floats");
static_assert(offsetof(RESET_CARTESIAN, azimuth2) == 7 * 4, "second observation at 7");
static_assert(sizeof(REALTIME_INFO_STRUCT) == 102 * 4, "102 slots");
static_assert(offsetof(REALTIME_INFO_STRUCT, airTemperature) == 11 * 4, "air at 11");
static_assert(sizeof(REALTIME_RAWINFO) == 22 * 4, "22 slots");
static_assert(sizeof(REALTIMEINFOINTERNAL) == 138 * 4, "138 slots");
static_assert(offsetof(REALTIMEINFOINTERNAL, rtOffset) == 12 * 4, "ADM block ends at 12");
static_assert(sizeof(AdmResult) == 16 * 4, "sixteen 32-bit fields");

/// Slot positions the library initialises.
constexpr std::size_t kRealtimeInfoDefaultDouble64Slot = 31;   ///< holds 3.0
constexpr std::size_t kRealtimeInfoZeroedDouble64First = 27;   ///< 27..36
/// Last of the zeroed 64-bit slots.
constexpr std::size_t kRealtimeInfoZeroedDouble64Last = 36;
constexpr std::size_t kRealtimeInternalMinusOneSlot = 113;     ///< int32 -1

/// Typed access to a record by 32-bit slot index (or 64-bit slot index for
/// doubles). memcpy keeps this free of aliasing faults.
template <typename T, typename Record>
inline T readSlot(const Record& record, std::size_t slot32) {
  static_assert(sizeof(T) == 4, "32-bit slot");
  T value;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(&record) + slot32 * 4, 4);
  return value;
}

/// Writes a 32-bit value at 32-bit slot `slot32`.
template <typename T, typename Record>
inline void writeSlot(Record& record, std::size_t slot32, T value) {
  static_assert(sizeof(T) == 4, "32-bit slot");
  std::memcpy(reinterpret_cast<unsigned char*>(&record) + slot32 * 4, &value, 4);
}

/// Reads the double at 64-bit slot `slot64`.
template <typename Record>
inline double readDouble64Slot(const Record& record, std::size_t slot64) {
  double value;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(&record) + slot64 * 8, 8);
  return value;
}

/// Writes a double at 64-bit slot `slot64`.
template <typename Record>
inline void writeDouble64Slot(Record& record, std::size_t slot64, double value) {
  std::memcpy(reinterpret_cast<unsigned char*>(&record) + slot64 * 8, &value, 8);
}

}  // namespace ZORVIN

#endif
