// The tc_tracker functions of the ADM module: its parameters, the sample
// path one by one and in batches, and the fly calibration.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capi/internal/tracker_api.h"
#include "trackercomp/clock.h"
#include "trackercomp/critical_section.h"
#include "trackercomp/platform_services.h"
#include "trackercomp/startup.h"

using tccapi::withTracker;
using tccapi::finiteArguments;
using tccapi::finiteValues;
using tccapi::refuse;
using tccapi::withTrackerOut;

namespace {

// A parameter setter of the tracker that reports nothing.
template <typename Set>
int32_t setOnly(tc_tracker* tracker, Set&& set) {
  // TC_OK here means that the tracker was entered and the setter returned. A setter that silently
  // ignores its value cannot be told from one that took it.
  return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
    set(t);
    return TC_OK;
  });
}

// A setter taking an array of exactly the count the C++ API checks.
template <typename Set>
int32_t setArray(tc_tracker* tracker, const float* values, size_t count, Set&& set) {
  // The order matters: finiteValues reads count elements, so the null test and the size test come
  // before it, and the tracker is entered last, so a refused array never reaches it. A null
  // pointer is refused even with a count of 0. Whether count is the right length is left to the
  // setter, whose result is returned as it is.
  if (values == nullptr) return TC_E_NULL_ARGUMENT;
  if (!tccapi::fitsInt(count)) return TC_E_RANGE;
  if (int32_t bad = finiteValues("values", values, count); bad != TC_OK) return bad;
  return withTracker(tracker, [&](tc_tracker& t) { return set(t, static_cast<int>(count)); });
}

// The first field of a record that is not finite, or null.
struct Field {
  // Only the pointer is kept, so the name must outlive the record; the callers pass string
  // literals.
  const char* name;
  double value;
};
// The result points into the array behind the initializer list, not to a copy. Callers therefore
// keep the list in a named variable for as long as they use the result; a list written directly in
// the call would be gone by the time the message is built.
const Field* firstNotFinite(std::initializer_list<Field> fields) {
  for (const Field& f : fields) {
    if (!std::isfinite(f.value)) return &f;
  }
  return nullptr;
}

// A raw ADM record with a value that is not finite would poison the module
// (the trend and the thermal state keep it, also after a reload). The
// distance may be NaN, as the tool's sample files allow: a lost reading
// arrives as one and stays NaN through every stage.
int32_t finiteRaw(const tc_adm_raw& raw, const std::string& name) {
  // The 0 stands in for a NaN in the check alone; the caller's record is not changed. An infinite
  // distance is not replaced, so it is still refused.
  const float distance = std::isnan(raw.distance_mm) ? 0.0f : raw.distance_mm;
  const std::initializer_list<Field> fields = {{"intensity_counts", raw.intensity_counts},
                                               {"temperature_v", raw.temperature_v},
                                               {"aux3", raw.aux3},
                                               {"aux4_counts", raw.aux4_counts},
                                               {"aux5_counts", raw.aux5_counts},
                                               {"distance_mm", distance},
                                               {"thermal_rate_counts", raw.thermal_rate_counts}};
  // Fields are tested in list order, so with several bad values only the first one is named.
  const Field* bad = firstNotFinite(fields);
  if (bad == nullptr) return TC_OK;
  // The name is the caller's path to the record: with "samples[3].raw" and a NaN temperature the
  // text begins "samples[3].raw.temperature_v is ".
  return refuse(TC_E_NOT_FINITE, name + "." + bad->name + " is " + tccapi::numberText(bad->value));
}

// A fly sample's values (the interferometer's only when it is valid).
int32_t finiteFly(const tc_fly_sample& s, const std::string& name) {
  // With valid at 0 a NaN or infinite ifm_mm passes, since 0.0 is tested in its place. The other
  // four values, adm_mm and intensity_v among them, must be finite whether the sample is valid or
  // not.
  const double ifm = s.valid != 0 ? s.ifm_mm : 0.0;
  const std::initializer_list<Field> fields = {{"elapsed_ms", s.elapsed_ms},
                                               {"home_age_ms", s.home_age_ms},
                                               {"ifm_mm", ifm},
                                               {"intensity_v", s.intensity_v},
                                               {"adm_mm", s.adm_mm}};
  const Field* bad = firstNotFinite(fields);
  if (bad == nullptr) return TC_OK;
  return refuse(TC_E_NOT_FINITE, name + "." + bad->name + " is " + tccapi::numberText(bad->value));
}

// Samples before the ADM parameters were set come out raw (every term is
// zero): the start-up's PRM values or the distance term set from C count.
int32_t admParametersSet(tc_tracker& t) {
  // Quick way out that takes no lock. The flag is set by tc_tracker_set_adm_dist_param after its
  // setter has succeeded. Relaxed order makes it a bare yes or no: reading true here does not by
  // itself order any other memory.
  if (t.admDistanceSet.load(std::memory_order_relaxed)) return TC_OK;
  bool loaded = false;
  {
    // paramsLoadedFromPRM belongs to the module and is read under its lock. The inner block
    // releases the lock before refuse builds its message.
    tcplat::ScopedLock guard(t.adm().admLock);
    loaded = t.adm().paramsLoadedFromPRM;
  }
  if (loaded) return TC_OK;
  return refuse(TC_E_NOT_LOADED,
                "the ADM parameters were never set (tc_tracker_load or "
                "tc_tracker_set_adm_dist_param)");
}

// Samples cross the boundary by copy (the records have one layout, checked
// in tracker_object.cpp), a stack's worth at a time.
constexpr std::size_t kChunk = 64;

// Runs n samples in chunks of at most kChunk, so the stack use stays fixed whatever n is: 150
// samples go through as 64, 64 and 22. Callers check the arguments first; nothing is validated
// here. With n at 0 the loop does not run and the answer is TC_OK.
int32_t processAdm(tc_tracker& t, const tc_adm_sample* samples, tc_adm_result* results,
                   std::size_t n, std::uint32_t flags) {
  ZORVIN::AdmSample in[kChunk];
  ZORVIN::AdmResult out[kChunk];
  // One clock over the whole call, which processAdm's own ones nest in.
  std::optional<ZORVIN::SessionClock> clock;
  // Constructed only when the caller asks for the driven clock. As a local of this function it
  // lasts across all chunks and is destroyed on every way out, the early error return included.
  if ((flags & ZORVIN::CTracker::kAdmDriveClock) != 0) clock.emplace();
  for (std::size_t done = 0; done < n;) {
    const std::size_t count = std::min(kChunk, n - done);
    // The source pointer steps by the C record's size while the byte count uses the C++ record's
    // size, so this is right only as long as the two sizes are equal. Copying the bytes also
    // avoids reading one type through a pointer to the other.
    std::memcpy(in, samples + done, count * sizeof in[0]);
    const int result = t.processAdm(in, count, out, flags);
    // A failure stops at the chunk it happened in. Results of earlier chunks are already in the
    // caller's array and their samples have been fed; nothing of the failed chunk is copied out.
    if (result != ZORVIN::kResultOk) return result;
    std::memcpy(results + done, out, count * sizeof out[0]);
    done += count;
  }
  return TC_OK;
}

}  // namespace

extern "C" {

// ---- ADM parameters -------------------------------------------------------------

int32_t tc_tracker_adm_birdbath_calib_switch(tc_tracker* tracker, int32_t on) {
  // __func__ is evaluated outside the lambda, so it names the exported function; inside the lambda
  // it would name the call operator. Switches arrive as int32_t, and any nonzero value means on.
  return tccapi::call(__func__, [&]() -> int32_t {
    return setOnly(tracker, [&](tc_tracker& t) { t.AdmBirdbathCalibSwitch(on != 0); });
  });
}

int32_t tc_tracker_disable_trend_comp(tc_tracker* tracker, int32_t disable) {
  return tccapi::call(__func__, [&]() -> int32_t {
    // Here the C++ setter has a result of its own, and that result becomes the status, unlike the
    // setters that go through setOnly.
    return withTracker(tracker, [&](tc_tracker& t) { return t.disableTrendComp(disable != 0); });
  });
}

int32_t tc_tracker_get_current_trend_window_size(tc_tracker* tracker, int32_t* size) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTrackerOut(tracker, size, [](tc_tracker& t, int32_t& o) -> int32_t {
      o = t.getCurrentTrendWindowSize();
      return TC_OK;
    });
  });
}

int32_t tc_tracker_get_kx2_homing_switch_on(tc_tracker* tracker, int32_t* on) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTrackerOut(tracker, on, [](tc_tracker& t, int32_t& o) -> int32_t {
      // Written as exactly 1 or 0, so a C caller may compare with either.
      o = t.getKX2HomingSwitchOn() ? 1 : 0;
      return TC_OK;
    });
  });
}

int32_t tc_tracker_set_kx2_homing_switch_on(tc_tracker* tracker, int32_t on) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return setOnly(tracker, [&](tc_tracker& t) { t.setKX2HomingSwitchOn(on != 0); });
  });
}

int32_t tc_tracker_initialize_or_trend_buffers(tc_tracker* tracker, const double* times,
                                               const double* lengths, const double* temperatures,
                                               const double* intensities, const uint32_t* valid,
                                               size_t count, int32_t frame) {
  return tccapi::call(__func__, [&]() -> int32_t {
    // Null arrays are accepted only together with a count of 0. With one or more points all five
    // arrays are needed, since each is read up to count.
    if (count > 0 && tccapi::anyNull({times, lengths, temperatures, intensities, valid})) {
      return TC_E_NULL_ARGUMENT;
    }
    if (!tccapi::fitsInt(count)) return TC_E_RANGE;
    // The four double arrays are tested under their own names, so that a refusal can say which one
    // was bad. The valid array holds integers and needs no such test. All of this happens before
    // the tracker is entered, so a bad value in the last array leaves the trend buffers as they
    // were.
    for (auto [name, values] : {std::pair<const char*, const double*>{"times", times},
                                {"lengths", lengths},
                                {"temperatures", temperatures},
                                {"intensities", intensities}}) {
      if (int32_t bad = finiteValues(name, values, count); bad != TC_OK) return bad;
    }
    return withTracker(tracker, [&](tc_tracker& t) {
      // The module copies the points in; its parameters are not const.
      return t.initializeORTrendBuffers(const_cast<double*>(times), const_cast<double*>(lengths),
                                        const_cast<double*>(temperatures),
                                        const_cast<double*>(intensities),
                                        const_cast<unsigned int*>(valid), static_cast<int>(count),
                                        frame);
    });
  });
}

int32_t tc_tracker_set_abc_initial_offset(tc_tracker* tracker, float value) {
  return tccapi::call(__func__, [&]() -> int32_t {
    // The pattern of the scalar setters here: the value is tested under its parameter name before
    // the tracker is entered, so a NaN or infinity never reaches the module.
    if (int32_t bad = finiteArguments({{"value", value}}); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) { return t.setABCInitialOffset(value); });
  });
}

int32_t tc_tracker_set_abc_offset(tc_tracker* tracker, float value) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"value", value}}); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) { return t.setABCOffset(value); });
  });
}

int32_t tc_tracker_set_adm_cutoff_intensity(tc_tracker* tracker, float value) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"value", value}}); bad != TC_OK) return bad;
    // The setter's result, if it has one, is not used, so after the finite test there is no
    // further refusal of the value to report.
    return setOnly(tracker, [&](tc_tracker& t) { t.setADMCutoffIntensity(value); });
  });
}

int32_t tc_tracker_set_adm_dist_param(tc_tracker* tracker, const float* factors, size_t count) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return setArray(tracker, factors, count, [&](tc_tracker& t, int n) {
      const int result = t.setADMDistParam(factors, n);
      // Set only after the setter accepted the factors. This flag is one of the two things that
      // let admParametersSet open the sample path, so a refused array must not raise it.
      if (result == ZORVIN::kResultOk) t.admDistanceSet.store(true, std::memory_order_relaxed);
      return result;
    });
  });
}

int32_t tc_tracker_set_adm_init_done_flag(tc_tracker* tracker, int32_t done) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return setOnly(tracker, [&](tc_tracker& t) { t.setADMInitDoneFlag(done != 0); });
  });
}

int32_t tc_tracker_set_adm_intensity_param(tc_tracker* tracker, const float* factors,
                                           size_t count) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return setArray(tracker, factors, count,
                    [&](tc_tracker& t, int n) { return t.setADMIntensityParam(factors, n); });
  });
}

int32_t tc_tracker_set_adm_linear_param(tc_tracker* tracker, float a, float b) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"a", a}, {"b", b}}); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) { return t.setADMLinearParam(a, b); });
  });
}

int32_t tc_tracker_set_adm_min_intensity(tc_tracker* tracker, float value) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"value", value}}); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) { return t.setADMMinIntensity(value); });
  });
}

int32_t tc_tracker_set_adm_piecewise_polyfit_factors(tc_tracker* tracker, size_t segments,
                                                     const float* breakpoints,
                                                     const float* coefficients) {
  return tccapi::call(__func__, [&]() -> int32_t {
    // The function gets no array lengths, so the caller must supply them to match segments:
    // segments + 1 breakpoints and 4 coefficients per segment. For 3 segments, 4 breakpoints and
    // 12 coefficients are read.
    if (breakpoints == nullptr || coefficients == nullptr) return TC_E_NULL_ARGUMENT;
    // Refused before any read: with 0 segments the test below would still read one breakpoint.
    if (segments == 0) return TC_E_INVALID_ARGUMENT;
    // Keeps 4 * segments within a 32-bit int. The largest count let through is 536870911, which
    // gives 2147483644 coefficients; one more segment would give 2147483648 and no longer fit.
    if (segments > 0x7fffffffu / 4) return TC_E_RANGE;
    if (int32_t bad = finiteValues("breakpoints", breakpoints, segments + 1); bad != TC_OK) {
      return bad;
    }
    if (int32_t bad = finiteValues("coefficients", coefficients, 4 * segments); bad != TC_OK) {
      return bad;
    }
    return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      // The module itself: the tracker's forwarder drops its result.
      const int result = t.adm().setADMPiecewisePolyfitFactors(
          static_cast<int>(segments), const_cast<float*>(breakpoints),
          const_cast<float*>(coefficients));
      return result;
    });
  });
}

int32_t tc_tracker_set_adm_rot_coefs(tc_tracker* tracker, const float* coefs, size_t count) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return setArray(tracker, coefs, count,
                    [&](tc_tracker& t, int n) { return t.setADMRotCoefs(coefs, n); });
  });
}

int32_t tc_tracker_set_adm_thermal_param(tc_tracker* tracker, float f1, float f2) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"f1", f1}, {"f2", f2}}); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) { return t.setADMThermalParam(f1, f2); });
  });
}

int32_t tc_tracker_set_thermal_factors(tc_tracker* tracker, float f1, float f2) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"f1", f1}, {"f2", f2}}); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) { return t.setThermalFactors(f1, f2); });
  });
}

int32_t tc_tracker_set_adm_warning_intensity(tc_tracker* tracker, float value) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"value", value}}); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) { return t.setADMWarningIntensity(value); });
  });
}

int32_t tc_tracker_set_acc_adm_offset(tc_tracker* tracker, float value) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"value", value}}); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) { return t.setAccADMOffset(value); });
  });
}

int32_t tc_tracker_set_intn_breakpts(tc_tracker* tracker, float b1, float b2) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"b1", b1}, {"b2", b2}}); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) { return t.setIntnBreakpts(b1, b2); });
  });
}

int32_t tc_tracker_set_max_wait_time(tc_tracker* tracker, float hours) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"hours", hours}}); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) { return t.setMaxWaitTime(hours); });
  });
}

int32_t tc_tracker_set_or_trend_comp(tc_tracker* tracker, int32_t on) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTracker(tracker, [&](tc_tracker& t) { return t.setORTrendComp(on != 0); });
  });
}

int32_t tc_tracker_set_optical_ref_parameters(tc_tracker* tracker, const float p[8]) {
  return tccapi::call(__func__, [&]() -> int32_t {
    // The [8] in the signature is only a note to the reader, as the parameter is a plain pointer.
    // The caller must provide eight readable floats; null is the one mistake caught here.
    if (p == nullptr) return TC_E_NULL_ARGUMENT;
    if (int32_t bad = finiteValues("p", p, 8); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) {
      // The setter is given a local array of its own, so the caller's const values are neither
      // cast nor open to being written.
      float copy[8];
      std::memcpy(copy, p, sizeof copy);
      return t.setOpticalRefParameters(copy);
    });
  });
}

int32_t tc_tracker_set_smr_adm_offset(tc_tracker* tracker, float value) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"value", value}}); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) { return t.setSMRADMOffset(value); });
  });
}

int32_t tc_tracker_set_temp_threshold(tc_tracker* tracker, float value) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"value", value}}); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) { return t.setTempThreshold(value); });
  });
}

int32_t tc_tracker_set_therm_rate_bk(tc_tracker* tracker, float value) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"value", value}}); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) { return t.setThermRateBK(value); });
  });
}

int32_t tc_tracker_set_thermal_comp(tc_tracker* tracker, int32_t on) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTracker(tracker, [&](tc_tracker& t) { return t.setThermalComp(on != 0); });
  });
}

int32_t tc_tracker_set_data_file(tc_tracker* tracker, int32_t on, uint32_t interval_ms,
                                 int32_t write_trend_file) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      // The interval and the trend switch are passed on unchecked, also when the files are being
      // switched off.
      t.setDataFile(on != 0, interval_ms, write_trend_file != 0);
      if (on == 0) return TC_OK;
      // The module goes on without the files it could not open.
      CADMModule& adm = t.adm();
      // Taken only now, after setDataFile has returned, and held just for looking at the two file
      // members.
      tcplat::ScopedLock guard(adm.admLock);
      // Either file missing is enough for a refusal. The check covers the signal and the reference
      // file; the trend file asked for with write_trend_file is not part of it, so TC_OK does not
      // vouch for that one.
      if (!adm.signalDataFile || !adm.referenceDataFile) {
        return refuse(TC_E_FILE_OPEN, "the data files cannot be created in the data folder");
      }
      return TC_OK;
    });
  });
}

int32_t tc_tracker_get_data_file(tc_tracker* tracker, int32_t* on) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTrackerOut(tracker, on, [](tc_tracker& t, int32_t& o) -> int32_t {
      o = t.getDataFile() ? 1 : 0;
      return TC_OK;
    });
  });
}

// ---- the sample path -------------------------------------------------------------

int32_t tc_tracker_set_raw_data(tc_tracker* tracker, const tc_adm_raw* raw, int32_t use_acc,
                                int32_t ref, uint8_t source) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (raw == nullptr) return TC_E_NULL_ARGUMENT;
    if (int32_t bad = finiteRaw(*raw, "raw"); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      // Tested inside withTracker and before the sample is built, so a sample sent too early
      // leaves the module untouched.
      if (int32_t unset = admParametersSet(t); unset != TC_OK) return unset;
      tc_adm_sample sample{};
      sample.raw = *raw;
      sample.use_acc = use_acc;
      // Reduced to 0 or 1 because the record's field is a single byte: a ref of 256 copied
      // directly would become 0 and turn a reference sample into a signal sample.
      sample.ref = ref != 0 ? 1 : 0;
      sample.source = source;
      tc_adm_result result;
      // The single sample takes the same route as a batch, with n at 1. Its result record is
      // dropped; a caller reads the outcome through the getters below. Flags of 0 mean that the
      // clock is not driven from the sample's time stamp.
      return processAdm(t, &sample, &result, 1, 0);
    });
  });
}

int32_t tc_tracker_get_adm_info(tc_tracker* tracker, tc_adm_info* out) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTrackerOut(tracker, out, [](tc_tracker& t, tc_adm_info& o) -> int32_t {
      ZORVIN::ADM_INFO info = {};
      // These three words are carried in from the caller's record, so the module is handed defined
      // values in them. They are not among the fields assigned back below.
      info.word0 = o.word0;
      info.word1 = o.word1;
      info.word8 = o.word8;
      t.adm().getADMInfo(info);
      o.intensity_v = info.intensity;
      o.temperature_v = info.temperature1;
      o.aux3 = info.aux3;
      o.aux4_v = info.aux4;
      o.aux5 = info.aux5;
      o.distance_mm = info.distance;
      // The flags become exactly 0 or 1 in the C record, and the values above are copied field by
      // field, so this function does not depend on the two records having the same layout.
      o.below_warning = info.belowWarning ? 1 : 0;
      o.no_reading = info.noReading ? 1 : 0;
      o.hw_fail = info.hwFail ? 1 : 0;
      return TC_OK;
    });
  });
}

int32_t tc_tracker_get_adm_info_internal(tc_tracker* tracker, tc_realtime_internal* out) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTrackerOut(tracker, out, [](tc_tracker& t, tc_realtime_internal& o) -> int32_t {
      ZORVIN::REALTIMEINFOINTERNAL record;
      // The caller's bytes go in first, so that a field the module does not fill comes back with
      // its old content and not with an indeterminate one. The two copies use the size of one
      // record each, so both types must have the same size and layout.
      std::memcpy(&record, &o, sizeof record);
      t.adm().getADMInfoInternal(record);
      std::memcpy(&o, &record, sizeof o);
      return TC_OK;
    });
  });
}

int32_t tc_tracker_get_adm_distance(tc_tracker* tracker, float* distance_mm) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTrackerOut(tracker, distance_mm, [](tc_tracker& t, float& o) -> int32_t {
      o = t.adm().getADMDistance();
      return TC_OK;
    });
  });
}

int32_t tc_tracker_get_adm_intensity(tc_tracker* tracker, float* intensity_v) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTrackerOut(tracker, intensity_v, [](tc_tracker& t, float& o) -> int32_t {
      o = t.adm().getADMIntensity();
      return TC_OK;
    });
  });
}

int32_t tc_tracker_get_or_trend(tc_tracker* tracker, double* coef0, double* coef1) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (coef0 == nullptr || coef1 == nullptr) return TC_E_NULL_ARGUMENT;
    // With one address for both, the second store would overwrite the first and the caller would
    // get coef1 twice.
    if (coef0 == coef1) return TC_E_OVERLAP;
    return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      // Both coefficients are read under one hold of the lock, so that they belong together and
      // cannot come from either side of an update made under that lock.
      tcplat::ScopedLock guard(t.adm().admLock);
      *coef0 = t.adm().orTrendCoef0;
      *coef1 = t.adm().orTrendCoef1;
      return TC_OK;
    });
  });
}

// Takes no tracker and returns no status, so a caller gets no sign of a failed switch. The
// catch-all is needed because an exception must not cross into C code.
void tc_set_tick_source(uint32_t (*source)(void* user), void* user) {
  try {
    ZORVIN::setTickSource(source, user);
  } catch (...) {
    // A lock that cannot be taken leaves the clock as it was, as a switch
    // without storage does.
  }
}

static int32_t processAdmBatch(tc_tracker* tracker, const tc_adm_sample* samples,
                               tc_adm_result* results, size_t n, uint32_t flags) {
  // Tested here and not left to withTracker, because a batch of 0 samples returns before
  // withTracker is reached and a null tracker would otherwise pass as TC_OK.
  if (tracker == nullptr) return TC_E_NULL_ARGUMENT;
  // Unknown flag bits are refused even for an empty batch, so a caller cannot set a bit that is
  // quietly ignored.
  if ((flags & ~TC_ADM_DRIVE_CLOCK) != 0) return TC_E_INVALID_ARGUMENT;
  // An empty batch succeeds with null arrays and also on a tracker whose parameters were never
  // set.
  if (n == 0) return TC_OK;
  const int32_t status =
      tccapi::checkArrays(n, {tccapi::inSpan(samples), tccapi::outSpan(results)});
  if (status != TC_OK) return status;
  return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
    return processAdm(t, samples, results, n, flags);
  });
}

int32_t tc_tracker_process_adm(tc_tracker* tracker, const tc_adm_sample* samples,
                               tc_adm_result* results, size_t n, uint32_t flags) {
  return tccapi::call(__func__, [&]() -> int32_t {
    // Checked here, before the batch, once its arguments are sound: a
    // refused batch writes no result and feeds no sample.
    if (tracker != nullptr && n > 0 && (flags & ~TC_ADM_DRIVE_CLOCK) == 0 &&
        tccapi::checkArrays(n, {tccapi::inSpan(samples), tccapi::outSpan(results)}) == TC_OK) {
      // Runs on the tracker directly, outside withTracker; what it reads is an atomic flag and a
      // member guarded by admLock.
      if (int32_t unset = admParametersSet(*tracker); unset != TC_OK) return unset;
      // The whole input is scanned before the first sample is fed. If only the last of 1000
      // records holds an infinite temperature, the other 999 are not processed either, and the
      // message gives its index, samples[999].raw.
      for (size_t i = 0; i < n; ++i) {
        const int32_t bad = finiteRaw(samples[i].raw, "samples[" + std::to_string(i) + "].raw");
        if (bad != TC_OK) return bad;
      }
    }
    // Unsound arguments skip the block above and arrive here, where the same conditions are tested
    // again and turned into their status codes. A condition changed in one place has to be changed
    // in the other.
    return processAdmBatch(tracker, samples, results, n, flags);
  });
}

// ---- fly calibration -----------------------------------------------------------------

int32_t tc_tracker_fly_init(tc_tracker* tracker, const char* xml_table_utf8) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      std::wstring path;
      const int32_t status = tccapi::pathArgument(xml_table_utf8, path);
      if (status != TC_OK) return status;
      std::vector<ZORVIN::LoadFinding> findings;
      // The mutable pointer into path is valid only while path is neither resized nor destroyed,
      // which holds for this call. The findings are filled alongside the result and are needed
      // below, whatever the result is.
      const int result = t.adm().AdmFlyInitWithFindings(&path[0], findings);
      // As the strict start-up: a table the calibration cannot run on is
      // refused even where AdmFlyInit took it.
      if (result == 0 && !ZORVIN::hasErrorFinding(findings)) return TC_OK;
      // AdmFlyInit answers -1 for every refusal; the findings say which.
      if (std::FILE* probe = tcplat::openFileWide(path.c_str(), "r")) {
        // Opening the file was the whole test: it tells a path that cannot be opened from a table
        // that was refused for its content, so the handle is closed at once.
        std::fclose(probe);
      } else {
        return refuse(TC_E_FILE_OPEN, std::string(xml_table_utf8) + ": cannot be opened");
      }
      // Also reached when AdmFlyInit returned 0 but left an error finding. In both cases the
      // finding supplies the detail of the message.
      if (ZORVIN::hasErrorFinding(findings)) {
        return tccapi::refuseWithFinding(TC_E_BAD_FILE, findings, xml_table_utf8);
      }
      // What remains is a refusal of a file that opens and has no error finding, so there is no
      // detail to report.
      return TC_E_FAILED;
    });
  });
}

int32_t tc_tracker_fly_set(tc_tracker* tracker, const tc_fly_sample* sample, int32_t* fitted) {
  return tccapi::call(__func__, [&]() -> int32_t {
    // Needed before the next line, which dereferences the sample. Unlike it, fitted may be null
    // when the caller does not care about refits.
    if (sample == nullptr) return TC_E_NULL_ARGUMENT;
    if (int32_t bad = finiteFly(*sample, "sample"); bad != TC_OK) return bad;
    return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      const int result = t.adm().AdmFlySet(sample->elapsed_ms, sample->home_age_ms, sample->ifm_mm,
                                           sample->intensity_v, sample->adm_mm, sample->valid != 0);
      // A nonzero result from AdmFlySet is not treated as an error: the call still returns TC_OK
      // with fitted at 0. A caller that needs to know whether this sample led to a fit must look
      // at fitted, not at the status.
      if (fitted != nullptr) *fitted = result == 0 ? 1 : 0;
      return TC_OK;
    });
  });
}

int32_t tc_tracker_fly_set_n(tc_tracker* tracker, const tc_fly_sample* samples, size_t n,
                             size_t* fits) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (tracker == nullptr) return TC_E_NULL_ARGUMENT;
    // An empty batch may come with a null array; it still passes through withTracker below and
    // sets *fits to 0.
    if (n > 0) {
      const int32_t status = tccapi::checkArrays(n, {tccapi::inSpan(samples)});
      if (status != TC_OK) return status;
    }
    // A separate pass ahead of the feeding loop, so that a bad value anywhere refuses the batch
    // before the calibration has seen any of it.
    for (size_t i = 0; i < n; ++i) {
      const int32_t bad = finiteFly(samples[i], "samples[" + std::to_string(i) + "]");
      if (bad != TC_OK) return bad;
    }
    return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      // Counts the samples whose call returned 0: five samples of which two led to a fit give 2.
      // The count reaches *fits only at the end, so a refused batch leaves the caller's variable
      // unchanged.
      size_t count = 0;
      for (size_t i = 0; i < n; ++i) {
        const tc_fly_sample& s = samples[i];
        if (t.adm().AdmFlySet(s.elapsed_ms, s.home_age_ms, s.ifm_mm, s.intensity_v, s.adm_mm,
                              s.valid != 0) == 0) {
          ++count;
        }
      }
      if (fits != nullptr) *fits = count;
      return TC_OK;
    });
  });
}

int32_t tc_tracker_fly_update(tc_tracker* tracker) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTracker(tracker, [](tc_tracker& t) -> int32_t {
      // The module's different failure codes are folded into TC_E_FAILED, as in the purge and exit
      // functions below.
      return t.adm().AdmFlyUpdate() == 0 ? TC_OK : TC_E_FAILED;
    });
  });
}

int32_t tc_tracker_fly_purge(tc_tracker* tracker) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTracker(tracker, [](tc_tracker& t) -> int32_t {
      return t.adm().AdmFlyPurge() == 0 ? TC_OK : TC_E_FAILED;
    });
  });
}

int32_t tc_tracker_fly_disable(tc_tracker* tracker, int32_t mode) {
  return tccapi::call(__func__, [&]() -> int32_t {
    // The mode is handed on as the number it is and is not reduced to on or off, so values other
    // than 0 and 1 reach the module unchanged.
    return setOnly(tracker, [&](tc_tracker& t) { t.adm().AdmFlyDisable(mode); });
  });
}

int32_t tc_tracker_fly_exit(tc_tracker* tracker) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withTracker(tracker, [](tc_tracker& t) -> int32_t {
      return t.adm().AdmFlyExit() == 0 ? TC_OK : TC_E_FAILED;
    });
  });
}

int32_t tc_tracker_fly_points(tc_tracker* tracker, tc_fly_point* out, size_t capacity,
                              size_t* count) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (count == nullptr) return TC_E_NULL_ARGUMENT;
    // A null out is allowed only with a capacity of 0, which is the size query: the first call
    // gets the number of points, the second passes a buffer of that size.
    if (out == nullptr && capacity > 0) return TC_E_NULL_ARGUMENT;
    return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      std::vector<FlyPoint> points;
      // The module fills a local vector, so the size tests and the copy below all work on one set
      // of points. Between a size query and the next call the set may grow, so a caller should be
      // ready for TC_E_BUFFER_TOO_SMALL and ask again.
      const int result = t.adm().AdmFlyPoints(points);
      if (result == ZORVIN::kResultNotLoaded) return TC_E_NOT_AVAILABLE;
      // Any result other than success or not loaded is reported as lack of memory.
      if (result != ZORVIN::kResultOk) return TC_E_OUT_OF_MEMORY;
      if (out == nullptr) {
        *count = points.size();
        return TC_OK;
      }
      // No point is written when the buffer is too small; only *count is set, to the size needed.
      // With 12 points and a capacity of 10 the caller gets 12 and an untouched buffer.
      if (capacity < points.size()) {
        *count = points.size();
        return TC_E_BUFFER_TOO_SMALL;
      }
      for (size_t i = 0; i < points.size(); ++i) {
        out[i].ifm_mm = points[i].ifmDistance;
        out[i].adm_mm = points[i].admDistance;
        out[i].relative_error = points[i].relativeError;
        out[i].bin = points[i].bin;
        // Written explicitly, so that the caller's record holds no leftover bytes in this member.
        out[i].padding = 0;
      }
      *count = points.size();
      return TC_OK;
    });
  });
}

int32_t tc_tracker_fly_curve(tc_tracker* tracker, double* knots, size_t knot_capacity,
                             double* coefficients, size_t coefficient_capacity,
                             int32_t* intervals) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (intervals == nullptr) return TC_E_NULL_ARGUMENT;
    // A size query needs both pointers null and both capacities 0. A null pointer with a nonzero
    // capacity is taken for a mistake and refused by the next test, as is giving only one of the
    // two arrays.
    const bool sizeQuery = knots == nullptr && coefficients == nullptr && knot_capacity == 0 &&
                           coefficient_capacity == 0;
    if (!sizeQuery && (knots == nullptr || coefficients == nullptr)) return TC_E_NULL_ARGUMENT;
    return withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      FlyCurve curve;
      const int result = t.adm().AdmFlyCurve(curve);
      if (result == ZORVIN::kResultNotLoaded) return TC_E_NOT_AVAILABLE;
      if (result != ZORVIN::kResultOk) return TC_E_OUT_OF_MEMORY;
      const size_t nKnots = curve.knots.size();
      const size_t nCoefs = curve.coefficients.size();
      if (sizeQuery) {
        *intervals = curve.n;
        return TC_OK;
      }
      // Both buffers must be large enough before either is written. On a shortfall the caller
      // learns the number of intervals, not the two array lengths.
      if (knot_capacity < nKnots || coefficient_capacity < nCoefs) {
        *intervals = curve.n;
        return TC_E_BUFFER_TOO_SMALL;
      }
      if (tccapi::misaligned(knots) || tccapi::misaligned(coefficients)) return TC_E_MISALIGNED;
      // The overlap is measured over the values to be written, not over the capacities, which is
      // why it comes after the curve has been fetched. With 11 knots (88 bytes), coefficients that
      // start 160 bytes after knots pass, even if knot_capacity is 50.
      if (tccapi::rangesOverlap(knots, nKnots * sizeof(double), coefficients,
                                nCoefs * sizeof(double))) {
        return TC_E_OVERLAP;
      }
      // All refusals lie above this line, so the two arrays are written together or not at all.
      std::copy(curve.knots.begin(), curve.knots.end(), knots);
      std::copy(curve.coefficients.begin(), curve.coefficients.end(), coefficients);
      *intervals = curve.n;
      return TC_OK;
    });
  });
}

}  // extern "C"
