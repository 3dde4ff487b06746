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
#include <string_view>

#include "params/param_text.h"
#include "params/prm_fields.h"
#include "params/prm_format.h"
#include "params/prm_layout.h"
#include "platform/platform.h"
#include "platform/text_lines.h"
#include "trackercomp/load_finding.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

namespace ZORVIN {

namespace {

using prm_detail::PrmStore;
using ZORVIN::PrmTable;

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

std::string number(double value) {
  std::string text;
  tcparams::appendNumber(text, "%.9g", value);
  return text;
}

// What a load found, with the file's line numbers. Made only for a caller
// that asks for findings; every call is on a path a clean file never takes,
// so a load that finds nothing counts no lines.
class PrmFindings {
 public:
  PrmFindings(std::vector<LoadFinding>& out, std::string file, std::string_view text,
              const ZORVIN::TokenReader& in)
      : out_(out), file_(std::move(file)), text_(text), in_(in) {}

  void add(int line, const char* kind, std::string message) {
    out_.push_back({file_, line, kind, std::move(message)});
  }
  // The line of the value just read.
  int lineOfLastRead() const {
    const std::size_t at = in_.position();
    return tcplat::lineAt(text_, at == 0 ? 0 : at - 1);
  }
  std::string_view lastWord() const {
    std::size_t begin = in_.position();
    while (begin > 0 && !tcplat::isTextSpace(text_[begin - 1])) --begin;
    return tcplat::wordAt(text_, begin, in_.position() - begin + 40);
  }

  // The reader could not take the item at its position: either a word that
  // is no number stands there, or the file has ended. The reader stops at
  // such a word, so only the first one is recorded; every later item is
  // missing for the same reason. `endIsNote`: the file may end here.
  void unreadable(const std::string& item, bool endIsNote) {
    if (stuck_) return;
    stuck_ = true;
    stuckFinding_ = out_.size();
    std::size_t at = tcplat::nextWordAt(text_, in_.position());
    if (at < text_.size()) {
      // A number that runs into letters ("0.0I2") gave the value before its
      // digits; the word as it stands is what to show.
      const std::size_t stop = at;
      const bool inside = at == in_.position() && at > 0 && !tcplat::isTextSpace(text_[at - 1]);
      while (inside && at > 0 && !tcplat::isTextSpace(text_[at - 1])) --at;
      const std::string taken =
          inside ? "; the reader takes " + tcplat::quotedWord(text_.substr(at, stop - at)) +
                       " for the value before and stops at " +
                       tcplat::quotedWord(tcplat::wordAt(text_, stop))
                 : std::string("; the reader stops at it");
      add(tcplat::lineAt(text_, at), kFindingError,
          item + ": " + tcplat::quotedWord(tcplat::wordAt(text_, at)) + " is not a number" +
              taken + ", so this and every value after it keep their earlier value (0 in a "
              "fresh load)");
    } else if (endIsNote) {
      add(tcplat::lastWordLine(text_), kFindingNote,
          "the file ends before " + item +
              "; lines 52 and 53 take their defaults (birdbath temperatures 80, coefficients 0, "
              "optical reference 0)");
    } else {
      add(tcplat::lastWordLine(text_), kFindingError,
          "the file ends before " + item + "; the values from there on are not in the file");
    }
  }
  bool stuck() const { return stuck_; }
  // A table count after the reader stopped: the load fails there, for the
  // reason already found.
  void failsAt(const std::string& item) {
    if (stuckFinding_ < out_.size()) {
      out_[stuckFinding_].kind = kFindingError;
      out_[stuckFinding_].message += "; the load fails at " + item;
    }
  }

 private:
  std::size_t stuckFinding_ = static_cast<std::size_t>(-1);
  std::vector<LoadFinding>& out_;
  std::string file_;
  std::string_view text_;
  const ZORVIN::TokenReader& in_;
  bool stuck_ = false;
};

std::string fixedItem(int line, int k) {
  return "line " + std::to_string(line) + " value " + std::to_string(k) + " (" +
         ZORVIN::prmLineMeaning(line) + ")";
}

// Recording is a parameter of the type, so a load without findings is the
// plain load, compiled without a test for them.
template <bool kRecord>
class PrmLoader final : public tcparams::PrmVisitor {
 public:
  PrmLoader(PrmStore& store, PrmFindings* findings) : store_(store), findings_(findings) {}

  int headerToken(int index, const std::optional<std::string>& token) override {
    if (!token) {
      static const char* const names[4] = {"the version", "the carried text", "the device number",
                                           "the B-spline identifier"};
      if (kRecord) {
        findings_->unreadable("header token " + std::to_string(index + 1) + " (" + names[index] +
                                  ")",
                              false);
      }
      return kResultOk;
    }
    switch (index) {
      case 0: {
        // The version text converts as atof would: its leading number, or 0.
        double version = 0.0;
        ZORVIN::TokenReader number(*token);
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
    const ZORVIN::PrmField* field = ZORVIN::prmFieldAt(line, k);
    if (kRecord) noteFixedValue(line, k, value, field);
    if (field != nullptr) {
      stored = tcparams::loadedValue(*field, value, stored);
      if (kRecord && value) noteRepair(*field, line, k, *value, stored);
    } else if (value) {
      stored = *value;
    }
  }

  void countRefused(PrmTable table, bool consumed) override {
    if (!kRecord) return;
    const std::string name = ZORVIN::prmTableName(table);
    if (findings_->stuck()) {
      findings_->failsAt("the " + name + " count");
      return;
    }
    const std::string range = std::to_string(ZORVIN::prmMinimumTableCount(table)) + " to " +
                              std::to_string(ZORVIN::kPrmMaxTableCount);
    if (consumed) {
      findings_->add(findings_->lineOfLastRead(), kFindingError,
                     name + " count: found " + tcplat::quotedWord(findings_->lastWord()) +
                         ", but it must be a number from " + range + "; the load fails");
      return;
    }
    findings_->unreadable(name + " count (a number from " + range + ")", false);
    findings_->failsAt("this count");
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
    if (kRecord && (!first || !second)) {
      findings_->unreadable(std::string(ZORVIN::prmTableName(table)) + " pair " +
                                std::to_string(index),
                            false);
    }
  }

  void levelTail(PrmTable table, int k, int /*tailLength*/, std::optional<float> value) override {
    if (!value) {
      static const char* const names[5] = {"limit 1", "limit 2", "scale", "level parameter 1",
                                           "level parameter 2"};
      if (kRecord) {
        findings_->unreadable(std::string(ZORVIN::prmTableName(table)) + " " + names[k], false);
      }
      return;
    }
    const bool isX = table == PrmTable::kLevelX;
    if (k < 3) {
      std::vector<float>& raw = isX ? store_.levelXRaw : store_.levelYRaw;
      raw[raw.size() - 3 + static_cast<std::size_t>(k)] = *value;
    } else {
      (isX ? store_.levelXParameters : store_.levelYParameters)[k - 3] = *value;
    }
  }

  int separator(PrmTable table, const std::optional<std::string>& token) override {
    if (kRecord && !token) {
      findings_->unreadable(std::string("the separator word after the ") +
                                ZORVIN::prmTableName(table),
                            false);
    }
    return kResultOk;
  }

  void taggedSection(ZORVIN::TokenReader& in) override {
    std::string token;
    while (in.readString(token, tcparams::kTaggedTokenWidth)) {
      if (token == "[rztslope]") {
        const int line = kRecord ? findings_->lineOfLastRead() : 0;
        for (int k = 0; k < 2; ++k) {
          float& slope = store_.rztSlope[k];
          const bool read = in.readFloat(slope);
          const float value = slope;
          // Written as a negated test so that a NaN is refused as well.
          if (!(slope >= kMinRztSlope && slope <= kMaxRztSlope)) slope = 0.0f;
          if (kRecord && (!read || !(value == slope))) {
            findings_->add(line, kFindingRepair,
                           "[rztslope] value " + std::to_string(k) + " " +
                               (read ? number(value) + " is out of range" : "is missing") +
                               "; the load uses " + number(slope));
          }
        }
        store_.rztSlopeFlag = true;
      } else if (token == "[cte]") {
        if (!in.readDouble(store_.cteFromFile) && kRecord) {
          findings_->add(findings_->lineOfLastRead(), kFindingRepair,
                         "[cte] has no number after it; the CTE keeps its earlier value (0 in a "
                         "fresh load)");
        }
      }
    }
  }

 private:
  void noteFixedValue(int line, int k, std::optional<float> value,
                      const ZORVIN::PrmField* field) {
    if (!value) {
      // The file may end after line 51; lines 52 and 53 have rules for it.
      const bool mayEnd = line > 51 && field != nullptr;
      findings_->unreadable(fixedItem(line, k), mayEnd);
      return;
    }
    // The reader takes nan, inf and numbers past a float's range (as
    // infinity); every correction that uses such a value gives NaN.
    if (!std::isfinite(*value)) {
      findings_->add(findings_->lineOfLastRead(), kFindingNote,
                     fixedItem(line, k) + ": " + tcplat::quotedWord(findings_->lastWord()) +
                         " is not a finite number; the load keeps it, and every correction "
                         "that uses it gives NaN");
    }
  }

  // A value the load's rule replaced, or one whose users take a default.
  void noteRepair(const ZORVIN::PrmField& field, int line, int k, float read, float loaded) {
    using ZORVIN::PrmLoadRule;
    const int j = k - field.slot.index;
    // Only what is found is spelt out; a value the rule kept costs a compare.
    const auto unit = [&] {
      return *field.unit != '\0' ? std::string(" ") + field.unit : std::string();
    };
    const auto at = [&] { return findings_->lineOfLastRead(); };
    switch (field.load) {
      case PrmLoadRule::kKeep:
      case PrmLoadRule::kZeroWhenMissing:
        return;
      case PrmLoadRule::kClampedTemperature:
      case PrmLoadRule::kCoefficientOrZero:
        if (read == loaded) return;
        findings_->add(at(), kFindingRepair,
                       "line " + std::to_string(line) + " " + field.label + std::to_string(j) +
                           ": " + number(read) + " is out of range; the load uses " +
                           number(loaded));
        return;
      case PrmLoadRule::kDefaultWhenUnset:
        if (read == loaded) return;
        findings_->add(at(), kFindingRepair,
                       "line " + std::to_string(line) + " " + field.label + " is " +
                           number(read) + " (not set); the load uses " + number(loaded) + unit());
        return;
      case PrmLoadRule::kKeepDefaultInUse: {
        const float used = tcparams::valueInUse(field, loaded);
        if (read == used) return;
        findings_->add(at(), kFindingRepair,
                       "line " + std::to_string(line) + " value " + std::to_string(k) + " is " +
                           number(read) + " (not set); the " + field.label + " uses " +
                           number(used));
        return;
      }
    }
  }

  PrmStore& store_;
  PrmFindings* findings_;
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
  int levelParams = levelParamsInFile ? 1 : 0;
  return loadPrmFile(path, levelParams, nullptr);
}

int CPrmManager::OpenFileWithFindings(const wchar_t* path, int& levelParams,
                                      std::vector<LoadFinding>& findings) {
  return loadPrmFile(path, levelParams, &findings);
}

int CPrmManager::loadPrmFile(const wchar_t* path, int& levelParams,
                             std::vector<LoadFinding>* findings) {
  try {
    std::string nativePath;
    std::string bytes;
    const auto refuse = [&](int result, const char* why, int line = 0) {
      if (findings != nullptr) findings->push_back({nativePath, line, kFindingError, why});
      return result;
    };
    // A file that does not open has no content to find anything in; the
    // result says it.
    if (!tcparams::readParameterFile(path, nativePath, bytes)) return kResultFileOpenFailed;
    if (bytes.empty()) return refuse(kResultNotLoaded, "the file is empty");
    if (const std::size_t at = tcplat::longLineAt(bytes); at != std::string::npos) {
      if (findings != nullptr) {
        findings->push_back(
            {nativePath, tcplat::lineAt(bytes, at), kFindingError, tcplat::longLineMessage()});
      }
      return kResultNotLoaded;
    }
    // Read with the other layout, every value after the first level table
    // shifts by two places and the load would still succeed.
    std::size_t separatorEnd = 0;
    const tcparams::LevelLayout layout = tcparams::detectLevelLayout(bytes, &separatorEnd);
    if (levelParams < 0) {
      levelParams = static_cast<int>(layout);
      if (layout == tcparams::LevelLayout::kUnknown && findings != nullptr) {
        findings->push_back({nativePath, 0, kFindingNote,
                             "the file does not show whether its level tails carry the level "
                             "parameter pairs; it is read without them"});
      }
    }
    const bool levelParamsInFile = levelParams > 0;
    if (layout != tcparams::LevelLayout::kUnknown &&
        (layout == tcparams::LevelLayout::kFiveValueTails) != levelParamsInFile) {
      return refuse(kResultNotLoaded,
                    levelParamsInFile
                        ? "level X table: the level-table layout contradicts the load: the tails "
                          "carry no level parameter pairs (three values), but the load was asked "
                          "for five"
                        : "level X table: the level-table layout contradicts the load: the tails "
                          "carry the level parameter pairs (five values), but the load was asked "
                          "for three",
                    separatorEnd > 0 ? tcplat::lineAt(bytes, separatorEnd - 1) : 0);
    }

    PrmStore scratch;
    std::wstring name;
    try {
      scratch = store_;
      name = path;
    } catch (const std::bad_alloc&) {
      return refuse(kResultNoStorage, "no storage for the load");
    }

    ZORVIN::TokenReader in(bytes);
    int walked = kResultOk;
    if (findings != nullptr) {
      PrmFindings recorder(*findings, nativePath, bytes, in);
      PrmLoader<true> loader(scratch, &recorder);
      walked = tcparams::walkPrmFile(in, levelParamsInFile, loader);
    } else {
      PrmLoader<false> loader(scratch, nullptr);
      walked = tcparams::walkPrmFile(in, levelParamsInFile, loader);
    }
    if (walked != kResultOk) return walked;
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
