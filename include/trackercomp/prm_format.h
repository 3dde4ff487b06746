/// @file
/// The structure of a PRM parameter file: where every item stands and what
/// every fixed value means, as the library's reader and writer use them.
///
/// A PRM file is, in this order: four header tokens (version, a carried text,
/// the device number, the ADM B-spline identifier), fixed lines 1 to 41, the
/// azimuth and elevation encoder tables, the level X table and a separator
/// token, the level Y table and a separator token, fixed lines 42 to 53, and
/// a tagged section that runs to the end of the file. The reader sees only a
/// sequence of white-space separated tokens; the layout of the lines (values
/// separated by tabs, CR LF line ends) is the one the writer produces.
///
/// prmLine() says how many values a fixed line has and how each is printed;
/// prmFields() what the values are: a row covers one value or a run of
/// consecutive values of one line that share a meaning, with its name, the
/// rule the load applies to it, where a rewrite takes it from, and the entry
/// of the kinematic block it fills. Values no row covers are kept: loaded as
/// read, reprinted by a rewrite, used by nothing. "trackercomp/prm_document.h"
/// reads a file into these items, each with the line it stands on.
///
/// The lines, rows, names and texts these functions give are the library's
/// own: they live as long as the library is loaded and are never freed by
/// the caller.
#ifndef TRACKERCOMP_PRM_FORMAT_H
#define TRACKERCOMP_PRM_FORMAT_H

#include <cstddef>
#include <string>

#include "trackercomp/export.h"
#include "trackercomp/prm_manager.h"

namespace ZORVIN {

// ---- where the items stand -----------------------------------------------------

/// The first fixed line.
constexpr int kPrmFirstFixedLine = 1;
/// The last fixed line before the tables.
constexpr int kPrmLastLineBeforeTables = 41;
/// The first fixed line after the tables.
constexpr int kPrmFirstLineAfterTables = 42;
/// The last fixed line.
constexpr int kPrmLastFixedLine = prm_detail::kFixedLineCount;
/// Version, carried text, device number, ADM B-spline identifier.
constexpr int kPrmHeaderTokenCount = 4;
/// The highest count a table may have.
constexpr int kPrmMaxTableCount = 32000;
/// Values of a level table's tail: the two range limits and the scale.
constexpr int kPrmLevelTailLength = 3;
/// Values of a level table's tail that carries the level parameter pair.
constexpr int kPrmLevelTailWithParameters = 5;

/// How a fixed line is printed.
struct PrmLine {
  /// How many values the line has (0 for a number that names no line).
  int count;
  /// printf conversion of the values; values are separated by tabs and the
  /// last one is followed by a line feed.
  const char* conversion;
  /// One value of a line may have a conversion of its own (-1: none).
  int specialIndex;
  const char* specialConversion;  ///< the conversion of that value
};

/// Fixed line n, kPrmFirstFixedLine <= n <= kPrmLastFixedLine; any other n
/// gives a line of no values.
TRACKERCOMP_API const PrmLine& prmLine(int n);
/// The printf conversion of value k of a line (never null: a k outside the
/// line gives the line's usual conversion).
TRACKERCOMP_API const char* prmValueConversion(const PrmLine& line, int k);

/// The four tables, in the order of the file.
enum class PrmTable { kAzimuth, kElevation, kLevelX, kLevelY };
/// The number of tables.
constexpr int kPrmTableCount = 4;

/// "azimuth encoder table", "elevation encoder table", "level X table",
/// "level Y table": the names the reader's findings use.
TRACKERCOMP_API const char* prmTableName(PrmTable table);
/// The lowest count a table may have (the level Y table may be empty).
TRACKERCOMP_API int prmMinimumTableCount(PrmTable table);

// ---- what the fixed values mean --------------------------------------------------

/// Value `index` (from 0) of fixed line `line`.
struct PrmSlot {
  int line;   ///< the fixed line
  int index;  ///< the value of the line, from 0
  /// The place k values further on the same line.
  constexpr PrmSlot operator+(int k) const { return {line, index + k}; }
};

/// What a load stores at a value.
enum class PrmLoadRule : unsigned char {
  kKeep,                ///< the file's value; when missing, what the store held
  kZeroWhenMissing,     ///< the file's value; when missing, 0
  kClampedTemperature,  ///< into [-20, 80] degrees Celsius; missing counts as too high
  kCoefficientOrZero,   ///< the file's value when within [0, 0.02], else 0
  kDefaultWhenUnset,    ///< as kKeep, then `unsetDefault` when the value is not set
  kKeepDefaultInUse,    ///< kept as read; what uses it takes `unsetDefault` when unset
};

/// Where a rewrite takes a value from.
enum class PrmRewrite : unsigned char {
  kCopied,             ///< the existing file's value, reprinted
  kStored,             ///< the store's value of the same place
  kKinematic,          ///< the kinematic block's entry
  kHomeOffsetToWrite,  ///< the home angle offset the store hands to the file
};

/// What a value does for the kinematic block.
enum class PrmKinematicUse : unsigned char {
  kNone,            ///< nothing
  kFilledAtLoad,     ///< the load copies the value into the entry
  kFactoryDefault,   ///< the default recovery copies the value into the entry
};

/// One row: a value, or a run of consecutive values of one line.
struct PrmField {
  PrmSlot slot;  ///< the first value
  int count;     ///< how many consecutive values of the line the row covers
  /// What the values hold; several rows of one line may share a name.
  const char* name;
  /// How a message names one value: the text before its number within the
  /// row ("temperature " for "temperature 1"), or the name of what uses it.
  const char* label;
  PrmLoadRule load;              ///< what a load stores
  PrmRewrite rewrite;            ///< where a rewrite takes the values from
  PrmKinematicUse kinematicUse;  ///< what the values do for the kinematic block
  int kinematicEntry;  ///< of the first value; the others follow in order
  bool degrees;        ///< degrees in the file, radians in the kinematic block
  float unsetDefault;  ///< the value kDefaultWhenUnset and kKeepDefaultInUse put for an unset one
  const char* unit;    ///< of the value in the file, for messages ("" none)
};

/// Every row, ordered by line and value; `count` receives their number.
TRACKERCOMP_API const PrmField* prmFields(std::size_t& count);
/// The row that covers value k of fixed line `line`, or nullptr when the
/// value is kept.
TRACKERCOMP_API const PrmField* prmFieldAt(int line, int k);
/// What line n holds, in a few words ("kept" when nothing uses it; empty
/// for a number that names no line, or when storage for the names is not
/// obtained).
TRACKERCOMP_API const std::string& prmLineMeaning(int n);

/// Values CPrmManager::getADMDistParam hands out.
constexpr int kAdmDistanceParamCount = 14;
/// Values CPrmManager::getADMIntensityParam hands out.
constexpr int kAdmIntensityParamCount = 12;
/// Values CPrmManager::getADMRotCoefs hands out.
constexpr int kAdmRotationCoefCount = 6;
/// Values CPrmManager::getAdmUserParam hands out.
constexpr int kAdmUserParamCount = 4;
/// Values CPrmManager::getOpticalRefParameters hands out.
constexpr int kOpticalReferenceCount = 8;
/// Birdbath calibration temperatures on line 52, and as many coefficients.
constexpr int kBirdbathValueCount = 3;

}  // namespace ZORVIN

#endif
