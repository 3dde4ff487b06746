// Version, status texts, the air factor and the landform surface.
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "capi/internal/boundary.h"
#include "capi/internal/objects.h"
#include "trackercomp/air_factor.h"
#include "trackercomp/platform_services.h"

extern "C" {

// Answers version and status queries, computes air factors over arrays, and takes a landform
// surface from loading through evaluation and copying out to writing and freeing. The array and
// surface functions run inside tccapi::call, which turns exceptions into statuses and keeps the
// thread's error text. They check their arguments before touching the caller's outputs. A handle
// comes from tc_landform_load, is read through a const pointer by the functions after it, and ends
// with tc_landform_free.
int32_t tc_version(void) { return TC_VERSION; }

const char* tc_version_string(void) { return TRACKERCOMP_VERSION_STRING; }

// Maps a status to a string literal, so the caller must not free it. A number without a case gets
// "unknown status", never null. The start-up's failure text uses these words too.
const char* tc_status_string(int32_t status) {
  switch (status) {
    case TC_OK: return "success";
    case TC_E_NO_STORAGE: return "storage for a table could not be obtained";
    case TC_E_INVALID_ARGUMENT: return "invalid argument (a null pointer or a count not accepted)";
    case TC_E_NULL_BUFFER: return "missing buffer (or a count the ADM setter does not take)";
    case TC_E_ENCODER_TABLE: return "the encoder calibration table is not loaded";
    case TC_E_LEVEL_TABLE: return "the level calibration table is not loaded";
    case TC_E_BIRDBATH_ARRAYS: return "the birdbath arrays do not exist";
    case TC_E_BIRDBATH_INDEX: return "birdbath index out of range";
    case TC_E_FILE_OPEN: return "the file cannot be opened or written";
    case TC_E_FILE_NAME: return "the file name is too long";
    case TC_E_NOT_LOADED: return "not loaded (an empty file, or a table count out of range)";
    case TC_E_BSPLINE_ID: return "the B-spline file's identifier is not the one the PRM file names";
    case TC_E_FIELD_SURVEY_TOO_SMALL: return "the survey has too few targets measured in both faces";
    case TC_E_FIELD_SURVEY_INSEPARABLE: return "the survey cannot separate the six values";
    case TC_E_FIELD_CHECK_NOT_CONVERGED: return "the field check's iteration did not settle";
    case TC_E_NULL_ARGUMENT: return "a required pointer is NULL";
    case TC_E_OUT_OF_MEMORY: return "out of memory";
    case TC_E_INVALID_UTF8: return "the path is not valid UTF-8";
    case TC_E_STRUCT_SIZE: return "the record's struct_size is not one this library knows";
    case TC_E_OVERLAP: return "an output array overlaps another array of the call";
    case TC_E_MISALIGNED: return "an array is not aligned for its element type";
    case TC_E_NOT_IMPLEMENTED: return "not implemented by this library";
    case TC_E_FAILED: return "the operation failed";
    case TC_E_BAD_FILE: return "the file's content was refused";
    case TC_E_BUFFER_TOO_SMALL: return "the buffer is too small";
    case TC_E_RANGE: return "a count or index is out of range";
    case TC_E_INTERNAL: return "internal failure";
    case TC_E_NOT_AVAILABLE: return "nothing of that kind is available";
    case TC_E_NOT_FINITE: return "a value is NaN or infinite";
    default: return "unknown status";
  }
}

// Does not go through tccapi::call, because starting a call empties the very text this function
// hands out.
const char* tc_last_error_message(void) { return tccapi::lastErrorMessage(); }

// Computes one factor per index from three parallel input arrays. With n of 0 it succeeds before
// the pointers are checked, so they may then be null.
int32_t tc_air_factor_n(const float* pressure_mmhg, const float* temperature_c,
                        const float* humidity_pct, double* factor, size_t n) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (n == 0) return TC_OK;
    const int32_t status =
        tccapi::checkArrays(n, {tccapi::inSpan(pressure_mmhg), tccapi::inSpan(temperature_c),
                                tccapi::inSpan(humidity_pct), tccapi::outSpan(factor)});
    if (status != TC_OK) return status;
    // All three inputs are scanned before the first factor is written, so a NaN in the last
    // humidity leaves the output untouched. The name goes into the error text, for example
    // "temperature_c[3] is nan".
    for (auto [name, values] :
         {std::pair<const char*, const float*>{"pressure_mmhg", pressure_mmhg},
          {"temperature_c", temperature_c},
          {"humidity_pct", humidity_pct}}) {
      if (int32_t bad = tccapi::finiteValues(name, values, n); bad != TC_OK) return bad;
    }
    for (size_t i = 0; i < n; ++i) {
      factor[i] =
          ZORVIN::geometry::envCompFactor(pressure_mmhg[i], temperature_c[i], humidity_pct[i]);
    }
    return TC_OK;
  });
}

// Loads and prepares a surface and gives the caller ownership through *out. On failure *out keeps
// its old value, so the caller should not read it without checking the status.
int32_t tc_landform_load(const char* path_utf8, tc_landform** out) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (out == nullptr) return TC_E_NULL_ARGUMENT;
    std::wstring path;
    const int32_t status = tccapi::pathArgument(path_utf8, path);
    if (status != TC_OK) return status;
    return tccapi::guarded([&]() -> int32_t {
      // Load answers 0 for a file that does not open and for one it refuses;
      // the caller is told which.
      std::FILE* probe = tcplat::openFileWide(path.c_str(), "r");
      if (probe == nullptr) return TC_E_FILE_OPEN;
      std::fclose(probe);
      // The unique_ptr frees the surface when Load refuses the file or something throws; release()
      // gives it up once nothing more can fail.
      std::unique_ptr<tc_landform> landform(new tc_landform);
      float maxFirstX = 0.0f;
      if (landform->surface.Load(path.c_str(), maxFirstX) != 1) return TC_E_BAD_FILE;
      // Completes the surface before the handle is given out, so a caller never holds one that is
      // loaded but not prepared.
      landform->surface.SetKnot();
      *out = landform.release();
      return TC_OK;
    });
  });
}

// A null handle is accepted, since deleting null does nothing. Any other must come from
// tc_landform_load and must not be used or freed again.
void tc_landform_free(tc_landform* landform) { delete landform; }

// Computes a height for each x, y pair and counts the points the surface could answer. A point
// without an answer is not an error: with 5 points of which 2 have none, the status is TC_OK,
// those two heights are NaN and *evaluated is 3.
int32_t tc_landform_eval(const tc_landform* landform, const double* x, const double* y, double* z,
                         size_t n, size_t* evaluated) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (landform == nullptr || evaluated == nullptr) return TC_E_NULL_ARGUMENT;
    if (n == 0) {
      *evaluated = 0;
      return TC_OK;
    }
    const int32_t status =
        tccapi::checkArrays(n, {tccapi::inSpan(x), tccapi::inSpan(y), tccapi::outSpan(z)});
    if (status != TC_OK) return status;
    if (int32_t bad = tccapi::finiteValues("x", x, n); bad != TC_OK) return bad;
    if (int32_t bad = tccapi::finiteValues("y", y, n); bad != TC_OK) return bad;
    // The count is not part of the batch that checkArrays sees, so it is compared here: stored
    // after the loop, it would overwrite heights if it lay inside z.
    if (tccapi::rangesOverlap(evaluated, sizeof *evaluated, z, n * sizeof *z)) return TC_E_OVERLAP;
    const JSplineBLandform& surface = landform->surface;
    constexpr double kNoCell = std::numeric_limits<double>::quiet_NaN();
    size_t found = 0;
    for (size_t i = 0; i < n; ++i) {
      // Zxy takes x and y from the first two elements and leaves the height in the third, which is
      // read only when it returns 1.
      double point[3] = {x[i], y[i], 0.0};
      if (surface.Zxy(point) == 1) {
        z[i] = point[2];
        ++found;
      } else {
        z[i] = kNoCell;
      }
    }
    *evaluated = found;
    return TC_OK;
  });
}

int32_t tc_landform_shape(const tc_landform* landform, int32_t* nx, int32_t* ny) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (landform == nullptr || nx == nullptr || ny == nullptr) return TC_E_NULL_ARGUMENT;
    // With one address for both counts, the second store would wipe out the first.
    if (nx == ny) return TC_E_OVERLAP;
    *nx = landform->surface.nx;
    *ny = landform->surface.ny;
    return TC_OK;
  });
}

// Copies the grid coordinates into two caller arrays. n must equal both stored sizes exactly, so a
// larger count is refused as well as a smaller one.
int32_t tc_landform_grid(const tc_landform* landform, double* x, double* y, size_t n) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (landform == nullptr) return TC_E_NULL_ARGUMENT;
    const JSplineBLandform& s = landform->surface;
    if (n != s.gridX.size() || n != s.gridY.size()) return TC_E_BUFFER_TOO_SMALL;
    if (n == 0) return TC_OK;
    const int32_t status = tccapi::checkArrays(n, {tccapi::outSpan(x), tccapi::outSpan(y)});
    if (status != TC_OK) return status;
    std::copy(s.gridX.begin(), s.gridX.end(), x);
    std::copy(s.gridY.begin(), s.gridY.end(), y);
    return TC_OK;
  });
}

// Follows the same exact-size rule as tc_landform_grid: for 20 stored coefficients, n of 19 and n
// of 21 are both refused and nothing is copied.
int32_t tc_landform_coefficients(const tc_landform* landform, double* coefficients, size_t n) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (landform == nullptr) return TC_E_NULL_ARGUMENT;
    const JSplineBLandform& s = landform->surface;
    if (n != s.coefs.size()) return TC_E_BUFFER_TOO_SMALL;
    if (n == 0) return TC_OK;
    const int32_t status = tccapi::checkArrays(n, {tccapi::outSpan(coefficients)});
    if (status != TC_OK) return status;
    std::copy(s.coefs.begin(), s.coefs.end(), coefficients);
    return TC_OK;
  });
}

// Writes the surface to a file, replacing what was there. After a failed write the earlier content
// is already gone.
int32_t tc_landform_write(const tc_landform* landform, const char* path_utf8) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (landform == nullptr) return TC_E_NULL_ARGUMENT;
    std::wstring path;
    const int32_t status = tccapi::pathArgument(path_utf8, path);
    if (status != TC_OK) return status;
    // Must come before the open, because mode "w" truncates an existing file; a surface without a
    // grid would otherwise empty it.
    if (landform->surface.nx < 1 || landform->surface.ny < 1) return TC_E_NOT_AVAILABLE;
    return tccapi::guarded([&]() -> int32_t {
      std::FILE* file = tcplat::openFileWide(path.c_str(), "w");
      if (file == nullptr) return TC_E_FILE_OPEN;
      const bool written = landform->surface.WriteBack(file) == 1;
      // Closes the file even when WriteBack failed. The result counts because buffered data may
      // not reach the disk until fclose, so a full disk can first show here.
      const bool closed = std::fclose(file) == 0;
      return written && closed ? TC_OK : TC_E_FILE_OPEN;
    });
  });
}

}  // extern "C"
