#include "tools/prm_document.h"

#include <algorithm>
#include <memory>

#include "params/prm_format.h"
#include "params/prm_layout.h"
#include "params/token_reader.h"
#include "trackercomp/prm_manager.h"
#include "tools/errors.h"
#include "tools/file_kind.h"
#include "tools/files.h"
#include "tools/text.h"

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
  Recorder(const std::string& text, tcparams::TokenReader& in, PrmDocument& document)
      : text_(text), lines_(text), in_(in), doc_(document) {}

  long lineCount() const { return lines_.count(); }

  int headerToken(int index, const std::optional<std::string>& token) override {
    doc_.header[index] = token;
    doc_.headerLine[index] = currentLine();
    lastItemEnd_ = in_.position();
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
    lastTable_ = tableIndex(table);
    lastItemEnd_ = in_.position();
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
    lastItemEnd_ = in_.position();
    return 0;
  }

  void taggedSection(tcparams::TokenReader& in) override {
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

  // The table whose count the walk was about to read when it stopped.
  int nextTable() const { return lastTable_ + 1; }
  // Where the reader stood after the last value it recorded: a walk that
  // stopped past it consumed a count.
  std::size_t lastItemEnd() const { return lastItemEnd_; }
  std::size_t position() const { return in_.position(); }
  long lineAt(std::size_t offset) const { return lines_.lineOf(offset); }
  // The token starting at the reader's position (after white space).
  std::string nextToken() const {
    std::size_t i = in_.position();
    while (i < text_.size() && tcparams::isScanfSpace(text_[i])) ++i;
    std::size_t end = i;
    while (end < text_.size() && !tcparams::isScanfSpace(text_[end])) ++end;
    return text_.substr(i, end - i);
  }
  std::string tokenBefore(std::size_t end) const {
    std::size_t begin = end;
    while (begin > 0 && !tcparams::isScanfSpace(text_[begin - 1])) --begin;
    return text_.substr(begin, end - begin);
  }
  long nextTokenLine() const {
    std::size_t i = in_.position();
    while (i < text_.size() && tcparams::isScanfSpace(text_[i])) ++i;
    return lines_.lineOf(i);
  }

 private:
  long currentLine() const { return lines_.lineOf(in_.position() == 0 ? 0 : in_.position() - 1); }

  // The whole white-space separated token around the last read, so that a
  // value read from part of a token ("1.5x") shows as the token.
  std::string lastToken() const {
    std::size_t end = in_.position();
    if (end == 0) return std::string();
    std::size_t begin = end;
    while (begin > 0 && !tcparams::isScanfSpace(text_[begin - 1])) --begin;
    while (end < text_.size() && !tcparams::isScanfSpace(text_[end])) ++end;
    return text_.substr(begin, end - begin);
  }

  PrmValue item(std::optional<float> value) {
    lastItemEnd_ = in_.position();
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
  tcparams::TokenReader& in_;
  PrmDocument& doc_;
  int lastTable_ = -1;
  std::size_t lastItemEnd_ = 0;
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
  tcparams::TokenReader in(text);
  Recorder recorder(text, in, doc);
  doc.lineCount = recorder.lineCount();
  std::size_t end = text.size();
  while (end > 0 && tcparams::isScanfSpace(text[end - 1])) --end;
  if (end > 0) {
    doc.lastTokenLine =
        1 + static_cast<long>(std::count(text.begin(), text.begin() + static_cast<long>(end), '\n'));
  }
  if (doc.empty) return doc;
  doc.walkResult = tcparams::walkPrmFile(in, levelParams, recorder);
  if (doc.walkResult != 0) {
    doc.failedTable = recorder.nextTable();
    // A count that was read but is out of range was consumed; one that is
    // no number was not, and the reader still stands after the last value.
    const std::size_t at = recorder.position();
    if (at > recorder.lastItemEnd() && at > 0 && !tcparams::isScanfSpace(text[at - 1])) {
      doc.failedLine = recorder.lineAt(at - 1);
      doc.failedText = recorder.tokenBefore(at);
    } else {
      doc.failedLine = recorder.nextTokenLine();
      doc.failedText = recorder.nextToken();
    }
  }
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
