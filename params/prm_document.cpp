// A PRM file as a document: the walk of the reader and the writer, with a
// visitor that records every item and the file line it stands on.
#include "trackercomp/prm_document.h"

#include <algorithm>
#include <new>
#include <utility>

#include "params/prm_format.h"
#include "params/prm_layout.h"
#include "trackercomp/result_codes.h"
#include "trackercomp/token_reader.h"

namespace ZORVIN {

namespace {

// File line (from 1) of a byte offset.
class LineIndex {
 public:
  // The first entry is always 0, so even an empty text has one line. A line feed ends its own
  // line, and the next line starts one byte later: "ab\ncd" gives starts 0 and 3. A final line
  // feed therefore adds an empty last line to the count.
  explicit LineIndex(std::string_view text) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') starts_.push_back(i + 1);
    }
  }
  int lineOf(std::size_t offset) const {
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return static_cast<int>(it - starts_.begin());
  }
  int count() const { return static_cast<int>(starts_.size()); }

 private:
  std::vector<std::size_t> starts_;
};

bool isBlankLine(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Takes line numbers and token texts from the position of the reader that the walk itself
// advances. Each callback must therefore run right after its read, before another token is taken,
// and the text must be the one the reader was built on.
class Recorder : public tcparams::PrmVisitor {
 public:
  Recorder(std::string_view text, TokenReader& in, PrmDocument& document)
      : text_(text), lines_(text), in_(in), doc_(document) {}

  int lineCount() const { return lines_.count(); }

  int headerToken(int index, const std::optional<std::string>& token) override {
    doc_.header[static_cast<std::size_t>(index)] = token;
    doc_.headerLine[static_cast<std::size_t>(index)] = currentLine();
    return 0;
  }

  // The indexes are not checked here; walk() has already sized the rows by line number and value
  // count.
  void fixedValue(int line, int k, std::optional<float> value) override {
    doc_.fixed[static_cast<std::size_t>(line)][static_cast<std::size_t>(k)] = item(value);
  }

  int tableCount(PrmTable table, int count) override {
    PrmTableText& t = tableOf(table);
    t.read = true;
    t.count = count;
    t.countLine = currentLine();
    t.countText = lastToken();
    t.first.reserve(static_cast<std::size_t>(count));
    t.second.reserve(static_cast<std::size_t>(count));
    return 0;
  }

  void tablePair(PrmTable table, int, std::optional<float> first,
                 std::optional<float> second) override {
    // The second value was read last; the first one shares its line in
    // the writer's layout.
    PrmTableText& t = tableOf(table);
    // item() looks at the reader, which now stands behind the second value, so only that one can
    // get its text. The first value gets none.
    PrmValue b = item(second);
    PrmValue a;
    a.value = first;
    a.line = b.line;
    t.first.push_back(a);
    t.second.push_back(b);
  }

  // Both indexes are dropped, so a value's place in the flat tail follows from the order of the
  // calls alone.
  void levelTail(PrmTable table, int, int, std::optional<float> value) override {
    tableOf(table).tail.push_back(item(value));
  }

  int separator(PrmTable table, const std::optional<std::string>& token) override {
    PrmTableText& t = tableOf(table);
    t.separator = token;
    t.separatorLine = currentLine();
    return 0;
  }

  void taggedSection(TokenReader& in) override {
    // The lines of the section as text.
    std::size_t lineStart = in.position();
    // This pass only looks at the text and leaves the reader where it is, so the token pass below
    // still sees the whole section. Blank lines are dropped, but line numbers stay right because
    // they come from byte offsets and not from a counter.
    while (lineStart < text_.size()) {
      std::size_t end = text_.find('\n', lineStart);
      if (end == std::string_view::npos) end = text_.size();
      std::string line(text_.substr(lineStart, end - lineStart));
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!isBlankLine(line)) doc_.taggedLines.push_back({lines_.lineOf(lineStart), line});
      lineStart = end + 1;
    }
    // The tags as the reader takes them.
    std::string token;
    // Tokens other than the two tags are passed over. When a tag occurs twice, the later one
    // overwrites the line and the values of the earlier one, even with missing values.
    while (in.readString(token, tcparams::kTaggedTokenWidth)) {
      if (token == "[rztslope]") {
        doc_.hasSlope = true;
        doc_.slopeLine = currentLine();
        for (std::optional<float>& slope : doc_.slope) {
          float value = 0.0f;
          slope = in.readFloat(value) ? std::optional<float>(value) : std::nullopt;
        }
      } else if (token == "[cte]") {
        doc_.hasCte = true;
        doc_.cteLine = currentLine();
        double value = 0.0;
        doc_.cte = in.readDouble(value) ? std::optional<double>(value) : std::nullopt;
      }
    }
  }

 private:
  PrmTableText& tableOf(PrmTable table) { return doc_.tables[static_cast<std::size_t>(table)]; }

  int currentLine() const { return lines_.lineOf(in_.position() == 0 ? 0 : in_.position() - 1); }

  std::size_t nextTokenStart() const {
    std::size_t i = in_.position();
    while (i < text_.size() && isScanfSpace(text_[i])) ++i;
    return i;
  }

  std::string nextToken() const {
    const std::size_t begin = nextTokenStart();
    std::size_t end = begin;
    while (end < text_.size() && !isScanfSpace(text_[end])) ++end;
    return std::string(text_.substr(begin, end - begin));
  }

  // The whole white-space separated token around the last read, so that a
  // value read from part of a token ("1.5x") shows as the token.
  std::string lastToken() const {
    std::size_t end = in_.position();
    if (end == 0) return std::string();
    std::size_t begin = end;
    while (begin > 0 && !isScanfSpace(text_[begin - 1])) --begin;
    while (end < text_.size() && !isScanfSpace(text_[end])) ++end;
    return std::string(text_.substr(begin, end - begin));
  }

  // A value that was read lies behind the reader; for one that was not, the next token ahead is
  // recorded as the text that stood in its place. At the end of the text that token is empty and
  // the line is the last one.
  PrmValue item(std::optional<float> value) {
    PrmValue v;
    v.value = value;
    if (value) {
      v.line = currentLine();
      v.text = lastToken();
    } else {
      v.line = lines_.lineOf(nextTokenStart());
      v.text = nextToken();
    }
    return v;
  }

  std::string_view text_;
  LineIndex lines_;
  TokenReader& in_;
  PrmDocument& doc_;
};

PrmDocument walk(std::string_view text, const std::string& file, bool levelParams) {
  PrmDocument doc;
  doc.file = file;
  doc.levelParams = levelParams;
  // One element more than the last line number, so that a line number is its own index; element 0
  // is not used.
  doc.fixed.resize(kPrmLastFixedLine + 1);
  for (int n = kPrmFirstFixedLine; n <= kPrmLastFixedLine; ++n) {
    doc.fixed[static_cast<std::size_t>(n)].resize(static_cast<std::size_t>(prmLine(n).count));
  }
  doc.empty = text.empty();
  TokenReader in(text);
  Recorder recorder(text, in, doc);
  doc.lineCount = recorder.lineCount();
  // An empty text keeps its sized rows and a line count of 1, but it is not walked and walkResult
  // is not set here.
  if (doc.empty) return doc;
  doc.walkResult = tcparams::walkPrmFile(in, levelParams, recorder);
  return doc;
}

}  // namespace

// A levelParams of 0 or 1 fixes the table layout, and -1 has it detected from the bytes. The
// document is assigned only after its walk is complete, so running out of storage during the walk
// leaves the caller's old one. kResultOk means that the document was built; how the walk ended is
// in walkResult.
int readPrmDocument(std::string_view bytes, const std::string& file, int levelParams,
                    PrmDocument& document) {
  if (levelParams < -1 || levelParams > 1) return kResultInvalidArgument;
  try {
    if (levelParams >= 0) {
      document = walk(bytes, file, levelParams == 1);
      return kResultOk;
    }
    const bool fiveValueTails =
        tcparams::detectLevelLayout(bytes) == tcparams::LevelLayout::kFiveValueTails;
    PrmDocument doc = walk(bytes, file, fiveValueTails);
    doc.levelParamsDetected = true;
    document = std::move(doc);
    return kResultOk;
  } catch (const std::bad_alloc&) {
    return kResultNoStorage;
  }
}

}  // namespace ZORVIN
