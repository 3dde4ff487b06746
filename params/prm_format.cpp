#include "params/prm_format.h"

#include "trackercomp/result_codes.h"

namespace tcparams {

namespace {

constexpr ValueSpec C{ValueSource::kCopied, 0};
constexpr ValueSpec S{ValueSource::kStored, 0};
constexpr ValueSpec H{ValueSource::kHomeOffsetToWrite, 0};
constexpr ValueSpec factor(unsigned char i) { return {ValueSource::kCalibFactor, i}; }
constexpr ValueSpec degrees(unsigned char i) { return {ValueSource::kCalibFactorDegrees, i}; }

constexpr const char* kF = "%f";
constexpr const char* kE15 = "%-15.14e";
constexpr const char* kF10 = "%10.8f";
constexpr const char* kE = "%e";

// Index n - 1 describes line n. The servo gains (values 0-3 of lines 1, 2,
// 5, 6) change through SetSystemParams; value 2 of line 3 holds the birdbath
// offset; the RZT results live in the kinematic block (lines 15, 21, 27);
// lines 37 to 40 carry the ADM distance parameters and home positions.
const PrmLine kLines[kLastFixedLine] = {
    /* 1 */ {6, kF, -1, nullptr, {S, S, S, S, C, C}},
    /* 2 */ {6, kF, -1, nullptr, {S, S, S, S, C, C}},
    /* 3 */ {6, kF, -1, nullptr, {C, C, S, C, C, C}},
    /* 4 */ {6, kF, -1, nullptr, {C, C, C, C, C, C}},
    /* 5 */ {6, kF, -1, nullptr, {S, S, S, S, C, C}},
    /* 6 */ {6, kF, -1, nullptr, {S, S, S, S, C, C}},
    /* 7 */ {6, kF, -1, nullptr, {C, C, C, C, C, C}},
    /* 8 */ {6, kF, -1, nullptr, {C, C, C, C, C, C}},
    /* 9 */ {4, kF, -1, nullptr, {C, C, C, C}},
    /* 10 */ {4, kF, -1, nullptr, {C, C, C, C}},
    /* 11 */ {4, kF, -1, nullptr, {C, C, C, C}},
    /* 12 */ {2, kF, -1, nullptr, {C, C}},
    /* 13 */ {4, kF, -1, nullptr, {C, H, C, C}},
    /* 14 */ {4, kF, -1, nullptr, {C, C, C, C}},
    /* 15 */ {3, kF, -1, nullptr, {factor(2), C, C}},
    /* 16 */ {4, kF, -1, nullptr, {C, C, C, C}},
    /* 17 */ {4, kF, -1, nullptr, {C, C, C, C}},
    /* 18 */ {4, kF, -1, nullptr, {C, C, C, C}},
    /* 19 */ {4, kF, -1, nullptr, {C, C, C, C}},
    /* 20 */ {4, kF, -1, nullptr, {C, C, C, C}},
    /* 21 */ {1, kF, -1, nullptr, {degrees(3)}},
    /* 22 */ {4, kF, -1, nullptr, {C, C, C, C}},
    /* 23 */ {4, kF, -1, nullptr, {C, C, C, C}},
    /* 24 */ {4, kF, -1, nullptr, {C, C, C, C}},
    /* 25 */ {4, kF, -1, nullptr, {C, C, C, C}},
    /* 26 */ {2, kF, -1, nullptr, {C, C}},
    /* 27 */
    {11, kF, -1, nullptr,
     {factor(14), C, C, C, factor(4), factor(5), C, degrees(6), C, degrees(23), C}},
    /* 28 */ {2, kF, -1, nullptr, {C, S}},
    /* 29 */ {2, kF, -1, nullptr, {C, C}},
    /* 30 */ {1, "%-20.7e", -1, nullptr, {C}},
    /* 31 */ {6, kF, -1, nullptr, {C, C, C, C, C, C}},
    /* 32 */ {1, kF, -1, nullptr, {C}},
    /* 33 */ {1, kF, -1, nullptr, {C}},
    /* 34 */ {3, kF, -1, nullptr, {C, C, C}},
    /* 35 */ {1, kF, -1, nullptr, {C}},
    /* 36 */ {2, kF, -1, nullptr, {C, C}},
    /* 37 */ {6, kF, -1, nullptr, {S, S, S, S, S, S}},
    /* 38 */ {6, kE15, -1, nullptr, {S, S, S, S, S, S}},
    /* 39 */ {6, kE15, -1, nullptr, {S, S, S, S, C, C}},
    /* 40 */ {6, kE15, -1, nullptr, {S, S, S, S, C, C}},
    /* 41 */ {6, kE15, -1, nullptr, {C, C, C, C, C, C}},
    /* 42 */ {6, kF, -1, nullptr, {C, C, C, C, C, C}},
    /* 43 */ {2, kF, -1, nullptr, {C, C}},
    /* 44 */ {4, kF10, -1, nullptr, {C, C, C, C}},
    /* 45 */ {4, kF10, -1, nullptr, {C, C, C, C}},
    /* 46 */ {4, kF10, -1, nullptr, {C, C, C, C}},
    /* 47 */ {4, kE, -1, nullptr, {C, C, C, C}},
    /* 48 */ {2, kF, -1, nullptr, {S, S}},
    /* 49 */ {1, kF, -1, nullptr, {S}},
    /* 50 */ {4, kF, 2, kE15, {S, S, S, S}},
    /* 51 */ {4, kF, -1, nullptr, {C, C, C, C}},
    /* 52 */ {6, kF, -1, nullptr, {S, S, S, S, S, S}},
    /* 53 */ {8, kF, -1, nullptr, {S, S, S, S, S, S, S, S}},
};

void walkFixedLines(TokenReader& in, int first, int last, PrmVisitor& visitor) {
  for (int n = first; n <= last; ++n) {
    const PrmLine& line = prmLine(n);
    for (int k = 0; k < line.count; ++k) {
      float value = 0.0f;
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
  if (!in.readInteger(count) || count < minimumTableCount(table) || count > kMaxTableCount) {
    return ZORVIN::kResultNotLoaded;
  }
  if (const int result = visitor.tableCount(table, count)) return result;
  for (int i = 0; i < count; ++i) {
    const std::optional<float> first = readOptionalFloat(in);
    const std::optional<float> second = readOptionalFloat(in);
    visitor.tablePair(table, i, first, second);
  }
  if (table == PrmTable::kAzimuth || table == PrmTable::kElevation) return ZORVIN::kResultOk;

  const int tailLength = levelParamsInFile ? 5 : 3;
  for (int k = 0; k < tailLength; ++k) visitor.levelTail(table, k, tailLength, readOptionalFloat(in));
  std::string token;
  return visitor.separator(table, in.readString(token) ? std::optional<std::string>(token)
                                                       : std::nullopt);
}

}  // namespace

const PrmLine& prmLine(int n) { return kLines[n - 1]; }

const char* valueConversion(const PrmLine& line, int k) {
  return k == line.specialIndex ? line.specialConversion : line.conversion;
}

int minimumTableCount(PrmTable table) { return table == PrmTable::kLevelY ? 0 : 1; }

int walkPrmFile(TokenReader& in, bool levelParamsInFile, PrmVisitor& visitor) {
  for (int i = 0; i < kHeaderTokenCount; ++i) {
    std::string token;
    const std::optional<std::string> read =
        in.readString(token) ? std::optional<std::string>(token) : std::nullopt;
    if (const int result = visitor.headerToken(i, read)) return result;
  }
  walkFixedLines(in, kFirstFixedLine, kLastLineBeforeTables, visitor);
  for (PrmTable table : {PrmTable::kAzimuth, PrmTable::kElevation, PrmTable::kLevelX,
                         PrmTable::kLevelY}) {
    if (const int result = walkTable(in, table, levelParamsInFile, visitor)) return result;
  }
  walkFixedLines(in, kFirstLineAfterTables, kLastFixedLine, visitor);
  visitor.taggedSection(in);
  return ZORVIN::kResultOk;
}

}  // namespace tcparams
