// The layout of the PRM parameter file, shared by its reader and its writer.
//
// A PRM file is, in this order: four header tokens (version, a carried text,
// the device number, the ADM B-spline identifier), fixed lines 1 to 41, the
// azimuth and elevation encoder tables, the level X table and a separator
// token, the level Y table and a separator token, fixed lines 42 to 53, and
// a tagged section that runs to the end of the file. The reader sees only a
// sequence of white-space separated tokens; the layout of the lines (values
// separated by tabs, CR LF line ends) is the one the writer produces.
//
// prmLine() describes each fixed line once: how many values it has and how
// each is printed (what the values mean is params/prm_fields.h).
// walkPrmFile() walks a file in that order and hands every item to a
// visitor, so the reader and the writer cannot disagree on the order of the
// items.
#ifndef TRACKERCOMP_PARAMS_PRM_FORMAT_H
#define TRACKERCOMP_PARAMS_PRM_FORMAT_H

#include <optional>
#include <string>

#include "trackercomp/prm_manager.h"
#include "trackercomp/token_reader.h"

namespace tcparams {

constexpr int kFirstFixedLine = 1;
constexpr int kLastLineBeforeTables = 41;
constexpr int kFirstLineAfterTables = 42;
constexpr int kLastFixedLine = ZORVIN::prm_detail::kFixedLineCount;
constexpr int kHeaderTokenCount = 4;
// Tokens of the tagged section are read at most this long; a longer word is
// read in pieces, which a rewrite puts back together unchanged.
constexpr std::size_t kTaggedTokenWidth = 99;
constexpr int kMaxTableCount = 32000;
constexpr int kLevelTailLength = 3;              // two range limits and the scale
constexpr int kLevelTailWithParameters = 5;      // and the level parameter pair

struct PrmLine {
  int count;
  // printf conversion of the values; values are separated by tabs and the
  // last one is followed by a line feed.
  const char* conversion;
  // One value of a line may have a conversion of its own (-1: none).
  int specialIndex;
  const char* specialConversion;
};

// Fixed line n, 1 <= n <= 53.
const PrmLine& prmLine(int n);
const char* valueConversion(const PrmLine& line, int k);

enum class PrmTable { kAzimuth, kElevation, kLevelX, kLevelY };

// "azimuth encoder table", "elevation encoder table", "level X table",
// "level Y table": the names findings and the tool use.
const char* prmTableName(PrmTable table);

// The lowest count a table may have (the level Y table may be empty).
int minimumTableCount(PrmTable table);

// A missing item is an empty optional: the file ended or the text there was
// no number. A visitor returns a result code from the calls that may stop
// the walk (0 goes on).
class PrmVisitor {
 public:
  virtual ~PrmVisitor() = default;
  virtual int headerToken(int index, const std::optional<std::string>& token) = 0;
  virtual void fixedValue(int line, int k, std::optional<float> value) = 0;
  // Called with a count that lies in the table's range.
  virtual int tableCount(PrmTable table, int count) = 0;
  // The walk stops at a table count that is missing, no number or out of
  // range; `consumed` says whether the reader took it (a number out of
  // range) or still stands before it.
  virtual void countRefused(PrmTable /*table*/, bool /*consumed*/) {}
  virtual void tablePair(PrmTable table, int index, std::optional<float> first,
                         std::optional<float> second) = 0;
  // Level tables: values 0..2 are the two range limits and the scale, 3 and
  // 4 the level parameter pair (present when the tails carry it).
  virtual void levelTail(PrmTable table, int k, int tailLength, std::optional<float> value) = 0;
  virtual int separator(PrmTable table, const std::optional<std::string>& token) = 0;
  virtual void taggedSection(ZORVIN::TokenReader& in) = 0;
};

// Walks a PRM file. Results: 0; kResultNotLoaded (304) when a table count
// is missing or outside its range; or the first non-zero result of the
// visitor.
int walkPrmFile(ZORVIN::TokenReader& in, bool levelParamsInFile, PrmVisitor& visitor);

}  // namespace tcparams

#endif
