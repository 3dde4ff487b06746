// The named places of a PRM file's fixed values, and the rules of their rows
// applied to the parameter store.
//
// The rows themselves (what each value is: its name, load rule, rewrite
// source, kinematic entry and unit) are public, in "trackercomp/prm_format.h"
// (prmFields()). This header names the places the loader, the rewriter and
// the manager's accessors address, and applies a row's rules to the store.
// Every reader of the rows (those, the tool's line names and `prm check`)
// reads the one table, so a new firmware value or a unit fix is one row.
#ifndef TRACKERCOMP_PARAMS_PRM_FIELDS_H
#define TRACKERCOMP_PARAMS_PRM_FIELDS_H

#include <cstddef>
#include <optional>
#include <string>

#include "trackercomp/kinematic_block.h"
#include "trackercomp/prm_format.h"
#include "trackercomp/prm_manager.h"

namespace tcparams {

// ---- named places ----------------------------------------------------------------
// Where a name stands for several values, it names the first of them and the
// comment gives the count.
constexpr ZORVIN::PrmSlot kAzimuthServoGains{1, 0};     // 4, also the INI's servo lines
constexpr ZORVIN::PrmSlot kElevationServoGains{2, 0};   // 4
constexpr ZORVIN::PrmSlot kBirdbathOffset{3, 2};
constexpr ZORVIN::PrmSlot kAzimuthTrackGains{5, 0};     // 4
constexpr ZORVIN::PrmSlot kElevationTrackGains{6, 0};   // 4
// The home angle offset is kept negated, elevation first.
constexpr ZORVIN::PrmSlot kHomeAngleOffsetAzimuth{13, 0};
constexpr ZORVIN::PrmSlot kHomeAngleOffsetElevation{13, 1};
constexpr ZORVIN::PrmSlot kPositionCriteria{14, 0};     // 2
constexpr ZORVIN::PrmSlot kT2V{15, 0};
constexpr ZORVIN::PrmSlot kTrackThreshold{15, 1};
constexpr ZORVIN::PrmSlot kPhotoFactors{16, 0};         // 4
constexpr ZORVIN::PrmSlot kMaxPhotoIntensity{17, 0};    // 4
constexpr ZORVIN::PrmSlot kTrackerSLimits{19, 0};       // 4
constexpr ZORVIN::PrmSlot kStsSLimits{20, 0};           // 4
constexpr ZORVIN::PrmSlot kAzimuthTanConstant{21, 0};   // degrees
constexpr ZORVIN::PrmSlot kPhotoFactor2{24, 1};
constexpr ZORVIN::PrmSlot kPhotoFactor3{24, 3};
constexpr ZORVIN::PrmSlot kPhotoFactorInput2{25, 1};
constexpr ZORVIN::PrmSlot kPhotoFactorInput3{25, 3};
constexpr ZORVIN::PrmSlot kKinematicLine{27, 0};        // 11, see the table
constexpr ZORVIN::PrmSlot kHomePosition0{28, 0};
constexpr ZORVIN::PrmSlot kKxBirdbathOffset{28, 1};
constexpr ZORVIN::PrmSlot kHarmonics{31, 0};            // 6
constexpr ZORVIN::PrmSlot kElevationAxisAngle{32, 0};   // degrees
constexpr ZORVIN::PrmSlot kAdmDistanceParams{37, 0};    // 2, then 4 on each of lines 38 to 40
constexpr ZORVIN::PrmSlot kHomePositions12{37, 2};      // 4: angles of home positions 1 and 2
constexpr ZORVIN::PrmSlot kHomeDistanceOffsets{38, 4};  // 2
constexpr ZORVIN::PrmSlot kJogOffset{39, 4};
constexpr ZORVIN::PrmSlot kLinearInput1{39, 5};
constexpr ZORVIN::PrmSlot kAdmReferencePair{40, 0};     // 2, also ADM distance parameters 10, 11
constexpr ZORVIN::PrmSlot kCutoffBase{40, 4};
constexpr ZORVIN::PrmSlot kLinearInput2{40, 5};
constexpr ZORVIN::PrmSlot kAdmRotationCoefs{41, 0};     // 6
constexpr ZORVIN::PrmSlot kRztDefaults{42, 0};          // 6
constexpr ZORVIN::PrmSlot kIntensityBreakpoints{43, 0}; // 2
constexpr ZORVIN::PrmSlot kAdmIntensityParams{44, 0};   // 4 on each of lines 44 to 46
// Line 50 holds the ADM user parameters 3, 2, 1, 0 in this order.
constexpr ZORVIN::PrmSlot kAdmUserParams{50, 0};        // 4
constexpr ZORVIN::PrmSlot kAbcInitialOffset{50, 0};     // user 3
constexpr ZORVIN::PrmSlot kAdmTempThreshold{50, 1};     // user 2
constexpr ZORVIN::PrmSlot kAdmLinearA{50, 2};           // user 1
constexpr ZORVIN::PrmSlot kAdmLinearB{50, 3};           // user 0
constexpr ZORVIN::PrmSlot kAdmJogOffset{48, 0};         // 2
constexpr ZORVIN::PrmSlot kAdmTargetOffset{49, 0};
constexpr ZORVIN::PrmSlot kThermalRateBreakpoint{51, 0};
constexpr ZORVIN::PrmSlot kMaxWaitTime{51, 1};
constexpr ZORVIN::PrmSlot kThermalFactors{51, 2};       // 2
constexpr ZORVIN::PrmSlot kBirdbathTemperatures{52, 0}; // 3
constexpr ZORVIN::PrmSlot kBirdbathCoefficients{52, 3}; // 3
constexpr ZORVIN::PrmSlot kOpticalReference{53, 0};     // 8

// The value at a place of a store.
inline float& at(ZORVIN::prm_detail::PrmStore& store, ZORVIN::PrmSlot slot, int k = 0) {
  return store.values[static_cast<std::size_t>(slot.line)][static_cast<std::size_t>(slot.index + k)];
}
inline float at(const ZORVIN::prm_detail::PrmStore& store, ZORVIN::PrmSlot slot, int k = 0) {
  return store.values[static_cast<std::size_t>(slot.line)][static_cast<std::size_t>(slot.index + k)];
}
// The ADM distance parameter i (0 .. 13): two on line 37, four on each of
// lines 38 to 40.
constexpr ZORVIN::PrmSlot admDistanceParam(int i) {
  return i < 2 ? kAdmDistanceParams + i
               : ZORVIN::PrmSlot{kAdmDistanceParams.line + 1 + (i - 2) / 4, (i - 2) % 4};
}
// The ADM intensity parameter i (0 .. 11): four on each of lines 44 to 46.
constexpr ZORVIN::PrmSlot admIntensityParam(int i) {
  return {kAdmIntensityParams.line + i / 4, i % 4};
}

// ---- the rules of the rows ------------------------------------------------------------

// Magnitudes at or below this count as "not set" in the file.
bool isUnset(float value);

// The value a load stores at a value of a row, given what the file holds
// there (empty: missing or not a number) and what the store held.
float loadedValue(const ZORVIN::PrmField& field, std::optional<float> read, float held);
// The value the users of a kKeepDefaultInUse value take.
float valueInUse(const ZORVIN::PrmField& field, float stored);

// Copies the values of every kFilledAtLoad row into the kinematic block,
// in radians where the file has degrees.
void fillKinematicBlock(ZORVIN::prm_detail::PrmStore& store);
// Copies the factory defaults (line 42) into the kinematic block.
void restoreKinematicDefaults(ZORVIN::prm_detail::PrmStore& store);
// The value a rewrite prints at value k of a row.
float rewrittenValue(const ZORVIN::PrmField& field, int k,
                     const ZORVIN::prm_detail::PrmStore& store, float fromFile);

}  // namespace tcparams

#endif
