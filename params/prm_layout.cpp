// Detection of the level-table layout of a PRM file.
//
// The file is walked with three-value tails up to the separator of the
// level X table; the tokens from there on decide:
//   separator position holds a word                  -> three-value tails
//   a number, a number, then a word                   -> five-value tails
//   anything else (end of file, a token that is half a number, a numeric
//   separator)                                        -> unknown
// Only the level X table is looked at: it always has at least one row, and
// both tables of one file share a layout.
#include "params/prm_layout.h"

#include <optional>
#include <string>

#include "params/param_text.h"
#include "params/prm_format.h"
#include "platform/text_lines.h"
#include "trackercomp/prm_layout.h"
#include "trackercomp/result_codes.h"
#include "trackercomp/token_reader.h"

namespace tcparams {

using ZORVIN::PrmTable;

using ZORVIN::TokenReader;

namespace {

// Stops the walk once the level X table's three tail values are read.
constexpr int kStopAtSeparator = -1;

class StopAtLevelXSeparator : public PrmVisitor {
 public:
  int headerToken(int, const std::optional<std::string>&) override { return 0; }
  void fixedValue(int, int, std::optional<float>) override {}
  int tableCount(PrmTable, int) override { return 0; }
  void tablePair(PrmTable, int, std::optional<float>, std::optional<float>) override {}
  void levelTail(PrmTable, int, int, std::optional<float>) override {}
  int separator(PrmTable table, const std::optional<std::string>& token) override {
    if (table != PrmTable::kLevelX) return 0;
    separator_ = token;
    return kStopAtSeparator;
  }
  void taggedSection(TokenReader&) override {}

  const std::optional<std::string>& separatorToken() const { return separator_; }

 private:
  std::optional<std::string> separator_;
};

enum class TokenKind { kMissing, kNumber, kWord, kMixed };

// A number is a token that reads whole as one; a word one that does not
// begin as one.
TokenKind kindOf(const std::optional<std::string>& token) {
  if (!token) return TokenKind::kMissing;
  TokenReader in(*token);
  float value = 0.0f;
  if (!in.readFloat(value)) return TokenKind::kWord;
  return in.atEnd() ? TokenKind::kNumber : TokenKind::kMixed;
}

std::optional<std::string> nextToken(TokenReader& in) {
  std::string token;
  if (!in.readString(token)) return std::nullopt;
  return token;
}

}  // namespace

LevelLayout detectLevelLayout(std::string_view bytes, std::size_t* separatorOffset) {
  TokenReader in(bytes);
  StopAtLevelXSeparator visitor;
  if (separatorOffset != nullptr) *separatorOffset = 0;
  if (walkPrmFile(in, false, visitor) != kStopAtSeparator) return LevelLayout::kUnknown;
  if (separatorOffset != nullptr) *separatorOffset = in.position();
  const TokenKind fourth = kindOf(visitor.separatorToken());
  if (fourth == TokenKind::kWord) return LevelLayout::kThreeValueTails;
  if (fourth != TokenKind::kNumber) return LevelLayout::kUnknown;
  const TokenKind fifth = kindOf(nextToken(in));
  const TokenKind sixth = kindOf(nextToken(in));
  if (fifth == TokenKind::kNumber && sixth == TokenKind::kWord) return LevelLayout::kFiveValueTails;
  return LevelLayout::kUnknown;
}

}  // namespace tcparams

namespace ZORVIN {

int detectLevelParamsInFile(const wchar_t* path, int& levelParams) {
  try {
    std::string nativePath;
    std::string bytes;
    if (!tcparams::readParameterFile(path, nativePath, bytes)) return kResultFileOpenFailed;
    if (bytes.empty() || tcplat::longLineAt(bytes) != std::string::npos) return kResultNotLoaded;
    levelParams = static_cast<int>(tcparams::detectLevelLayout(bytes));
    return kResultOk;
  } catch (...) {
    return kResultNoStorage;
  }
}

}  // namespace ZORVIN
