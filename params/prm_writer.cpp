// Rewriting the PRM file with the values the library maintains, and the
// updates that persist field-procedure results through it.
//
// The rewrite walks the existing file item by item and prints each one in
// the file's layout, taking the maintained values from the store and
// copying the others (reprinted, so their text is normalised). The new file
// is built whole in memory and then replaces the old one in a single atomic
// step beside it: a failed rewrite leaves the tracker's file as it was.
//
// A value the existing file lacks or holds malformed is written as the
// store holds it, which is what the last load kept for that place: the
// rewrite never makes up a value, and a file the reader accepted can always
// be rewritten.
#include "params/param_text.h"
#include "params/prm_fields.h"
#include "params/prm_format.h"
#include "platform/text_lines.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

namespace ZORVIN {

namespace {

using prm_detail::PrmStore;
using ZORVIN::PrmTable;

class PrmRewriter final : public tcparams::PrmVisitor {
 public:
  explicit PrmRewriter(const PrmStore& store) : store_(store) {}

  const std::string& text() const { return out_; }
  const std::string& headerText(int index) const { return header_[index]; }

  int headerToken(int index, const std::optional<std::string>& token) override {
    if (!token) return kResultNotLoaded;  // no longer a PRM file
    header_[index] = *token;
    out_ += *token;
    out_ += '\n';
    return kResultOk;
  }

  void fixedValue(int line, int k, std::optional<float> value) override {
    const ZORVIN::PrmLine& layout = ZORVIN::prmLine(line);
    float written = value.value_or(store_.values[line][k]);
    if (const ZORVIN::PrmField* field = ZORVIN::prmFieldAt(line, k)) {
      written = tcparams::rewrittenValue(*field, k - field->slot.index, store_, written);
    }
    appendValue(ZORVIN::prmValueConversion(layout, k), written, k + 1 == layout.count);
  }

  int tableCount(PrmTable, int count) override {
    tcparams::appendNumber(out_, "%i", count);
    out_ += '\n';
    return kResultOk;
  }

  void tablePair(PrmTable table, int index, std::optional<float> first,
                 std::optional<float> second) override {
    const auto i = static_cast<std::size_t>(index);
    const bool encoder = table == PrmTable::kAzimuth || table == PrmTable::kElevation;
    const std::vector<float>& firstColumn = table == PrmTable::kAzimuth     ? store_.azTable
                                            : table == PrmTable::kElevation ? store_.elTable
                                            : table == PrmTable::kLevelX    ? store_.levelXRaw
                                                                            : store_.levelYRaw;
    const std::vector<float>& secondColumn = encoder                       ? firstColumn
                                             : table == PrmTable::kLevelX ? store_.levelXCalibrated
                                                                          : store_.levelYCalibrated;
    appendValue("%f", first.value_or(storedAt(firstColumn, encoder ? 2 * i : i)), false);
    appendValue("%f", second.value_or(storedAt(secondColumn, encoder ? 2 * i + 1 : i)), true);
  }

  void levelTail(PrmTable table, int k, int tailLength, std::optional<float> value) override {
    const std::vector<float>& raw =
        table == PrmTable::kLevelX ? store_.levelXRaw : store_.levelYRaw;
    float written = value.value_or(storedAt(raw, raw.size() - 3 + static_cast<std::size_t>(k)));
    if (k >= 3) {
      written = (table == PrmTable::kLevelX ? store_.levelXParameters
                                            : store_.levelYParameters)[k - 3];
    }
    appendValue("%f", written, k + 1 == tailLength);
  }

  int separator(PrmTable table, const std::optional<std::string>& token) override {
    if (table == PrmTable::kLevelX) {
      if (!token) return kResultNotLoaded;
      separatorX_ = *token;
    }
    // A file that ends right after the level Y table still needs that
    // separator to load again; it is the same kind of word as level X's.
    out_ += token.value_or(separatorX_);
    out_ += '\n';
    return kResultOk;
  }

  // The slope section takes the store's pair; every other line of the
  // section is copied from its first word on.
  void taggedSection(ZORVIN::TokenReader& in) override {
    for (;;) {
      in.skipWhitespace();
      if (in.atEnd()) break;
      std::string token;
      in.readString(token, tcparams::kTaggedTokenWidth);
      if (token == "[rztslope]") {
        float ignored = 0.0f;
        in.readFloat(ignored);
        in.readFloat(ignored);
        out_ += "[rztslope] ";
        appendValue("%f", store_.rztSlope[0], false);
        appendValue("%f", store_.rztSlope[1], true);
      } else {
        out_ += token;
        out_ += in.readRestOfLine();
      }
    }
  }

 private:
  static float storedAt(const std::vector<float>& table, std::size_t i) {
    return i < table.size() ? table[i] : 0.0f;
  }

  void appendValue(const char* conversion, float value, bool last) {
    tcparams::appendNumber(out_, conversion, static_cast<double>(value));
    out_ += last ? '\n' : '\t';
  }

  const PrmStore& store_;
  std::string out_;
  std::string header_[ZORVIN::kPrmHeaderTokenCount];
  std::string separatorX_;
};

}  // namespace

int CPrmManager::TrackerPrmFileCopy() {
  if (!loaded_) return kResultNotLoaded;
  try {
    std::string nativePath;
    std::string bytes;
    bool mark = false;
    if (!tcparams::readParameterFile(fileName_.c_str(), nativePath, bytes, &mark)) {
      return kResultFileOpenFailed;
    }
    // The loads refuse such a file; a rewrite would carry the line over.
    if (tcplat::longLineAt(bytes) != std::string::npos) return kResultFileOpenFailed;
    ZORVIN::TokenReader in(bytes);
    PrmRewriter rewriter(store_);
    if (const int result = tcparams::walkPrmFile(in, levelParamsInFile_, rewriter)) return result;
    // The store takes the texts as the file holds them now.
    store_.carriedText = rewriter.headerText(1);
    store_.deviceNumber = rewriter.headerText(2);
    store_.splineId = rewriter.headerText(3);
    return tcparams::replaceWithText(nativePath, rewriter.text(), mark) ? kResultOk
                                                                  : kResultFileOpenFailed;
  } catch (...) {
    return kResultFileOpenFailed;
  }
}

int CPrmManager::updateRzt(const float* values, int count) {
  using namespace kinematic;
  if (values == nullptr || count < 1) return kResultInvalidArgument;
  // Seven values make a complete update (the seventh is line 13's home
  // offset); a caller that passes fewer has no more than that many to read,
  // so only those are taken and the rest keep their stored values. The
  // check reports three angles (degrees) and three lengths.
  float* f = store_.calibrationFactors;
  if (count > 5) f[kEntryTiltLength] = values[5];
  f[kEntryAzimuthTanConst] = tcparams::toRadians(values[0]);
  if (count > 1) f[kEntryAzimuthOffsetLen] = values[1];
  if (count > 2) f[kEntryElevOffsetLen] = values[2];
  if (count > 3) f[kEntryAzimuthSecConst] = tcparams::toRadians(values[3]);
  if (count > 4) f[kEntryElevConst] = tcparams::toRadians(values[4]);
  if (count > 6) store_.homeOffsetToWrite = values[6];
  return TrackerPrmFileCopy();
}

int CPrmManager::updateOnePointRZT(const float* values) {
  using namespace kinematic;
  if (!loaded_) return kResultNotLoaded;
  if (values == nullptr) return kResultInvalidArgument;
  store_.calibrationFactors[kEntryAzimuthSecConst] = tcparams::toRadians(values[0]);
  store_.calibrationFactors[kEntryElevConst] = tcparams::toRadians(values[1]);
  return TrackerPrmFileCopy();
}

int CPrmManager::DefaultRZTRecovery() {
  if (!loaded_) return kResultNotLoaded;
  tcparams::restoreKinematicDefaults(store_);
  return TrackerPrmFileCopy();
}

int CPrmManager::updateADMDistParam(float* p) {
  if (p == nullptr) return kResultNullBuffer;
  for (int i = 0; i < ZORVIN::kAdmDistanceParamCount; ++i) {
    tcparams::at(store_, tcparams::admDistanceParam(i)) = p[i];
  }
  return TrackerPrmFileCopy();
}

int CPrmManager::updateAdmUserParam(float* p) {
  if (!loaded_) return kResultNotLoaded;
  if (p == nullptr) return kResultNullBuffer;
  // Line 50 holds the user parameters in reverse order.
  for (int k = 0; k < ZORVIN::kAdmUserParamCount; ++k) {
    tcparams::at(store_, tcparams::kAdmUserParams, ZORVIN::kAdmUserParamCount - 1 - k) = p[k];
  }
  return TrackerPrmFileCopy();
}

int CPrmManager::updateBirdBathCalib(float v, int index) {
  if (!loaded_) return kResultNotLoaded;
  if (index == 0) {
    store_.calibrationFactors[kinematic::kEntryBirdbathCalib] = v;
  } else if (index == 1 || index == 2) {
    tcparams::at(store_, tcparams::kHomeDistanceOffsets, index - 1) += v;
    store_.homePositions[index][2] -= static_cast<double>(v);
  }
  return TrackerPrmFileCopy();
}

int CPrmManager::updateBirdBathCalibTemp(float v, int index) {
  if (!loaded_) return kResultNotLoaded;
  if (index >= 0 && index < ZORVIN::kBirdbathValueCount) {
    tcparams::at(store_, tcparams::kBirdbathTemperatures, index) = v;
  }
  return TrackerPrmFileCopy();
}

int CPrmManager::updateBirdBathOffset(float v) {
  tcparams::at(store_, tcparams::kBirdbathOffset) = v;
  return TrackerPrmFileCopy();
}

int CPrmManager::setAdmTargetOffset(float v) {
  tcparams::at(store_, tcparams::kAdmTargetOffset) = v;
  return TrackerPrmFileCopy();
}

int CPrmManager::setLevelXParameters(float first, float second) {
  if (!loaded_) return kResultNotLoaded;
  store_.levelXParameters[0] = first;
  store_.levelXParameters[1] = second;
  return TrackerPrmFileCopy();
}

int CPrmManager::setLevelYParameters(float first, float second) {
  if (!loaded_) return kResultNotLoaded;
  store_.levelYParameters[0] = first;
  store_.levelYParameters[1] = second;
  return TrackerPrmFileCopy();
}

int CPrmManager::setKXBirdbathOffset(float v) {
  if (!loaded_) return kResultNotLoaded;
  tcparams::at(store_, tcparams::kKxBirdbathOffset) = v;
  store_.homePositions[0][2] = static_cast<double>(v);
  return TrackerPrmFileCopy();
}

}  // namespace ZORVIN
