#include "tools/documents/prm_document.h"

#include <algorithm>
#include <memory>

#include "params/prm_format.h"
#include "params/prm_layout.h"
#include "tools/io/file_kind.h"
#include "tools/io/files.h"
#include "tools/text/errors.h"
#include "tools/text/text.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/token_reader.h"

namespace tctools {

namespace {

using tcparams::PrmTable;

// File line (from 1) of a byte offset.
class LineIndex {
 public:
  explicit LineIndex(const std::string& text) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') starts_.push_back(i + 1);
    }
  }
  long lineOf(std::size_t offset) const {
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return static_cast<long>(it - starts_.begin());
  }
  long count() const { return static_cast<long>(starts_.size()); }

 private:
  std::vector<std::size_t> starts_;
};

int tableIndex(PrmTable table) {
  switch (table) {
    case PrmTable::kAzimuth:
      return 0;
    case PrmTable::kElevation:
      return 1;
    case PrmTable::kLevelX:
      return 2;
    case PrmTable::kLevelY:
      return 3;
  }
  return 0;
}

class Recorder : public tcparams::PrmVisitor {
 public:
  Recorder(const std::string& text, ZORVIN::TokenReader& in, PrmDocument& document)
      : text_(text), lines_(text), in_(in), doc_(document) {}

  long lineCount() const { return lines_.count(); }

  int headerToken(int index, const std::optional<std::string>& token) override {
    doc_.header[index] = token;
    doc_.headerLine[index] = currentLine();
    return 0;
  }

  void fixedValue(int line, int k, std::optional<float> value) override {
    doc_.fixed[line][k] = item(value);
  }

  int tableCount(PrmTable table, int count) override {
    PrmTableText& t = doc_.tables[tableIndex(table)];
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
    // The second value was read last; recover the first one's token from
    // the line (they share it in the writer's layout).
    PrmTableText& t = doc_.tables[tableIndex(table)];
    PrmValue b = item(second);
    PrmValue a;
    a.value = first;
    a.line = b.line;
    t.first.push_back(a);
    t.second.push_back(b);
  }

  void levelTail(PrmTable table, int, int, std::optional<float> value) override {
    doc_.tables[tableIndex(table)].tail.push_back(item(value));
  }

  int separator(PrmTable table, const std::optional<std::string>& token) override {
    PrmTableText& t = doc_.tables[tableIndex(table)];
    t.separator = token;
    t.separatorLine = currentLine();
    return 0;
  }

  void taggedSection(ZORVIN::TokenReader& in) override {
    const std::size_t start = in.position();
    // The lines of the section as text, for diff and show.
    std::size_t lineStart = start;
    while (lineStart < text_.size()) {
      std::size_t end = text_.find('\n', lineStart);
      if (end == std::string::npos) end = text_.size();
      std::string line = text_.substr(lineStart, end - lineStart);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!trim(line).empty()) doc_.taggedLines.push_back({lines_.lineOf(lineStart), line});
      lineStart = end + 1;
    }
    // The tags as the reader takes them.
    std::string token;
    while (in.readString(token, tcparams::kTaggedTokenWidth)) {
      if (token == "[rztslope]") {
        doc_.hasSlope = true;
        doc_.slopeLine = currentLine();
        for (int k = 0; k < 2; ++k) {
          float value = 0.0f;
          doc_.slope[k] = in.readFloat(value) ? std::optional<float>(value) : std::nullopt;
        }
      } else if (token == "[cte]") {
        doc_.hasCte = true;
        doc_.cteLine = currentLine();
        double value = 0.0;
        doc_.cte = in.readDouble(value) ? std::optional<double>(value) : std::nullopt;
      }
    }
  }

  long nextTokenLine() const {
    std::size_t i = in_.position();
    while (i < text_.size() && ZORVIN::isScanfSpace(text_[i])) ++i;
    return lines_.lineOf(i);
  }
  std::string nextToken() const {
    std::size_t i = in_.position();
    while (i < text_.size() && ZORVIN::isScanfSpace(text_[i])) ++i;
    std::size_t end = i;
    while (end < text_.size() && !ZORVIN::isScanfSpace(text_[end])) ++end;
    return text_.substr(i, end - i);
  }

 private:
  long currentLine() const { return lines_.lineOf(in_.position() == 0 ? 0 : in_.position() - 1); }

  // The whole white-space separated token around the last read, so that a
  // value read from part of a token ("1.5x") shows as the token.
  std::string lastToken() const {
    std::size_t end = in_.position();
    if (end == 0) return std::string();
    std::size_t begin = end;
    while (begin > 0 && !ZORVIN::isScanfSpace(text_[begin - 1])) --begin;
    while (end < text_.size() && !ZORVIN::isScanfSpace(text_[end])) ++end;
    return text_.substr(begin, end - begin);
  }

  PrmValue item(std::optional<float> value) {
    PrmValue v;
    v.value = value;
    if (value) {
      v.line = currentLine();
      v.text = lastToken();
    } else {
      v.line = nextTokenLine();
      v.text = nextToken();
    }
    return v;
  }

  const std::string& text_;
  LineIndex lines_;
  ZORVIN::TokenReader& in_;
  PrmDocument& doc_;
};

PrmDocument walk(const std::string& path, const std::string& text, bool levelParams) {
  PrmDocument doc;
  doc.path = path;
  doc.levelParams = levelParams;
  doc.fixed.resize(tcparams::kLastFixedLine + 1);
  for (int n = 1; n <= tcparams::kLastFixedLine; ++n) {
    doc.fixed[n].resize(static_cast<std::size_t>(tcparams::prmLine(n).count));
  }
  doc.empty = text.empty();
  ZORVIN::TokenReader in(text);
  Recorder recorder(text, in, doc);
  doc.lineCount = recorder.lineCount();
  if (doc.empty) return doc;
  doc.walkResult = tcparams::walkPrmFile(in, levelParams, recorder);
  return doc;
}

}  // namespace

const char* prmTableName(int table) {
  static const char* const names[4] = {"azimuth encoder table", "elevation encoder table",
                                       "level X table", "level Y table"};
  return table >= 0 && table < 4 ? names[table] : "table";
}

int prmLineCount(int n) { return tcparams::prmLine(n).count; }

int loadPrmFindings(const std::filesystem::path& path, bool levelParams,
                    std::vector<ZORVIN::LoadFinding>& findings) {
  auto prm = std::make_unique<ZORVIN::CPrmManager>();
  std::wstring wide = widePath(path);
  int layout = levelParams ? 1 : 0;
  const int result = prm->OpenFileWithFindings(wide.c_str(), layout, findings);
  for (ZORVIN::LoadFinding& f : findings) f.file = displayPath(path);
  return result;
}

PrmDocument readPrmDocument(const std::filesystem::path& path, std::optional<bool> levelParams) {
  const std::string text = readInputText(path, kPrmLimit);
  requireKind(path, text, FileKind::kPrm);
  const std::string name = displayPath(path);
  if (levelParams) return walk(name, text, *levelParams);
  // The library's reading of the layout; a file that does not show it is
  // read with three-value tails, as a load without the flag would.
  const bool fiveValueTails =
      tcparams::detectLevelLayout(text) == tcparams::LevelLayout::kFiveValueTails;
  PrmDocument doc = walk(name, text, fiveValueTails);
  doc.levelParamsDetected = true;
  return doc;
}

}  // namespace tctools
