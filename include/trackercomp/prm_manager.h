/// @file
/// The parameter manager of one tracker.
///
/// CPrmManager loads the tracker's PRM parameter file into memory, hands its
/// values out, takes the results of field procedures (RZT check, birdbath
/// calibration, ADM parameter changes) and rewrites the PRM file with them,
/// rewrites the tracker INI file "svtcker.ini" with servo and photo-sensor
/// gains, and loads the ADM B-spline file that belongs to the PRM file.
///
/// Contract:
/// - Operations return 0 on success or a code of "trackercomp/result_codes.h";
///   nothing throws. Out-parameters are written only on success.
/// - Most accessors answer kResultNotLoaded (304) until OpenFile succeeds.
///   A failed OpenFile changes nothing: the manager keeps what it held.
/// - Every rewrite (PRM or INI) builds the complete new file in memory and
///   replaces the target atomically; when that fails the target keeps its old
///   content byte for byte and the operation returns kResultFileOpenFailed.
/// - No locks: the caller serialises the operations of one manager. Rewrites
///   of different files may run at the same time (each uses a temporary file
///   of its own beside its target).
/// - Copying is forbidden: a manager owns its tables and is held by pointer.
///
/// Units: angles in the kinematic block are radians, the PRM file keeps the
/// RZT angles in degrees; ADM distances in millimetres.
#ifndef TRACKERCOMP_PRM_MANAGER_H
#define TRACKERCOMP_PRM_MANAGER_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "trackercomp/export.h"
#include "trackercomp/load_finding.h"
#include "trackercomp/records.h"

namespace ZORVIN {

/// A servo parameter block: the four gains of one INI servo line, in the order
/// they appear there and in values 0 to 3 of the PRM servo lines.
/// A servo parameter block.
struct PIDBLK {
  /// The four gains, in INI order.
  float value[4];
};

/// Tracker types. 40, 50 and 60 use the keyed INI form; every other value
/// (the listed 1, 10, 20, 30 and any unknown one) the positional form.
enum TRACKER_TYPE {
  TRACKER_TYPE_1 = 1,
  TRACKER_TYPE_10 = 10,
  TRACKER_TYPE_20 = 20,
  TRACKER_TYPE_30 = 30,
  TRACKER_TYPE_40 = 40,
  TRACKER_TYPE_50 = 50,
  TRACKER_TYPE_60 = 60,
};

namespace prm_detail {

/// Highest value count of a fixed PRM line (line 27 has 11).
constexpr int kMaxValuesPerLine = 11;
constexpr int kFixedLineCount = 53;

/// Everything a PRM load fills or derives. A load builds a new one of these
/// and takes it over only when the whole file was read, so a failed load
/// leaves the manager's values as they were. Internal to the library: the
/// driver sees the values only through CPrmManager's accessors.
struct PrmStore {
  /// Header tokens as they stand in the file (8-bit text).
  float versionNumber = 0.0f;
  std::string carriedText;
  std::string deviceNumber;
  std::string splineId;

  /// values[n][k] is value k of fixed line n (1..53); row 0 is unused.
  std::array<std::array<float, kMaxValuesPerLine>, kFixedLineCount + 1> values{};

  /// Encoder tables: pairs (angle in degrees, error in arcseconds), flattened.
  std::vector<float> azTable;
  std::vector<float> elTable;
  /// Level tables: raw column of n + 3 floats (n raw values, the two range
  /// limits, the scale) and calibrated column of n floats.
  std::vector<float> levelXRaw;
  std::vector<float> levelXCalibrated;
  std::vector<float> levelYRaw;
  std::vector<float> levelYCalibrated;
  float levelXParameters[2] = {0.0f, 0.0f};
  float levelYParameters[2] = {0.0f, 0.0f};

  float rztSlope[2] = {0.0f, 0.0f};
  bool rztSlopeFlag = false;
  double cteFromFile = 0.0;

  /// Derived at load (some follow later updates, see the update operations).
  float calibrationFactors[24] = {};
  double homePositions[3][3] = {};
  F_VECTOR2 homeAngleOffset = {0.0f, 0.0f};
  float homeOffsetToWrite = 0.0f;

  /// Fixed at load: they do not follow later changes of their sources.
  F_VECTOR2 inPosition = {0.0f, 0.0f};
  F_VECTOR4 trackerSLimits = {0.0f, 0.0f, 0.0f, 0.0f};
  F_VECTOR4 stsSLimits = {0.0f, 0.0f, 0.0f, 0.0f};
  float rztTolerance[6] = {};
  F_VECTOR2 admReference = {0.0f, 0.0f};
  float admCutoffBase = 0.0f;
  float admLinearCoefs[3] = {};
  float resetDistance = 0.0f;
};

}  // namespace prm_detail

/// The parameter manager of one tracker (see the contract above). Accessors return 0, or 304 before a successful OpenFile and 25 for a null buffer unless their line says otherwise; P(n, k) is value k of fixed line n of the PRM file.
class TRACKERCOMP_API CPrmManager {
 public:
  /// An empty manager: nothing loaded.
  CPrmManager();
  ~CPrmManager();  ///< calls Destroy()
  CPrmManager(const CPrmManager&) = delete;
  CPrmManager& operator=(const CPrmManager&) = delete;

  /// Releases every table and returns the manager to its initial state.
  void Destroy();

  // ---- loading ---------------------------------------------------------------
  /// Loads a PRM file. levelParamsInFile: the level table tails carry the
  /// level parameter pairs (five values instead of three). Results: 0; 301
  /// when the file does not open (or its path has no native form); 304 when
  /// it is empty, has a line longer than 1 MB (no PRM line is; the file is
  /// then not read), a table count is out of range, or the file's own layout
  /// contradicts the flag beyond doubt (see detectLevelParamsInFile in
  /// "trackercomp/prm_layout.h"; where the file leaves doubt the flag
  /// decides); 10 or 304 when storage is not obtained. On failure nothing
  /// changes.
  int OpenFile(const wchar_t* path, bool levelParamsInFile);
  /// Loads as OpenFile(path, levelParams > 0) does, with the same results,
  /// and appends to `findings` what the reader found, with the file's line
  /// numbers: "error" for a value it could not read (a word where a number
  /// belongs, a file that ends before line 52) or a refusal, "repair" for a
  /// value a load rule replaced, "note" otherwise. A load that finds nothing
  /// appends nothing. levelParams: 1 or 0 as levelParamsInFile; negative:
  /// the layout is read from the file's own bytes (the file is read once)
  /// and levelParams becomes what the file showed (1, 0, or -1 when it does
  /// not show it; it is then read without pairs, with a note).
  int OpenFileWithFindings(const wchar_t* path, int& levelParams,
                           std::vector<LoadFinding>& findings);
  /// Loads the ADM B-spline file; its identifier must equal the PRM file's
  /// fourth header token. 0 (also for a segment count outside 1..199, which
  /// leaves no segments), 301 (also for a file with a line longer than 1 MB,
  /// which is not read), 812, 10.
  int OpenBSplineFile(const wchar_t* path);
  /// Loads as OpenBSplineFile does, with the same results, and appends to
  /// `findings` what the reader found: "error" for an identifier that is not
  /// the PRM file's, a value that is no number or a file cut short (the
  /// values from there on stay 0); "note" for a segment count outside 1..199.
  int OpenBSplineFileWithFindings(const wchar_t* path, std::vector<LoadFinding>& findings);

  // ---- accessors -------------------------------------------------------------
  /// The caller's buffer must hold 255 wide characters; 303 when the name
  /// (with its terminator) does not fit.
  int getFileName(wchar_t* name);
  /// The caller's buffer holds 16 wide characters; a longer device number is
  /// cut to 15 characters.
  int getDevNumber(wchar_t* number);
  /// Header token 3 (the device number) or 4 (the ADM B-spline identifier)
  /// as the file's bytes with a terminator, in a buffer of `capacity` bytes.
  /// 304 not loaded; 20 for another index or a null buffer; 303 when it
  /// does not fit.
  int getHeaderToken(int index, char* text, int capacity) const;
  /// The values of fixed line `line` (1 to 53) as loaded: `count` of them
  /// (at most 11) into `values`. 304 not loaded; 20 for another line or a
  /// null buffer.
  int getLineValues(int line, float* values, int& count) const;
  /// The version number (first header token).
  int getPRMFileVersionNumber(float& version);
  /// (P(14, 0), P(14, 1)).
  int getPosCriteria(F_VECTOR2& v);
  /// The in-position pair (P(14, 1), P(14, 0)).
  int getInPos(F_VECTOR2& v);
  /// P(15, 0).
  int getT2V(float& v);
  /// P(15, 1).
  int getTrackThreshold(float& v) const;
  /// The tracker S-limits, P(19, 0..3).
  int getTrackerSLimits(F_VECTOR4& v);
  /// The STS S-limits, P(20, 0..3).
  int getStsSLimits(F_VECTOR4& v);
  /// P(17, 0..3).
  int getMaxPhotoIntensity(F_VECTOR4& v);
  /// (P(24, 1), P(24, 3)), for CTracker::setPhotoFactor.
  int getPhotoFactor(F_VECTOR2& v);
  /// (P(16, 0), P(16, 1), P(24, 1), P(24, 3)), for CTracker::setPhotoFactors.
  int getPhotoFactors(F_VECTOR4& v);
  /// Also makes the next PRM rewrite write the handed-out offset into line 13.
  int getHomeAngleOffset(F_VECTOR2& v, int i);
  /// Stores (-v.x, v.y) as the home angle offset; `i` unused; writes no file.
  int setHomeAngleOffset(F_VECTOR2 v, int i);
  /// Home position index i is 0, 1 or 2 (20 otherwise).
  int getHomeAngles(F_VECTOR2& v, int i);
  /// Home position i (0, 1 or 2; 20 otherwise) as three floats.
  int getHomePosition(POLAR_REF& p, int i);
  /// The same three floats as the POLAR_REF form.
  int getHomePosition(CARTESIAN_REF& p, int i);
  /// Three records; works without a loaded file.
  int getHomePosition(POLAR_REF* p, int& count);
  /// 24 floats, angles in radians.
  int getCalibrationFactors(float* f, int& count);
  /// count = pairs; 2 * count floats (angle in degrees, error in arcseconds) into `t`.
  int getAzCalibrationTable(float* t, int& count);
  /// The azimuth table's 2 * count floats into `t` (size it with getAzParamSize).
  int getAzParam(float* t) const;
  /// Pairs of the azimuth encoder table (an output).
  int getAzParamSize(int& count) const;
  /// As getAzCalibrationTable, for the elevation encoder.
  int getElCalibrationTable(float* t, int& count);
  /// As getAzParam, for the elevation encoder.
  int getElParam(float* t) const;
  /// Pairs of the elevation encoder table (an output).
  int getElParamSize(int& count) const;
  /// raw: count + 3 floats; calibrated: count floats.
  int getLevelXParam(float* raw, float* calibrated) const;
  /// Breakpoints of the level X table (an output).
  int getLevelXParamSize(unsigned int& n) const;
  /// The level X parameter pair (0, 0 unless the file carries it).
  void getLevelXParameters(float& first, float& second);
  /// As getLevelXParam, for level Y.
  int getLevelYParam(float* raw, float* calibrated) const;
  /// Breakpoints of the level Y table (an output; may be 0).
  int getLevelYParamSize(unsigned int& n) const;
  /// The level Y parameter pair.
  void getLevelYParameters(float& first, float& second);
  /// The level range limits.
  int getLevelLmts(F_VECTOR2& v);
  /// True unless the level X table has exactly one breakpoint.
  bool IsLevelCalibrated();
  /// Three floats.
  int getResetDistance(float* d, int& count) const;
  /// Six floats.
  int getRZTTolerance(float* t) const;
  /// The "[rztslope]" pair; `flag` says whether the file carried it.
  int getRZTCompSlopeValues(bool& flag, float& first, float& second);
  /// Stores the slope pair and its flag; writes no file.
  int setRZTCompSlopeValues(bool flag, float first, float second);
  /// The "[cte]" value (0 when absent); works without a load.
  double getCTE() const;
  /// P(39, 4); 0 before a load.
  float getJogOffset() const;
  /// P(39, 4) as a double.
  int getVirtualLLevelOffset(double* v);
  /// P(28, 1); 0 always.
  int getKXBirdbathOffset(float& v);
  /// 14, 12 and 6 floats.
  int getADMDistParam(float* p, int& count);
  /// count = 12: P(44, 0..3), P(45, 0..3), P(46, 0..3).
  int getADMIntensityParam(float* p, int& count);
  /// count = 6: P(41, 0..5).
  int getADMRotCoefs(float* p, int& count);
  /// The ADM linear term (a, b) for CTracker::setADMLinearParam.
  int getADMLinearParam(float& first, float& second);
  /// Three floats.
  int getADMLinearCoefs(float* c) const;
  /// The ADM reference temperature reading, V.
  int getADMTempThreshold(float& t);
  /// The birdbath (ABC) initial offset, mm.
  float getABCInitialOffset();
  /// Four floats.
  int getAdmUserParam(float* p);
  /// P(51, 0), the thermal-rate breakpoint, V.
  int getADMThermRateBK(float& r);
  /// P(51, 1), the longest warm-up, hours.
  int getADMMaxWaitTime(float& t);
  /// (P(51, 2), P(51, 3)), for CTracker::setADMThermalParam.
  int getThermalFactors(float& first, float& second);
  /// (P(48, 0), P(48, 1)); 0 always.
  int getADMJogOffset(F_VECTOR2& v) const;
  /// P(49, 0), the target (SMR) offset, mm.
  float getAdmTargetOffset();
  /// (P(43, 0), P(43, 1)), the intensity breakpoints, V.
  int getIntnBreakpts(float& first, float& second);
  /// The ADM cutoff intensity (base + 0.15 in single precision), V.
  int admCutoffIntensity(float& v) const;
  /// The ADM reference pair (0.25, 0.1 where the file holds 0).
  int getADMRefValues(F_VECTOR2& v);
  /// The same pair as getADMRefValues.
  int getADMRefCriteria(F_VECTOR2& v);
  /// Six floats: temperatures and coefficients interleaved.
  int getBBCaliParam(float* p);
  /// Eight floats each; the setter writes no file.
  int getOpticalRefParameters(float* p);
  /// Stores P(53, 0..7) = p[0..7]; 20 for a null `p`.
  int setOpticalRefParameters(float* p);
  /// The caller's birdbath flag as 1 or 0 (the result itself).
  int getBirdbathCalibUpdateFlag();
  /// Sets the caller's birdbath flag; 0.
  int setBirdbathCalibUpdateFlag(bool flag);
  /// Segments of the loaded ADM B-spline file (an output; 0 without one).
  int getADMPiecewisePolyfitSize(int& count);
  /// count + 1 breakpoints and 4 * count coefficients (one breakpoint, 0, when
  /// no segments are loaded).
  int getADMPiecewisePolyfitFactors(float* breakpoints, float* coefficients);
  /// True once getADMPiecewisePolyfitFactors handed the segments out.
  bool isADMSplineFilePresent();
  /// The three photo-sensor gains UpdatePsdGainParamsInIniFile writes.
  void SetPsdGainParams(float first, float second, float third);

  // ---- updates that rewrite the PRM file -------------------------------------
  /// values: seven floats (angles 0, 3, 4 in degrees; lengths 1, 2, 5; value 6
  /// for the home angle offset line). Only the first `count` are read; the
  /// values a shorter array lacks keep what the store holds.
  int updateRzt(const float* values, int count);
  /// Two angles in degrees.
  int updateOnePointRZT(const float* values);
  /// Restores the default RZT values and rewrites the PRM file.
  int DefaultRZTRecovery();
  /// 14 floats, as getADMDistParam hands them out.
  int updateADMDistParam(float* p);
  /// Four floats, as getAdmUserParam hands them out.
  int updateAdmUserParam(float* p);
  /// Birdbath calibration value `index`, then a PRM rewrite.
  int updateBirdBathCalib(float value, int index);
  /// Birdbath calibration temperature `index`, then a PRM rewrite.
  int updateBirdBathCalibTemp(float value, int index);
  /// The birdbath offset (mm), then a PRM rewrite.
  int updateBirdBathOffset(float value);
  /// The target (SMR) offset (mm), then a PRM rewrite.
  int setAdmTargetOffset(float value);
  /// The level X pair, then a PRM rewrite (written only with five-value tails).
  int setLevelXParameters(float first, float second);
  /// The level Y pair, then a PRM rewrite.
  int setLevelYParameters(float first, float second);
  /// Birdbath offset of the tracker model, then a PRM rewrite.
  int setKXBirdbathOffset(float value);

  // ---- INI file (directory + "svtcker.ini") -----------------------------------
  /// Keyed form: servo lines from the store.
  int ReadNewIniFile(wchar_t* directory);
  /// Keyed form: the "[psdGain]" line from SetPsdGainParams' values.
  int UpdatePsdGainParamsInIniFile(wchar_t* directory);
  /// Stores one servo block (selectors 1-4, 9, 10: four values; 11, 12: value
  /// 2), rewrites the PRM file, then the INI file in the form the tracker
  /// type selects. Returns the PRM rewrite's code when that failed, else the
  /// INI rewrite's. Not loaded: stores the block, rewrites nothing, 304.
  int SetSystemParams(PIDBLK* block, int selector, wchar_t* directory, TRACKER_TYPE type);
  /// Reads the INI file (directory + "svtcker.ini") in the form the tracker
  /// type selects, as the rewrites read it, and appends what it finds, with
  /// the file's lines: "error" for a value that is not a number of the kind
  /// the rewrites read (a positional file with one is refused by its
  /// rewrite), "note" for a key line with fewer values than the rewrites
  /// read. Writes nothing. 0; 301 when the file cannot be read; 304 for a
  /// null directory; 10.
  int CheckIniFile(const wchar_t* directory, TRACKER_TYPE type, std::vector<LoadFinding>& findings);
  /// Selectors 1-4, 9, 10; others leave the block untouched.
  void GetSystemParams(PIDBLK* block, int selector);

 private:
  int loadPrmFile(const wchar_t* path, int& levelParams, std::vector<LoadFinding>* findings);
  int loadBSplineFile(const wchar_t* path, std::vector<LoadFinding>* findings);
  int TrackerPrmFileCopy();
  int TrackerIniFileCopy(wchar_t* directory);
  int rewriteKeyedIni(const wchar_t* directory, bool psdGainOperation);

  prm_detail::PrmStore store_;
  std::wstring fileName_;
  bool levelParamsInFile_ = false;
  bool loaded_ = false;

  /// Independent of the PRM load.
  std::int32_t splineCount_ = 0;
  std::vector<float> splineBreakpoints_;
  std::vector<float> splineCoefficients_;
  bool splinePresent_ = false;
  bool birdbathCalibUpdateFlag_ = false;
  float psdGain_[3] = {0.0f, 0.0f, 0.0f};
  float servoBlocks_[2][4] = {};
  float servoSingles_[2] = {0.0f, 0.0f};
};

}  // namespace ZORVIN

#endif
