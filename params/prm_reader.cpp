// Loading a PRM file into the parameter store, and the values derived from
// it at load.
//
// The load reads into a copy of the current store and takes the copy over
// only when the whole file was read: a file that fails halfway must not
// leave a mix of old and new values that a later rewrite would put into the
// PRM file. Values the file lacks or holds malformed keep what the store
// held, as they always have.
#include <cmath>
#include <new>

#include "params/param_text.h"
#include "params/prm_format.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

namespace ZORVIN {

namespace {

using prm_detail::PrmStore;
using tcparams::PrmTable;

// Birdbath calibration temperatures (degrees Celsius) and coefficients
// outside these ranges are sensor or entry faults.
constexpr float kMinBirdbathTemperature = -20.0f;
constexpr float kMaxBirdbathTemperature = 80.0f;
constexpr double kMaxBirdbathCoefficient = 0.02;
constexpr float kMinRztSlope = -1000.0f;
constexpr float kMaxRztSlope = 100000.0f;
// Magnitudes at or below this count as "not set" in the file.
constexpr double kUnsetMagnitude = 1e-20;

bool isUnset(float value) { return std::fabs(static_cast<double>(value)) <= kUnsetMagnitude; }

bool resizeTable(std::vector<float>& table, std::size_t size) {
  try {
    std::vector<float>(size, 0.0f).swap(table);
    return true;
  } catch (...) {
    return false;
  }
}

class PrmLoader final : public tcparams::PrmVisitor {
 public:
  explicit PrmLoader(PrmStore& store) : store_(store) {}

  int headerToken(int index, const std::optional<std::string>& token) override {
    if (!token) return kResultOk;
    switch (index) {
      case 0: {
        // The version text converts as atof would: its leading number, or 0.
        double version = 0.0;
        tcparams::TokenReader number(*token);
        store_.versionNumber = number.readDouble(version) ? static_cast<float>(version) : 0.0f;
        break;
      }
      case 1: store_.carriedText = *token; break;
      case 2: store_.deviceNumber = *token; break;
      default: store_.splineId = *token; break;
    }
    return kResultOk;
  }

  void fixedValue(int line, int k, std::optional<float> value) override {
    float& stored = store_.values[line][k];
    if (line == 52) {
      stored = checkedBirdbathValue(k, value);
    } else if (line == 53) {
      stored = value.value_or(0.0f);
    } else if (value) {
      stored = *value;
    }
  }

  int tableCount(PrmTable table, int count) override {
    const auto n = static_cast<std::size_t>(count);
    bool ok = true;
    switch (table) {
      case PrmTable::kAzimuth: ok = resizeTable(store_.azTable, 2 * n); break;
      case PrmTable::kElevation: ok = resizeTable(store_.elTable, 2 * n); break;
      case PrmTable::kLevelX:
        ok = resizeTable(store_.levelXRaw, n + 3) && resizeTable(store_.levelXCalibrated, n);
        break;
      case PrmTable::kLevelY:
        ok = resizeTable(store_.levelYRaw, n + 3) && resizeTable(store_.levelYCalibrated, n);
        break;
    }
    return ok ? kResultOk : kResultNotLoaded;
  }

  void tablePair(PrmTable table, int index, std::optional<float> first,
                 std::optional<float> second) override {
    const auto i = static_cast<std::size_t>(index);
    float* a = nullptr;
    float* b = nullptr;
    switch (table) {
      case PrmTable::kAzimuth: a = &store_.azTable[2 * i]; b = a + 1; break;
      case PrmTable::kElevation: a = &store_.elTable[2 * i]; b = a + 1; break;
      case PrmTable::kLevelX: a = &store_.levelXRaw[i]; b = &store_.levelXCalibrated[i]; break;
      case PrmTable::kLevelY: a = &store_.levelYRaw[i]; b = &store_.levelYCalibrated[i]; break;
    }
    if (first) *a = *first;
    if (second) *b = *second;
  }

  void levelTail(PrmTable table, int k, int /*tailLength*/, std::optional<float> value) override {
    if (!value) return;
    const bool isX = table == PrmTable::kLevelX;
    if (k < 3) {
      std::vector<float>& raw = isX ? store_.levelXRaw : store_.levelYRaw;
      raw[raw.size() - 3 + static_cast<std::size_t>(k)] = *value;
    } else {
      (isX ? store_.levelXParameters : store_.levelYParameters)[k - 3] = *value;
    }
  }

  int separator(PrmTable, const std::optional<std::string>&) override { return kResultOk; }

  void taggedSection(tcparams::TokenReader& in) override {
    std::string token;
    while (in.readString(token, tcparams::kTaggedTokenWidth)) {
      if (token == "[rztslope]") {
        for (float& slope : store_.rztSlope) {
          in.readFloat(slope);
          // Written as a negated test so that a NaN is refused as well.
          if (!(slope >= kMinRztSlope && slope <= kMaxRztSlope)) slope = 0.0f;
        }
        store_.rztSlopeFlag = true;
      } else if (token == "[cte]") {
        in.readDouble(store_.cteFromFile);
      }
    }
  }

 private:
  // Line 52: three temperatures, then three coefficients.
  static float checkedBirdbathValue(int k, std::optional<float> value) {
    if (k < 3) {
      if (value && *value >= kMinBirdbathTemperature && *value <= kMaxBirdbathTemperature) {
        return *value;
      }
      return (value && *value < kMinBirdbathTemperature) ? kMinBirdbathTemperature
                                                         : kMaxBirdbathTemperature;
    }
    if (value && static_cast<double>(*value) >= 0.0 &&
        static_cast<double>(*value) <= kMaxBirdbathCoefficient) {
      return *value;
    }
    return 0.0f;
  }

  PrmStore& store_;
};

// The values the store derives from the fixed lines once a file is read.
void deriveLoadValues(PrmStore& s) {
  auto p = [&s](int line, int k) { return s.values[line][k]; };
  using tcparams::toRadians;

  if (isUnset(p(51, 0))) s.values[51][0] = 0.03f;
  if (isUnset(p(51, 1))) s.values[51][1] = 1.0f;

  float* f = s.calibrationFactors;
  f[0] = p(27, 1);
  f[1] = p(27, 2);
  f[2] = p(15, 0);
  f[3] = toRadians(p(21, 0));
  f[4] = p(27, 4);
  f[5] = p(27, 5);
  f[6] = toRadians(p(27, 7));
  f[7] = -p(16, 0) * p(24, 1);
  f[8] = -p(16, 1) * p(24, 3);
  f[9] = -p(16, 2) * p(25, 1);
  f[10] = -p(16, 3) * p(25, 3);
  f[11] = p(27, 3);
  f[12] = p(27, 6);
  f[13] = p(27, 8);
  f[14] = p(27, 0);
  for (int i = 0; i < 6; ++i) f[15 + i] = p(31, i);
  f[21] = p(27, 10);
  f[22] = toRadians(p(32, 0));
  f[23] = toRadians(p(27, 9));

  const double kxOffset = p(28, 1);
  s.homePositions[0][0] = 0.0;
  s.homePositions[0][1] = p(28, 0);
  s.homePositions[0][2] = kxOffset;
  s.homePositions[1][0] = p(37, 2);
  s.homePositions[1][1] = p(37, 3);
  s.homePositions[1][2] = kxOffset - static_cast<double>(p(38, 4));
  s.homePositions[2][0] = p(37, 4);
  s.homePositions[2][1] = p(37, 5);
  s.homePositions[2][2] = kxOffset - static_cast<double>(p(38, 5));

  s.homeAngleOffset = {-p(13, 1), -p(13, 0)};
  s.homeOffsetToWrite = p(13, 1);

  s.inPosition = {p(14, 1), p(14, 0)};
  s.trackerSLimits = {p(19, 0), p(19, 1), p(19, 2), p(19, 3)};
  s.stsSLimits = {p(20, 0), p(20, 1), p(20, 2), p(20, 3)};
  const int toleranceSources[6] = {3, 6, 7, 8, 9, 10};
  for (int i = 0; i < 6; ++i) s.rztTolerance[i] = p(27, toleranceSources[i]);
  s.admReference = {isUnset(p(40, 0)) ? 0.25f : p(40, 0), isUnset(p(40, 1)) ? 0.1f : p(40, 1)};
  s.admCutoffBase = p(40, 4);
  const float u = p(50, 2);
  s.admLinearCoefs[0] = u;
  s.admLinearCoefs[1] = u + p(39, 5);
  s.admLinearCoefs[2] = u + p(40, 5);
  s.resetDistance = -f[14];
}

}  // namespace

int CPrmManager::OpenFile(const wchar_t* path, bool levelParamsInFile) {
  try {
    std::string nativePath;
    std::string bytes;
    if (!tcparams::readParameterFile(path, nativePath, bytes)) return kResultFileOpenFailed;
    if (bytes.empty()) return kResultNotLoaded;

    PrmStore scratch;
    std::wstring name;
    try {
      scratch = store_;
      name = path;
    } catch (const std::bad_alloc&) {
      return kResultNoStorage;
    }

    tcparams::TokenReader in(bytes);
    PrmLoader loader(scratch);
    if (const int result = tcparams::walkPrmFile(in, levelParamsInFile, loader)) return result;
    deriveLoadValues(scratch);

    store_ = std::move(scratch);
    fileName_ = std::move(name);
    levelParamsInFile_ = levelParamsInFile;
    loaded_ = true;
    return kResultOk;
  } catch (...) {
    return kResultNoStorage;
  }
}

}  // namespace ZORVIN
