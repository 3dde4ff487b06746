/*
 * Holds the value count and print conversion of each fixed line, and drives one forward pass over
 * a file's tokens. walkPrmFile takes the items from the reader in file order and hands them to the
 * visitor, which decides what becomes of them. The reader's position is the state all steps share
 * and nothing is rewound, so one token too many or too few shifts everything behind it. A refused
 * table count or a non-zero visitor result ends the walk at once, with the reader left where it
 * stood.
 */
#include "params/prm_format.h"

#include "trackercomp/result_codes.h"

namespace ZORVIN {

namespace {

// Under printf rules this keeps six decimals: 0.0000004 comes out as 0.000000, where kF10 gives
// 0.00000040.
constexpr const char* kF = "%f";
// Fifteen significant digits, more than the nine a float needs to read back as the same value.
constexpr const char* kE15 = "%-15.14e";
constexpr const char* kF10 = "%10.8f";
constexpr const char* kE = "%e";

// Index n - 1 describes line n.
const PrmLine kLines[kPrmLastFixedLine] = {
    /* 1 */ {6, kF, -1, nullptr},
    /* 2 */ {6, kF, -1, nullptr},
    /* 3 */ {6, kF, -1, nullptr},
    /* 4 */ {6, kF, -1, nullptr},
    /* 5 */ {6, kF, -1, nullptr},
    /* 6 */ {6, kF, -1, nullptr},
    /* 7 */ {6, kF, -1, nullptr},
    /* 8 */ {6, kF, -1, nullptr},
    /* 9 */ {4, kF, -1, nullptr},
    /* 10 */ {4, kF, -1, nullptr},
    /* 11 */ {4, kF, -1, nullptr},
    /* 12 */ {2, kF, -1, nullptr},
    /* 13 */ {4, kF, -1, nullptr},
    /* 14 */ {4, kF, -1, nullptr},
    /* 15 */ {3, kF, -1, nullptr},
    /* 16 */ {4, kF, -1, nullptr},
    /* 17 */ {4, kF, -1, nullptr},
    /* 18 */ {4, kF, -1, nullptr},
    /* 19 */ {4, kF, -1, nullptr},
    /* 20 */ {4, kF, -1, nullptr},
    /* 21 */ {1, kF, -1, nullptr},
    /* 22 */ {4, kF, -1, nullptr},
    /* 23 */ {4, kF, -1, nullptr},
    /* 24 */ {4, kF, -1, nullptr},
    /* 25 */ {4, kF, -1, nullptr},
    /* 26 */ {2, kF, -1, nullptr},
    /* 27 */ {11, kF, -1, nullptr},
    /* 28 */ {2, kF, -1, nullptr},
    /* 29 */ {2, kF, -1, nullptr},
    /* 30 */ {1, "%-20.7e", -1, nullptr},
    /* 31 */ {6, kF, -1, nullptr},
    /* 32 */ {1, kF, -1, nullptr},
    /* 33 */ {1, kF, -1, nullptr},
    /* 34 */ {3, kF, -1, nullptr},
    /* 35 */ {1, kF, -1, nullptr},
    /* 36 */ {2, kF, -1, nullptr},
    /* 37 */ {6, kF, -1, nullptr},
    /* 38 */ {6, kE15, -1, nullptr},
    /* 39 */ {6, kE15, -1, nullptr},
    /* 40 */ {6, kE15, -1, nullptr},
    /* 41 */ {6, kE15, -1, nullptr},
    /* 42 */ {6, kF, -1, nullptr},
    /* 43 */ {2, kF, -1, nullptr},
    /* 44 */ {4, kF10, -1, nullptr},
    /* 45 */ {4, kF10, -1, nullptr},
    /* 46 */ {4, kF10, -1, nullptr},
    /* 47 */ {4, kE, -1, nullptr},
    /* 48 */ {2, kF, -1, nullptr},
    /* 49 */ {1, kF, -1, nullptr},
    /* 50 */ {4, kF, 2, kE15},
    /* 51 */ {4, kF, -1, nullptr},
    /* 52 */ {6, kF, -1, nullptr},
    /* 53 */ {8, kF, -1, nullptr},
};

}  // namespace

// A number outside the fixed lines gets an entry with count 0, so a loop over its values does
// nothing. Both kinds of entry are static, so the reference stays valid.
const PrmLine& prmLine(int n) {
  static const PrmLine kNoLine = {0, kF, -1, nullptr};
  return n >= kPrmFirstFixedLine && n <= kPrmLastFixedLine ? kLines[n - 1] : kNoLine;
}

const char* prmValueConversion(const PrmLine& line, int k) {
  // specialIndex -1 says the line has no such value; it is no value's index.
  return line.specialIndex >= 0 && k == line.specialIndex ? line.specialConversion
                                                          : line.conversion;
}

const char* prmTableName(PrmTable table) {
  switch (table) {
    case PrmTable::kAzimuth: return "azimuth encoder table";
    case PrmTable::kElevation: return "elevation encoder table";
    case PrmTable::kLevelX: return "level X table";
    case PrmTable::kLevelY: return "level Y table";
  }
  return "table";
}

// With a count of 0 the level Y table has no pairs, but its tail and separator are still read.
int prmMinimumTableCount(PrmTable table) { return table == PrmTable::kLevelY ? 0 : 1; }

}  // namespace ZORVIN

namespace tcparams {

using ZORVIN::PrmLine;
using ZORVIN::PrmTable;
using ZORVIN::TokenReader;
using ZORVIN::kPrmFirstFixedLine;
using ZORVIN::kPrmFirstLineAfterTables;
using ZORVIN::kPrmHeaderTokenCount;
using ZORVIN::kPrmLastFixedLine;
using ZORVIN::kPrmLastLineBeforeTables;
using ZORVIN::kPrmLevelTailLength;
using ZORVIN::kPrmLevelTailWithParameters;
using ZORVIN::kPrmMaxTableCount;
using ZORVIN::prmLine;
using ZORVIN::prmMinimumTableCount;

namespace {

void walkFixedLines(TokenReader& in, int first, int last, PrmVisitor& visitor) {
  for (int n = first; n <= last; ++n) {
    const PrmLine& line = prmLine(n);
    for (int k = 0; k < line.count; ++k) {
      float value = 0.0f;
      // A failed read still produces a call, with an empty value, so the visitor sees every place
      // of the line. The condition runs before the branch, so value is filled by the time it is
      // wrapped.
      visitor.fixedValue(n, k, in.readFloat(value) ? std::optional<float>(value) : std::nullopt);
    }
  }
}

std::optional<float> readOptionalFloat(TokenReader& in) {
  float value = 0.0f;
  if (!in.readFloat(value)) return std::nullopt;
  return value;
}

int walkTable(TokenReader& in, PrmTable table, bool levelParamsInFile, PrmVisitor& visitor) {
  int count = 0;
  const bool read = in.readInteger(count);
  // The count is checked before any pair is read, because it alone says where the pairs end.
  if (!read || count < prmMinimumTableCount(table) || count > kPrmMaxTableCount) {
    visitor.countRefused(table, read);
    return ZORVIN::kResultNotLoaded;
  }
  if (const int result = visitor.tableCount(table, count)) return result;
  for (int i = 0; i < count; ++i) {
    // Two separate statements fix the order. As arguments of one call the reads could run in
    // either order and swap the pair.
    const std::optional<float> first = readOptionalFloat(in);
    const std::optional<float> second = readOptionalFloat(in);
    visitor.tablePair(table, i, first, second);
  }
  if (table == PrmTable::kAzimuth || table == PrmTable::kElevation) return ZORVIN::kResultOk;

  // A wrong flag shifts the reading: three-value tails on a five-value file put the fourth number
  // in the separator's place, which detectLevelLayout relies on.
  const int tailLength = levelParamsInFile ? kPrmLevelTailWithParameters : kPrmLevelTailLength;
  for (int k = 0; k < tailLength; ++k) visitor.levelTail(table, k, tailLength, readOptionalFloat(in));
  std::string token;
  return visitor.separator(table, in.readString(token) ? std::optional<std::string>(token)
                                                       : std::nullopt);
}

}  // namespace

int walkPrmFile(TokenReader& in, bool levelParamsInFile, PrmVisitor& visitor) {
  for (int i = 0; i < kPrmHeaderTokenCount; ++i) {
    std::string token;
    const std::optional<std::string> read =
        in.readString(token) ? std::optional<std::string>(token) : std::nullopt;
    if (const int result = visitor.headerToken(i, read)) return result;
  }
  // Missing fixed values do not stop the walk. A file cut off here fails at the azimuth count,
  // while one cut off after the tables still ends with kResultOk.
  walkFixedLines(in, kPrmFirstFixedLine, kPrmLastLineBeforeTables, visitor);
  for (PrmTable table : {PrmTable::kAzimuth, PrmTable::kElevation, PrmTable::kLevelX,
                         PrmTable::kLevelY}) {
    if (const int result = walkTable(in, table, levelParamsInFile, visitor)) return result;
  }
  walkFixedLines(in, kPrmFirstLineAfterTables, kPrmLastFixedLine, visitor);
  // The visitor gets the reader itself, since this section has no count to walk by.
  visitor.taggedSection(in);
  return ZORVIN::kResultOk;
}

}  // namespace tcparams
