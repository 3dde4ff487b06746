// Lifecycle and accessors of the parameter manager.
//
// Accessors marked "loaded" in the header answer kResultNotLoaded before a
// PRM file is loaded. Every out-parameter is written only on success; a
// null buffer is refused (kResultNullBuffer, or kResultInvalidArgument where
// that has always been the answer) instead of being written through.
#include <algorithm>
#include <cmath>

#include "params/param_text.h"
#include "params/prm_fields.h"
#include "params/prm_format.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

namespace ZORVIN {

namespace {

// Room of the caller's buffers, terminator included.
constexpr std::size_t kFileNameCapacity = 255;
// Counts the terminator, so getDevNumber hands out at most 15 characters and cuts a longer device
// number without reporting it.
constexpr std::size_t kDeviceNumberCapacity = 16;
constexpr int kHomePositionCount = 3;
// Added to the ADM cutoff base, in single precision (volts).
constexpr float kCutoffIntensityMargin = 0.15f;

// Guards every indexed read of homePositions, so a negative index or 3 is refused before the array
// is touched.
bool isHomeIndex(int i) { return i >= 0 && i < kHomePositionCount; }

// The vector's size alone decides how much is written. The caller's buffer must already have that
// room, which is why the size getters exist beside the table getters.
void copyFloats(const std::vector<float>& from, float* to) {
  std::copy(from.begin(), from.end(), to);
}

// Azimuth and elevation tables are stored flat, two floats to a pair, so a vector of 10 floats is
// a table of 5 pairs.
int tableCount(const std::vector<float>& pairs) { return static_cast<int>(pairs.size() / 2); }

using namespace tcparams;

}  // namespace

// The manager starts unloaded; loadPrmFile sets loaded_ as its last step, after the store and the
// file name are in place.
CPrmManager::CPrmManager() = default;

CPrmManager::~CPrmManager() { Destroy(); }

// Returns the manager to its unloaded state. It matters before loading an unrelated file too: a
// load starts from a copy of the current store, so a value the new file lacks could otherwise
// carry over from the old one. The spline data and the birdbath flag are cleared here because
// loadPrmFile does not touch them.
void CPrmManager::Destroy() {
  // Move-assigning fresh members releases the old storage and allocates none.
  store_ = prm_detail::PrmStore();
  fileName_ = std::wstring();
  levelParamsInFile_ = false;
  loaded_ = false;
  splineCount_ = 0;
  splineBreakpoints_ = std::vector<float>();
  splineCoefficients_ = std::vector<float>();
  splinePresent_ = false;
  birdbathCalibUpdateFlag_ = false;
  std::fill(std::begin(psdGain_), std::end(psdGain_), 0.0f);
  for (auto& block : servoBlocks_) std::fill(std::begin(block), std::end(block), 0.0f);
  std::fill(std::begin(servoSingles_), std::end(servoSingles_), 0.0f);
}

// Needs no loaded file: with none, the name is empty and the caller gets just the terminator. A
// name of 254 characters still fits with its terminator; 255 is refused rather than cut.
int CPrmManager::getFileName(wchar_t* name) {
  if (name == nullptr) return kResultNullBuffer;
  if (fileName_.size() + 1 > kFileNameCapacity) return kResultFileNameCopyFailed;
  std::copy(fileName_.c_str(), fileName_.c_str() + fileName_.size() + 1, name);
  return kResultOk;
}

// Header tokens count from 1 here, while the loader counts them from 0: index 3 is its case 2
// (device number) and index 4 its default case (spline identifier). Unlike getDevNumber, a buffer
// that is too small is refused, so a 5-character token needs a capacity of at least 6.
int CPrmManager::getHeaderToken(int index, char* text, int capacity) const {
  if (!loaded_) return kResultNotLoaded;
  if (text == nullptr || (index != 3 && index != 4)) return kResultInvalidArgument;
  const std::string& token = index == 3 ? store_.deviceNumber : store_.splineId;
  if (capacity < 1 || token.size() >= static_cast<std::size_t>(capacity)) {
    return kResultFileNameCopyFailed;
  }
  std::copy(token.c_str(), token.c_str() + token.size() + 1, text);
  return kResultOk;
}

// Gives the values of one fixed line as the store holds them, after the load rules were applied.
// How many are written depends on the line, so the buffer must be large enough for the line asked
// for; count reports it afterwards.
int CPrmManager::getLineValues(int line, float* values, int& count) const {
  if (!loaded_) return kResultNotLoaded;
  if (values == nullptr || line < ZORVIN::kPrmFirstFixedLine || line > ZORVIN::kPrmLastFixedLine) {
    return kResultInvalidArgument;
  }
  const int n = ZORVIN::prmLine(line).count;
  for (int k = 0; k < n; ++k) values[k] = store_.values[line][k];
  count = n;
  return kResultOk;
}

int CPrmManager::getDevNumber(wchar_t* number) {
  if (!loaded_) return kResultNotLoaded;
  if (number == nullptr) return kResultNullBuffer;
  // Byte by byte, as the C locale reads 8-bit text, straight into the
  // caller's buffer: nothing to allocate, so nothing to fail.
  const std::size_t length = std::min(store_.deviceNumber.size(), kDeviceNumberCapacity - 1);
  for (std::size_t k = 0; k < length; ++k) {
    // The step through unsigned char keeps bytes above 127 positive: 0xE9 becomes 233, where a
    // signed char would be widened to a negative value first.
    number[k] = static_cast<wchar_t>(static_cast<unsigned char>(store_.deviceNumber[k]));
  }
  number[length] = L'\0';
  return kResultOk;
}

int CPrmManager::getPRMFileVersionNumber(float& version) {
  if (!loaded_) return kResultNotLoaded;
  version = store_.versionNumber;
  return kResultOk;
}

// Gives the two criteria in file order. getInPos gives the same pair swapped, because
// deriveLoadValues stores value 1 as x and value 0 as y; the two are not interchangeable.
int CPrmManager::getPosCriteria(F_VECTOR2& v) {
  if (!loaded_) return kResultNotLoaded;
  v = {at(store_, kPositionCriteria, 0), at(store_, kPositionCriteria, 1)};
  return kResultOk;
}

int CPrmManager::getInPos(F_VECTOR2& v) {
  if (!loaded_) return kResultNotLoaded;
  v = store_.inPosition;
  return kResultOk;
}

int CPrmManager::getT2V(float& v) {
  if (!loaded_) return kResultNotLoaded;
  v = at(store_, kT2V);
  return kResultOk;
}

int CPrmManager::getTrackThreshold(float& v) const {
  if (!loaded_) return kResultNotLoaded;
  v = at(store_, kTrackThreshold);
  return kResultOk;
}

int CPrmManager::getTrackerSLimits(F_VECTOR4& v) {
  if (!loaded_) return kResultNotLoaded;
  v = store_.trackerSLimits;
  return kResultOk;
}

int CPrmManager::getStsSLimits(F_VECTOR4& v) {
  if (!loaded_) return kResultNotLoaded;
  v = store_.stsSLimits;
  return kResultOk;
}

int CPrmManager::getMaxPhotoIntensity(F_VECTOR4& v) {
  if (!loaded_) return kResultNotLoaded;
  v = {at(store_, kMaxPhotoIntensity, 0), at(store_, kMaxPhotoIntensity, 1), at(store_, kMaxPhotoIntensity, 2),
       at(store_, kMaxPhotoIntensity, 3)};
  return kResultOk;
}

int CPrmManager::getPhotoFactor(F_VECTOR2& v) {
  if (!loaded_) return kResultNotLoaded;
  v = {at(store_, kPhotoFactor2), at(store_, kPhotoFactor3)};
  return kResultOk;
}

// The last two come from the separate slots that getPhotoFactor also reads, not from entries 2 and
// 3 of kPhotoFactors. Those entries go into calibration factors 9 and 10 at load.
int CPrmManager::getPhotoFactors(F_VECTOR4& v) {
  if (!loaded_) return kResultNotLoaded;
  v = {at(store_, kPhotoFactors, 0), at(store_, kPhotoFactors, 1), at(store_, kPhotoFactor2), at(store_, kPhotoFactor3)};
  return kResultOk;
}

// Reading has a side effect: it refreshes homeOffsetToWrite from the current x with the sign
// turned back. The load stores both offsets negated, so a file elevation offset of 0.5 is handed
// out as -0.5 and 0.5 is kept for writing.
int CPrmManager::getHomeAngleOffset(F_VECTOR2& v, int /*i*/) {
  if (!loaded_) return kResultNotLoaded;
  v = store_.homeAngleOffset;
  store_.homeOffsetToWrite = -store_.homeAngleOffset.x;
  return kResultOk;
}

// Only x changes sign on the way in, and homeOffsetToWrite is left as it was until the next
// getHomeAngleOffset. Setting x to 0.5 stores -0.5; the getter then returns -0.5 and makes the
// value to write 0.5.
int CPrmManager::setHomeAngleOffset(F_VECTOR2 v, int /*i*/) {
  if (!loaded_) return kResultNotLoaded;
  store_.homeAngleOffset = {-v.x, v.y};
  return kResultOk;
}

// Swaps the stored order: x takes element 1 of the triple and y element 0. For position 0 the load
// sets element 0 to zero, so y is 0 there.
int CPrmManager::getHomeAngles(F_VECTOR2& v, int i) {
  if (!loaded_) return kResultNotLoaded;
  if (!isHomeIndex(i)) return kResultInvalidArgument;
  v = {static_cast<float>(store_.homePositions[i][1]), static_cast<float>(store_.homePositions[i][0])};
  return kResultOk;
}

// The triples are kept in double because the load subtracts the distance offsets from the birdbath
// offset in double; they are narrowed to float only here.
int CPrmManager::getHomePosition(POLAR_REF& p, int i) {
  if (!loaded_) return kResultNotLoaded;
  if (!isHomeIndex(i)) return kResultInvalidArgument;
  const double* h = store_.homePositions[i];
  p = {static_cast<float>(h[0]), static_cast<float>(h[1]), static_cast<float>(h[2])};
  return kResultOk;
}

int CPrmManager::getHomePosition(CARTESIAN_REF& p, int i) {
  // The stored triple is polar; the Cartesian form hands it out unchanged.
  POLAR_REF polar;
  const int result = getHomePosition(polar, i);
  if (result == kResultOk) p = {polar.first, polar.second, polar.third};
  return result;
}

// Fills all three positions, so the array needs room for three entries whatever count holds on
// entry. It does not test loaded_.
int CPrmManager::getHomePosition(POLAR_REF* p, int& count) {
  if (p == nullptr) return kResultInvalidArgument;
  for (int i = 0; i < kHomePositionCount; ++i) {
    const double* h = store_.homePositions[i];
    p[i] = {static_cast<float>(h[0]), static_cast<float>(h[1]), static_cast<float>(h[2])};
  }
  count = kHomePositionCount;
  return kResultOk;
}

// Entries 7 to 10 are not plain file values: each is the negated product of two of them, computed
// at load. Inputs of 2 and 3 give -6.
int CPrmManager::getCalibrationFactors(float* f, int& count) {
  if (!loaded_) return kResultNotLoaded;
  if (f == nullptr) return kResultNullBuffer;
  std::copy(std::begin(store_.calibrationFactors), std::end(store_.calibrationFactors), f);
  count = kinematic::kBlockSize;
  return kResultOk;
}

// count is in pairs, but twice as many floats are written: a count of 5 means 10 floats. Ask
// getAzParamSize first to size the buffer.
int CPrmManager::getAzCalibrationTable(float* t, int& count) {
  if (!loaded_) return kResultNotLoaded;
  if (t == nullptr) return kResultNullBuffer;
  copyFloats(store_.azTable, t);
  count = tableCount(store_.azTable);
  return kResultOk;
}

int CPrmManager::getAzParam(float* t) const {
  if (!loaded_) return kResultNotLoaded;
  if (t == nullptr) return kResultNullBuffer;
  copyFloats(store_.azTable, t);
  return kResultOk;
}

int CPrmManager::getAzParamSize(int& count) const {
  if (!loaded_) return kResultNotLoaded;
  count = tableCount(store_.azTable);
  return kResultOk;
}

int CPrmManager::getElCalibrationTable(float* t, int& count) {
  if (!loaded_) return kResultNotLoaded;
  if (t == nullptr) return kResultNullBuffer;
  copyFloats(store_.elTable, t);
  count = tableCount(store_.elTable);
  return kResultOk;
}

int CPrmManager::getElParam(float* t) const {
  if (!loaded_) return kResultNotLoaded;
  if (t == nullptr) return kResultNullBuffer;
  copyFloats(store_.elTable, t);
  return kResultOk;
}

int CPrmManager::getElParamSize(int& count) const {
  if (!loaded_) return kResultNotLoaded;
  count = tableCount(store_.elTable);
  return kResultOk;
}

// The two buffers differ in length. For n breakpoints, calibrated receives n floats but raw
// receives n + 3, since the two limits and the scale follow the raw breakpoints. With n = 5 that
// is 5 and 8.
int CPrmManager::getLevelXParam(float* raw, float* calibrated) const {
  if (!loaded_) return kResultNotLoaded;
  if (raw == nullptr || calibrated == nullptr) return kResultNullBuffer;
  copyFloats(store_.levelXRaw, raw);
  copyFloats(store_.levelXCalibrated, calibrated);
  return kResultOk;
}

// Counts the calibrated values, because the raw vector is three longer than the number of
// breakpoints.
int CPrmManager::getLevelXParamSize(unsigned int& n) const {
  if (!loaded_) return kResultNotLoaded;
  n = static_cast<unsigned int>(store_.levelXCalibrated.size());
  return kResultOk;
}

// This pair is read only from files whose level tails have five values. A load with three-value
// tails leaves the earlier pair in the store.
void CPrmManager::getLevelXParameters(float& first, float& second) {
  first = store_.levelXParameters[0];
  second = store_.levelXParameters[1];
}

int CPrmManager::getLevelYParam(float* raw, float* calibrated) const {
  if (!loaded_) return kResultNotLoaded;
  if (raw == nullptr || calibrated == nullptr) return kResultNullBuffer;
  copyFloats(store_.levelYRaw, raw);
  copyFloats(store_.levelYCalibrated, calibrated);
  return kResultOk;
}

int CPrmManager::getLevelYParamSize(unsigned int& n) const {
  if (!loaded_) return kResultNotLoaded;
  n = static_cast<unsigned int>(store_.levelYCalibrated.size());
  return kResultOk;
}

void CPrmManager::getLevelYParameters(float& first, float& second) {
  first = store_.levelYParameters[0];
  second = store_.levelYParameters[1];
}

// The level X range limits, in calibrated units when they are raw counts
// (both beyond 10000): divided by the scale, negated when the calibration
// falls with the raw value, and handed out in ascending order. With fewer
// than two breakpoints the direction is unknown and taken as rising.
int CPrmManager::getLevelLmts(F_VECTOR2& v) {
  if (!loaded_) return kResultNotLoaded;
  const std::vector<float>& raw = store_.levelXRaw;
  const std::vector<float>& calibrated = store_.levelXCalibrated;
  const std::size_t n = calibrated.size();
  // The tail sits directly behind the n raw breakpoints: limits at n and n + 1, scale at n + 2.
  // Loading sizes the vector to n + 3, so these reads depend on the loaded_ test above.
  float lo = raw[n];
  float hi = raw[n + 1];
  if (std::fabs(lo) > 10000.0f && std::fabs(hi) > 10000.0f) {
    const float scale = raw[n + 2];
    // Equal first values count as falling. Example: limits -20000 and 30000, scale 1000,
    // calibrated values starting 5, -5 give a divisor of -1000, so 20 and -30, handed out as -30
    // and 20.
    const bool falling = n >= 2 && !(calibrated[1] > calibrated[0]);
    const float divisor = falling ? -scale : scale;
    lo = lo / divisor;
    hi = hi / divisor;
  }
  v = lo > hi ? F_VECTOR2{hi, lo} : F_VECTOR2{lo, hi};
  return kResultOk;
}

// Judged by the level X table alone: exactly one breakpoint means not calibrated.
bool CPrmManager::IsLevelCalibrated() { return store_.levelXCalibrated.size() != 1; }

// One stored distance is repeated for all three entries. The load derives it as the negated
// birdbath entry of the calibration factors.
int CPrmManager::getResetDistance(float* d, int& count) const {
  if (!loaded_) return kResultNotLoaded;
  if (d == nullptr) return kResultNullBuffer;
  d[0] = d[1] = d[2] = store_.resetDistance;
  count = 3;
  return kResultOk;
}

// The load fills six tolerances, taken from values 3 and 6 to 10 of the kinematic line, so the
// buffer needs room for six floats.
int CPrmManager::getRZTTolerance(float* t) const {
  if (!loaded_) return kResultNotLoaded;
  if (t == nullptr) return kResultNullBuffer;
  std::copy(std::begin(store_.rztTolerance), std::end(store_.rztTolerance), t);
  return kResultOk;
}

// A load that meets a [rztslope] section sets the flag and replaces slopes outside -1000 to
// 100000, NaN included, with 0. Without that section, the flag and slopes already in the store
// stay.
int CPrmManager::getRZTCompSlopeValues(bool& flag, float& first, float& second) {
  if (!loaded_) return kResultNotLoaded;
  flag = store_.rztSlopeFlag;
  first = store_.rztSlope[0];
  second = store_.rztSlope[1];
  return kResultOk;
}

int CPrmManager::setRZTCompSlopeValues(bool flag, float first, float second) {
  if (!loaded_) return kResultNotLoaded;
  store_.rztSlopeFlag = flag;
  store_.rztSlope[0] = first;
  store_.rztSlope[1] = second;
  return kResultOk;
}

double CPrmManager::getCTE() const { return store_.cteFromFile; }

// A plain float cannot carry a result code, so 0 stands for "not loaded" and cannot be told from a
// real offset of 0. getVirtualLLevelOffset reads the same slot and does report the difference.
float CPrmManager::getJogOffset() const { return loaded_ ? at(store_, kJogOffset) : 0.0f; }

int CPrmManager::getVirtualLLevelOffset(double* v) {
  if (!loaded_) return kResultNotLoaded;
  if (v == nullptr) return kResultNullBuffer;
  *v = static_cast<double>(at(store_, kJogOffset));
  return kResultOk;
}

int CPrmManager::getKXBirdbathOffset(float& v) {
  v = at(store_, kKxBirdbathOffset);
  return kResultOk;
}

int CPrmManager::getADMDistParam(float* p, int& count) {
  if (!loaded_) return kResultNotLoaded;
  if (p == nullptr) return kResultNullBuffer;
  for (int i = 0; i < kAdmDistanceParamCount; ++i) p[i] = at(store_, admDistanceParam(i));
  count = kAdmDistanceParamCount;
  return kResultOk;
}

// Each parameter has its own slot, looked up by index, unlike the rotation coefficients below,
// which are consecutive values of a single slot.
int CPrmManager::getADMIntensityParam(float* p, int& count) {
  if (!loaded_) return kResultNotLoaded;
  if (p == nullptr) return kResultNullBuffer;
  for (int i = 0; i < kAdmIntensityParamCount; ++i) p[i] = at(store_, admIntensityParam(i));
  count = kAdmIntensityParamCount;
  return kResultOk;
}

int CPrmManager::getADMRotCoefs(float* p, int& count) {
  if (!loaded_) return kResultNotLoaded;
  if (p == nullptr) return kResultNullBuffer;
  for (int k = 0; k < kAdmRotationCoefCount; ++k) p[k] = at(store_, kAdmRotationCoefs, k);
  count = kAdmRotationCoefCount;
  return kResultOk;
}

// Line 50 holds the ADM user parameters 3, 2, 1, 0 in this order.
int CPrmManager::getADMLinearParam(float& first, float& second) {
  if (!loaded_) return kResultNotLoaded;
  first = at(store_, kAdmLinearA);
  second = at(store_, kAdmLinearB);
  return kResultOk;
}

// Three values derived at load: the first value of getADMLinearParam, then that value plus each of
// two further inputs. A base of 2 with inputs 0.5 and 1 gives 2, 2.5 and 3.
int CPrmManager::getADMLinearCoefs(float* c) const {
  if (!loaded_) return kResultNotLoaded;
  if (c == nullptr) return kResultNullBuffer;
  std::copy(std::begin(store_.admLinearCoefs), std::end(store_.admLinearCoefs), c);
  return kResultOk;
}

int CPrmManager::getADMTempThreshold(float& t) {
  if (!loaded_) return kResultNotLoaded;
  t = at(store_, kAdmTempThreshold);
  return kResultOk;
}

float CPrmManager::getABCInitialOffset() { return at(store_, kAbcInitialOffset); }

int CPrmManager::getAdmUserParam(float* p) {
  if (p == nullptr) return kResultNullBuffer;
  // Reading backwards undoes the descending order in the file, so p[0] receives parameter 0. With
  // four parameters, p[0] takes value 3 of the line and p[3] takes value 0.
  for (int k = 0; k < kAdmUserParamCount; ++k) p[k] = at(store_, kAdmUserParams, kAdmUserParamCount - 1 - k);
  return kResultOk;
}

int CPrmManager::getADMThermRateBK(float& r) {
  if (!loaded_) return kResultNotLoaded;
  r = at(store_, kThermalRateBreakpoint);
  return kResultOk;
}

int CPrmManager::getADMMaxWaitTime(float& t) {
  if (!loaded_) return kResultNotLoaded;
  t = at(store_, kMaxWaitTime);
  return kResultOk;
}

int CPrmManager::getThermalFactors(float& first, float& second) {
  if (!loaded_) return kResultNotLoaded;
  first = at(store_, kThermalFactors, 0);
  second = at(store_, kThermalFactors, 1);
  return kResultOk;
}

int CPrmManager::getADMJogOffset(F_VECTOR2& v) const {
  v = {at(store_, kAdmJogOffset, 0), at(store_, kAdmJogOffset, 1)};
  return kResultOk;
}

float CPrmManager::getAdmTargetOffset() { return at(store_, kAdmTargetOffset); }

int CPrmManager::getIntnBreakpts(float& first, float& second) {
  if (!loaded_) return kResultNotLoaded;
  first = at(store_, kIntensityBreakpoints, 0);
  second = at(store_, kIntensityBreakpoints, 1);
  return kResultOk;
}

// The margin is added on each call and never stored, so the base stays as the file gave it: 0.5 is
// handed out as 0.65.
int CPrmManager::admCutoffIntensity(float& v) const {
  if (!loaded_) return kResultNotLoaded;
  v = store_.admCutoffBase + kCutoffIntensityMargin;
  return kResultOk;
}

// These went through valueInUse at load, so an unset file value is already replaced by its default
// here and may differ from what getLineValues shows.
int CPrmManager::getADMRefValues(F_VECTOR2& v) {
  if (!loaded_) return kResultNotLoaded;
  v = store_.admReference;
  return kResultOk;
}

int CPrmManager::getADMRefCriteria(F_VECTOR2& v) { return getADMRefValues(v); }

// The buffer needs two floats for each birdbath value; the pair for i = 1 lands in p[2] and p[3].
int CPrmManager::getBBCaliParam(float* p) {
  if (p == nullptr) return kResultInvalidArgument;
  // Each temperature followed by its coefficient.
  for (int i = 0; i < kBirdbathValueCount; ++i) {
    p[2 * i] = at(store_, kBirdbathTemperatures, i);
    p[2 * i + 1] = at(store_, kBirdbathCoefficients, i);
  }
  return kResultOk;
}

int CPrmManager::getOpticalRefParameters(float* p) {
  if (p == nullptr) return kResultInvalidArgument;
  for (int k = 0; k < kOpticalReferenceCount; ++k) p[k] = at(store_, kOpticalReference, k);
  return kResultOk;
}

// Writes straight into the fixed-line values of the store, so getOpticalRefParameters returns the
// new values at once.
int CPrmManager::setOpticalRefParameters(float* p) {
  if (p == nullptr) return kResultInvalidArgument;
  for (int k = 0; k < kOpticalReferenceCount; ++k) at(store_, kOpticalReference, k) = p[k];
  return kResultOk;
}

// Returns the flag itself as 1 or 0, not a result code. Loading a file leaves it unchanged;
// Destroy clears it.
int CPrmManager::getBirdbathCalibUpdateFlag() { return birdbathCalibUpdateFlag_ ? 1 : 0; }

int CPrmManager::setBirdbathCalibUpdateFlag(bool flag) {
  birdbathCalibUpdateFlag_ = flag;
  return kResultOk;
}

// The count can be 0 for a loaded file, and the breakpoint buffer still needs room for one value
// then.
int CPrmManager::getADMPiecewisePolyfitSize(int& count) {
  if (!loaded_) return kResultNotLoaded;
  count = splineCount_;
  return kResultOk;
}

// Both buffers must be given even when there are no segments, although coefficients is then left
// unwritten. Success also sets splinePresent_, so the call changes what isADMSplineFilePresent
// answers.
int CPrmManager::getADMPiecewisePolyfitFactors(float* breakpoints, float* coefficients) {
  if (!loaded_) return kResultNotLoaded;
  if (breakpoints == nullptr || coefficients == nullptr) return kResultNullBuffer;
  if (splineCount_ == 0) {
    // No segments: the one breakpoint the caller expects is 0.
    breakpoints[0] = 0.0f;
  } else {
    copyFloats(splineBreakpoints_, breakpoints);
    copyFloats(splineCoefficients_, coefficients);
  }
  splinePresent_ = true;
  return kResultOk;
}

bool CPrmManager::isADMSplineFilePresent() { return splinePresent_; }

}  // namespace ZORVIN
