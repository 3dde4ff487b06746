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
// The items and their places are public ("trackercomp/prm_format.h"; what
// the values mean is there too, with params/prm_fields.h for the named
// places). walkPrmFile() walks a file in that order and hands every item to a
// visitor, so the reader and the writer cannot disagree on the order of the
// items.
#ifndef TRACKERCOMP_PARAMS_PRM_FORMAT_H
#define TRACKERCOMP_PARAMS_PRM_FORMAT_H

#include <optional>
#include <string>

#include "trackercomp/prm_format.h"
#include "trackercomp/token_reader.h"

namespace tcparams {

// Tokens of the tagged section are read at most this long; a longer word is
// read in pieces, which a rewrite puts back together unchanged.
constexpr std::size_t kTaggedTokenWidth = 99;

// A missing item is an empty optional: the file ended or the text there was
// no number. A visitor returns a result code from the calls that may stop
// the walk (0 goes on).
class PrmVisitor {
 public:
  virtual ~PrmVisitor() = default;
  virtual int headerToken(int index, const std::optional<std::string>& token) = 0;
  virtual void fixedValue(int line, int k, std::optional<float> value) = 0;
  // Called with a count that lies in the table's range.
  virtual int tableCount(ZORVIN::PrmTable table, int count) = 0;
  // The walk stops at a table count that is missing, no number or out of
  // range; `consumed` says whether the reader took it (a number out of
  // range) or still stands before it.
  virtual void countRefused(ZORVIN::PrmTable /*table*/, bool /*consumed*/) {}
  virtual void tablePair(ZORVIN::PrmTable table, int index, std::optional<float> first,
                         std::optional<float> second) = 0;
  // Level tables: values 0..2 are the two range limits and the scale, 3 and
  // 4 the level parameter pair (present when the tails carry it).
  virtual void levelTail(ZORVIN::PrmTable table, int k, int tailLength,
                         std::optional<float> value) = 0;
  virtual int separator(ZORVIN::PrmTable table, const std::optional<std::string>& token) = 0;
  virtual void taggedSection(ZORVIN::TokenReader& in) = 0;
};

// Walks a PRM file. Results: 0; kResultNotLoaded (304) when a table count
// is missing or outside its range; or the first non-zero result of the
// visitor.
int walkPrmFile(ZORVIN::TokenReader& in, bool levelParamsInFile, PrmVisitor& visitor);

}  // namespace tcparams

#endif
