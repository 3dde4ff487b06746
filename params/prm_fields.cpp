/*
 * Describes the values of the fixed PRM lines in one table and applies that table when a file is
 * loaded, used and rewritten. On loading, a row's rule turns the value read, or its absence, into
 * the value to store; the kinematic block is then filled from the store, so the values must be
 * stored first. On rewriting, the row says whether the number comes from the file, the store or
 * the block, where angles are turned back into degrees. Lookups by line and the readable line
 * names are derived from the same rows and built once, on first use.
 */
#include "params/prm_fields.h"

#include <array>
#include <cmath>
#include <new>

#include "params/param_text.h"
#include "params/prm_format.h"

namespace tcparams {

using ZORVIN::PrmField;
using ZORVIN::PrmKinematicUse;
using ZORVIN::PrmLoadRule;
using ZORVIN::PrmRewrite;
using ZORVIN::PrmSlot;
using ZORVIN::kAdmUserParamCount;
using ZORVIN::kBirdbathValueCount;
using ZORVIN::kOpticalReferenceCount;
using ZORVIN::prmFieldAt;
using ZORVIN::prmFields;
using ZORVIN::prmLine;
using ZORVIN::prmLineMeaning;

namespace {

using ZORVIN::prm_detail::PrmStore;

// Birdbath calibration temperatures (degrees Celsius) and coefficients
// outside these ranges are sensor or entry faults.
constexpr float kMinBirdbathTemperature = -20.0f;
constexpr float kMaxBirdbathTemperature = 80.0f;
constexpr double kMaxBirdbathCoefficient = 0.02;
// Zero and anything this close to it count as not set: 0 and -1e-25 do, 0.001 does not.
constexpr double kUnsetMagnitude = 1e-20;

// Rows made here have no kinematic use and entry -1. That entry must never become an index, and it
// does not, because the block is read and written only for rows whose use or rewrite rule is
// kinematic.
constexpr PrmField field(PrmSlot slot, int count, const char* name, PrmLoadRule load,
                         PrmRewrite rewrite, const char* label = nullptr, float unsetDefault = 0.0f,
                         const char* unit = "") {
  return {slot, count, name, label, load, rewrite, PrmKinematicUse::kNone, -1, false, unsetDefault,
          unit};
}
// A value that only names its place: read, reprinted, used by the accessors.
constexpr PrmField kept(PrmSlot slot, int count, const char* name) {
  return field(slot, count, name, PrmLoadRule::kKeep, PrmRewrite::kCopied);
}
// Written back from the store, so a change made there after loading reaches the file; a kept row
// reprints what the file had.
constexpr PrmField stored(PrmSlot slot, int count, const char* name) {
  return field(slot, count, name, PrmLoadRule::kKeep, PrmRewrite::kStored);
}
// Values that fill kinematic entries entry, entry + 1, ... at load; a
// rewrite takes them back from the block when `maintained`.
constexpr PrmField kinematic(PrmSlot slot, int count, int entry, bool degrees, bool maintained) {
  // When not maintained, the entry is filled at load but a rewrite copies the file's number, so
  // later changes to that entry do not reach the file.
  return {slot, count, "kinematic", nullptr, PrmLoadRule::kKeep,
          maintained ? PrmRewrite::kKinematic : PrmRewrite::kCopied, PrmKinematicUse::kFilledAtLoad,
          entry, degrees, 0.0f, degrees ? "deg" : ""};
}
// These rows name entries that maintained rows fill too. The separate use keeps them out of the
// load, where they would overwrite the file's current values; only a restore copies them.
constexpr PrmField factoryDefault(PrmSlot slot, int count, int entry, bool degrees) {
  return {slot, count, "RZT default values", nullptr, PrmLoadRule::kKeep, PrmRewrite::kCopied,
          PrmKinematicUse::kFactoryDefault, entry, degrees, 0.0f, degrees ? "deg" : ""};
}

// Names for the two flags, so that a row reads as !kDegrees or kMaintained instead of a bare true
// or false.
constexpr bool kDegrees = true;
constexpr bool kMaintained = true;

// Ordered by line and value. The kinematic block's interleave is the one of
// lines 15, 21, 27, 31 and 32; entries 7 to 10 are products of photo
// factors (see deriveLoadValues in prm_reader.cpp).
constexpr PrmField kFields[] = {
    stored(kAzimuthServoGains, 4, "azimuth servo gains"),
    stored(kElevationServoGains, 4, "elevation servo gains"),
    stored(kBirdbathOffset, 1, "birdbath offset"),
    stored(kAzimuthTrackGains, 4, "azimuth track gains"),
    stored(kElevationTrackGains, 4, "elevation track gains"),
    kept(kHomeAngleOffsetAzimuth, 1, "home angle offset"),
    field(kHomeAngleOffsetElevation, 1, "home angle offset", PrmLoadRule::kKeep,
          PrmRewrite::kHomeOffsetToWrite),
    kept(kPositionCriteria, 2, "position criteria"),
    kinematic(kT2V, 1, ZORVIN::kinematic::kEntryTiltLength, !kDegrees, kMaintained),
    kept(kTrackThreshold, 1, "track threshold"),
    kept(kPhotoFactors, 4, "photo factors"),
    kept(kMaxPhotoIntensity, 4, "maximum photo intensity"),
    kept(kTrackerSLimits, 4, "tracker S-limits"),
    kept(kStsSLimits, 4, "STS S-limits"),
    kinematic(kAzimuthTanConstant, 1, ZORVIN::kinematic::kEntryAzimuthTanConst, kDegrees,
              kMaintained),
    kept(kPhotoFactor2, 1, "photo factors 2, 3"),
    kept(kPhotoFactor3, 1, "photo factors 2, 3"),
    kept(kPhotoFactorInput2, 1, "photo factor inputs"),
    kept(kPhotoFactorInput3, 1, "photo factor inputs"),
    kinematic(kKinematicLine + 0, 1, ZORVIN::kinematic::kEntryBirdbathCalib, !kDegrees,
              kMaintained),
    kinematic(kKinematicLine + 1, 2, 0, !kDegrees, !kMaintained),
    kinematic(kKinematicLine + 3, 1, 11, !kDegrees, !kMaintained),
    kinematic(kKinematicLine + 4, 2, ZORVIN::kinematic::kEntryAzimuthOffsetLen, !kDegrees,
              kMaintained),
    kinematic(kKinematicLine + 6, 1, 12, !kDegrees, !kMaintained),
    kinematic(kKinematicLine + 7, 1, ZORVIN::kinematic::kEntryAzimuthSecConst, kDegrees,
              kMaintained),
    kinematic(kKinematicLine + 8, 1, 13, !kDegrees, !kMaintained),
    kinematic(kKinematicLine + 9, 1, ZORVIN::kinematic::kEntryElevConst, kDegrees, kMaintained),
    kinematic(kKinematicLine + 10, 1, 21, !kDegrees, !kMaintained),
    kept(kHomePosition0, 1, "home position 0"),
    stored(kKxBirdbathOffset, 1, "birdbath offset"),
    kinematic(kHarmonics, 6, ZORVIN::kinematic::kEntryAzHarmonicCos, !kDegrees, !kMaintained),
    kinematic(kElevationAxisAngle, 1, 22, kDegrees, !kMaintained),
    stored(kAdmDistanceParams, 2, "ADM distance parameters 0, 1"),
    stored(kHomePositions12, 4, "home positions 1, 2"),
    stored(admDistanceParam(2), 4, "ADM distance parameters 2 to 5"),
    stored(kHomeDistanceOffsets, 2, "home distance offsets"),
    stored(admDistanceParam(6), 4, "ADM distance parameters 6 to 9"),
    kept(kJogOffset, 1, "jog offset"),
    kept(kLinearInput1, 1, "linear input"),
    field(kAdmReferencePair + 0, 1, "ADM distance parameters 10 to 13",
          PrmLoadRule::kKeepDefaultInUse,
          PrmRewrite::kStored, "ADM reference pair", 0.25f),
    field(kAdmReferencePair + 1, 1, "ADM distance parameters 10 to 13",
          PrmLoadRule::kKeepDefaultInUse,
          PrmRewrite::kStored, "ADM reference pair", 0.1f),
    stored(kAdmReferencePair + 2, 2, "ADM distance parameters 10 to 13"),
    kept(kCutoffBase, 1, "cutoff base"),
    kept(kLinearInput2, 1, "linear input"),
    kept(kAdmRotationCoefs, 6, "ADM rotation coefficients"),
    factoryDefault(kRztDefaults + 0, 1, ZORVIN::kinematic::kEntryTiltLength, !kDegrees),
    factoryDefault(kRztDefaults + 1, 1, ZORVIN::kinematic::kEntryAzimuthTanConst, kDegrees),
    factoryDefault(kRztDefaults + 2, 2, ZORVIN::kinematic::kEntryAzimuthOffsetLen, !kDegrees),
    factoryDefault(kRztDefaults + 4, 1, ZORVIN::kinematic::kEntryAzimuthSecConst, kDegrees),
    factoryDefault(kRztDefaults + 5, 1, ZORVIN::kinematic::kEntryElevConst, kDegrees),
    kept(kIntensityBreakpoints, 2, "ADM intensity breakpoints"),
    kept(admIntensityParam(0), 4, "ADM intensity parameters 0 to 3"),
    kept(admIntensityParam(4), 4, "ADM intensity parameters 4 to 7"),
    kept(admIntensityParam(8), 4, "ADM intensity parameters 8 to 11"),
    stored(kAdmJogOffset, 2, "ADM jog offset pair"),
    stored(kAdmTargetOffset, 1, "ADM target offset"),
    stored(kAdmUserParams, kAdmUserParamCount, "ADM user parameters 3, 2, 1, 0"),
    field(kThermalRateBreakpoint, 1, "rate breakpoint", PrmLoadRule::kDefaultWhenUnset,
          PrmRewrite::kCopied, "thermal rate breakpoint", 0.03f, "V"),
    field(kMaxWaitTime, 1, "maximum wait", PrmLoadRule::kDefaultWhenUnset, PrmRewrite::kCopied,
          "maximum wait", 1.0f, "h"),
    kept(kThermalFactors, 2, "thermal factors"),
    field(kBirdbathTemperatures, kBirdbathValueCount, "birdbath calibration temperatures",
          PrmLoadRule::kClampedTemperature, PrmRewrite::kStored, "temperature ", 0.0f, "degC"),
    field(kBirdbathCoefficients, kBirdbathValueCount, "birdbath calibration coefficients",
          PrmLoadRule::kCoefficientOrZero, PrmRewrite::kStored, "coefficient "),
    field(kOpticalReference, kOpticalReferenceCount, "optical reference parameters",
          PrmLoadRule::kZeroWhenMissing, PrmRewrite::kStored, "optical reference p"),
};
constexpr std::size_t kFieldCount = sizeof kFields / sizeof kFields[0];

// Line names that read better than the names of their rows joined.
const char* lineNameOverride(int n) {
  // Only the listed lines are overridden; null sends lineName() on to the names built from the
  // rows.
  switch (n) {
    case 3: return "kept (value 2: birdbath offset)";
    case 15: return "T2V and track threshold";
    case 28: return "home position 0 and birdbath offset";
    case 30: return "read, not kept";
    case 51: return "ADM thermal: rate breakpoint, maximum wait, factors";
    case 52: return "birdbath calibration temperatures and coefficients";
    default: return nullptr;
  }
}

using FieldIndex = std::array<std::array<const PrmField*, ZORVIN::prm_detail::kMaxValuesPerLine>,
                              ZORVIN::prm_detail::kFixedLineCount + 1>;

// Cells start as null, and a row puts its address in each place it covers: index 4 with count 2
// fills cells 4 and 5 of its line. Cells that no row covers stay null. If two rows overlapped, the
// later one would win. The slot's line and index must stay within the array bounds, which are not
// checked here.
FieldIndex buildIndex() {
  FieldIndex index{};
  for (const PrmField& f : kFields) {
    for (int k = 0; k < f.count; ++k) {
      index[static_cast<std::size_t>(f.slot.line)][static_cast<std::size_t>(f.slot.index + k)] = &f;
    }
  }
  return index;
}

// The static local is built once, on the first call, also when several threads arrive together.
// The pointers in it refer to the constant table and so stay valid.
const FieldIndex& fieldIndex() {
  static const FieldIndex index = buildIndex();
  return index;
}

// "kinematic entries 14, 0, 1, ..." from the rows that fill line n, or an
// empty text when the line holds other values too.
std::string kinematicLineName(int n) {
  const int count = prmLine(n).count;
  std::string entries;
  int rows = 0;
  const PrmField* only = nullptr;
  for (int k = 0; k < count; ++k) {
    const PrmField* f = prmFieldAt(n, k);
    if (f == nullptr || f->kinematicUse != PrmKinematicUse::kFilledAtLoad) return std::string();
    // A row's values are adjacent, so comparing with the last row seen is enough to list it once.
    // The rows of the kinematic line give "14, 0, 1, 11, 4, 5, 12, 6, 13, 23, 21", in file order.
    if (f == only) continue;
    only = f;
    ++rows;
    for (int j = 0; j < f->count; ++j) {
      if (!entries.empty()) entries += ", ";
      entries += std::to_string(f->kinematicEntry + j);
    }
  }
  // With one value the loop has run once, so the row pointer is set.
  if (count == 1) return "kinematic entry " + entries + (only->degrees ? " (degrees)" : "");
  // A single row covers consecutive entries, so a range says it all: the harmonics, with entry 15
  // and count 6, become "15 to 20".
  if (rows == 1) {
    return "kinematic entries " + std::to_string(only->kinematicEntry) + " to " +
           std::to_string(only->kinematicEntry + only->count - 1);
  }
  return "kinematic entries " + entries;
}

std::string lineName(int n) {
  if (const char* name = lineNameOverride(n)) return name;
  std::string kinematicName = kinematicLineName(n);
  if (!kinematicName.empty()) return kinematicName;
  std::string text;
  const char* previous = nullptr;
  for (int k = 0; k < prmLine(n).count; ++k) {
    const PrmField* f = prmFieldAt(n, k);
    // Neighbouring rows with the same name are named once, as with the two ADM reference rows and
    // the pair that follows them. The texts are compared, because equal literals need not share an
    // address.
    if (f == nullptr || (previous != nullptr && std::string(previous) == f->name)) continue;
    if (!text.empty()) text += "; ";
    text += f->name;
    previous = f->name;
  }
  return text.empty() ? std::string("kept") : text;
}

}  // namespace

// The sign does not matter. A NaN fails the comparison and so counts as set.
bool isUnset(float value) { return std::fabs(static_cast<double>(value)) <= kUnsetMagnitude; }

// An empty read means that the file gave no number; held is the value that the keeping rules fall
// back on then. The result is what goes into the store, which can differ from the value that
// valueInUse() gives for calculations.
float loadedValue(const PrmField& field, std::optional<float> read, float held) {
  switch (field.load) {
    case PrmLoadRule::kKeep:
    // The default is not applied here, so the store keeps the file's 0 and a rewrite prints 0
    // again instead of the default.
    case PrmLoadRule::kKeepDefaultInUse:
      return read.value_or(held);
    case PrmLoadRule::kZeroWhenMissing:
      return read.value_or(0.0f);
    case PrmLoadRule::kClampedTemperature:
      // Values in range pass unchanged and those outside move to the nearer limit: -35 gives -20
      // and 120 gives 80. A missing value or a NaN fails both tests and ends at the upper limit,
      // 80.
      if (read && *read >= kMinBirdbathTemperature && *read <= kMaxBirdbathTemperature) {
        return *read;
      }
      return (read && *read < kMinBirdbathTemperature) ? kMinBirdbathTemperature
                                                       : kMaxBirdbathTemperature;
    case PrmLoadRule::kCoefficientOrZero:
      // Out of range means 0, not the nearer limit: 0.03 and -0.001 both give 0. The upper limit
      // itself passes, because 0.02 read as a float is about 0.0199999996, just below the double
      // it is compared with.
      if (read && static_cast<double>(*read) >= 0.0 &&
          static_cast<double>(*read) <= kMaxBirdbathCoefficient) {
        return *read;
      }
      return 0.0f;
    case PrmLoadRule::kDefaultWhenUnset: {
      // The default replaces a held value near zero as well as one that was read. For the rate
      // breakpoint, a 0 in the file gives 0.03 in the store, while the rewrite still copies the
      // file's 0.
      const float value = read.value_or(held);
      return isUnset(value) ? field.unsetDefault : value;
    }
  }
  return held;
}

// Applies the default at the moment of use, for the ADM reference pair only: a stored 0 counts as
// 0.25 for the first value and 0.1 for the second. Code that reads the store directly would get
// the 0.
float valueInUse(const PrmField& field, float stored) {
  return field.load == PrmLoadRule::kKeepDefaultInUse && isUnset(stored) ? field.unsetDefault
                                                                         : stored;
}

namespace {

// Copies the values of the rows of one use into their kinematic entries, in
// radians where the file has degrees.
void copyIntoKinematicBlock(PrmStore& store, PrmKinematicUse use) {
  // Entries without a row of this use are left as they are, so the two uses can share entries
  // without disturbing each other's.
  for (const PrmField& f : kFields) {
    if (f.kinematicUse != use) continue;
    for (int j = 0; j < f.count; ++j) {
      const float v = at(store, f.slot, j);
      store.calibrationFactors[f.kinematicEntry + j] = f.degrees ? toRadians(v) : v;
    }
  }
}

}  // namespace

// Fills entries 0 to 6 and 11 to 23; 7 to 10 have no row. Calling it again discards changes made
// to the block since the load.
void fillKinematicBlock(PrmStore& store) {
  copyIntoKinematicBlock(store, PrmKinematicUse::kFilledAtLoad);
}

// Overwrites entries 2 to 6 and 23 only; the birdbath entry, 14, keeps its value although it is
// maintained too. The stored line values do not change, but the rewrite takes these entries from
// the block, so the defaults then go into the file.
void restoreKinematicDefaults(PrmStore& store) {
  copyIntoKinematicBlock(store, PrmKinematicUse::kFactoryDefault);
}

// k counts from the first value of the row, not of the line, because it is added to the row's slot
// and to its first kinematic entry.
float rewrittenValue(const PrmField& field, int k, const PrmStore& store, float fromFile) {
  switch (field.rewrite) {
    case PrmRewrite::kCopied: return fromFile;
    case PrmRewrite::kStored: return at(store, field.slot, k);
    case PrmRewrite::kKinematic: {
      const float v = store.calibrationFactors[field.kinematicEntry + k];
      // The way to radians and back rounds twice, so an unchanged angle can differ from the file's
      // number in its last digits.
      return field.degrees ? toDegrees(v) : v;
    }
    // One value outside the line slots, used by the elevation home angle offset; k plays no part.
    case PrmRewrite::kHomeOffsetToWrite: return store.homeOffsetToWrite;
  }
  return fromFile;
}

}  // namespace tcparams

namespace ZORVIN {

const PrmField* prmFields(std::size_t& count) {
  count = tcparams::kFieldCount;
  return tcparams::kFields;
}

// Lines count from 1 and values from 0. Null means either a place outside the index or one that no
// row describes. The row found may begin before k, so its own offset is k minus the row's slot
// index, which is what rewrittenValue() expects.
const PrmField* prmFieldAt(int line, int k) {
  if (line < 1 || line > prm_detail::kFixedLineCount || k < 0 ||
      k >= prm_detail::kMaxValuesPerLine) {
    return nullptr;
  }
  return tcparams::fieldIndex()[static_cast<std::size_t>(line)][static_cast<std::size_t>(k)];
}

const std::string& prmLineMeaning(int n) {
  static const std::string none;
  if (n < 1 || n > prm_detail::kFixedLineCount) return none;
  // Built on first use; a build that runs out of storage throws nothing
  // out of the library, and the next call tries again.
  try {
    static const std::array<std::string, prm_detail::kFixedLineCount + 1> names = [] {
      std::array<std::string, prm_detail::kFixedLineCount + 1> all;
      // Element 0 stays empty, so that a line number is its own index. The names come from the
      // finished field index, a separate static, so building them does not re-enter this one.
      for (int line = 1; line <= prm_detail::kFixedLineCount; ++line) {
        all[static_cast<std::size_t>(line)] = tcparams::lineName(line);
      }
      return all;
    }();
    return names[static_cast<std::size_t>(n)];
  } catch (const std::bad_alloc&) {
    return none;
  }
}

}  // namespace ZORVIN
