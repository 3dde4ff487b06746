/**
 * @file trackercomp_c.h
 * @brief The C interface of trackercomp: the boundary every compiler and
 * language can call (C, Visual C++, C#, Python, LabVIEW).
 *
 * The C++ classes of the library are exported with the name mangling,
 * virtual-table layout and standard library of the compiler that built it;
 * only a driver built by the same compiler family can derive from them.
 * These functions are exported by plain names from the same library
 * (static, shared and the Windows DLL) and carry only C types.
 *
 * Conventions that hold for every function below:
 * - Every function that can fail returns an int32_t status: 0 (@ref TC_OK)
 *   on success, otherwise one of the library's own result codes (positive,
 *   the same numbers the C++ API returns) or one of the negative `TC_E_...`
 *   codes of this layer. tc_status_string() names each of them, and
 *   tc_last_error_message() says why the last failing call on the thread
 *   failed (the file and line of a refused file).
 * - Results go through pointers and are written only on success: a failing
 *   call leaves every output as it was. No exception and no abort crosses
 *   this boundary.
 * - Records are fixed-width C structs whose layout equals the C++ records'
 *   (checked at compile time on both sides). Flags are int32_t or uint8_t,
 *   0 false and any other value true.
 * - Counts of arrays are size_t. A count of 0 is a success that writes
 *   nothing (the array pointers may then be NULL). Arrays must be aligned
 *   for their element type (@ref TC_E_MISALIGNED), and output arrays must
 *   not overlap any input or other output array of the same call
 *   (@ref TC_E_OVERLAP).
 * - Every value a setter, an update or a batch takes must be finite: NaN
 *   or an infinity is refused (@ref TC_E_NOT_FINITE, the text names the
 *   first, with its index in an array) before anything is written, because
 *   the library would keep it (a PRM rewrite of "nan" no longer loads; an
 *   infinite temperature reading makes every later sample NaN).
 * - An index or selector that names no value is refused (@ref TC_E_RANGE)
 *   where the C++ function would do nothing and report success.
 * - Paths are UTF-8 on every platform (@ref TC_E_INVALID_UTF8 otherwise);
 *   the library converts them to the platform's form.
 * - Every object is made and freed by the library (`tc_*_create`/`_load`/
 *   `_open` and `tc_*_free`); strings the library returns are static.
 * - Threads: a tc_tracker may be used from several threads as the C++
 *   CTracker may (its locks guard the snapshot records, the ADM module, the
 *   parameters and the encoders: angle corrections may run on several
 *   threads at once, also while an encoder table loads; the level-table
 *   loads, the PRM manager and the fly operations are serialised by the
 *   caller). A tc_prm is used by one thread at a time. A
 *   tc_landform is read-only after loading: tc_landform_eval may run on
 *   many threads at once. Functions without an object are thread-safe
 *   unless their comment says otherwise.
 *
 * Units: distances in mm, angles in degrees unless a name says radians,
 * intensities and temperature readings in volts (ADC counts where a name
 * says counts), air pressure in mm of mercury, temperature in degrees
 * Celsius, humidity in percent, time stamps in ms.
 */
#ifndef TRACKERCOMP_TRACKERCOMP_C_H
#define TRACKERCOMP_TRACKERCOMP_C_H

#include <stddef.h>
#include <stdint.h>

#include "trackercomp/version.h"

/** @name Export and calling convention
 * @{ */
#if defined(_WIN32) && defined(TRACKERCOMP_SHARED)
#  if defined(TRACKERCOMP_BUILDING)
#    define TC_API __declspec(dllexport) /**< exports a function of the DLL */
#  else
#    define TC_API __declspec(dllimport) /**< imports a function of the DLL */
#  endif
#elif defined(__GNUC__) && defined(TRACKERCOMP_SHARED)
#  define TC_API __attribute__((visibility("default"))) /**< exported from the shared library */
#else
#  define TC_API /**< a static build exports nothing */
#endif
/** @} */

/** The library version the header belongs to, major * 10000 + minor * 100 +
 * patch; compare it with tc_version() to check that header and library agree. */
#define TC_VERSION TRACKERCOMP_VERSION

/** @name Status codes
 * The positive codes are the library's own result codes (those of
 * trackercomp/result_codes.h); the negative ones belong to this interface.
 * @{ */
#define TC_OK 0                           /**< success */
#define TC_E_NO_STORAGE 10                /**< storage for a table could not be obtained */
#define TC_E_INVALID_ARGUMENT 20          /**< a pointer is null or a count is not accepted */
#define TC_E_NULL_BUFFER 25               /**< a buffer is null (some ADM setters: a wrong count) */
#define TC_E_ENCODER_TABLE 201            /**< the encoder table is not loaded */
#define TC_E_LEVEL_TABLE 221              /**< the level table is not loaded */
#define TC_E_BIRDBATH_ARRAYS 241          /**< the birdbath arrays do not exist */
#define TC_E_BIRDBATH_INDEX 242           /**< birdbath index out of range */
#define TC_E_FILE_OPEN 301                /**< a file failed to open, or a rewrite failed */
#define TC_E_FILE_NAME 303                /**< the file name does not fit */
#define TC_E_NOT_LOADED 304               /**< parameters not loaded, empty file, bad table count */
#define TC_E_BSPLINE_ID 812               /**< the B-spline file belongs to another ADM */
#define TC_E_NULL_ARGUMENT (-1)           /**< a required pointer is NULL */
#define TC_E_OUT_OF_MEMORY (-2)           /**< storage could not be obtained */
#define TC_E_INVALID_UTF8 (-3)            /**< a path is not valid UTF-8 (or has no native form) */
#define TC_E_STRUCT_SIZE (-4)             /**< a record's struct_size is not one this library knows */
#define TC_E_OVERLAP (-5)                 /**< an output array overlaps another array */
#define TC_E_MISALIGNED (-6)              /**< an array is not aligned for its element type */
#define TC_E_NOT_IMPLEMENTED (-7)         /**< this library does not provide the operation */
#define TC_E_FAILED (-8)                  /**< the operation failed (it reports no code of its own) */
#define TC_E_BAD_FILE (-9)                /**< the file opened but its content was refused */
#define TC_E_BUFFER_TOO_SMALL (-10)       /**< the caller's buffer cannot hold the result */
#define TC_E_RANGE (-11)                  /**< a count or index is outside what the operation takes */
#define TC_E_INTERNAL (-12)               /**< an unexpected failure inside the library */
#define TC_E_NOT_AVAILABLE (-13)          /**< the object has nothing of that kind (not loaded) */
#define TC_E_NOT_FINITE (-14)             /**< a value is NaN or infinite (the text names the first) */
/** @} */

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/** @name Version and status
 * @{ */

/** The library's version, major * 10000 + minor * 100 + patch (equals
 * @ref TC_VERSION of the header it was built with). */
TC_API int32_t tc_version(void);
/** The library's version as "major.minor.patch" (static storage). */
TC_API const char* tc_version_string(void);
/** A short English text for a status code; an unknown code gives
 * "unknown status". Never NULL; static storage. */
TC_API const char* tc_status_string(int32_t status);
/** Why the calling thread's last failing call failed, UTF-8: which argument
 * or value was refused, and for a refused file its path and line
 * ("example.prm:130: azimuth encoder table: 'O750.000000' is not a
 * number"); otherwise the function's name and its status text. "" after a
 * call that succeeded: every function of this header that returns a status
 * sets or empties it (tc_version(), tc_version_string(), tc_status_string()
 * and this function leave it alone). Thread-local: a call on another thread
 * never changes it. Never NULL; valid until the next call of this header on
 * the same thread; at most 1023 bytes (a longer text is cut at a character
 * boundary). */
TC_API const char* tc_last_error_message(void);
/** @} */

/* ------------------------------------------------------------------------ */
/** @name Records
 * Their layout equals the C++ records' of trackercomp/records.h and
 * trackercomp/adm_module.h.
 * @{ */

/** Two floats (ZORVIN::F_VECTOR2). */
typedef struct tc_fvec2 {
  float x; /**< first value */
  float y; /**< second value */
} tc_fvec2;

/** Four floats (ZORVIN::F_VECTOR4). */
typedef struct tc_fvec4 {
  float x; /**< first value */
  float y; /**< second value */
  float z; /**< third value */
  float w; /**< fourth value */
} tc_fvec4;

/** Three doubles (ZORVIN::D_VECTOR3). */
typedef struct tc_dvec3 {
  double x; /**< first value */
  double y; /**< second value */
  double z; /**< third value */
} tc_dvec3;

/** Two observations of two points a known distance apart
 * (ZORVIN::RESET_CARTESIAN); angles in degrees, the vertical angle from the
 * vertical axis. */
typedef struct tc_reset_cartesian {
  float azimuth1;         /**< first point: azimuth */
  float vertical1;        /**< first point: vertical angle */
  float distance1;        /**< first point: distance (caller's unit) */
  float caller_slots[4];  /**< never read by the library */
  float azimuth2;         /**< second point: azimuth */
  float vertical2;        /**< second point: vertical angle */
  float distance2;        /**< second point: distance (same unit) */
} tc_reset_cartesian;

/** One raw ADM sample as the driver hands it in (ZORVIN::ADM_RAWINFO). */
typedef struct tc_adm_raw {
  uint32_t word0;              /**< copied, not interpreted */
  float intensity_counts;      /**< ADC counts, 32768 = 2.5 V */
  float temperature_v;         /**< temperature reading, V */
  float aux3;                  /**< passed through unscaled */
  float aux4_counts;           /**< ADC counts, scaled to volts */
  float aux5_counts;           /**< ADC counts, scaled to a full scale of 50 */
  float distance_mm;           /**< uncompensated distance, mm */
  uint32_t time_ms;            /**< time stamp, ms */
  float thermal_rate_counts;   /**< ADC counts, scaled to volts */
} tc_adm_raw;

/** The ADM result as the module reports it (ZORVIN::ADM_INFO). */
typedef struct tc_adm_info {
  uint32_t word0;         /**< not written by the library */
  uint32_t word1;         /**< not written by the library */
  float intensity_v;      /**< intensity, V */
  float temperature_v;    /**< temperature reading, V */
  float aux3;             /**< aux 3 as fed */
  float aux4_v;           /**< aux 4, V */
  float aux5;             /**< aux 5 scaled to 50 */
  float distance_mm;      /**< compensated distance, mm */
  uint64_t word8;         /**< not written by the library */
  uint8_t below_warning;  /**< intensity at or below the warning intensity */
  uint8_t no_reading;     /**< set together with below_warning */
  uint8_t hw_fail;        /**< distance zero while the intensity is above the warning level */
  uint8_t padding[5];     /**< unused */
} tc_adm_info;

/** The real-time measurement snapshot (ZORVIN::REALTIME_INFO_STRUCT): 102
 * 32-bit slots laid out by the driver; the library reads the air values. */
typedef struct tc_realtime_info {
  uint32_t slots_before_air[11];  /**< slots 0 to 10, the driver's */
  float air_temperature_c;        /**< slot 11, degrees Celsius */
  float air_pressure_mmhg;        /**< slot 12, mm of mercury */
  float humidity_pct;             /**< slot 13, percent */
  uint32_t slots_after_air[88];   /**< slots 14 to 101, the driver's */
} tc_realtime_info;

/** The raw-reading snapshot (ZORVIN::REALTIME_RAWINFO): 22 slots, none read
 * by the library. */
typedef struct tc_realtime_raw {
  uint32_t slot[22]; /**< the driver's slots */
} tc_realtime_raw;

/** The tracker's internal real-time record (ZORVIN::REALTIMEINFOINTERNAL):
 * 138 slots; slots 1 to 12 are the ADM block. */
typedef struct tc_realtime_internal {
  uint32_t slot0;               /**< never written by the library */
  float raw_intensity_counts;   /**< slot 1, ADC counts */
  float intensity_v;            /**< slot 2, V */
  float raw_distance_mm;        /**< slot 3 */
  float after_thermal_mm;       /**< slot 4 */
  float after_offset_mm;        /**< slot 5 */
  float after_linear_mm;        /**< slot 6 */
  float final_distance_mm;      /**< slot 7 */
  float temperature_v;          /**< slot 8, V */
  float aux3;                   /**< slot 9 */
  float aux5;                   /**< slot 10 */
  float thermal_rate_v;         /**< slot 11, V */
  float rt_offset_mm;           /**< slot 12, birdbath (ABC) offset */
  uint32_t driver_slots[125];   /**< slots 13 to 137, the driver's */
} tc_realtime_internal;

/** The essential raw data of updateRawData (ZORVIN::TCKESSENTIALDATA_STRUCT):
 * 64 slots that belong to the driver. */
typedef struct tc_essential_data {
  uint32_t slot[64]; /**< the driver's slots */
} tc_essential_data;

/** One sample of the batch ADM path: the raw record with its flags. */
typedef struct tc_adm_sample {
  tc_adm_raw raw;       /**< the raw record; raw.time_ms is the sample's time stamp */
  int32_t use_acc;      /**< nonzero: the accessory offset instead of the SMR offset */
  uint8_t ref;          /**< nonzero: a sample on the optical reference */
  uint8_t source;       /**< the sample's source number, as setRawData takes it */
  uint8_t padding[2];   /**< unused */
} tc_adm_sample;

/** What the batch ADM path reports for one sample: the final distance and
 * each stage. A stage the sample did not pass (a reference sample ends at
 * the trend) is NaN. */
typedef struct tc_adm_result {
  uint32_t time_ms;           /**< the sample's time stamp */
  int32_t ref;                /**< 1 for a reference sample, else 0 */
  int32_t stage;              /**< thermal stage after the sample (3: thermal compensation off) */
  float intensity_v;          /**< intensity, V */
  float temperature_v;        /**< temperature reading, V */
  float raw_mm;               /**< distance as fed */
  float after_thermal_mm;     /**< after the thermal warm-up term */
  float after_2d_mm;          /**< after the landform surface */
  float after_offset_mm;      /**< after the target offset (reference: as after_2d_mm) */
  float after_trend_mm;       /**< after the optical-reference trend (reference: its result) */
  float after_linear_mm;      /**< after the linear term */
  float compensated_mm;       /**< the final distance the module reports */
  float rt_offset_mm;         /**< the birdbath (ABC) offset in force */
  float or_coef0;             /**< trend intercept in force, mm */
  float or_coef1;             /**< trend slope in force, mm per hour */
  uint32_t flags;             /**< TC_ADM_BELOW_WARNING, TC_ADM_NO_READING, TC_ADM_HW_FAIL */
} tc_adm_result;

/** A bit of tc_adm_result::flags: intensity at or below the warning intensity. */
#define TC_ADM_BELOW_WARNING 1u
/** A bit of tc_adm_result::flags: no reading (set with TC_ADM_BELOW_WARNING). */
#define TC_ADM_NO_READING 2u
/** A bit of tc_adm_result::flags: distance zero while the intensity is above the warning level. */
#define TC_ADM_HW_FAIL 4u

/** One sample for the fly calibration (the arguments of AdmFlySet). */
typedef struct tc_fly_sample {
  double elapsed_ms;    /**< elapsed time, ms */
  double home_age_ms;   /**< age of the home reference, ms */
  double ifm_mm;        /**< interferometer distance, mm */
  double intensity_v;   /**< ADM intensity, V */
  double adm_mm;        /**< compensated ADM distance, mm */
  int32_t valid;        /**< nonzero: the interferometer reading is valid */
  int32_t padding;      /**< unused */
} tc_fly_sample;

/** One stored point of the fly calibration. */
typedef struct tc_fly_point {
  double ifm_mm;          /**< interferometer distance, mm */
  double adm_mm;          /**< ADM distance, mm */
  double relative_error;  /**< ADM minus IFM minus the home offset, mm */
  int32_t bin;            /**< distance bin of the point */
  int32_t padding;        /**< unused */
} tc_fly_point;

/** One step of tc_tracker_load() and its result.
 *
 * `result` is a status of this header with its one meaning:
 * - @ref TC_OK : the step succeeded;
 * - @ref TC_E_BAD_FILE : the file opened but its content was refused (the
 *   step's findings of kind "error" say where; tc_tracker_load_findings());
 * - @ref TC_E_FAILED : the step failed without a code of its own and without
 *   a finding (the fly calibration table's -1 of AdmFlyInit is this);
 * - any other code is the library's own result of the step, as
 *   tc_status_string() names it: @ref TC_E_FILE_OPEN (the file does not
 *   open), @ref TC_E_FILE_NAME, @ref TC_E_INVALID_ARGUMENT (a path that is
 *   not UTF-8), @ref TC_E_NO_STORAGE, @ref TC_E_NOT_LOADED, @ref
 *   TC_E_BSPLINE_ID and the table codes of the setters.
 * No step result is negative other than these two. */
typedef struct tc_load_step {
  char name[48];    /**< the step's name, UTF-8, zero-terminated */
  int32_t result;   /**< the step's status, as above */
  int32_t ok;       /**< 1 when the step succeeded */
} tc_load_step;

/** One finding of a file's reader during tc_tracker_load(): a value that
 * could not be read or content refused ("error"), a value replaced by the
 * reader's rule ("repair"), or a note. The strings belong to the tracker:
 * valid until the next tc_tracker_load() on it or tc_tracker_free(). */
typedef struct tc_load_finding {
  const char* file;     /**< the file as it was named, UTF-8 */
  const char* kind;     /**< "error", "repair" or "note" */
  const char* message;  /**< what was found, naming the item and the value, UTF-8 */
  int32_t line;         /**< 1-based line of the file; 0 when no line applies */
  int32_t step;         /**< index of the finding's step in the load's steps */
} tc_load_finding;
/** @} */

/* Layout checks, the same as the C++ side makes against its records. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#  define TC_STATIC_ASSERT(c, m) static_assert(c, m) /**< compile-time check */
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#  define TC_STATIC_ASSERT(c, m) _Static_assert(c, m) /**< compile-time check */
#endif
#ifdef TC_STATIC_ASSERT
TC_STATIC_ASSERT(sizeof(tc_fvec2) == 8, "tc_fvec2 is two floats");
TC_STATIC_ASSERT(sizeof(tc_fvec4) == 16, "tc_fvec4 is four floats");
TC_STATIC_ASSERT(sizeof(tc_dvec3) == 24, "tc_dvec3 is three doubles");
TC_STATIC_ASSERT(sizeof(tc_reset_cartesian) == 40, "tc_reset_cartesian is ten floats");
TC_STATIC_ASSERT(offsetof(tc_reset_cartesian, azimuth2) == 28, "second observation at 7");
TC_STATIC_ASSERT(sizeof(tc_adm_raw) == 36, "tc_adm_raw is nine 32-bit fields");
TC_STATIC_ASSERT(offsetof(tc_adm_raw, time_ms) == 28, "time stamp at 7");
TC_STATIC_ASSERT(sizeof(tc_adm_info) == 48, "tc_adm_info is 48 bytes");
TC_STATIC_ASSERT(offsetof(tc_adm_info, word8) == 32, "64-bit word after eight 32-bit fields");
TC_STATIC_ASSERT(offsetof(tc_adm_info, below_warning) == 40, "flags after the 64-bit word");
TC_STATIC_ASSERT(sizeof(tc_realtime_info) == 408, "102 slots");
TC_STATIC_ASSERT(offsetof(tc_realtime_info, air_temperature_c) == 44, "air at 11");
TC_STATIC_ASSERT(sizeof(tc_realtime_raw) == 88, "22 slots");
TC_STATIC_ASSERT(sizeof(tc_realtime_internal) == 552, "138 slots");
TC_STATIC_ASSERT(offsetof(tc_realtime_internal, rt_offset_mm) == 48, "ADM block ends at 12");
TC_STATIC_ASSERT(sizeof(tc_essential_data) == 256, "64 slots");
TC_STATIC_ASSERT(sizeof(tc_adm_sample) == 44, "tc_adm_sample is 44 bytes");
TC_STATIC_ASSERT(offsetof(tc_adm_sample, ref) == 40, "flags after the raw record");
TC_STATIC_ASSERT(sizeof(tc_adm_result) == 64, "tc_adm_result is sixteen 32-bit fields");
TC_STATIC_ASSERT(sizeof(tc_fly_sample) == 48, "tc_fly_sample is 48 bytes");
TC_STATIC_ASSERT(sizeof(tc_fly_point) == 32, "tc_fly_point is 32 bytes");
TC_STATIC_ASSERT(sizeof(tc_load_step) == 56, "tc_load_step is 56 bytes");
TC_STATIC_ASSERT(sizeof(tc_load_finding) == 3 * sizeof(void*) + 8,
                 "tc_load_finding is three pointers and two 32-bit fields");
#endif

/* ------------------------------------------------------------------------ */
/** @name Air
 * @{ */

/** Reciprocal of the air refractive index (EnvCompFactor) for n sets of
 * pressure (mm of mercury), temperature (degrees Celsius) and humidity
 * (percent): factor[i] from the i-th values. Every value is computed as one
 * call of EnvCompFactor computes it; a value that is not finite is refused
 * (@ref TC_E_NOT_FINITE) and nothing is written. */
TC_API int32_t tc_air_factor_n(const float* pressure_mmhg, const float* temperature_c,
                               const float* humidity_pct, double* factor, size_t n);
/** @} */

/* ------------------------------------------------------------------------ */
/** @name Landform surface
 * The ADM's two-dimensional compensation surface z(x, y), x the intensity
 * (V), y the distance after the thermal stage (mm), z the correction (mm).
 * @{ */

/** An ADM landform surface (opaque). */
typedef struct tc_landform tc_landform;

/** Loads a landform file and prepares it for evaluation (Load, then
 * SetKnot). TC_E_FILE_OPEN when the file does not open, TC_E_BAD_FILE when
 * its content is refused. *out is set only on success. */
TC_API int32_t tc_landform_load(const char* path_utf8, tc_landform** out);
/** Frees a surface; NULL is fine. */
TC_API void tc_landform_free(tc_landform* landform);
/** Evaluates z at n points (x[i], y[i]); z[i] is NaN where the surface has no
 * cell (or the cell's inverse map does not converge). *evaluated counts the
 * points that had a cell. A point that is not finite is refused
 * (@ref TC_E_NOT_FINITE). Thread-safe on one surface. */
TC_API int32_t tc_landform_eval(const tc_landform* landform, const double* x, const double* y,
                                double* z, size_t n, size_t* evaluated);
/** The grid's intervals: nx along x (nx + 1 columns of points), ny along y. */
TC_API int32_t tc_landform_shape(const tc_landform* landform, int32_t* nx, int32_t* ny);
/** Copies the grid points: x[j (nx + 1) + i], y[...] for row j = 0 .. ny,
 * column i = 0 .. nx. n must be (nx + 1)(ny + 1) (TC_E_BUFFER_TOO_SMALL
 * otherwise). */
TC_API int32_t tc_landform_grid(const tc_landform* landform, double* x, double* y, size_t n);
/** Copies the coefficients, coefficient (c, r) at r (nx + 3) + c. n must be
 * (nx + 3)(ny + 3) (TC_E_BUFFER_TOO_SMALL otherwise). */
TC_API int32_t tc_landform_coefficients(const tc_landform* landform, double* coefficients,
                                        size_t n);
/** Writes the surface to a file in the landform layout (CR LF line ends);
 * TC_E_FILE_OPEN when the file cannot be written, TC_E_NOT_AVAILABLE for an
 * empty surface. */
TC_API int32_t tc_landform_write(const tc_landform* landform, const char* path_utf8);
/** @} */

/* ------------------------------------------------------------------------ */
/** @name Parameter file without a tracker
 * A PRM parameter file as the library's parameter manager loads it. Not
 * thread-safe: one thread at a time per object.
 * @{ */

/** A parameter manager (opaque). */
typedef struct tc_prm tc_prm;

/** tc_prm_open()'s level layout: detect it from the file. */
#define TC_LEVEL_PARAMS_AUTO (-1)

/** Whether a PRM file's level tables carry the level parameter pairs, read
 * from the file: *level_params is 1 (they do), 0 (they do not) or -1 (the
 * file does not show it). TC_E_FILE_OPEN, TC_E_NOT_LOADED (empty file). */
TC_API int32_t tc_prm_detect_level_params(const char* path_utf8, int32_t* level_params);
/** Opens a PRM file. level_params: 1 when the level table tails carry the
 * level parameter pairs, 0 when not, @ref TC_LEVEL_PARAMS_AUTO to detect it
 * (a file that does not show its layout is read as 0). A flag the file's
 * layout contradicts beyond doubt is refused (TC_E_NOT_LOADED).
 * Returns the manager's result code (TC_E_FILE_OPEN, TC_E_NOT_LOADED, ...).
 * *out is set only on success. */
TC_API int32_t tc_prm_open(const char* path_utf8, int32_t level_params, tc_prm** out);
/** Frees a manager made by tc_prm_open(); NULL and a tracker's manager
 * (tc_tracker_prm()) are ignored. */
TC_API void tc_prm_free(tc_prm* prm);
/** Loads the ADM B-spline file that belongs to the PRM file (its identifier
 * must be the PRM file's: TC_E_BSPLINE_ID otherwise). */
TC_API int32_t tc_prm_open_bspline(tc_prm* prm, const char* path_utf8);

/** The float arrays and values tc_prm_get() hands out, with their counts. */
typedef enum tc_prm_item {
  TC_PRM_KINEMATIC = 1,            /**< 24: the kinematic block (angles in radians) */
  TC_PRM_AZ_TABLE = 2,             /**< 2n: azimuth table pairs (angle deg, error arcsec) */
  TC_PRM_EL_TABLE = 3,             /**< 2n: elevation table pairs */
  TC_PRM_LEVEL_X_RAW = 4,          /**< n + 3: level X raw values, the two limits, the scale */
  TC_PRM_LEVEL_X_CALIBRATED = 5,   /**< n: level X calibrated values */
  TC_PRM_LEVEL_Y_RAW = 6,          /**< n + 3: level Y raw values, limits, scale */
  TC_PRM_LEVEL_Y_CALIBRATED = 7,   /**< n: level Y calibrated values */
  TC_PRM_LEVEL_X_PARAMETERS = 8,   /**< 2 */
  TC_PRM_LEVEL_Y_PARAMETERS = 9,   /**< 2 */
  TC_PRM_RESET_DISTANCE = 10,      /**< 3 */
  TC_PRM_RZT_TOLERANCE = 11,       /**< 6 */
  TC_PRM_RZT_SLOPES = 12,          /**< 3: flag (0 or 1), slope above, slope below */
  TC_PRM_ADM_DIST_PARAM = 13,      /**< 14 */
  TC_PRM_ADM_INTENSITY_PARAM = 14, /**< 12 */
  TC_PRM_ADM_ROT_COEFS = 15,       /**< 6 */
  TC_PRM_ADM_LINEAR_PARAM = 16,    /**< 2 */
  TC_PRM_ADM_LINEAR_COEFS = 17,    /**< 3 */
  TC_PRM_ADM_THERMAL_FACTORS = 18, /**< 2 */
  TC_PRM_ADM_TEMP_THRESHOLD = 19,  /**< 1 */
  TC_PRM_ADM_THERM_RATE_BK = 20,   /**< 1 */
  TC_PRM_ADM_MAX_WAIT_TIME = 21,   /**< 1, hours */
  TC_PRM_ADM_INTN_BREAKPTS = 22,   /**< 2 */
  TC_PRM_ADM_CUTOFF_INTENSITY = 23,/**< 1 */
  TC_PRM_ADM_TARGET_OFFSET = 24,   /**< 1 */
  TC_PRM_ABC_INITIAL_OFFSET = 25,  /**< 1 */
  TC_PRM_ADM_USER_PARAM = 26,      /**< 4 */
  TC_PRM_OPTICAL_REF = 27,         /**< 8 */
  TC_PRM_BB_CALI_PARAM = 28,       /**< 6: temperatures and coefficients interleaved */
  TC_PRM_PHOTO_FACTOR = 29,        /**< 2 */
  TC_PRM_PHOTO_FACTORS = 30,       /**< 4 */
  TC_PRM_VERSION = 31,             /**< 1: the file's version number */
  TC_PRM_PIECEWISE_BREAKPOINTS = 32, /**< n + 1 of the B-spline file's n segments */
  TC_PRM_PIECEWISE_COEFS = 33,     /**< 4n */
  TC_PRM_KX_BIRDBATH_OFFSET = 34,  /**< 1 */
  TC_PRM_POS_CRITERIA = 35,        /**< 2 */
  TC_PRM_IN_POS = 36,              /**< 2 */
  TC_PRM_T2V = 37,                 /**< 1 */
  TC_PRM_TRACK_THRESHOLD = 38,     /**< 1 */
  TC_PRM_TRACKER_S_LIMITS = 39,    /**< 4 */
  TC_PRM_STS_S_LIMITS = 40,        /**< 4 */
  TC_PRM_MAX_PHOTO_INTENSITY = 41, /**< 4 */
  TC_PRM_LEVEL_LIMITS = 42,        /**< 2 */
  TC_PRM_ADM_REF_VALUES = 43,      /**< 2 */
  TC_PRM_ADM_REF_CRITERIA = 44,    /**< 2 */
  TC_PRM_JOG_OFFSET = 45,          /**< 1 */
  TC_PRM_ADM_JOG_OFFSET = 46       /**< 2 */
} tc_prm_item;

/** Copies one item (a tc_prm_item value) into values[0 .. *count). With
 * values NULL and capacity 0 only *count is set (the size the item needs);
 * a smaller capacity gives TC_E_BUFFER_TOO_SMALL with *count set and
 * nothing copied. Otherwise the manager's result code (TC_E_NOT_LOADED
 * before a file is loaded); TC_E_RANGE for an unknown item. */
TC_API int32_t tc_prm_get(const tc_prm* prm, int32_t item, float* values, size_t capacity,
                          size_t* count);
/** The values of fixed line `line` (1 .. 53) as loaded, in the way of
 * tc_prm_get(); TC_E_RANGE for another line number. */
TC_API int32_t tc_prm_line_values(const tc_prm* prm, int32_t line, float* values,
                                  size_t capacity, size_t* count);
/** The coefficient of thermal expansion the file carries. */
TC_API int32_t tc_prm_cte(const tc_prm* prm, double* cte);
/** The device number (header token 3) as UTF-8, zero-terminated;
 * TC_E_BUFFER_TOO_SMALL (nothing written) when it does not fit. */
TC_API int32_t tc_prm_device(const tc_prm* prm, char* text, size_t capacity);
/** The ADM B-spline identifier (header token 4), as tc_prm_device(). */
TC_API int32_t tc_prm_bspline_id(const tc_prm* prm, char* text, size_t capacity);
/** The path of the loaded file, UTF-8, as tc_prm_device(). */
TC_API int32_t tc_prm_file_name(const tc_prm* prm, char* text, size_t capacity);

/** updateRzt: the first `count` (at most 7) of the seven RZT values (angles
 * 0, 3, 4 in degrees, lengths 1, 2, 5, value 6 the home angle offset line);
 * rewrites the PRM file. */
TC_API int32_t tc_prm_update_rzt(tc_prm* prm, const float* values, size_t count);
/** updateOnePointRZT: two angles in degrees; rewrites the PRM file. */
TC_API int32_t tc_prm_update_one_point_rzt(tc_prm* prm, const float values[2]);
/** DefaultRZTRecovery; rewrites the PRM file. */
TC_API int32_t tc_prm_default_rzt_recovery(tc_prm* prm);
/** updateADMDistParam: 14 values as TC_PRM_ADM_DIST_PARAM gives them. */
TC_API int32_t tc_prm_update_adm_dist_param(tc_prm* prm, const float values[14]);
/** updateAdmUserParam: four values as TC_PRM_ADM_USER_PARAM gives them. */
TC_API int32_t tc_prm_update_adm_user_param(tc_prm* prm, const float values[4]);
/** The birdbath indexes (ZORVIN::BirdbathIndex): of the birdbath updates and
 * of the home angle offset. */
typedef enum tc_birdbath {
  TC_BIRDBATH_FIRST = 0,   /**< the kinematic block's birdbath entry; home position 0 */
  TC_BIRDBATH_SECOND = 1,  /**< value 4 of line 38; home position 1 */
  TC_BIRDBATH_THIRD = 2    /**< value 5 of line 38; home position 2 */
} tc_birdbath;

/** The selectors of tc_prm_set_system_params() and tc_prm_get_system_params()
 * (ZORVIN::ServoSelector). */
typedef enum tc_servo_selector {
  TC_SERVO_AZ_SERVO = 1,       /**< line 1, INI "[Az-Servo]" */
  TC_SERVO_EL_SERVO = 2,       /**< line 2, INI "[El-Servo]" */
  TC_SERVO_AZ_TRACK = 3,       /**< line 5, INI "[Az-Track]" */
  TC_SERVO_EL_TRACK = 4,       /**< line 6, INI "[El-Track]" */
  TC_SERVO_EXTRA_BLOCK_1 = 9,  /**< the first four-value set, kept in the store only */
  TC_SERVO_EXTRA_BLOCK_2 = 10, /**< the second four-value set, kept in the store only */
  TC_SERVO_EXTRA_VALUE_1 = 11, /**< the first single value (value 2 of the block), store only */
  TC_SERVO_EXTRA_VALUE_2 = 12  /**< the second single value (value 2 of the block), store only */
} tc_servo_selector;

/** updateBirdBathCalib(value, index); index a tc_birdbath (@ref TC_E_RANGE
 * otherwise: nothing is changed or written). */
TC_API int32_t tc_prm_update_birdbath_calib(tc_prm* prm, float value, int32_t index);
/** updateBirdBathCalibTemp(value, index); index a tc_birdbath (@ref
 * TC_E_RANGE otherwise). */
TC_API int32_t tc_prm_update_birdbath_calib_temp(tc_prm* prm, float value, int32_t index);
/** updateBirdBathOffset(value). */
TC_API int32_t tc_prm_update_birdbath_offset(tc_prm* prm, float value);
/** setAdmTargetOffset(value). */
TC_API int32_t tc_prm_set_adm_target_offset(tc_prm* prm, float value);
/** setLevelXParameters(first, second). */
TC_API int32_t tc_prm_set_level_x_parameters(tc_prm* prm, float first, float second);
/** setLevelYParameters(first, second). */
TC_API int32_t tc_prm_set_level_y_parameters(tc_prm* prm, float first, float second);
/** setKXBirdbathOffset(value). */
TC_API int32_t tc_prm_set_kx_birdbath_offset(tc_prm* prm, float value);
/** setRZTCompSlopeValues(flag, first, second). */
TC_API int32_t tc_prm_set_rzt_comp_slope_values(tc_prm* prm, int32_t flag, float first,
                                                float second);
/** setHomeAngleOffset(value, index): the store keeps one home angle offset
 * whatever the index, which must be a tc_birdbath (@ref TC_E_RANGE
 * otherwise). */
TC_API int32_t tc_prm_set_home_angle_offset(tc_prm* prm, tc_fvec2 value, int32_t index);
/** tc_prm_set_home_angle_offset() with the record passed by pointer (as
 * LabVIEW passes a cluster). */
TC_API int32_t tc_prm_set_home_angle_offset_ptr(tc_prm* prm, const tc_fvec2* value,
                                                int32_t index);
/** getHomeAngleOffset(value, index), index a tc_birdbath; it also makes the
 * next rewrite write the handed-out offset into its line, as in the C++
 * API. */
TC_API int32_t tc_prm_get_home_angle_offset(tc_prm* prm, int32_t index, tc_fvec2* value);
/** SetPsdGainParams: the three photo-sensor gains the next INI rewrite writes. */
TC_API int32_t tc_prm_set_psd_gain_params(tc_prm* prm, float first, float second, float third);
/** ReadNewIniFile: the keyed INI file "svtcker.ini" in `directory` gets the
 * servo lines from the store. */
TC_API int32_t tc_prm_read_new_ini_file(tc_prm* prm, const char* directory_utf8);
/** UpdatePsdGainParamsInIniFile: the keyed INI file's "[psdGain]" line. */
TC_API int32_t tc_prm_update_psd_gain_in_ini_file(tc_prm* prm, const char* directory_utf8);
/** SetSystemParams: stores one servo block (four gains) under `selector`
 * (a tc_servo_selector; @ref TC_E_RANGE for one that addresses nothing, and
 * no file is rewritten), rewrites the PRM file, then the INI file in
 * `directory` in the form `tracker_type` selects. */
TC_API int32_t tc_prm_set_system_params(tc_prm* prm, const float block[4], int32_t selector,
                                        const char* directory_utf8, int32_t tracker_type);
/** GetSystemParams: the servo block of `selector`, one of the selectors
 * with four values (@ref TC_SERVO_AZ_SERVO to @ref TC_SERVO_EL_TRACK, @ref
 * TC_SERVO_EXTRA_BLOCK_1, @ref TC_SERVO_EXTRA_BLOCK_2; @ref TC_E_RANGE for
 * another, and `block` is left as it is). */
TC_API int32_t tc_prm_get_system_params(tc_prm* prm, int32_t selector, float block[4]);
/** @} */

/* ------------------------------------------------------------------------ */
/** @name Tracker
 * @{ */

/** One tracker's compensation state (opaque): an internal class derived
 * from ZORVIN::CTracker whose overridable operations are the hooks. */
typedef struct tc_tracker tc_tracker;

/** The driver's overridable operations. Set struct_size to
 * sizeof(tc_tracker_hooks); a table of an older, smaller size gives the
 * base behaviour for the hooks it lacks (its size must end where one of
 * its members ends), and `reserved` must be 0. A NULL hook is the base
 * behaviour.
 * `user` is passed back to every hook. Hooks run on the thread of the call
 * that reaches them, with no lock of the tracker held unless the comment
 * says so; a hook may call the tc_tracker_base_ functions. */
typedef struct tc_tracker_hooks {
  uint32_t struct_size;  /**< sizeof(tc_tracker_hooks) as the caller knows it */
  uint32_t reserved;     /**< 0 */
  void* user;            /**< passed back to every hook */
  /** CalibrationProcedure: kinematic correction in place (radians). */
  void (*calibration_procedure)(void* user, tc_tracker* tracker, float* distance,
                                double* azimuth, double* elevation, float* params, int32_t face);
  /** InitTrackerData: runs after the base initialisation. */
  void (*init_tracker_data)(void* user, tc_tracker* tracker);
  /** MemAlloc: the driver's own resources; nonzero for success, *error its code. */
  int32_t (*mem_alloc)(void* user, tc_tracker* tracker, int32_t* error);
  /** updateRawData. */
  void (*update_raw_data)(void* user, tc_tracker* tracker, const tc_essential_data* data,
                          int32_t mode, int32_t flag);
  /** IsADMModuleAvailable: nonzero when available. */
  int32_t (*is_adm_module_available)(void* user, tc_tracker* tracker);
  /** GetThermalStatus. */
  int32_t (*get_thermal_status)(void* user, tc_tracker* tracker);
  /** UpdateOnePointRZT: two angles in degrees. */
  void (*update_one_point_rzt)(void* user, tc_tracker* tracker, const float* values);
  /** UpdateBirdBathCalib. */
  void (*update_birdbath_calib)(void* user, tc_tracker* tracker, float value);
  /** GetRefIndex: the refractive-index factor of the current air. */
  double (*get_ref_index)(void* user, tc_tracker* tracker);
} tc_tracker_hooks;

/** The smallest struct_size accepted: the table up to and including `user`. */
#define TC_TRACKER_HOOKS_MIN_SIZE ((uint32_t)offsetof(tc_tracker_hooks, calibration_procedure))

/** Creates a tracker the two-step way (construction, then CreateTracker,
 * which runs the init_tracker_data and mem_alloc hooks). hooks may be NULL.
 * TC_E_STRUCT_SIZE for a struct_size below TC_TRACKER_HOOKS_MIN_SIZE, above
 * this library's table or inside a member; TC_E_INVALID_ARGUMENT for a
 * `reserved` that is not 0; TC_E_FAILED when mem_alloc reports failure
 * (with its error code in *error when error is not NULL); *out is set only
 * on success. The hook table is copied. */
TC_API int32_t tc_tracker_create(const tc_tracker_hooks* hooks, tc_tracker** out,
                                 int32_t* error);
/** Destroys a tracker (Destroy, then the object); NULL is fine. */
TC_API void tc_tracker_free(tc_tracker* tracker);
/** The tracker's parameter manager as a borrowed tc_prm: valid while the
 * tracker lives; tc_prm_free ignores it. */
TC_API int32_t tc_tracker_prm(tc_tracker* tracker, tc_prm** out);

/** Loads the tracker's files in the driver's start-up sequence: the PRM
 * file (required) and every value pushed on to the tracker, the sensors and
 * the ADM module; then the optional ADM B-spline file, landform and XML ADM
 * parameter table (NULL or "" skips one). level_params as in tc_prm_open().
 * The start-up is the strict one: a step whose file's reader found an
 * "error" (a malformed or missing value, a file cut short, content refused)
 * fails with @ref TC_E_BAD_FILE even where the lenient load went on;
 * repairs and notes do not fail a step.
 * The first steps and their results go to steps[0 .. *step_count) when
 * steps is not NULL: *step_count (may be NULL) is the number written, never
 * more than `capacity`; tc_tracker_load_steps() gives the total and every
 * step afterwards. Returns TC_OK when every step succeeded, else the first
 * failing step's result (see tc_load_step), and tc_last_error_message()
 * names its file and line. The report stays with the tracker until its next
 * load (tc_tracker_load_steps(), tc_tracker_load_findings()). The XML table
 * is the fly calibration's working file: it is written back at
 * tc_tracker_fly_exit(). Not thread-safe with other calls on the tracker. */
TC_API int32_t tc_tracker_load(tc_tracker* tracker, const char* prm_utf8,
                               const char* bspline_utf8, const char* landform_utf8,
                               const char* xml_table_utf8, int32_t level_params,
                               tc_load_step* steps, size_t capacity, size_t* step_count);
/** tc_tracker_load_flags() flag: the lenient start-up. A reader's "error"
 * finding does not fail its step: the value stays as the reader's rule left
 * it and the load goes on, as the start-up did before it was strict. The
 * findings are filled all the same; a caller that asks for this lists them
 * (tc_tracker_load_findings()). */
#define TC_LOAD_LENIENT 1u
/** tc_tracker_load() with options: flags 0 is tc_tracker_load() itself,
 * @ref TC_LOAD_LENIENT the lenient start-up; any other bit gives
 * TC_E_INVALID_ARGUMENT and loads nothing. Steps, findings, results and
 * texts as for tc_tracker_load(). */
TC_API int32_t tc_tracker_load_flags(tc_tracker* tracker, const char* prm_utf8,
                                     const char* bspline_utf8, const char* landform_utf8,
                                     const char* xml_table_utf8, int32_t level_params,
                                     uint32_t flags, tc_load_step* steps, size_t capacity,
                                     size_t* step_count);
/** The steps of the tracker's last tc_tracker_load(), in the size protocol:
 * with steps NULL and capacity 0 only *count (the number of steps) is set;
 * a smaller capacity gives @ref TC_E_BUFFER_TOO_SMALL with *count set and
 * nothing written; otherwise steps[0 .. *count). Before any load *count is
 * 0. */
TC_API int32_t tc_tracker_load_steps(tc_tracker* tracker, tc_load_step* steps, size_t capacity,
                                     size_t* count);
/** The findings of the tracker's last tc_tracker_load(), every step's in
 * step order, in the size protocol of tc_tracker_load_steps(). The strings
 * of out[i] belong to the tracker (see tc_load_finding). */
TC_API int32_t tc_tracker_load_findings(tc_tracker* tracker, tc_load_finding* out,
                                        size_t capacity, size_t* count);
/** Finding `index` of the tracker's last load as one line of text in the
 * caller's buffer, "file:line: kind: message" (without ":line" when no
 * line applies), UTF-8, zero-terminated: for callers that cannot follow
 * the pointers of tc_load_finding (LabVIEW). @ref TC_E_RANGE for an index
 * at or beyond the count, @ref TC_E_BUFFER_TOO_SMALL (nothing written) when
 * the text and its terminator do not fit. */
TC_API int32_t tc_tracker_load_finding_text(tc_tracker* tracker, size_t index, char* text,
                                            size_t capacity);
/** loadADM2DCompPrm: loads the ADM module's landform surface; *low_limit
 * (may be NULL) receives the mapping intensity low limit. TC_E_FILE_OPEN
 * when the file does not open, TC_E_BAD_FILE when its content is refused,
 * also over a loaded surface; a refused file does not reach the module, so
 * the surface in force stays as it was. */
TC_API int32_t tc_tracker_load_landform(tc_tracker* tracker, const char* path_utf8,
                                        float* low_limit);
/** @} */

/** The folder for the ADM data-collection and trend files opened from now
 * on (UTF-8; NULL or "": the current directory, the default). A folder
 * that does not exist is refused (TC_E_FILE_OPEN) and the folder in force
 * stays. */
TC_API int32_t tc_tracker_set_data_file_folder(tc_tracker* tracker, const char* folder_utf8);

/** @name Tracker: snapshot records (whole-record copies under their lock)
 * @{ */
/** getRealtimeData. */
TC_API int32_t tc_tracker_get_realtime_info(tc_tracker* tracker, tc_realtime_info* out);
/** getRealtimeDataInternal. */
TC_API int32_t tc_tracker_get_realtime_internal(tc_tracker* tracker, tc_realtime_internal* out);
/** getRealtimeRawData. */
TC_API int32_t tc_tracker_get_realtime_raw(tc_tracker* tracker, tc_realtime_raw* out);
/** Replaces the real-time snapshot as a driver keeps it current (realtimeLock). */
TC_API int32_t tc_tracker_set_realtime_info(tc_tracker* tracker, const tc_realtime_info* in);
/** Replaces the internal record (realtimeLock). */
TC_API int32_t tc_tracker_set_realtime_internal(tc_tracker* tracker,
                                               const tc_realtime_internal* in);
/** Replaces the raw-reading snapshot (rawDataLock). */
TC_API int32_t tc_tracker_set_realtime_raw(tc_tracker* tracker, const tc_realtime_raw* in);
/** The air values of the real-time snapshot only (realtimeLock). */
TC_API int32_t tc_tracker_set_air(tc_tracker* tracker, float temperature_c, float pressure_mmhg,
                                  float humidity_pct);
/** The tracker's kinematic block, 24 floats, angles in radians (paramLock). */
TC_API int32_t tc_tracker_get_calib_factors(tc_tracker* tracker, float out[24]);
/** The home offset in force (elevation, azimuth; degrees) (paramLock). */
TC_API int32_t tc_tracker_get_home_offset(tc_tracker* tracker, tc_fvec2* out);
/** @} */

/** @name Tracker: the overridable operations (through the hooks) and their base forms
 * @{ */
/** CalibrationProcedure through the hook table (radians; params 24 floats). */
TC_API int32_t tc_tracker_calibration_procedure(tc_tracker* tracker, float* distance,
                                                double* azimuth, double* elevation,
                                                float params[24], int32_t face);
/** The base CalibrationProcedure, whatever the hooks say. */
TC_API int32_t tc_tracker_base_calibration_procedure(tc_tracker* tracker, float* distance,
                                                     double* azimuth, double* elevation,
                                                     float params[24], int32_t face);
/** updateRawData through the hook table. */
TC_API int32_t tc_tracker_update_raw_data(tc_tracker* tracker, const tc_essential_data* data,
                                          int32_t mode, int32_t flag);
/** IsADMModuleAvailable through the hook table. */
TC_API int32_t tc_tracker_is_adm_module_available(tc_tracker* tracker, int32_t* available);
/** GetThermalStatus through the hook table. */
TC_API int32_t tc_tracker_get_thermal_status(tc_tracker* tracker, int32_t* status);
/** UpdateOnePointRZT through the hook table (two angles in degrees). */
TC_API int32_t tc_tracker_update_one_point_rzt(tc_tracker* tracker, const float values[2]);
/** The base UpdateOnePointRZT. */
TC_API int32_t tc_tracker_base_update_one_point_rzt(tc_tracker* tracker, const float values[2]);
/** UpdateBirdBathCalib through the hook table. */
TC_API int32_t tc_tracker_update_birdbath_calib(tc_tracker* tracker, float value);
/** The base UpdateBirdBathCalib. */
TC_API int32_t tc_tracker_base_update_birdbath_calib(tc_tracker* tracker, float value);
/** GetRefIndex through the hook table. */
TC_API int32_t tc_tracker_get_ref_index(tc_tracker* tracker, double* factor);
/** The base GetRefIndex (the air of the real-time snapshot). */
TC_API int32_t tc_tracker_base_get_ref_index(tc_tracker* tracker, double* factor);
/** @} */

/** @name Tracker: measurement geometry
 * @{ */
/** EnvCompFactor. */
TC_API int32_t tc_tracker_env_comp_factor(tc_tracker* tracker, float pressure_mmhg,
                                          float temperature_c, float humidity_pct,
                                          double* factor);
/** CalcLaserDis: the distance to the second of two points `separation` apart. */
TC_API int32_t tc_tracker_calc_laser_dis(tc_tracker* tracker,
                                         const tc_reset_cartesian* observations,
                                         float separation, double* distance);
/** GetRawAngles: corrected angles (degrees) back to raw ones in place.
 * Refuses what tc_tracker_raw_angles_n() refuses. */
TC_API int32_t tc_tracker_get_raw_angles(tc_tracker* tracker, double* elevation,
                                         double* azimuth, float distance);
/** ResetDistance. */
TC_API int32_t tc_tracker_reset_distance(tc_tracker* tracker, float distance);
/** getResetDistance: scaled from the reset air to the current air. */
TC_API int32_t tc_tracker_get_reset_distance(tc_tracker* tracker, double* distance);
/** setResetDistanceAmbient. */
TC_API int32_t tc_tracker_set_reset_distance_ambient(tc_tracker* tracker, float temperature_c,
                                                     float pressure_mmhg, float humidity_pct);
/** Raw encoder angles to corrected ones for n observations: encoder tables,
 * home offset, then the kinematic model (CalibrationProcedure through the
 * hooks) with the face flag; az_out/el_out in degrees, distance_out (may be
 * NULL) the distance after the kinematic term. TC_E_NOT_LOADED when the
 * tracker's kinematic block was never set (its divisors are 0, every angle
 * would be NaN); a tracker without encoder tables corrects without them.
 * Angles must be finite (TC_E_NOT_FINITE) and every distance above 0 mm
 * (TC_E_RANGE); the text names the first refused element. May run on
 * several threads at once on one tracker, as tc_tracker_raw_angles_n() may. */
TC_API int32_t tc_tracker_correct_angles_n(tc_tracker* tracker, const double* az_deg,
                                           const double* el_deg, const float* distance_mm,
                                           int32_t face, double* az_out, double* el_out,
                                           float* distance_out, size_t n);
/** Corrected angles back to raw encoder angles for n observations
 * (GetRawAngles, one fixed-point step); refuses what
 * tc_tracker_correct_angles_n() refuses. */
TC_API int32_t tc_tracker_raw_angles_n(tc_tracker* tracker, const double* az_deg,
                                       const double* el_deg, const float* distance_mm,
                                       double* az_out, double* el_out, size_t n);
/** UpdateRotationMatrix: nine doubles row after row (rawDataLock). */
TC_API int32_t tc_tracker_update_rotation_matrix(tc_tracker* tracker, tc_dvec3 translation,
                                                 const double matrix[9]);
/** tc_tracker_update_rotation_matrix() with the translation passed by
 * pointer (as LabVIEW passes a cluster). */
TC_API int32_t tc_tracker_update_rotation_matrix_ptr(tc_tracker* tracker,
                                                     const tc_dvec3* translation,
                                                     const double matrix[9]);
/** SetVirtualLevelMtx(3, matrix): nine doubles. */
TC_API int32_t tc_tracker_set_virtual_level_matrix(tc_tracker* tracker, const double matrix[9]);
/** applyVirtualLevel. */
TC_API int32_t tc_tracker_apply_virtual_level(tc_tracker* tracker, int32_t on);
/** SetCte. */
TC_API int32_t tc_tracker_set_cte(tc_tracker* tracker, double value);
/** setHomeOffset (elevation, azimuth; degrees). */
TC_API int32_t tc_tracker_set_home_offset(tc_tracker* tracker, tc_fvec2 offset);
/** tc_tracker_set_home_offset() with the record passed by pointer (as
 * LabVIEW passes a cluster). */
TC_API int32_t tc_tracker_set_home_offset_ptr(tc_tracker* tracker, const tc_fvec2* offset);
/** setPhotoFactor. */
TC_API int32_t tc_tracker_set_photo_factor(tc_tracker* tracker, tc_fvec2 factor);
/** tc_tracker_set_photo_factor() with the record passed by pointer. */
TC_API int32_t tc_tracker_set_photo_factor_ptr(tc_tracker* tracker, const tc_fvec2* factor);
/** setPhotoFactors. */
TC_API int32_t tc_tracker_set_photo_factors(tc_tracker* tracker, tc_fvec4 factors);
/** tc_tracker_set_photo_factors() with the record passed by pointer. */
TC_API int32_t tc_tracker_set_photo_factors_ptr(tc_tracker* tracker, const tc_fvec4* factors);
/** getAzCalib: the azimuth encoder table applied to one angle. */
TC_API int32_t tc_tracker_get_az_calib(tc_tracker* tracker, float angle, float* out);
/** getElCalib: the elevation encoder table applied to one angle. */
TC_API int32_t tc_tracker_get_el_calib(tc_tracker* tracker, float angle, float* out);
/** @} */

/** @name Tracker: field updates (in memory; the PRM file is the manager's)
 * @{ */
/** setCalibFactors: exactly 24 floats. */
TC_API int32_t tc_tracker_set_calib_factors(tc_tracker* tracker, const float* factors,
                                            size_t count);
/** updateRzt: six field-check results. */
TC_API int32_t tc_tracker_update_rzt(tc_tracker* tracker, const float values[6]);
/** setRZTCompSlopeValues. */
TC_API int32_t tc_tracker_set_rzt_comp_slope_values(tc_tracker* tracker, float above,
                                                    float below);
/** resetRZTCompSlopeValues. */
TC_API int32_t tc_tracker_reset_rzt_comp_slope_values(tc_tracker* tracker, int32_t zero);
/** updateAzParam: `pairs` (angle, error) pairs. */
TC_API int32_t tc_tracker_update_az_param(tc_tracker* tracker, const float* table, size_t pairs);
/** updateElParam: `pairs` (angle, error) pairs. */
TC_API int32_t tc_tracker_update_el_param(tc_tracker* tracker, const float* table, size_t pairs);
/** updateLevelXParam: raw holds points + 3 floats, calibrated `points`. */
TC_API int32_t tc_tracker_update_level_x_param(tc_tracker* tracker, const float* raw,
                                               const float* calibrated, size_t points);
/** updateLevelYParam, as tc_tracker_update_level_x_param(). */
TC_API int32_t tc_tracker_update_level_y_param(tc_tracker* tracker, const float* raw,
                                               const float* calibrated, size_t points);
/** resetBBDistance. */
TC_API int32_t tc_tracker_reset_bb_distance(tc_tracker* tracker, float value);
/** resetDistanceError. */
TC_API int32_t tc_tracker_reset_distance_error(tc_tracker* tracker);
/** @} */

/** @name Tracker: ADM parameters (the tracker's forwarders to its ADM module)
 * @{ */
/** AdmBirdbathCalibSwitch. */
TC_API int32_t tc_tracker_adm_birdbath_calib_switch(tc_tracker* tracker, int32_t on);
/** disableTrendComp. */
TC_API int32_t tc_tracker_disable_trend_comp(tc_tracker* tracker, int32_t disable);
/** getCurrentTrendWindowSize. */
TC_API int32_t tc_tracker_get_current_trend_window_size(tc_tracker* tracker, int32_t* size);
/** getKX2HomingSwitchOn. */
TC_API int32_t tc_tracker_get_kx2_homing_switch_on(tc_tracker* tracker, int32_t* on);
/** setKX2HomingSwitchOn. */
TC_API int32_t tc_tracker_set_kx2_homing_switch_on(tc_tracker* tracker, int32_t on);
/** initializeORTrendBuffers: restores the trend table from `count` stored
 * points (at most 650 are used) and fits at once. */
TC_API int32_t tc_tracker_initialize_or_trend_buffers(tc_tracker* tracker, const double* times,
                                                      const double* lengths,
                                                      const double* temperatures,
                                                      const double* intensities,
                                                      const uint32_t* valid, size_t count,
                                                      int32_t frame);
/** setABCInitialOffset. */
TC_API int32_t tc_tracker_set_abc_initial_offset(tc_tracker* tracker, float value);
/** setABCOffset. */
TC_API int32_t tc_tracker_set_abc_offset(tc_tracker* tracker, float value);
/** setADMCutoffIntensity (V). */
TC_API int32_t tc_tracker_set_adm_cutoff_intensity(tc_tracker* tracker, float value);
/** setADMDistParam: 14 values. */
TC_API int32_t tc_tracker_set_adm_dist_param(tc_tracker* tracker, const float* factors,
                                             size_t count);
/** setADMInitDoneFlag. */
TC_API int32_t tc_tracker_set_adm_init_done_flag(tc_tracker* tracker, int32_t done);
/** setADMIntensityParam: 12 values. */
TC_API int32_t tc_tracker_set_adm_intensity_param(tc_tracker* tracker, const float* factors,
                                                  size_t count);
/** setADMLinearParam. */
TC_API int32_t tc_tracker_set_adm_linear_param(tc_tracker* tracker, float a, float b);
/** setADMMinIntensity (V). */
TC_API int32_t tc_tracker_set_adm_min_intensity(tc_tracker* tracker, float value);
/** setADMPiecewisePolyfitFactors: `segments` segments, segments + 1
 * breakpoints and 4 * segments coefficients. */
TC_API int32_t tc_tracker_set_adm_piecewise_polyfit_factors(tc_tracker* tracker,
                                                            size_t segments,
                                                            const float* breakpoints,
                                                            const float* coefficients);
/** setADMRotCoefs: 6 values. */
TC_API int32_t tc_tracker_set_adm_rot_coefs(tc_tracker* tracker, const float* coefs,
                                            size_t count);
/** setADMThermalParam. */
TC_API int32_t tc_tracker_set_adm_thermal_param(tc_tracker* tracker, float f1, float f2);
/** setThermalFactors. */
TC_API int32_t tc_tracker_set_thermal_factors(tc_tracker* tracker, float f1, float f2);
/** setADMWarningIntensity (V). */
TC_API int32_t tc_tracker_set_adm_warning_intensity(tc_tracker* tracker, float value);
/** setAccADMOffset. */
TC_API int32_t tc_tracker_set_acc_adm_offset(tc_tracker* tracker, float value);
/** setIntnBreakpts. */
TC_API int32_t tc_tracker_set_intn_breakpts(tc_tracker* tracker, float b1, float b2);
/** setMaxWaitTime (hours). */
TC_API int32_t tc_tracker_set_max_wait_time(tc_tracker* tracker, float hours);
/** setORTrendComp. */
TC_API int32_t tc_tracker_set_or_trend_comp(tc_tracker* tracker, int32_t on);
/** setOpticalRefParameters: eight values p0 .. p7. */
TC_API int32_t tc_tracker_set_optical_ref_parameters(tc_tracker* tracker, const float p[8]);
/** setSMRADMOffset. */
TC_API int32_t tc_tracker_set_smr_adm_offset(tc_tracker* tracker, float value);
/** setTempThreshold (V). */
TC_API int32_t tc_tracker_set_temp_threshold(tc_tracker* tracker, float value);
/** setThermRateBK (V). */
TC_API int32_t tc_tracker_set_therm_rate_bk(tc_tracker* tracker, float value);
/** setThermalComp. */
TC_API int32_t tc_tracker_set_thermal_comp(tc_tracker* tracker, int32_t on);
/** setDataFile: starts or stops the ADM data collection files. Starting
 * gives TC_E_FILE_OPEN when the files cannot be created (the module
 * collects on without them, as in the C++ API). */
TC_API int32_t tc_tracker_set_data_file(tc_tracker* tracker, int32_t on, uint32_t interval_ms,
                                        int32_t write_trend_file);
/** getDataFile. */
TC_API int32_t tc_tracker_get_data_file(tc_tracker* tracker, int32_t* on);
/** @} */

/** @name Tracker: the ADM sample path
 * @{ */
/** setRawData for one sample, then the ADM block of the internal record is
 * brought up to date (realtimeLock), as a driver's measurement thread does.
 * Refuses what tc_tracker_process_adm() refuses. */
TC_API int32_t tc_tracker_set_raw_data(tc_tracker* tracker, const tc_adm_raw* raw,
                                       int32_t use_acc, int32_t ref, uint8_t source);
/** getADMInfo. */
TC_API int32_t tc_tracker_get_adm_info(tc_tracker* tracker, tc_adm_info* out);
/** getADMInfoInternal: writes only the ADM block (slots 1 to 12) of *out. */
TC_API int32_t tc_tracker_get_adm_info_internal(tc_tracker* tracker, tc_realtime_internal* out);
/** getADMDistance. */
TC_API int32_t tc_tracker_get_adm_distance(tc_tracker* tracker, float* distance_mm);
/** getADMIntensity. */
TC_API int32_t tc_tracker_get_adm_intensity(tc_tracker* tracker, float* intensity_v);
/** The optical-reference trend line in force (intercept mm, slope mm per hour). */
TC_API int32_t tc_tracker_get_or_trend(tc_tracker* tracker, double* coef0, double* coef1);

/** Replaces the library's millisecond clock for the whole process, as
 * ZORVIN::setTickSource() does. The ADM module reads the clock for the
 * names of the data-collection and trend files ("ADMSignalData_<tick>.dat"
 * and the like) and for the least interval between two signal-file rows; a
 * program replaying a recorded session returns the recorded time of the
 * sample being fed. source is called with user whenever the library reads
 * the clock and returns milliseconds as 32 bits that may wrap; NULL
 * restores the system's tick count. It runs on the thread that feeds the
 * ADM module, possibly under the module's lock: it must be fast, must not
 * call back into the library and must not unwind through it. user belongs
 * to the caller, who keeps it alive until the source is replaced and no
 * sample is being processed. tc_tracker_process_adm() with
 * @ref TC_ADM_DRIVE_CLOCK hands back, when it ends, the source that was in
 * force when it began: one set here during the call is replaced by it.
 * Thread-safe; if storage for the switch cannot be obtained the clock stays
 * as it was. */
TC_API void tc_set_tick_source(uint32_t (*source)(void* user), void* user);

/** tc_tracker_process_adm() flag: the library's millisecond clock follows
 * each sample's time stamp while the call runs (as a replay of a recorded
 * session needs, so that data-collection intervals and file names come
 * from the samples), and at the end the clock is again the source in force
 * when the call began (one set with tc_set_tick_source(), or the system
 * clock if none was); a source set while the call runs does not outlast
 * it. The clock is the whole process's: no other tracker may run samples
 * meanwhile. */
#define TC_ADM_DRIVE_CLOCK 1u

/** The ADM sample path over n samples: each goes through setRawData and
 * the internal record as tc_tracker_set_raw_data() does, and results[i]
 * receives its stages. flags: 0 or TC_ADM_DRIVE_CLOCK (others:
 * TC_E_INVALID_ARGUMENT). TC_E_NOT_LOADED before the ADM parameters were
 * set (by tc_tracker_load() or tc_tracker_set_adm_dist_param()): every
 * distance would come out uncompensated. A sample with a value that is not
 * finite is refused (TC_E_NOT_FINITE, the text names it; a NaN distance is
 * a lost reading and is taken, as the tool's sample files take it);
 * nothing is fed and no result written then. */
TC_API int32_t tc_tracker_process_adm(tc_tracker* tracker, const tc_adm_sample* samples,
                                      tc_adm_result* results, size_t n, uint32_t flags);
/** @} */

/** @name Tracker: fly calibration (serialised by the caller)
 * @{ */
/** AdmFlyInit: loads the XML ADM parameter table (the working file that
 * tc_tracker_fly_exit writes back). TC_E_FILE_OPEN when the file does not
 * open, TC_E_BAD_FILE when the fly calibration cannot run on its content
 * (a missing element, a setting that is not a number: as the strict
 * start-up, also where AdmFlyInit took the table; tc_last_error_message()
 * names the line), TC_E_FAILED when refused for another reason. */
TC_API int32_t tc_tracker_fly_init(tc_tracker* tracker, const char* xml_table_utf8);
/** AdmFlySet for one sample; *fitted (may be NULL) is 1 when it completed a
 * stable point and refitted the curve, else 0 (the usual case, not an
 * error). */
TC_API int32_t tc_tracker_fly_set(tc_tracker* tracker, const tc_fly_sample* sample,
                                  int32_t* fitted);
/** AdmFlySet over n samples; *fits (may be NULL) counts the refits. */
TC_API int32_t tc_tracker_fly_set_n(tc_tracker* tracker, const tc_fly_sample* samples, size_t n,
                                    size_t* fits);
/** AdmFlyUpdate: the fitted curve goes to the compensation. TC_E_FAILED
 * when there is nothing to update. */
TC_API int32_t tc_tracker_fly_update(tc_tracker* tracker);
/** AdmFlyPurge: empties the collected points. */
TC_API int32_t tc_tracker_fly_purge(tc_tracker* tracker);
/** AdmFlyDisable(mode). */
TC_API int32_t tc_tracker_fly_disable(tc_tracker* tracker, int32_t mode);
/** AdmFlyExit: writes the points and curve back into the table's file.
 * TC_E_FAILED when there was nothing to write or the write failed. */
TC_API int32_t tc_tracker_fly_exit(tc_tracker* tracker);
/** The fly calibration's stored points: out[0 .. *count). With out NULL and
 * capacity 0 only *count is set; TC_E_BUFFER_TOO_SMALL (with *count) when
 * capacity is smaller. TC_E_NOT_AVAILABLE before tc_tracker_fly_init(). */
TC_API int32_t tc_tracker_fly_points(tc_tracker* tracker, tc_fly_point* out, size_t capacity,
                                     size_t* count);
/** The last fitted curve: *intervals = n, knots[0 .. n] and coefficients
 * [0 .. n + 2]. With both arrays NULL and both capacities 0 only *intervals
 * is set; TC_E_BUFFER_TOO_SMALL when a capacity is smaller than its array;
 * TC_E_NOT_AVAILABLE when no valid fit exists. */
TC_API int32_t tc_tracker_fly_curve(tc_tracker* tracker, double* knots, size_t knot_capacity,
                                    double* coefficients, size_t coefficient_capacity,
                                    int32_t* intervals);
/** @} */


/* ---- Samples as columns, the sample file and the fly curve --------------------------
 * For callers that hold samples column by column (numpy, pandas, a data
 * logger's arrays): each column is given by its address, its stride in
 * bytes and its element type, so nothing needs packing into records, and
 * the rules every value must keep are the sample file's
 * (trackercomp/sample_file.h), applied by the library alone. */
/** @defgroup c_columns Sample columns, the sample file, the fly curve
 * @{ */

/* The columns, in the order of the sample file's header as the tool writes it. */
#define TC_SAMPLE_TIME_MS 0 /**< the column time_ms */
#define TC_SAMPLE_REF 1 /**< the column ref */
#define TC_SAMPLE_SOURCE 2 /**< the column source */
#define TC_SAMPLE_USE_ACC 3 /**< the column use_acc */
#define TC_SAMPLE_INTENSITY_COUNTS 4 /**< the column intensity_counts */
#define TC_SAMPLE_TEMPERATURE_V 5 /**< the column temperature_v */
#define TC_SAMPLE_THERMAL_RATE_COUNTS 6 /**< the column thermal_rate_counts */
#define TC_SAMPLE_AUX3 7 /**< the column aux3 */
#define TC_SAMPLE_AUX4_COUNTS 8 /**< the column aux4_counts */
#define TC_SAMPLE_AUX5_COUNTS 9 /**< the column aux5_counts */
#define TC_SAMPLE_DISTANCE_MM 10 /**< the column distance_mm */
#define TC_SAMPLE_IFM_MM 11 /**< the column ifm_mm */
#define TC_SAMPLE_HOME_AGE_MS 12 /**< the column home_age_ms */
#define TC_SAMPLE_VALID 13 /**< the column valid */
#define TC_SAMPLE_TRUE_MM 14 /**< the column true_mm */
#define TC_SAMPLE_COLUMN_COUNT 15 /**< the number of columns */

/* Element types of a tc_column (a bool is one byte, 0 or 1). */
#define TC_TYPE_BOOL 1 /**< bool (one byte, 0 or 1) */
#define TC_TYPE_UINT8 2 /**< uint8_t */
#define TC_TYPE_INT8 3 /**< int8_t */
#define TC_TYPE_UINT16 4 /**< uint16_t */
#define TC_TYPE_INT16 5 /**< int16_t */
#define TC_TYPE_UINT32 6 /**< uint32_t */
#define TC_TYPE_INT32 7 /**< int32_t */
#define TC_TYPE_UINT64 8 /**< uint64_t */
#define TC_TYPE_INT64 9 /**< int64_t */
#define TC_TYPE_FLOAT32 10 /**< float */
#define TC_TYPE_FLOAT64 11 /**< double */

/** One column: element i is at (char*)data + i * stride. A stride of 0 gives
 * every row the one value; data NULL leaves the column out (it then takes
 * the sample file's default). Elements need no alignment (the fields of
 * packed records are columns too). */
typedef struct tc_column {
  void* data;      /**< the first element; read, or written by tc_sample_reader_read */
  int64_t stride;  /**< bytes from one element to the next (may be 0 or negative) */
  int32_t type;    /**< TC_TYPE_... */
  int32_t reserved; /**< must be 0 */
} tc_column;

/** The columns of n samples. Set struct_size to sizeof(tc_sample_columns). */
typedef struct tc_sample_columns {
  uint32_t struct_size;                      /**< sizeof(tc_sample_columns) */
  uint32_t reserved;                         /**< must be 0 */
  tc_column column[TC_SAMPLE_COLUMN_COUNT];  /**< by TC_SAMPLE_... */
} tc_sample_columns;

/** Checks n samples against the sample file's rules: each column's range,
 * whole numbers in the whole-number columns, time stamps that never go
 * backwards; NaN in ifm_mm, home_age_ms and true_mm means "no value", NaN
 * in distance_mm a lost reading. The required columns (time_ms,
 * intensity_counts, temperature_v, distance_mm) must be given. TC_E_RANGE
 * for a value that breaks a rule, with *failed_row and *failed_column (each
 * may be NULL; written on this failure only) and tc_last_error_message()
 * "samples: column <name>, row <i>: <value> is not <what it must be>";
 * TC_E_INVALID_ARGUMENT for a missing required column, an unknown type or a
 * reserved field that is not 0. */
TC_API int32_t tc_sample_columns_check(const tc_sample_columns* samples, size_t n,
                                       size_t* failed_row, int32_t* failed_column);

/** tc_tracker_process_adm over samples given as columns (ifm_mm,
 * home_age_ms, valid and true_mm are not read): every sample is checked as
 * tc_sample_columns_check checks them before the first reaches the module,
 * and nothing is processed when one is refused. results[0 .. n) as
 * tc_tracker_process_adm writes them; flags as there. */
TC_API int32_t tc_tracker_process_adm_columns(tc_tracker* tracker,
                                              const tc_sample_columns* samples,
                                              tc_adm_result* results, size_t n, uint32_t flags,
                                              size_t* failed_row, int32_t* failed_column);

/** A sample file read a batch at a time. */
typedef struct tc_sample_reader tc_sample_reader;

/** Opens the sample file and reads up to its header. TC_E_FILE_OPEN when it
 * cannot be opened (tc_last_error_message() "<path>: no such file" when it
 * does not exist), TC_E_BAD_FILE when its content is refused
 * ("<path>:<line>: <reason>"); *out is then NULL. */
TC_API int32_t tc_sample_reader_open(const char* path_utf8, tc_sample_reader** out);
/** Closes the file and frees the reader; NULL is fine. */
TC_API void tc_sample_reader_free(tc_sample_reader* reader);
/** *present: bit c set when the header names column c (TC_SAMPLE_...). */
TC_API int32_t tc_sample_reader_header(const tc_sample_reader* reader, uint32_t* present);
/** Reads up to capacity further samples into the columns (a column with
 * data NULL is skipped; a column the file lacks gets its default; "-" is
 * NaN in ifm_mm and true_mm and 0 in home_age_ms), *count of them; *count 0
 * after the last. lines (may be NULL) receives each sample's file line.
 * TC_E_BAD_FILE, with "<path>:<line>: <reason>", when a line is refused:
 * *count is then 0 (the columns may hold part of the batch) and every later
 * call fails the same way. */
TC_API int32_t tc_sample_reader_read(tc_sample_reader* reader, const tc_sample_columns* columns,
                                     int64_t* lines, size_t capacity, size_t* count);

/* The kinds of the tracker's files, for tc_file_kind_check(). */
#define TC_FILE_KIND_PRM 1 /**< a PRM file */
#define TC_FILE_KIND_BSPLINE 2 /**< an ADM B-spline file */
#define TC_FILE_KIND_LANDFORM 3 /**< a landform file */
#define TC_FILE_KIND_FLY_TABLE 4 /**< an XML ADM parameter table */
#define TC_FILE_KIND_SAMPLES 5 /**< an ADM sample file */

/** Whether the file looks like `expected` (TC_FILE_KIND_...) by its first
 * lines, as the tool tells its inputs apart: TC_OK when it does or is of no
 * known kind (its reader then judges it), TC_E_BAD_FILE with
 * tc_last_error_message() "<path>: this is a landform file, not a PRM
 * file" when it is of another kind, TC_E_FILE_OPEN when it does not open. */
TC_API int32_t tc_file_kind_check(const char* path_utf8, int32_t expected);

/** The fitted fly curve (knots[0 .. intervals] and coefficients[0 ..
 * intervals + 2], as tc_tracker_fly_curve gives them) at n ADM distances:
 * value[i] in mm, NaN outside [knots[0], knots[intervals]] and for a NaN
 * distance. The curve is a uniform cubic B-spline in index space (see
 * trackercomp/fly_curve.h). TC_E_INVALID_ARGUMENT unless
 * coefficient_count == knot_count + 2 and knot_count >= 2. */
TC_API int32_t tc_fly_curve_eval(const double* knots, size_t knot_count,
                                 const double* coefficients, size_t coefficient_count,
                                 const double* distance_mm, double* value, size_t n);
/** @} */

/* ------------------------------------------------------------------------ */
/** @name Field check
 * The six volumetric-check values (updateRzt's, see tc_tracker_update_rzt)
 * solved from a two-face survey with their uncertainties, as the C++
 * solveFieldCheck of trackercomp/field_check.h solves them; docs/field-check.md
 * gives the procedure, the face convention and the uncertainty method.
 * @{ */

#define TC_E_FIELD_SURVEY_TOO_SMALL 401   /**< no observations, or too few targets in both faces */
#define TC_E_FIELD_SURVEY_INSEPARABLE 402 /**< the survey cannot separate some of the six values */
#define TC_E_FIELD_CHECK_NOT_CONVERGED 403 /**< the least-squares iteration did not settle */

/** One reading of one target in one face (the layout of the C++
 * ZORVIN::FieldObservation, the flag as one byte). */
typedef struct tc_field_observation {
  int32_t target;        /**< the target's number; each target is measured once in each face */
  uint8_t back_face;     /**< 0 front face, otherwise back face (the correction's face flag) */
  uint8_t reserved[3];   /**< 0 */
  double azimuth_deg;    /**< raw encoder azimuth */
  double elevation_deg;  /**< raw encoder elevation from the horizontal (a back face lies beyond 90) */
  float distance_mm;     /**< the distance before the kinematic correction */
  uint32_t reserved2;    /**< 0 */
} tc_field_observation;

/** What tc_field_check_solve found. The per-target arrays are the caller's:
 * set targets, two_face_before_mm and two_face_after_mm to arrays of
 * target_capacity elements (count / 2 always suffices; all three may be
 * NULL when target_capacity is 0 and only the six values are wanted). */
typedef struct tc_field_check_result {
  float rzt[6];               /**< the estimate, absolute, as tc_tracker_update_rzt takes it:
                                   entry 3 (deg), 4 (mm), 5 (mm), 6 (deg), 23 (deg), 2 (mm) */
  int32_t iterations;         /**< Gauss-Newton steps taken */
  int32_t reserved;           /**< 0 */
  double uncertainty[6];      /**< standard uncertainties (k = 1) of rzt, same units */
  double correlation[36];     /**< correlation matrix of rzt, row after row */
  int32_t* targets;           /**< in: the caller's array; out: the targets used */
  double* two_face_before_mm; /**< in: the caller's array; out: each target's two-face error with
                                   the tracker's values, mm */
  double* two_face_after_mm;  /**< in: the caller's array; out: the same with the estimate, mm */
  uint64_t target_capacity;   /**< in: the length of the three arrays */
  uint64_t target_count;      /**< out: the targets used (measured in both faces) */
  uint64_t left_out_count;    /**< out: targets measured in one face only, left out */
} tc_field_check_result;

#ifdef TC_STATIC_ASSERT
TC_STATIC_ASSERT(sizeof(tc_field_observation) == 32, "tc_field_observation is 32 bytes");
TC_STATIC_ASSERT(offsetof(tc_field_observation, azimuth_deg) == 8, "angles after the target");
TC_STATIC_ASSERT(offsetof(tc_field_observation, distance_mm) == 24, "distance after the angles");
TC_STATIC_ASSERT(offsetof(tc_field_check_result, uncertainty) == 32, "uncertainties at 32");
TC_STATIC_ASSERT(offsetof(tc_field_check_result, targets) == 368, "arrays after the matrix");
TC_STATIC_ASSERT(sizeof(tc_field_check_result) == 368 + 3 * sizeof(void*) + 24,
                 "tc_field_check_result is 368 bytes, three pointers and three counts");
#endif

/** Solves the six values from count observations with the reading
 * uncertainties angle_sigma_arcsec and distance_sigma_mm (standard
 * uncertainties of one reading; 1.0 and 0.005 are typical). The tracker is
 * not changed: put the estimate in place with tc_tracker_update_rzt(out->rzt)
 * and persist it with tc_prm_update_rzt. TC_OK when solved; a target measured
 * in one face only is then left out and counted in left_out_count. Otherwise
 * *out is left as it was and tc_last_error_message() says why, naming the
 * observation (counted from 1) or what the survey lacks:
 * TC_E_FIELD_SURVEY_TOO_SMALL (no observations, fewer than 3 targets in both
 * faces), TC_E_FIELD_SURVEY_INSEPARABLE (names the values the layout cannot
 * separate), TC_E_INVALID_ARGUMENT (a non-finite or unusable reading, a face
 * measured twice, uncertainties not positive and finite, a reserved field not
 * 0), TC_E_BUFFER_TOO_SMALL (target_capacity below the targets used),
 * TC_E_FIELD_CHECK_NOT_CONVERGED, TC_E_NULL_ARGUMENT, TC_E_MISALIGNED,
 * TC_E_OVERLAP (an output array overlaps the observations or another). */
TC_API int32_t tc_field_check_solve(tc_tracker* tracker, const tc_field_observation* observations,
                                    size_t count, double angle_sigma_arcsec,
                                    double distance_sigma_mm, tc_field_check_result* out);
/** @} */

#ifdef __cplusplus
}
#endif

#endif
