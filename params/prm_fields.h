// What every fixed value of a PRM file means, written once.
//
// prm_format.h says where the values stand (the walk of the file, how many
// values a line has and how each is printed); this table says what they are.
// A row covers one value or a run of consecutive values of one line that
// share a meaning: the named place of its first value, its name, the rule
// the load applies to it, where a rewrite takes it from, and the entry of
// the kinematic block it fills (with the unit it has in the file and in the
// block). Values no row covers are kept: loaded as read, reprinted by a
// rewrite, used by nothing.
//
// The loader, the rewriter, the manager's accessors (through the named
// places below), the tool's line names and `prm check`'s repair rules all
// read this one table, so a new firmware value or a unit fix is one row.
#ifndef TRACKERCOMP_PARAMS_PRM_FIELDS_H
#define TRACKERCOMP_PARAMS_PRM_FIELDS_H

#include <cstddef>
#include <optional>
#include <string>

#include "trackercomp/kinematic_block.h"
#include "trackercomp/prm_manager.h"

namespace tcparams {

// Value `index` (from 0) of fixed line `line` (1 .. 53).
struct PrmSlot {
  int line;
  int index;
  constexpr PrmSlot operator+(int k) const { return {line, index + k}; }
};

// ---- named places ----------------------------------------------------------------
// Where a name stands for several values, it names the first of them and the
// comment gives the count.
constexpr PrmSlot kAzimuthServoGains{1, 0};     // 4, also the INI's servo lines
constexpr PrmSlot kElevationServoGains{2, 0};   // 4
constexpr PrmSlot kBirdbathOffset{3, 2};
constexpr PrmSlot kAzimuthTrackGains{5, 0};     // 4
constexpr PrmSlot kElevationTrackGains{6, 0};   // 4
// The home angle offset is kept negated, elevation first.
constexpr PrmSlot kHomeAngleOffsetAzimuth{13, 0};
constexpr PrmSlot kHomeAngleOffsetElevation{13, 1};
constexpr PrmSlot kPositionCriteria{14, 0};     // 2
constexpr PrmSlot kT2V{15, 0};
constexpr PrmSlot kTrackThreshold{15, 1};
constexpr PrmSlot kPhotoFactors{16, 0};         // 4
constexpr PrmSlot kMaxPhotoIntensity{17, 0};    // 4
constexpr PrmSlot kTrackerSLimits{19, 0};       // 4
constexpr PrmSlot kStsSLimits{20, 0};           // 4
constexpr PrmSlot kAzimuthTanConstant{21, 0};   // degrees
constexpr PrmSlot kPhotoFactor2{24, 1};
constexpr PrmSlot kPhotoFactor3{24, 3};
constexpr PrmSlot kPhotoFactorInput2{25, 1};
constexpr PrmSlot kPhotoFactorInput3{25, 3};
constexpr PrmSlot kKinematicLine{27, 0};        // 11, see the table
constexpr PrmSlot kHomePosition0{28, 0};
constexpr PrmSlot kKxBirdbathOffset{28, 1};
constexpr PrmSlot kHarmonics{31, 0};            // 6
constexpr PrmSlot kElevationAxisAngle{32, 0};   // degrees
constexpr PrmSlot kAdmDistanceParams{37, 0};    // 2, then 4 on each of lines 38 to 40
constexpr PrmSlot kHomePositions12{37, 2};      // 4: angles of home positions 1 and 2
constexpr PrmSlot kHomeDistanceOffsets{38, 4};  // 2
constexpr PrmSlot kJogOffset{39, 4};
constexpr PrmSlot kLinearInput1{39, 5};
constexpr PrmSlot kAdmReferencePair{40, 0};     // 2, also ADM distance parameters 10, 11
constexpr PrmSlot kCutoffBase{40, 4};
constexpr PrmSlot kLinearInput2{40, 5};
constexpr PrmSlot kAdmRotationCoefs{41, 0};     // 6
constexpr PrmSlot kRztDefaults{42, 0};          // 6
constexpr PrmSlot kIntensityBreakpoints{43, 0}; // 2
constexpr PrmSlot kAdmIntensityParams{44, 0};   // 4 on each of lines 44 to 46
// Line 50 holds the ADM user parameters 3, 2, 1, 0 in this order.
constexpr PrmSlot kAdmUserParams{50, 0};        // 4
constexpr PrmSlot kAbcInitialOffset{50, 0};     // user 3
constexpr PrmSlot kAdmTempThreshold{50, 1};     // user 2
constexpr PrmSlot kAdmLinearA{50, 2};           // user 1
constexpr PrmSlot kAdmLinearB{50, 3};           // user 0
constexpr PrmSlot kAdmJogOffset{48, 0};         // 2
constexpr PrmSlot kAdmTargetOffset{49, 0};
constexpr PrmSlot kThermalRateBreakpoint{51, 0};
constexpr PrmSlot kMaxWaitTime{51, 1};
constexpr PrmSlot kThermalFactors{51, 2};       // 2
constexpr PrmSlot kBirdbathTemperatures{52, 0}; // 3
constexpr PrmSlot kBirdbathCoefficients{52, 3}; // 3
constexpr PrmSlot kOpticalReference{53, 0};     // 8

// Counts the accessors hand out.
constexpr int kAdmDistanceParamCount = 14;
constexpr int kAdmIntensityParamCount = 12;
constexpr int kAdmRotationCoefCount = 6;
constexpr int kAdmUserParamCount = 4;
constexpr int kOpticalReferenceCount = 8;
constexpr int kBirdbathValueCount = 3;  // temperatures, and as many coefficients

// The value at a place of a store.
inline float& at(ZORVIN::prm_detail::PrmStore& store, PrmSlot slot, int k = 0) {
  return store.values[static_cast<std::size_t>(slot.line)][static_cast<std::size_t>(slot.index + k)];
}
inline float at(const ZORVIN::prm_detail::PrmStore& store, PrmSlot slot, int k = 0) {
  return store.values[static_cast<std::size_t>(slot.line)][static_cast<std::size_t>(slot.index + k)];
}
// The ADM distance parameter i (0 .. 13): two on line 37, four on each of
// lines 38 to 40.
constexpr PrmSlot admDistanceParam(int i) {
  return i < 2 ? kAdmDistanceParams + i
               : PrmSlot{kAdmDistanceParams.line + 1 + (i - 2) / 4, (i - 2) % 4};
}
// The ADM intensity parameter i (0 .. 11): four on each of lines 44 to 46.
constexpr PrmSlot admIntensityParam(int i) {
  return {kAdmIntensityParams.line + i / 4, i % 4};
}

// ---- the rows ----------------------------------------------------------------------

enum class LoadRule : unsigned char {
  kKeep,                // the file's value; when missing, what the store held
  kZeroWhenMissing,     // the file's value; when missing, 0
  kClampedTemperature,  // into [-20, 80] degrees Celsius; missing counts as too high
  kCoefficientOrZero,   // the file's value when within [0, 0.02], else 0
  kDefaultWhenUnset,    // as kKeep, then `unsetDefault` when the value is not set
  kKeepDefaultInUse,    // kept as read; what uses it takes `unsetDefault` when unset
};

enum class Rewrite : unsigned char {
  kCopied,             // the existing file's value, reprinted
  kStored,             // the store's value of the same place
  kKinematic,          // the kinematic block's entry
  kHomeOffsetToWrite,  // the home angle offset the store hands to the file
};

enum class KinematicUse : unsigned char {
  kNone,
  kFilledAtLoad,     // the load copies the value into the entry
  kFactoryDefault,   // the default recovery copies the value into the entry
};

struct PrmField {
  PrmSlot slot;
  int count;
  // What the values hold; several rows of one line may share a name.
  const char* name;
  // How a message names one value: the text before its number within the
  // row ("temperature " for "temperature 1"), or the name of what uses it.
  const char* label;
  LoadRule load;
  Rewrite rewrite;
  KinematicUse kinematicUse;
  int kinematicEntry;  // of the first value; the others follow in order
  bool degrees;        // degrees in the file, radians in the kinematic block
  float unsetDefault;
  const char* unit;    // of the value in the file, for messages ("" none)
};

// Every row, ordered by line and value.
const PrmField* prmFields(std::size_t& count);
// The row that covers a value, or nullptr when the value is kept.
const PrmField* prmFieldAt(int line, int k);

// What line n holds, in a few words ("kept" when nothing uses it).
const std::string& prmLineMeaning(int n);

// Magnitudes at or below this count as "not set" in the file.
bool isUnset(float value);

// The value a load stores at a value of a row, given what the file holds
// there (empty: missing or not a number) and what the store held.
float loadedValue(const PrmField& field, std::optional<float> read, float held);
// The value the users of a kKeepDefaultInUse value take.
float valueInUse(const PrmField& field, float stored);

// Copies the values of every kFilledAtLoad row into the kinematic block,
// in radians where the file has degrees.
void fillKinematicBlock(ZORVIN::prm_detail::PrmStore& store);
// Copies the factory defaults (line 42) into the kinematic block.
void restoreKinematicDefaults(ZORVIN::prm_detail::PrmStore& store);
// The value a rewrite prints at value k of a row.
float rewrittenValue(const PrmField& field, int k, const ZORVIN::prm_detail::PrmStore& store,
                     float fromFile);

}  // namespace tcparams

#endif
