// The tc_prm functions: a parameter manager without a tracker, or the
// borrowed view of a tracker's.
#include <vector>

#include "capi/internal/boundary.h"
#include "capi/internal/objects.h"
#include "trackercomp/parameter_indexes.h"
#include "trackercomp/prm_layout.h"

using tccapi::finiteArguments;
using tccapi::finiteValues;
using tccapi::refuse;
using ZORVIN::CPrmManager;

namespace {

// The getters and updates below reach the manager through here. A null handle, or one whose
// manager pointer is unset, is turned away before body runs, so body can rely on its reference.
// The const on prm covers the handle alone, not the manager it points to, which is why getters and
// updates can share this helper. Because it is noexcept, an exception that got past
// tccapi::guarded would end the process.
template <typename Body>
int32_t withPrm(const tc_prm* prm, Body&& body) noexcept {
  if (prm == nullptr || prm->manager == nullptr) return TC_E_NULL_ARGUMENT;
  return tccapi::guarded([&]() -> int32_t { return body(*prm->manager); });
}

// Copies an item out in the caller's size protocol.
int32_t handOut(const std::vector<float>& item, float* values, size_t capacity, size_t* count) {
  // A null values with capacity 0 is a pure size query; a null pointer with room claimed behind it
  // is refused without touching *count. The caller must have checked count already, since success
  // and a short buffer both write through it.
  if (values == nullptr) {
    if (capacity != 0) return TC_E_NULL_ARGUMENT;
    *count = item.size();
    return TC_OK;
  }
  if (tccapi::misaligned(values)) return TC_E_MISALIGNED;
  // A short buffer gets the needed size and no values, so there is no partial copy. For the 24
  // values of TC_PRM_KINEMATIC and a capacity of 10, *count becomes 24 and the caller can retry
  // with enough room. An empty item fits a capacity of 0 and sets *count to 0.
  if (capacity < item.size()) {
    *count = item.size();
    return TC_E_BUFFER_TOO_SMALL;
  }
  std::copy(item.begin(), item.end(), values);
  *count = item.size();
  return TC_OK;
}

// Fills `item` with what the manager hands out; the manager's result.
int fetch(CPrmManager& m, int32_t itemCode, std::vector<float>& item) {
  // Sizes item before the manager writes through the returned pointer, which holds only until item
  // is resized again. The getters of fixed-length items are told no capacity (count enters as 0),
  // so the number at each case must cover what its getter writes. After a failure item keeps n
  // zeros, which tc_prm_get drops because it looks at the result first.
  auto fixed = [&item](std::size_t n) -> float* {
    item.assign(n, 0.0f);
    return item.data();
  };
  // v refers to the caller's vector and is read only in here, after the getter in the same
  // argument list has returned. The order in which the two arguments are evaluated therefore does
  // not matter, as it would if v were a copy.
  auto pair = [&](int result, const ZORVIN::F_VECTOR2& v) {
    if (result == ZORVIN::kResultOk) item = {v.x, v.y};
    return result;
  };
  // Takes its vector by reference for the same reason as pair; the values go out in the order x,
  // y, z, w.
  auto quad = [&](int result, const ZORVIN::F_VECTOR4& v) {
    if (result == ZORVIN::kResultOk) item = {v.x, v.y, v.z, v.w};
    return result;
  };
  auto one = [&](int result, float v) {
    if (result == ZORVIN::kResultOk) item = {v};
    return result;
  };
  // Some getters need this argument, but fetch does not read it afterwards: the size given to
  // fixed decides how many values go out. Slots a getter leaves alone go out as zeros.
  int count = 0;
  float a = 0.0f;
  float b = 0.0f;
  ZORVIN::F_VECTOR2 v2 = {};
  ZORVIN::F_VECTOR4 v4 = {};
  switch (itemCode) {
    case TC_PRM_KINEMATIC:
      return m.getCalibrationFactors(fixed(24), count);
    case TC_PRM_AZ_TABLE:
    case TC_PRM_EL_TABLE: {
      // One block serves both tables, and az picks both the size query and the table getter, so
      // the two calls must stay on the same table.
      const bool az = itemCode == TC_PRM_AZ_TABLE;
      int pairs = 0;
      const int size = az ? m.getAzParamSize(pairs) : m.getElParamSize(pairs);
      if (size != ZORVIN::kResultOk) return size;
      // A table without entries is a success with no values, so the caller sees *count 0 and no
      // error. The test also keeps a negative count from turning into a huge size in the
      // multiplication below.
      if (pairs < 1) {
        item.clear();
        return ZORVIN::kResultOk;
      }
      // Each pair takes two floats, so 5 pairs give an item of 10.
      float* t = fixed(2 * static_cast<std::size_t>(pairs));
      return az ? m.getAzCalibrationTable(t, pairs) : m.getElCalibrationTable(t, pairs);
    }
    case TC_PRM_LEVEL_X_RAW:
    case TC_PRM_LEVEL_X_CALIBRATED:
    case TC_PRM_LEVEL_Y_RAW:
    case TC_PRM_LEVEL_Y_CALIBRATED: {
      // The four codes are folded into two choices: which axis to ask and which of its two columns
      // to keep. TC_PRM_LEVEL_Y_RAW gives x false and raw true, so it goes to the Y getters and
      // keeps rawValues.
      const bool x = itemCode == TC_PRM_LEVEL_X_RAW || itemCode == TC_PRM_LEVEL_X_CALIBRATED;
      const bool raw = itemCode == TC_PRM_LEVEL_X_RAW || itemCode == TC_PRM_LEVEL_Y_RAW;
      unsigned int points = 0;
      const int size = x ? m.getLevelXParamSize(points) : m.getLevelYParamSize(points);
      if (size != ZORVIN::kResultOk) return size;
      // The raw column is three values longer than the calibrated one: with 4 points the buffers
      // hold 7 and 4 floats. Both are needed whichever one was asked for, since a single call
      // fills the two.
      std::vector<float> rawValues(points + 3u);
      std::vector<float> calibrated(points);
      // The manager writes both columns; an empty table has its three tail values.
      const int result = x ? m.getLevelXParam(rawValues.data(), calibrated.data())
                           : m.getLevelYParam(rawValues.data(), calibrated.data());
      if (result == ZORVIN::kResultOk) item = raw ? rawValues : calibrated;
      return result;
    }
    case TC_PRM_LEVEL_X_PARAMETERS:
      // These getters report no result, so the item succeeds whatever they store.
      m.getLevelXParameters(a, b);
      item = {a, b};
      return ZORVIN::kResultOk;
    case TC_PRM_LEVEL_Y_PARAMETERS:
      m.getLevelYParameters(a, b);
      item = {a, b};
      return ZORVIN::kResultOk;
    case TC_PRM_RESET_DISTANCE:
      return m.getResetDistance(fixed(3), count);
    case TC_PRM_RZT_TOLERANCE:
      return m.getRZTTolerance(fixed(6));
    case TC_PRM_RZT_SLOPES: {
      bool flag = false;
      const int result = m.getRZTCompSlopeValues(flag, a, b);
      // The flag travels as a float in front of the two slopes, as exactly 1.0 or 0.0.
      if (result == ZORVIN::kResultOk) item = {flag ? 1.0f : 0.0f, a, b};
      return result;
    }
    case TC_PRM_ADM_DIST_PARAM:
      return m.getADMDistParam(fixed(14), count);
    case TC_PRM_ADM_INTENSITY_PARAM:
      return m.getADMIntensityParam(fixed(12), count);
    case TC_PRM_ADM_ROT_COEFS:
      return m.getADMRotCoefs(fixed(6), count);
    case TC_PRM_ADM_LINEAR_PARAM: {
      const int result = m.getADMLinearParam(a, b);
      if (result == ZORVIN::kResultOk) item = {a, b};
      return result;
    }
    case TC_PRM_ADM_LINEAR_COEFS:
      return m.getADMLinearCoefs(fixed(3));
    case TC_PRM_ADM_THERMAL_FACTORS: {
      const int result = m.getThermalFactors(a, b);
      if (result == ZORVIN::kResultOk) item = {a, b};
      return result;
    }
    case TC_PRM_ADM_TEMP_THRESHOLD:
      return one(m.getADMTempThreshold(a), a);
    case TC_PRM_ADM_THERM_RATE_BK:
      return one(m.getADMThermRateBK(a), a);
    case TC_PRM_ADM_MAX_WAIT_TIME:
      return one(m.getADMMaxWaitTime(a), a);
    case TC_PRM_ADM_INTN_BREAKPTS: {
      const int result = m.getIntnBreakpts(a, b);
      if (result == ZORVIN::kResultOk) item = {a, b};
      return result;
    }
    case TC_PRM_ADM_CUTOFF_INTENSITY:
      return one(m.admCutoffIntensity(a), a);
    case TC_PRM_ADM_TARGET_OFFSET:
      // This getter returns the value itself and no result, so there is no failure to pass on; the
      // same holds for the ABC initial offset and the jog offset.
      item = {m.getAdmTargetOffset()};
      return ZORVIN::kResultOk;
    case TC_PRM_ABC_INITIAL_OFFSET:
      item = {m.getABCInitialOffset()};
      return ZORVIN::kResultOk;
    case TC_PRM_ADM_USER_PARAM:
      return m.getAdmUserParam(fixed(4));
    case TC_PRM_OPTICAL_REF:
      return m.getOpticalRefParameters(fixed(8));
    case TC_PRM_BB_CALI_PARAM:
      return m.getBBCaliParam(fixed(6));
    case TC_PRM_PHOTO_FACTOR:
      return pair(m.getPhotoFactor(v2), v2);
    case TC_PRM_PHOTO_FACTORS:
      return quad(m.getPhotoFactors(v4), v4);
    case TC_PRM_VERSION:
      return one(m.getPRMFileVersionNumber(a), a);
    case TC_PRM_PIECEWISE_BREAKPOINTS:
    case TC_PRM_PIECEWISE_COEFS: {
      int segments = 0;
      const int size = m.getADMPiecewisePolyfitSize(segments);
      if (size != ZORVIN::kResultOk) return size;
      // A count of zero or less is taken as no segments, which keeps a negative int from becoming
      // a huge size. Three segments give 4 breakpoints and 12 coefficients; no segments still give
      // one breakpoint, but no coefficients.
      const std::size_t n = segments > 0 ? static_cast<std::size_t>(segments) : 0;
      std::vector<float> breakpoints(n + 1);
      // The buffer has one slot more than the 4 * n values that go out, and the resize below cuts
      // it off again. With 3 segments the getter has 13 floats to write into and the caller
      // receives 12. The extra slot also gives data() real storage when n is 0.
      std::vector<float> coefficients(4 * n + 1);
      const int result = m.getADMPiecewisePolyfitFactors(breakpoints.data(), coefficients.data());
      if (result != ZORVIN::kResultOk) return result;
      coefficients.resize(4 * n);
      item = itemCode == TC_PRM_PIECEWISE_BREAKPOINTS ? breakpoints : coefficients;
      return result;
    }
    case TC_PRM_KX_BIRDBATH_OFFSET:
      return one(m.getKXBirdbathOffset(a), a);
    case TC_PRM_POS_CRITERIA:
      return pair(m.getPosCriteria(v2), v2);
    case TC_PRM_IN_POS:
      return pair(m.getInPos(v2), v2);
    case TC_PRM_T2V:
      return one(m.getT2V(a), a);
    case TC_PRM_TRACK_THRESHOLD:
      return one(m.getTrackThreshold(a), a);
    case TC_PRM_TRACKER_S_LIMITS:
      return quad(m.getTrackerSLimits(v4), v4);
    case TC_PRM_STS_S_LIMITS:
      return quad(m.getStsSLimits(v4), v4);
    case TC_PRM_MAX_PHOTO_INTENSITY:
      return quad(m.getMaxPhotoIntensity(v4), v4);
    case TC_PRM_LEVEL_LIMITS:
      return pair(m.getLevelLmts(v2), v2);
    case TC_PRM_ADM_REF_VALUES:
      return pair(m.getADMRefValues(v2), v2);
    case TC_PRM_ADM_REF_CRITERIA:
      return pair(m.getADMRefCriteria(v2), v2);
    case TC_PRM_JOG_OFFSET:
      item = {m.getJogOffset()};
      return ZORVIN::kResultOk;
    case TC_PRM_ADM_JOG_OFFSET:
      return pair(m.getADMJogOffset(v2), v2);
    default:
      // An unknown code answers with a TC_E_ code in the same int that carries the manager's
      // results; tc_prm_get passes on whatever differs from kResultOk.
      return TC_E_RANGE;
  }
}

// An operation that rewrites or reads with a directory.
template <typename Body>
int32_t withDirectory(tc_prm* prm, const char* directory, Body&& body) {
  // The handle is checked before the directory, so a null prm is reported even when the path is
  // bad too. The wide string lives only until body returns, so the pointer made from it must not
  // be kept.
  return withPrm(prm, [&](CPrmManager& m) -> int32_t {
    std::wstring wide;
    const int32_t status = tccapi::pathArgument(directory, wide);
    if (status != TC_OK) return status;
    // The bodies take a writable wchar_t*, which c_str() cannot supply. For an empty string
    // &wide[0] still points at the terminator.
    return body(m, &wide[0]);
  });
}

}  // namespace

namespace {

// An index that names no birdbath would change nothing and still rewrite
// the file as a success.
int32_t birdbathIndex(int32_t index) {
  // Callers run this ahead of withPrm, so a wrong index is reported before a null handle and does
  // not reach the manager.
  if (ZORVIN::isBirdbathIndex(index)) return TC_OK;
  return refuse(TC_E_RANGE, "birdbath index " + std::to_string(index) + " is not 0, 1 or 2");
}

int32_t setHomeAngleOffset(tc_prm* prm, const tc_fvec2& value, int32_t index) {
  // Non-finite numbers are refused first, then the index, then the handle, so a call with several
  // mistakes reports the first of these. Both exported setters of the home angle come through here
  // and share that order.
  if (int32_t bad = finiteArguments({{"value.x", value.x}, {"value.y", value.y}});
      bad != TC_OK) {
    return bad;
  }
  if (int32_t bad = birdbathIndex(index); bad != TC_OK) return bad;
  return withPrm(prm,
                 [&](CPrmManager& m) { return m.setHomeAngleOffset({value.x, value.y}, index); });
}

int32_t headerToken(const tc_prm* prm, int index, char* text, size_t capacity) {
  if (text == nullptr) return TC_E_NULL_ARGUMENT;
  return withPrm(prm, [&](CPrmManager& m) -> int32_t {
    // The manager takes the capacity as an int, and a plain cast of a large size_t could turn
    // negative. A capacity of 3000000000 is passed as 2147483647, while 64 stays 64.
    const int bounded = capacity > 0x7fffffffu ? 0x7fffffff : static_cast<int>(capacity);
    const int result = m.getHeaderToken(index, text, bounded);
    // This one result is translated, so the caller learns that more room would help; the others
    // pass through unchanged.
    return result == ZORVIN::kResultFileNameCopyFailed ? TC_E_BUFFER_TOO_SMALL : result;
  });
}

}  // namespace

extern "C" {

// The answer goes into a local first and reaches *level_params only on success, so a failed call
// leaves the caller's value alone. A negative answer can come with success: tc_prm_open takes it
// as a file that does not show its layout.
int32_t tc_prm_detect_level_params(const char* path_utf8, int32_t* level_params) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (level_params == nullptr) return TC_E_NULL_ARGUMENT;
    std::wstring path;
    const int32_t status = tccapi::pathArgument(path_utf8, path);
    if (status != TC_OK) return status;
    return tccapi::guarded([&]() -> int32_t {
      int detected = -1;
      const int result = ZORVIN::detectLevelParamsInFile(path.c_str(), detected);
      if (result == ZORVIN::kResultOk) *level_params = detected;
      return result;
    });
  });
}

int32_t tc_prm_open(const char* path_utf8, int32_t level_params, tc_prm** out) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (out == nullptr) return TC_E_NULL_ARGUMENT;
    // A stray number has to be stopped here, because further down only a comparison with 1 is left
    // and it would quietly count as 0.
    if (level_params != 0 && level_params != 1 && level_params != TC_LEVEL_PARAMS_AUTO) {
      return TC_E_INVALID_ARGUMENT;
    }
    std::wstring path;
    const int32_t status = tccapi::pathArgument(path_utf8, path);
    if (status != TC_OK) return status;
    return tccapi::guarded([&]() -> int32_t {
      int levelParams = level_params;
      // In automatic mode the path is used twice, once to detect the layout and once to open the
      // file. A failed detection ends the call before a manager is built.
      if (level_params == TC_LEVEL_PARAMS_AUTO) {
        const int detected = ZORVIN::detectLevelParamsInFile(path.c_str(), levelParams);
        if (detected != ZORVIN::kResultOk) return detected;
        // A file that does not show its layout is read without the pairs, as
        // the start-up sequence reads it.
        if (levelParams < 0) levelParams = 0;
      }
      // The handle stays in the unique_ptr until OpenFile has succeeded; after a failure or an
      // exception it is destroyed and *out is not written. On success the caller owns it and gives
      // it back through tc_prm_free.
      std::unique_ptr<tc_prm> prm(new tc_prm);
      prm->owned.reset(new CPrmManager);
      // A second pointer to what owned holds. The functions here work through manager alone, so
      // they treat a tracker's view, where owned is empty, the same way; owned decides whether
      // tc_prm_free deletes the handle.
      prm->manager = prm->owned.get();
      const int result = prm->manager->OpenFile(path.c_str(), levelParams == 1);
      if (result != ZORVIN::kResultOk) return result;
      *out = prm.release();
      return TC_OK;
    });
  });
}

void tc_prm_free(tc_prm* prm) {
  // A tracker's view is not the caller's to free.
  if (prm == nullptr || !prm->owned) return;
  tccapi::guarded([&]() -> int32_t {
    // The manager held in owned goes with the handle, so the handle must not be used in another
    // call after this.
    delete prm;
    return TC_OK;
  });
}

// Works on the manager of an existing handle. The path is converted inside withPrm, so a null
// handle is reported before a bad path, and the manager's result goes back unchanged.
int32_t tc_prm_open_bspline(tc_prm* prm, const char* path_utf8) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withPrm(prm, [&](CPrmManager& m) -> int32_t {
      std::wstring path;
      const int32_t status = tccapi::pathArgument(path_utf8, path);
      if (status != TC_OK) return status;
      return m.OpenBSplineFile(path.c_str());
    });
  });
}

// Fetches the whole item and then hands it out, so a size query costs a full fetch and the usual
// two calls read the item from the manager twice. If the fetch fails, neither values nor *count is
// written.
int32_t tc_prm_get(const tc_prm* prm, int32_t item, float* values, size_t capacity,
                   size_t* count) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (count == nullptr) return TC_E_NULL_ARGUMENT;
    return withPrm(prm, [&](CPrmManager& m) -> int32_t {
      std::vector<float> data;
      const int result = fetch(m, item, data);
      if (result != ZORVIN::kResultOk) return result;
      return handOut(data, values, capacity, count);
    });
  });
}

int32_t tc_prm_line_values(const tc_prm* prm, int32_t line, float* values, size_t capacity,
                           size_t* count) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (count == nullptr) return TC_E_NULL_ARGUMENT;
    // Line numbers start at 1 and both ends are included; 0 and 54 are refused without asking the
    // manager.
    if (line < 1 || line > 53) return TC_E_RANGE;
    return withPrm(prm, [&](CPrmManager& m) -> int32_t {
      // The manager is told no capacity, so n must not exceed the 11 floats of this buffer.
      // Copying just n of them into a vector lets handOut apply the same size protocol as
      // tc_prm_get.
      float buffer[11];
      int n = 0;
      const int result = m.getLineValues(line, buffer, n);
      if (result != ZORVIN::kResultOk) return result;
      return handOut(std::vector<float>(buffer, buffer + n), values, capacity, count);
    });
  });
}

// Hands out a double, unlike the float items of tc_prm_get, and so has a function of its own with
// no size protocol.
int32_t tc_prm_cte(const tc_prm* prm, double* cte) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (cte == nullptr) return TC_E_NULL_ARGUMENT;
    return withPrm(prm, [&](CPrmManager& m) -> int32_t {
      *cte = m.getCTE();
      return TC_OK;
    });
  });
}


// Hands out header token 3, and tc_prm_bspline_id does the same with token 4. Both get the
// capacity clamp and the too-small answer from headerToken.
int32_t tc_prm_device(const tc_prm* prm, char* text, size_t capacity) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return headerToken(prm, 3, text, capacity);
  });
}

int32_t tc_prm_bspline_id(const tc_prm* prm, char* text, size_t capacity) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return headerToken(prm, 4, text, capacity);
  });
}

int32_t tc_prm_file_name(const tc_prm* prm, char* text, size_t capacity) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (text == nullptr) return TC_E_NULL_ARGUMENT;
    return withPrm(prm, [&](CPrmManager& m) -> int32_t {
      wchar_t name[255];
      const int result = m.getFileName(name);
      if (result != ZORVIN::kResultOk) return result;
      // The capacity is applied to the UTF-8 form, which can be longer than the wide name: an
      // accented letter may be one wide character and two bytes. A name that does not convert is
      // reported before text is touched.
      std::string utf8;
      if (!tccapi::narrowToUtf8(name, utf8)) return TC_E_INVALID_UTF8;
      return tccapi::copyText(utf8, text, capacity);
    });
  });
}

int32_t tc_prm_update_rzt(tc_prm* prm, const float* values, size_t count) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (values == nullptr) return TC_E_NULL_ARGUMENT;
    // From 1 to 7 values are accepted, and the upper bound makes the later cast to int exact. The
    // finite check then covers the entire array, so a single NaN at the end stops the update
    // before the manager is called.
    if (count == 0 || count > 7) return TC_E_INVALID_ARGUMENT;
    if (int32_t bad = finiteValues("values", values, count); bad != TC_OK) return bad;
    return withPrm(prm,
                   [&](CPrmManager& m) { return m.updateRzt(values, static_cast<int>(count)); });
  });
}

// The 2 in the signature is not enforced, since an array parameter is just a pointer. The caller
// must supply two readable floats; the updates below with 14 and 4 values depend on their callers
// in the same way.
int32_t tc_prm_update_one_point_rzt(tc_prm* prm, const float values[2]) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (values == nullptr) return TC_E_NULL_ARGUMENT;
    if (int32_t bad = finiteValues("values", values, 2); bad != TC_OK) return bad;
    return withPrm(prm, [&](CPrmManager& m) { return m.updateOnePointRZT(values); });
  });
}

// Takes no data from the caller, so the handle is all there is to check before the manager acts.
int32_t tc_prm_default_rzt_recovery(tc_prm* prm) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withPrm(prm, [](CPrmManager& m) { return m.DefaultRZTRecovery(); });
  });
}

int32_t tc_prm_update_adm_dist_param(tc_prm* prm, const float values[14]) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (values == nullptr) return TC_E_NULL_ARGUMENT;
    if (int32_t bad = finiteValues("values", values, 14); bad != TC_OK) return bad;
    return withPrm(prm, [&](CPrmManager& m) {
      // The manager works on a local copy, so the caller's const array stays as it is whatever the
      // update does with its argument. The length must agree with the finite check above and with
      // TC_PRM_ADM_DIST_PARAM in fetch.
      float copy[14];
      std::copy(values, values + 14, copy);
      return m.updateADMDistParam(copy);
    });
  });
}

int32_t tc_prm_update_adm_user_param(tc_prm* prm, const float values[4]) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (values == nullptr) return TC_E_NULL_ARGUMENT;
    if (int32_t bad = finiteValues("values", values, 4); bad != TC_OK) return bad;
    return withPrm(prm, [&](CPrmManager& m) {
      // A local copy as in tc_prm_update_adm_dist_param, with the length that fetch uses for
      // TC_PRM_ADM_USER_PARAM.
      float copy[4];
      std::copy(values, values + 4, copy);
      return m.updateAdmUserParam(copy);
    });
  });
}

// The value is judged before the index and the index before the handle.
// tc_prm_update_birdbath_calib_temp keeps the same order and differs only in the manager function
// it calls.
int32_t tc_prm_update_birdbath_calib(tc_prm* prm, float value, int32_t index) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"value", value}}); bad != TC_OK) return bad;
    if (int32_t bad = birdbathIndex(index); bad != TC_OK) return bad;
    return withPrm(prm, [&](CPrmManager& m) { return m.updateBirdBathCalib(value, index); });
  });
}

int32_t tc_prm_update_birdbath_calib_temp(tc_prm* prm, float value, int32_t index) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"value", value}}); bad != TC_OK) return bad;
    if (int32_t bad = birdbathIndex(index); bad != TC_OK) return bad;
    return withPrm(prm, [&](CPrmManager& m) { return m.updateBirdBathCalibTemp(value, index); });
  });
}

// This update takes no index, so the finite check is the only one ahead of the handle.
int32_t tc_prm_update_birdbath_offset(tc_prm* prm, float value) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"value", value}}); bad != TC_OK) return bad;
    return withPrm(prm, [&](CPrmManager& m) { return m.updateBirdBathOffset(value); });
  });
}

// The matching getter in fetch returns a bare float, but this setter has a result, and it goes
// back as the status.
int32_t tc_prm_set_adm_target_offset(tc_prm* prm, float value) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"value", value}}); bad != TC_OK) return bad;
    return withPrm(prm, [&](CPrmManager& m) { return m.setAdmTargetOffset(value); });
  });
}

// One finite check covers both numbers, so they are passed on together or not at all. The Y setter
// below does the same for the other axis.
int32_t tc_prm_set_level_x_parameters(tc_prm* prm, float first, float second) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"first", first}, {"second", second}});
        bad != TC_OK) {
      return bad;
    }
    return withPrm(prm, [&](CPrmManager& m) { return m.setLevelXParameters(first, second); });
  });
}

int32_t tc_prm_set_level_y_parameters(tc_prm* prm, float first, float second) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"first", first}, {"second", second}});
        bad != TC_OK) {
      return bad;
    }
    return withPrm(prm, [&](CPrmManager& m) { return m.setLevelYParameters(first, second); });
  });
}

int32_t tc_prm_set_kx_birdbath_offset(tc_prm* prm, float value) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"value", value}}); bad != TC_OK) return bad;
    return withPrm(prm, [&](CPrmManager& m) { return m.setKXBirdbathOffset(value); });
  });
}

int32_t tc_prm_set_rzt_comp_slope_values(tc_prm* prm, int32_t flag, float first, float second) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"first", first}, {"second", second}});
        bad != TC_OK) {
      return bad;
    }
    return withPrm(prm, [&](CPrmManager& m) {
      // Any non-zero flag counts as true, so the manager cannot tell 5 from 1.
      return m.setRZTCompSlopeValues(flag != 0, first, second);
    });
  });
}

int32_t tc_prm_set_home_angle_offset(tc_prm* prm, tc_fvec2 value, int32_t index) {
  return tccapi::call(__func__, [&]() { return setHomeAngleOffset(prm, value, index); });
}

// The pointer must be tested before it is dereferenced; after that the call takes the same path as
// the by-value function.
int32_t tc_prm_set_home_angle_offset_ptr(tc_prm* prm, const tc_fvec2* value, int32_t index) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (value == nullptr) return TC_E_NULL_ARGUMENT;
    return setHomeAngleOffset(prm, *value, index);
  });
}

int32_t tc_prm_get_home_angle_offset(tc_prm* prm, int32_t index, tc_fvec2* value) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (value == nullptr) return TC_E_NULL_ARGUMENT;
    if (int32_t bad = birdbathIndex(index); bad != TC_OK) return bad;
    return withPrm(prm, [&](CPrmManager& m) -> int32_t {
      // Reads into a local first, so *value is written only on success.
      ZORVIN::F_VECTOR2 v = {};
      const int result = m.getHomeAngleOffset(v, index);
      if (result == ZORVIN::kResultOk) *value = {v.x, v.y};
      return result;
    });
  });
}

int32_t tc_prm_set_psd_gain_params(tc_prm* prm, float first, float second, float third) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (int32_t bad = finiteArguments({{"first", first}, {"second", second}, {"third", third}});
        bad != TC_OK) {
      return bad;
    }
    // SetPsdGainParams returns nothing, so TC_OK means that the call was made, not that the
    // manager confirmed the values.
    return withPrm(prm, [&](CPrmManager& m) -> int32_t {
      m.SetPsdGainParams(first, second, third);
      return TC_OK;
    });
  });
}

// withDirectory supplies the checked handle and the writable directory string, and the manager's
// result becomes the status.
int32_t tc_prm_read_new_ini_file(tc_prm* prm, const char* directory_utf8) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withDirectory(prm, directory_utf8,
                         [](CPrmManager& m, wchar_t* dir) { return m.ReadNewIniFile(dir); });
  });
}

// Only a directory is passed here; tc_prm_set_psd_gain_params is where a caller supplies the
// gains.
int32_t tc_prm_update_psd_gain_in_ini_file(tc_prm* prm, const char* directory_utf8) {
  return tccapi::call(__func__, [&]() -> int32_t {
    return withDirectory(prm, directory_utf8, [](CPrmManager& m, wchar_t* dir) {
      return m.UpdatePsdGainParamsInIniFile(dir);
    });
  });
}

int32_t tc_prm_set_system_params(tc_prm* prm, const float block[4], int32_t selector,
                                 const char* directory_utf8, int32_t tracker_type) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (block == nullptr) return TC_E_NULL_ARGUMENT;
    // A selector that addresses nothing would still rewrite both files as
    // a success; the single values take value 2 of the block only.
    if (!ZORVIN::isServoSelector(selector)) {
      return refuse(TC_E_RANGE, "servo selector " + std::to_string(selector) +
                                    " addresses no value (1 to 4, 9 to 12)");
    }
    // The selector decides which numbers matter, so it has to be checked first. For a single-value
    // selector a block of {NaN, NaN, 0.5, NaN} is accepted, because only block[2] is judged; for
    // the others one NaN anywhere refuses the call.
    const bool single =
        selector == ZORVIN::kServoExtraValue1 || selector == ZORVIN::kServoExtraValue2;
    const int32_t bad = single ? finiteArguments({{"block[2]", block[2]}})
                               : finiteValues("block", block, 4);
    if (bad != TC_OK) return bad;
    return withDirectory(prm, directory_utf8, [&](CPrmManager& m, wchar_t* dir) {
      // All four values go over even when only value 2 was judged, so the single-value selectors
      // depend on the manager using no other slot.
      ZORVIN::PIDBLK copy;
      std::copy(block, block + 4, copy.value);
      // Every type other than the keyed ones selects the positional form; a
      // number outside the enumeration's range is passed as one of those.
      const ZORVIN::TRACKER_TYPE type = tracker_type >= 0 && tracker_type <= 63
                                            ? static_cast<ZORVIN::TRACKER_TYPE>(tracker_type)
                                            : ZORVIN::TRACKER_TYPE_1;
      return m.SetSystemParams(&copy, selector, dir, type);
    });
  });
}

int32_t tc_prm_get_system_params(tc_prm* prm, int32_t selector, float block[4]) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (block == nullptr) return TC_E_NULL_ARGUMENT;
    // Takes fewer selectors than the setter: 11 and 12, which can be set, have no block to read
    // back.
    if (!ZORVIN::isServoBlockSelector(selector)) {
      return refuse(TC_E_RANGE, "servo selector " + std::to_string(selector) +
                                    " hands out no block (1 to 4, 9, 10)");
    }
    return withPrm(prm, [&](CPrmManager& m) -> int32_t {
      ZORVIN::PIDBLK copy;
      // Seeding the copy with the caller's block means that a slot GetSystemParams leaves alone
      // comes back unchanged, not indeterminate. The block is therefore an input as well and must
      // hold four readable floats.
      std::copy(block, block + 4, copy.value);
      m.GetSystemParams(&copy, selector);
      std::copy(copy.value, copy.value + 4, block);
      return TC_OK;
    });
  });
}

}  // extern "C"
