// The internal driver class behind tc_tracker, and the layout checks that
// let records cross the boundary by copy.
#include <cstddef>
#include <cstring>

#include "capi/internal/objects.h"

namespace {

using namespace ZORVIN;

// Connects a C table of function pointers to the virtual methods of CTracker. Compile-time checks
// come first, since records handed over by memory copy need equal sizes and field positions. Each
// override then looks up its own entry in hooks: a null entry runs the CTracker version, and a set
// one is called with hooks.user and this tracker ahead of the method's arguments. Booleans cross
// as 1 or 0, and nonzero answers come back as true.
#define TC_SAME_LAYOUT(c_type, cpp_type) \
  static_assert(sizeof(c_type) == sizeof(cpp_type), #c_type " has the size of " #cpp_type)
// Equal sizes alone would let two fields of the same width trade places unnoticed, so the offset
// of a field is compared as well.
#define TC_SAME_OFFSET(c_type, c_field, cpp_type, cpp_field)                     \
  static_assert(offsetof(c_type, c_field) == offsetof(cpp_type, cpp_field),      \
                #c_type "." #c_field " lies where " #cpp_type "." #cpp_field " does")

TC_SAME_LAYOUT(tc_fvec2, F_VECTOR2);
TC_SAME_LAYOUT(tc_fvec4, F_VECTOR4);
TC_SAME_LAYOUT(tc_dvec3, D_VECTOR3);
TC_SAME_LAYOUT(tc_reset_cartesian, RESET_CARTESIAN);
TC_SAME_OFFSET(tc_reset_cartesian, caller_slots, RESET_CARTESIAN, callerSlots);
TC_SAME_OFFSET(tc_reset_cartesian, azimuth2, RESET_CARTESIAN, azimuth2);
TC_SAME_OFFSET(tc_reset_cartesian, distance2, RESET_CARTESIAN, distance2);
TC_SAME_LAYOUT(tc_adm_raw, ADM_RAWINFO);
TC_SAME_OFFSET(tc_adm_raw, intensity_counts, ADM_RAWINFO, intensityCounts);
TC_SAME_OFFSET(tc_adm_raw, distance_mm, ADM_RAWINFO, distance);
TC_SAME_OFFSET(tc_adm_raw, time_ms, ADM_RAWINFO, timeStamp);
TC_SAME_OFFSET(tc_adm_raw, thermal_rate_counts, ADM_RAWINFO, thermalRateCounts);
TC_SAME_LAYOUT(tc_adm_info, ADM_INFO);
TC_SAME_OFFSET(tc_adm_info, intensity_v, ADM_INFO, intensity);
TC_SAME_OFFSET(tc_adm_info, distance_mm, ADM_INFO, distance);
TC_SAME_OFFSET(tc_adm_info, word8, ADM_INFO, word8);
TC_SAME_OFFSET(tc_adm_info, below_warning, ADM_INFO, belowWarning);
TC_SAME_OFFSET(tc_adm_info, no_reading, ADM_INFO, noReading);
TC_SAME_OFFSET(tc_adm_info, hw_fail, ADM_INFO, hwFail);
TC_SAME_LAYOUT(tc_realtime_info, REALTIME_INFO_STRUCT);
TC_SAME_OFFSET(tc_realtime_info, air_temperature_c, REALTIME_INFO_STRUCT, airTemperature);
TC_SAME_OFFSET(tc_realtime_info, humidity_pct, REALTIME_INFO_STRUCT, humidity);
TC_SAME_LAYOUT(tc_realtime_raw, REALTIME_RAWINFO);
TC_SAME_LAYOUT(tc_realtime_internal, REALTIMEINFOINTERNAL);
TC_SAME_OFFSET(tc_realtime_internal, raw_intensity_counts, REALTIMEINFOINTERNAL, rawIntensity);
TC_SAME_OFFSET(tc_realtime_internal, final_distance_mm, REALTIMEINFOINTERNAL, finalDistance);
TC_SAME_OFFSET(tc_realtime_internal, rt_offset_mm, REALTIMEINFOINTERNAL, rtOffset);
TC_SAME_OFFSET(tc_realtime_internal, driver_slots, REALTIMEINFOINTERNAL, driverSlots);
TC_SAME_LAYOUT(tc_essential_data, TCKESSENTIALDATA_STRUCT);
TC_SAME_LAYOUT(tc_adm_sample, AdmSample);
TC_SAME_OFFSET(tc_adm_sample, use_acc, AdmSample, useAcc);
TC_SAME_OFFSET(tc_adm_sample, ref, AdmSample, ref);
TC_SAME_OFFSET(tc_adm_sample, source, AdmSample, source);
TC_SAME_LAYOUT(tc_adm_result, AdmResult);
TC_SAME_OFFSET(tc_adm_result, stage, AdmResult, stage);
TC_SAME_OFFSET(tc_adm_result, after_2d_mm, AdmResult, after2D);
TC_SAME_OFFSET(tc_adm_result, after_linear_mm, AdmResult, afterLinear);
TC_SAME_OFFSET(tc_adm_result, compensated_mm, AdmResult, compensated);
TC_SAME_OFFSET(tc_adm_result, or_coef1, AdmResult, orCoef1);
TC_SAME_OFFSET(tc_adm_result, flags, AdmResult, flags);
// Flag words pass between the two sides as plain numbers with no translation, so each pair must
// keep the same value.
static_assert(TC_ADM_BELOW_WARNING == kAdmBelowWarning && TC_ADM_NO_READING == kAdmNoReading &&
                  TC_ADM_HW_FAIL == kAdmHwFail && TC_ADM_DRIVE_CLOCK == CTracker::kAdmDriveClock,
              "the C flags are the C++ ones");
static_assert(sizeof(bool) == 1, "the C records carry flags as one byte, as C++ bool");

}  // namespace

// The CTracker part is built before hooks exists, so a virtual call made inside its constructor
// reaches CTracker's own version and no hook.
tc_tracker::tc_tracker(const tc_tracker_hooks& table) : CTracker(0ul), hooks(table) {
  prmView.manager = nullptr;
}

// A hook replaces the base calculation entirely. It receives the caller's own pointers, so what it
// writes through them is what the caller sees. The CTracker:: prefix matters: an unqualified call
// would come back to this override and recurse without end.
void tc_tracker::CalibrationProcedure(float* distance, double* azimuth, double* elevation,
                                      float* params, bool face) {
  if (hooks.calibration_procedure == nullptr) {
    CTracker::CalibrationProcedure(distance, azimuth, elevation, params, face);
    return;
  }
  hooks.calibration_procedure(hooks.user, this, distance, azimuth, elevation, params,
                              face ? 1 : 0);
}

// Here the hook adds to the base work instead of replacing it, and it runs second so that it finds
// the base initialisation done.
void tc_tracker::InitTrackerData() {
  CTracker::InitTrackerData();
  if (hooks.init_tracker_data != nullptr) hooks.init_tracker_data(hooks.user, this);
}

bool tc_tracker::MemAlloc(int* error) {
  if (hooks.mem_alloc == nullptr) return CTracker::MemAlloc(error);
  // Starts at 0, so a hook that leaves the code alone reports 0 whatever it returns.
  std::int32_t code = 0;
  const bool ok = hooks.mem_alloc(hooks.user, this, &code) != 0;
  // The code is passed on after success as well as failure, and a caller may give null to ignore
  // it.
  if (error != nullptr) *error = code;
  return ok;
}

void tc_tracker::updateRawData(const ZORVIN::TCKESSENTIALDATA_STRUCT& data, int mode, bool flag) {
  if (hooks.update_raw_data == nullptr) {
    CTracker::updateRawData(data, mode, flag);
    return;
  }
  // The hook gets a local copy, so its changes never reach data, and the pointer is valid only
  // until the hook returns. The size check on this pair above is what lets memcpy fill the whole
  // record.
  tc_essential_data copy;
  std::memcpy(&copy, &data, sizeof copy);
  hooks.update_raw_data(hooks.user, this, &copy, mode, flag ? 1 : 0);
}

bool tc_tracker::IsADMModuleAvailable() {
  if (hooks.is_adm_module_available == nullptr) return CTracker::IsADMModuleAvailable();
  // Any nonzero answer counts as true, so 2 or -1 means available just as 1 does.
  return hooks.is_adm_module_available(hooks.user, this) != 0;
}

int tc_tracker::GetThermalStatus() {
  if (hooks.get_thermal_status == nullptr) return CTracker::GetThermalStatus();
  return hooks.get_thermal_status(hooks.user, this);
}

void tc_tracker::UpdateOnePointRZT(const float* values) {
  if (hooks.update_one_point_rzt == nullptr) {
    CTracker::UpdateOnePointRZT(values);
    return;
  }
  // The array goes through uncopied and without a length, so the hook must know how many values to
  // read.
  hooks.update_one_point_rzt(hooks.user, this, values);
}

void tc_tracker::UpdateBirdBathCalib(float value) {
  if (hooks.update_birdbath_calib == nullptr) {
    CTracker::UpdateBirdBathCalib(value);
    return;
  }
  hooks.update_birdbath_calib(hooks.user, this, value);
}

double tc_tracker::GetRefIndex() {
  if (hooks.get_ref_index == nullptr) return CTracker::GetRefIndex();
  return hooks.get_ref_index(hooks.user, this);
}
