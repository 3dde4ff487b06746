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
#include "params/prm_fields.h"
#include "params/prm_format.h"
#include "params/prm_layout.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

namespace ZORVIN {

namespace {

using prm_detail::PrmStore;
using tcparams::PrmTable;

constexpr float kMinRztSlope = -1000.0f;
constexpr float kMaxRztSlope = 100000.0f;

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
    const tcparams::PrmField* field = tcparams::prmFieldAt(line, k);
    if (field != nullptr) {
      stored = tcparams::loadedValue(*field, value, stored);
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
  PrmStore& store_;
};

// The values the store derives from the fixed lines once a file is read.
void deriveLoadValues(PrmStore& s) {
  using namespace tcparams;
  auto p = [&s](PrmSlot slot, int k = 0) { return at(s, slot, k); };

  fillKinematicBlock(s);
  // Entries 7 to 10: the photo factors times their inputs, negated.
  float* f = s.calibrationFactors;
  f[7] = -p(kPhotoFactors, 0) * p(kPhotoFactor2);
  f[8] = -p(kPhotoFactors, 1) * p(kPhotoFactor3);
  f[9] = -p(kPhotoFactors, 2) * p(kPhotoFactorInput2);
  f[10] = -p(kPhotoFactors, 3) * p(kPhotoFactorInput3);

  const double kxOffset = p(kKxBirdbathOffset);
  s.homePositions[0][0] = 0.0;
  s.homePositions[0][1] = p(kHomePosition0);
  s.homePositions[0][2] = kxOffset;
  s.homePositions[1][0] = p(kHomePositions12, 0);
  s.homePositions[1][1] = p(kHomePositions12, 1);
  s.homePositions[1][2] = kxOffset - static_cast<double>(p(kHomeDistanceOffsets, 0));
  s.homePositions[2][0] = p(kHomePositions12, 2);
  s.homePositions[2][1] = p(kHomePositions12, 3);
  s.homePositions[2][2] = kxOffset - static_cast<double>(p(kHomeDistanceOffsets, 1));

  s.homeAngleOffset = {-p(kHomeAngleOffsetElevation), -p(kHomeAngleOffsetAzimuth)};
  s.homeOffsetToWrite = p(kHomeAngleOffsetElevation);

  s.inPosition = {p(kPositionCriteria, 1), p(kPositionCriteria, 0)};
  s.trackerSLimits = {p(kTrackerSLimits, 0), p(kTrackerSLimits, 1), p(kTrackerSLimits, 2),
                      p(kTrackerSLimits, 3)};
  s.stsSLimits = {p(kStsSLimits, 0), p(kStsSLimits, 1), p(kStsSLimits, 2), p(kStsSLimits, 3)};
  // The RZT tolerances are values 3 and 6 to 10 of the kinematic line.
  const int toleranceSources[6] = {3, 6, 7, 8, 9, 10};
  for (int i = 0; i < 6; ++i) s.rztTolerance[i] = p(kKinematicLine, toleranceSources[i]);
  for (int k = 0; k < 2; ++k) {
    const PrmSlot slot = kAdmReferencePair + k;
    (k == 0 ? s.admReference.x : s.admReference.y) =
        valueInUse(*prmFieldAt(slot.line, slot.index), p(slot));
  }
  s.admCutoffBase = p(kCutoffBase);
  const float u = p(kAdmLinearA);
  s.admLinearCoefs[0] = u;
  s.admLinearCoefs[1] = u + p(kLinearInput1);
  s.admLinearCoefs[2] = u + p(kLinearInput2);
  s.resetDistance = -f[kinematic::kEntryBirdbathCalib];
}

}  // namespace

int CPrmManager::OpenFile(const wchar_t* path, bool levelParamsInFile) {
  try {
    std::string nativePath;
    std::string bytes;
    if (!tcparams::readParameterFile(path, nativePath, bytes)) return kResultFileOpenFailed;
    if (bytes.empty()) return kResultNotLoaded;
    // Read with the other layout, every value after the first level table
    // shifts by two places and the load would still succeed.
    const tcparams::LevelLayout layout = tcparams::detectLevelLayout(bytes);
    if (layout != tcparams::LevelLayout::kUnknown &&
        (layout == tcparams::LevelLayout::kFiveValueTails) != levelParamsInFile) {
      return kResultNotLoaded;
    }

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
