// The tc_tracker functions: lifecycle, loading, snapshots, the overridable
// operations, geometry and field updates.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "capi/internal/tracker_api.h"
#include "trackercomp/kinematic_block.h"
#include "trackercomp/platform_services.h"

using tccapi::checkArrays;
using tccapi::checkArraysAllowingNull;
using tccapi::inSpan;
using tccapi::outSpan;
using tccapi::withTracker;
using tccapi::withTrackerOut;
using tccapi::finiteArguments;
using tccapi::finiteValues;
using tccapi::refuse;

namespace {

ZORVIN::F_VECTOR2 toCpp(tc_fvec2 v) { return {v.x, v.y}; }

// Replaces one snapshot record with the caller's copy (the layouts are
// equal).
template <typename Record, typename CRecord>
int32_t replaceSnapshot(tc_tracker* tracker, const CRecord* in,
                        int (tc_tracker::*set)(const Record&)) {
  static_assert(sizeof(Record) == sizeof(CRecord), "the layouts are equal");
  if (in == nullptr) return TC_E_NULL_ARGUMENT;
  return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
    Record record;
    std::memcpy(&record, in, sizeof record);
    return (t.*set)(record);
  });
}

// Copies one snapshot record out through the tracker's getter (the layouts
// are equal).
template <typename Record, typename CRecord>
int32_t copySnapshot(tc_tracker* tracker, CRecord* out, int (tc_tracker::*get)(Record&)) {
  static_assert(sizeof(Record) == sizeof(CRecord), "the layouts are equal");
  // The getter arrives as a member pointer, so one template serves the three snapshot kinds.
  // Record is named at the call because it is the C++ type, while CRecord follows from the out
  // argument.
  return withTrackerOut(tracker, out, [get](tc_tracker& t, CRecord& o) -> int32_t {
    Record record;
    const int result = (t.*get)(record);
    std::memcpy(&o, &record, sizeof o);
    return result;
  });
}

// The three air values of the setters that take them.
int32_t finiteAir(float temperature_c, float pressure_mmhg, float humidity_pct) {
  return finiteArguments({{"temperature_c", temperature_c},
                          {"pressure_mmhg", pressure_mmhg},
                          {"humidity_pct", humidity_pct}});
}

// The angle corrections divide by the two harmonic divisors of the
// kinematic block: a tracker whose block was never set answers NaN for
// every angle. (Without encoder tables the correction uses none; that is
// a state of its own, not this one.)
int32_t kinematicBlockSet(tc_tracker& t) {
  float block[ZORVIN::kinematic::kBlockSize];
  t.getCalibFactors(block, ZORVIN::kinematic::kBlockSize);
  if (block[ZORVIN::kinematic::kEntryAzHarmonicDiv] == 0.0f ||
      block[ZORVIN::kinematic::kEntryElHarmonicDiv] == 0.0f) {
    return refuse(TC_E_NOT_LOADED, "the kinematic block was never set (its divisors are 0)");
  }
  return TC_OK;
}

// The inputs of an angle batch: finite angles, and distances above 0 (the
// correction divides by the distance).
int32_t angleInputs(const double* az, const double* el, const float* distance, size_t n) {
  if (int32_t bad = finiteValues("az_deg", az, n); bad != TC_OK) return bad;
  if (int32_t bad = finiteValues("el_deg", el, n); bad != TC_OK) return bad;
  if (int32_t bad = finiteValues("distance_mm", distance, n); bad != TC_OK) return bad;
  for (size_t i = 0; i < n; ++i) {
    if (!(distance[i] > 0.0f)) {
      return refuse(TC_E_RANGE, "distance_mm[" + std::to_string(i) + "] is " +
                                    tccapi::numberText(distance[i]) + ", not above 0");
    }
  }
  return TC_OK;
}

// One float array of a table load: count * perEntry + extra values.
struct TableArray {
  const char* name;
  const float* data;
  size_t perEntry;
  size_t extra;
};

// Table loads: a count the C++ API cannot take, or a value that is not
// finite, is refused before it runs.
template <typename Load>
int32_t tableLoad(tc_tracker* tracker, std::initializer_list<TableArray> arrays, size_t count,
                  Load&& load) {
  for (const TableArray& a : arrays) {
    if (a.data == nullptr) return TC_E_NULL_ARGUMENT;
  }
  if (count == 0) return TC_E_INVALID_ARGUMENT;
  if (!tccapi::fitsInt(count)) return TC_E_RANGE;
  for (const TableArray& a : arrays) {
    const int32_t bad = finiteValues(a.name, a.data, count * a.perEntry + a.extra);
    if (bad != TC_OK) return bad;
  }
  return withTracker(tracker, [&](tc_tracker& t) { return load(t, static_cast<int>(count)); });
}

// The records a caller passes by value or, for LabVIEW's clusters, by
// pointer: one body for both forms.
int32_t setHomeOffset(tc_tracker* tracker, const tc_fvec2& offset) {
  if (int32_t bad = finiteArguments({{"offset.x", offset.x}, {"offset.y", offset.y}});
      bad != TC_OK) {
    return bad;
  }
  return withTracker(tracker, [&](tc_tracker& t) {
    ZORVIN::F_VECTOR2 v = toCpp(offset);
    return t.setHomeOffset(v);
  });
}

int32_t setPhotoFactor(tc_tracker* tracker, const tc_fvec2& factor) {
  if (int32_t bad = finiteArguments({{"factor.x", factor.x}, {"factor.y", factor.y}});
      bad != TC_OK) {
    return bad;
  }
  return withTracker(tracker, [&](tc_tracker& t) { return t.setPhotoFactor(toCpp(factor)); });
}

int32_t setPhotoFactors(tc_tracker* tracker, const tc_fvec4& factors) {
  if (int32_t bad = finiteArguments({{"factors.x", factors.x},
                                     {"factors.y", factors.y},
                                     {"factors.z", factors.z},
                                     {"factors.w", factors.w}});
      bad != TC_OK) {
    return bad;
  }
  return withTracker(tracker, [&](tc_tracker& t) {
    return t.setPhotoFactors({factors.x, factors.y, factors.z, factors.w});
  });
}

int32_t updateRotationMatrix(tc_tracker* tracker, const tc_dvec3& translation,
                             const double* matrix) {
  if (matrix == nullptr) return TC_E_NULL_ARGUMENT;
  if (int32_t bad = finiteArguments({{"translation.x", translation.x},
                                     {"translation.y", translation.y},
                                     {"translation.z", translation.z}});
      bad != TC_OK) {
    return bad;
  }
  if (int32_t bad = finiteValues("matrix", matrix, 9); bad != TC_OK) return bad;
  return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
    t.UpdateRotationMatrix({translation.x, translation.y, translation.z}, matrix);
    return TC_OK;
  });
}

}  // namespace

extern "C" {

int32_t tc_tracker_create(const tc_tracker_hooks* hooks, tc_tracker** out, int32_t* error) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (out == nullptr) return TC_E_NULL_ARGUMENT;
    tc_tracker_hooks table = {};
    if (hooks != nullptr) {
      // Only a size where a member ends: one inside a pointer would copy
      // half of it, and the hook would jump to a made-up address.
      const uint32_t size = hooks->struct_size;
      if (size < TC_TRACKER_HOOKS_MIN_SIZE || size > sizeof table ||
          (size - TC_TRACKER_HOOKS_MIN_SIZE) % sizeof(void (*)()) != 0) {
        return refuse(TC_E_STRUCT_SIZE, "struct_size " + std::to_string(size) +
                                            " is not the end of a member of tc_tracker_hooks");
      }
      if (hooks->reserved != 0) {
        return refuse(TC_E_INVALID_ARGUMENT,
                      "reserved is " + std::to_string(hooks->reserved) + ", not 0");
      }
      // An older table ends earlier: the hooks it lacks stay null.
      std::memcpy(&table, hooks, hooks->struct_size);
    }
    table.struct_size = sizeof table;
    return tccapi::guarded([&]() -> int32_t {
      std::unique_ptr<tc_tracker> tracker(new (std::nothrow) tc_tracker(table));
      if (!tracker) return TC_E_OUT_OF_MEMORY;
      int code = 0;
      if (!tracker->create(code)) {
        if (error != nullptr) *error = code;
        return TC_E_FAILED;
      }
      if (tracker->parameters() == nullptr) return TC_E_OUT_OF_MEMORY;
      tracker->prmView.manager = tracker->parameters();
      *out = tracker.release();
      return TC_OK;
    });
  });
}

// Destroys the tracker along with the parameter view embedded in it, so a tc_prm obtained from
// tc_tracker_prm must not be used afterwards.
void tc_tracker_free(tc_tracker* tracker) {
  if (tracker == nullptr) return;
  tccapi::guarded([&]() -> int32_t {
    delete tracker;
    return TC_OK;
  });
}

int32_t tc_tracker_prm(tc_tracker* tracker, tc_prm** out) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTrackerOut(tracker, out, [](tc_tracker& t, tc_prm*& prm) -> int32_t {
      if (t.prmView.manager == nullptr) return TC_E_NOT_AVAILABLE;
      prm = &t.prmView;
      return TC_OK;
    });
  });
}

int32_t tc_tracker_load_landform(tc_tracker* tracker, const char* path_utf8, float* low_limit) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      std::wstring path;
      const int32_t status = tccapi::pathArgument(path_utf8, path);
      if (status != TC_OK) return status;
      // The module says nothing of a file it did not take, and a damaged
      // file loaded over a good surface would change it: the file is read
      // first on its own, and the module sees only a file it takes.
      std::FILE* probe = tcplat::openFileWide(path.c_str(), "r");
      if (probe == nullptr) {
        return refuse(TC_E_FILE_OPEN, std::string(path_utf8) + ": cannot be opened");
      }
      std::fclose(probe);
      JSplineBLandform check;
      float limit = 0.0f;
      std::vector<ZORVIN::LoadFinding> findings;
      if (check.LoadWithFindings(path.c_str(), limit, findings) != 1 || check.SetKnot() != 1) {
        tccapi::refuseWithFinding(TC_E_BAD_FILE, findings, path_utf8);
        return refuse(TC_E_BAD_FILE, std::string(path_utf8) + ": the landform file was refused");
      }
      t.loadADM2DCompPrm(&path[0], limit);
      if (t.adm().landformLoaded != 1) {
        return refuse(TC_E_BAD_FILE, std::string(path_utf8) + ": the module did not take the file");
      }
      if (low_limit != nullptr) *low_limit = limit;
      return TC_OK;
    });
  });
}

int32_t tc_tracker_set_data_file_folder(tc_tracker* tracker, const char* folder_utf8) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      if (folder_utf8 != nullptr && *folder_utf8 != '\0') {
        std::wstring checked;
        if (!tccapi::widenUtf8(folder_utf8, checked)) return TC_E_INVALID_UTF8;
        // The data files open only when collection starts: a folder that
        // is not there would fail then, silently.
        std::error_code error;
        if (!std::filesystem::is_directory(std::filesystem::u8path(folder_utf8), error)) {
          return refuse(TC_E_FILE_OPEN, std::string(folder_utf8) + ": is not a folder");
        }
      }
      return t.setDataFileFolder(folder_utf8);
    });
  });
}

// ---- snapshots -------------------------------------------------------------

int32_t tc_tracker_get_realtime_info(tc_tracker* tracker, tc_realtime_info* out) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return copySnapshot<ZORVIN::REALTIME_INFO_STRUCT>(tracker, out, &tc_tracker::getRealtimeData);
  });
}

int32_t tc_tracker_get_realtime_internal(tc_tracker* tracker, tc_realtime_internal* out) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return copySnapshot<ZORVIN::REALTIMEINFOINTERNAL>(tracker, out,
                                                       &tc_tracker::getRealtimeDataInternal);
  });
}

int32_t tc_tracker_get_realtime_raw(tc_tracker* tracker, tc_realtime_raw* out) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return copySnapshot<ZORVIN::REALTIME_RAWINFO>(tracker, out, &tc_tracker::getRealtimeRawData);
  });
}

int32_t tc_tracker_set_realtime_info(tc_tracker* tracker, const tc_realtime_info* in) {
  return tccapi::call(__func__, [&]() -> int32_t {
    // The air values are the library's to read (GetRefIndex); the other
    // slots are the driver's.
    if (in != nullptr) {
      const int32_t bad = finiteArguments({{"air_temperature_c", in->air_temperature_c},
                                           {"air_pressure_mmhg", in->air_pressure_mmhg},
                                           {"humidity_pct", in->humidity_pct}});
      if (bad != TC_OK) return bad;
    }
    return replaceSnapshot<ZORVIN::REALTIME_INFO_STRUCT>(tracker, in, &tc_tracker::setRealtimeData);
  });
}

int32_t tc_tracker_set_realtime_internal(tc_tracker* tracker, const tc_realtime_internal* in) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return replaceSnapshot<ZORVIN::REALTIMEINFOINTERNAL>(tracker, in, &tc_tracker::setRealtimeDataInternal);
  });
}

int32_t tc_tracker_set_realtime_raw(tc_tracker* tracker, const tc_realtime_raw* in) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return replaceSnapshot<ZORVIN::REALTIME_RAWINFO>(tracker, in, &tc_tracker::setRealtimeRawData);
  });
}

int32_t tc_tracker_set_air(tc_tracker* tracker, float temperature_c, float pressure_mmhg,
                           float humidity_pct) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteAir(temperature_c, pressure_mmhg, humidity_pct); bad != TC_OK) {
      return bad;
    }
    return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      return t.setAirValues(temperature_c, pressure_mmhg, humidity_pct);
    });
  });
}

int32_t tc_tracker_get_calib_factors(tc_tracker* tracker, float out[24]) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTrackerOut(tracker, out, [](tc_tracker& t, float& o) -> int32_t {
      return t.getCalibFactors(&o, ZORVIN::kinematic::kBlockSize);
    });
  });
}

int32_t tc_tracker_get_home_offset(tc_tracker* tracker, tc_fvec2* out) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTrackerOut(tracker, out, [](tc_tracker& t, tc_fvec2& o) -> int32_t {
      ZORVIN::F_VECTOR2 v = {0.0f, 0.0f};
      const int result = t.getHomeOffset(v);
      o.x = v.x;
      o.y = v.y;
      return result;
    });
  });
}

// ---- the overridable operations ----------------------------------------------

int32_t tc_tracker_calibration_procedure(tc_tracker* tracker, float* distance, double* azimuth,
                                         double* elevation, float params[24], int32_t face) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (tccapi::anyNull({distance, azimuth, elevation, params})) return TC_E_NULL_ARGUMENT;
    return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      t.calibrate(distance, azimuth, elevation, params, face != 0);
      return TC_OK;
    });
  });
}

int32_t tc_tracker_base_calibration_procedure(tc_tracker* tracker, float* distance,
                                              double* azimuth, double* elevation,
                                              float params[24], int32_t face) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (tccapi::anyNull({distance, azimuth, elevation, params})) return TC_E_NULL_ARGUMENT;
    return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      t.calibrateBase(distance, azimuth, elevation, params, face != 0);
      return TC_OK;
    });
  });
}

int32_t tc_tracker_update_raw_data(tc_tracker* tracker, const tc_essential_data* data,
                                   int32_t mode, int32_t flag) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (data == nullptr) return TC_E_NULL_ARGUMENT;
    return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      ZORVIN::TCKESSENTIALDATA_STRUCT record;
      std::memcpy(&record, data, sizeof record);
      t.updateRawData(record, mode, flag != 0);
      return TC_OK;
    });
  });
}

int32_t tc_tracker_is_adm_module_available(tc_tracker* tracker, int32_t* available) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTrackerOut(tracker, available, [](tc_tracker& t, int32_t& o) -> int32_t {
      o = t.IsADMModuleAvailable() ? 1 : 0;
      return TC_OK;
    });
  });
}

int32_t tc_tracker_get_thermal_status(tc_tracker* tracker, int32_t* status) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTrackerOut(tracker, status, [](tc_tracker& t, int32_t& o) -> int32_t {
      o = t.GetThermalStatus();
      return TC_OK;
    });
  });
}

int32_t tc_tracker_update_one_point_rzt(tc_tracker* tracker, const float values[2]) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (values == nullptr) return TC_E_NULL_ARGUMENT;
    if (int32_t bad = finiteValues("values", values, 2); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      t.UpdateOnePointRZT(values);
      return TC_OK;
    });
  });
}

int32_t tc_tracker_base_update_one_point_rzt(tc_tracker* tracker, const float values[2]) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (values == nullptr) return TC_E_NULL_ARGUMENT;
    if (int32_t bad = finiteValues("values", values, 2); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      t.CTracker::UpdateOnePointRZT(values);
      return TC_OK;
    });
  });
}

int32_t tc_tracker_update_birdbath_calib(tc_tracker* tracker, float value) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"value", value}}); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      t.UpdateBirdBathCalib(value);
      return TC_OK;
    });
  });
}

int32_t tc_tracker_base_update_birdbath_calib(tc_tracker* tracker, float value) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"value", value}}); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      t.CTracker::UpdateBirdBathCalib(value);
      return TC_OK;
    });
  });
}

int32_t tc_tracker_get_ref_index(tc_tracker* tracker, double* factor) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTrackerOut(tracker, factor, [](tc_tracker& t, double& o) -> int32_t {
      o = t.GetRefIndex();
      return TC_OK;
    });
  });
}

int32_t tc_tracker_base_get_ref_index(tc_tracker* tracker, double* factor) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTrackerOut(tracker, factor, [](tc_tracker& t, double& o) -> int32_t {
      o = t.CTracker::GetRefIndex();
      return TC_OK;
    });
  });
}

// ---- geometry ------------------------------------------------------------------

int32_t tc_tracker_env_comp_factor(tc_tracker* tracker, float pressure_mmhg, float temperature_c,
                                   float humidity_pct, double* factor) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"pressure_mmhg", pressure_mmhg},
                                       {"temperature_c", temperature_c},
                                       {"humidity_pct", humidity_pct}});
        bad != TC_OK) {
      return bad;
    }
    return withTrackerOut(tracker, factor, [&](tc_tracker& t, double& o) -> int32_t {
      o = t.EnvCompFactor(pressure_mmhg, temperature_c, humidity_pct);
      return TC_OK;
    });
  });
}

int32_t tc_tracker_calc_laser_dis(tc_tracker* tracker, const tc_reset_cartesian* observations,
                                  float separation, double* distance) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (observations == nullptr) return TC_E_NULL_ARGUMENT;
    const tc_reset_cartesian& o = *observations;
    if (int32_t bad = finiteArguments({{"azimuth1", o.azimuth1},
                                       {"vertical1", o.vertical1},
                                       {"distance1", o.distance1},
                                       {"azimuth2", o.azimuth2},
                                       {"vertical2", o.vertical2},
                                       {"distance2", o.distance2},
                                       {"separation", separation}});
        bad != TC_OK) {
      return bad;
    }
    return withTrackerOut(tracker, distance, [&](tc_tracker& t, double& o) -> int32_t {
      ZORVIN::RESET_CARTESIAN record;
      std::memcpy(&record, observations, sizeof record);
      o = t.CalcLaserDis(&record, separation);
      return TC_OK;
    });
  });
}

int32_t tc_tracker_get_raw_angles(tc_tracker* tracker, double* elevation, double* azimuth,
                                  float distance) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (elevation == nullptr || azimuth == nullptr) return TC_E_NULL_ARGUMENT;
    if (elevation == azimuth) return TC_E_OVERLAP;
    if (int32_t bad = angleInputs(azimuth, elevation, &distance, 1); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      if (int32_t unset = kinematicBlockSet(t); unset != TC_OK) return unset;
      double el = *elevation;
      double az = *azimuth;
      const int result = t.GetRawAngles(el, az, distance);
      if (result != ZORVIN::kResultOk) return result;
      *elevation = el;
      *azimuth = az;
      return TC_OK;
    });
  });
}

int32_t tc_tracker_reset_distance(tc_tracker* tracker, float distance) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"distance", distance}}); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) { return t.ResetDistance(distance, false); });
  });
}

int32_t tc_tracker_get_reset_distance(tc_tracker* tracker, double* distance) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTrackerOut(tracker, distance, [](tc_tracker& t, double& o) -> int32_t {
      double value = 0.0;
      const int result = t.getResetDistance(value);
      if (result == ZORVIN::kResultOk) o = value;
      return result;
    });
  });
}

int32_t tc_tracker_set_reset_distance_ambient(tc_tracker* tracker, float temperature_c,
                                              float pressure_mmhg, float humidity_pct) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteAir(temperature_c, pressure_mmhg, humidity_pct); bad != TC_OK) {
      return bad;
    }
    return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      t.setResetDistanceAmbient(temperature_c, pressure_mmhg, humidity_pct);
      return TC_OK;
    });
  });
}

int32_t tc_tracker_correct_angles_n(tc_tracker* tracker, const double* az_deg,
                                    const double* el_deg, const float* distance_mm, int32_t face,
                                    double* az_out, double* el_out, float* distance_out,
                                    size_t n) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (tracker == nullptr) return TC_E_NULL_ARGUMENT;
    if (n == 0) return TC_OK;
    if (az_out == nullptr || el_out == nullptr) return TC_E_NULL_ARGUMENT;
    // The distance output is optional.
    const int32_t status =
        checkArraysAllowingNull(n, {inSpan(az_deg), inSpan(el_deg), inSpan(distance_mm),
                                    outSpan(az_out), outSpan(el_out), outSpan(distance_out)});
    if (status != TC_OK) return status;
    if (int32_t bad = angleInputs(az_deg, el_deg, distance_mm, n); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      if (int32_t unset = kinematicBlockSet(t); unset != TC_OK) return unset;
      for (size_t i = 0; i < n; ++i) {
        double az = az_deg[i];
        double el = el_deg[i];
        float distance = distance_mm[i];
        t.GetCorrectedAngles(el, az, distance, face != 0);
        az_out[i] = az;
        el_out[i] = el;
        if (distance_out != nullptr) distance_out[i] = distance;
      }
      return TC_OK;
    });
  });
}

int32_t tc_tracker_raw_angles_n(tc_tracker* tracker, const double* az_deg, const double* el_deg,
                                const float* distance_mm, double* az_out, double* el_out,
                                size_t n) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (tracker == nullptr) return TC_E_NULL_ARGUMENT;
    if (n == 0) return TC_OK;
    const int32_t status = checkArrays(n, {inSpan(az_deg), inSpan(el_deg), inSpan(distance_mm),
                                           outSpan(az_out), outSpan(el_out)});
    if (status != TC_OK) return status;
    if (int32_t bad = angleInputs(az_deg, el_deg, distance_mm, n); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      if (int32_t unset = kinematicBlockSet(t); unset != TC_OK) return unset;
      for (size_t i = 0; i < n; ++i) {
        double az = az_deg[i];
        double el = el_deg[i];
        t.GetRawAngles(el, az, distance_mm[i]);
        az_out[i] = az;
        el_out[i] = el;
      }
      return TC_OK;
    });
  });
}

int32_t tc_tracker_update_rotation_matrix(tc_tracker* tracker, tc_dvec3 translation,
                                          const double matrix[9]) {
  return tccapi::call(__func__,
                      [&]() { return updateRotationMatrix(tracker, translation, matrix); });
}

int32_t tc_tracker_update_rotation_matrix_ptr(tc_tracker* tracker, const tc_dvec3* translation,
                                              const double matrix[9]) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (translation == nullptr) return TC_E_NULL_ARGUMENT;
    return updateRotationMatrix(tracker, *translation, matrix);
  });
}

int32_t tc_tracker_set_virtual_level_matrix(tc_tracker* tracker, const double matrix[9]) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (matrix == nullptr) return TC_E_NULL_ARGUMENT;
    if (int32_t bad = finiteValues("matrix", matrix, 9); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) {
      double copy[9];
      std::memcpy(copy, matrix, sizeof copy);
      return t.SetVirtualLevelMtx(3, copy);
    });
  });
}

int32_t tc_tracker_apply_virtual_level(tc_tracker* tracker, int32_t on) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTracker(tracker, [&](tc_tracker& t) { return t.applyVirtualLevel(on != 0); });
  });
}

int32_t tc_tracker_set_cte(tc_tracker* tracker, double value) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"value", value}}); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      t.SetCte(value);
      return TC_OK;
    });
  });
}

int32_t tc_tracker_set_home_offset(tc_tracker* tracker, tc_fvec2 offset) {
  return tccapi::call(__func__, [&]() { return setHomeOffset(tracker, offset); });
}

int32_t tc_tracker_set_home_offset_ptr(tc_tracker* tracker, const tc_fvec2* offset) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (offset == nullptr) return TC_E_NULL_ARGUMENT;
    return setHomeOffset(tracker, *offset);
  });
}

int32_t tc_tracker_set_photo_factor(tc_tracker* tracker, tc_fvec2 factor) {
  return tccapi::call(__func__, [&]() { return setPhotoFactor(tracker, factor); });
}

int32_t tc_tracker_set_photo_factor_ptr(tc_tracker* tracker, const tc_fvec2* factor) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (factor == nullptr) return TC_E_NULL_ARGUMENT;
    return setPhotoFactor(tracker, *factor);
  });
}

int32_t tc_tracker_set_photo_factors(tc_tracker* tracker, tc_fvec4 factors) {
  return tccapi::call(__func__, [&]() { return setPhotoFactors(tracker, factors); });
}

int32_t tc_tracker_set_photo_factors_ptr(tc_tracker* tracker, const tc_fvec4* factors) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (factors == nullptr) return TC_E_NULL_ARGUMENT;
    return setPhotoFactors(tracker, *factors);
  });
}

int32_t tc_tracker_get_az_calib(tc_tracker* tracker, float angle, float* out) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"angle", angle}}); bad != TC_OK) return bad;
    return withTrackerOut(tracker, out, [&](tc_tracker& t, float& o) -> int32_t {
      o = t.getAzCalib(angle);
      return TC_OK;
    });
  });
}

int32_t tc_tracker_get_el_calib(tc_tracker* tracker, float angle, float* out) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"angle", angle}}); bad != TC_OK) return bad;
    return withTrackerOut(tracker, out, [&](tc_tracker& t, float& o) -> int32_t {
      o = t.getElCalib(angle);
      return TC_OK;
    });
  });
}

// ---- field updates -----------------------------------------------------------------

int32_t tc_tracker_set_calib_factors(tc_tracker* tracker, const float* factors, size_t count) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (factors == nullptr) return TC_E_NULL_ARGUMENT;
    if (count != 24) return TC_E_INVALID_ARGUMENT;
    if (int32_t bad = finiteValues("factors", factors, 24); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) { return t.setCalibFactors(factors, 24); });
  });
}

int32_t tc_tracker_update_rzt(tc_tracker* tracker, const float values[6]) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (values == nullptr) return TC_E_NULL_ARGUMENT;
    if (int32_t bad = finiteValues("values", values, 6); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) { return t.updateRzt(values); });
  });
}

int32_t tc_tracker_set_rzt_comp_slope_values(tc_tracker* tracker, float above, float below) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"above", above}, {"below", below}});
        bad != TC_OK) {
      return bad;
    }
    return withTracker(tracker,
                       [&](tc_tracker& t) { return t.setRZTCompSlopeValues(above, below); });
  });
}

int32_t tc_tracker_reset_rzt_comp_slope_values(tc_tracker* tracker, int32_t zero) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTracker(tracker,
                       [&](tc_tracker& t) { return t.resetRZTCompSlopeValues(zero != 0); });
  });
}


int32_t tc_tracker_update_az_param(tc_tracker* tracker, const float* table, size_t pairs) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return tableLoad(tracker, {{"table", table, 2, 0}}, pairs,
                     [&](tc_tracker& t, int n) { return t.updateAzParam(table, n); });
  });
}

int32_t tc_tracker_update_el_param(tc_tracker* tracker, const float* table, size_t pairs) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return tableLoad(tracker, {{"table", table, 2, 0}}, pairs,
                     [&](tc_tracker& t, int n) { return t.updateElParam(table, n); });
  });
}

int32_t tc_tracker_update_level_x_param(tc_tracker* tracker, const float* raw,
                                        const float* calibrated, size_t points) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return tableLoad(tracker, {{"raw", raw, 1, 3}, {"calibrated", calibrated, 1, 0}}, points,
                     [&](tc_tracker& t, int n) {
      return t.updateLevelXParam(raw, calibrated, n);
    });
  });
}

int32_t tc_tracker_update_level_y_param(tc_tracker* tracker, const float* raw,
                                        const float* calibrated, size_t points) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return tableLoad(tracker, {{"raw", raw, 1, 3}, {"calibrated", calibrated, 1, 0}}, points,
                     [&](tc_tracker& t, int n) {
      return t.updateLevelYParam(raw, calibrated, n);
    });
  });
}

int32_t tc_tracker_reset_bb_distance(tc_tracker* tracker, float value) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"value", value}}); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) { return t.resetBBDistance(value); });
  });
}

int32_t tc_tracker_reset_distance_error(tc_tracker* tracker) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      t.resetDistanceError();
      return TC_OK;
    });
  });
}

}  // extern "C"
