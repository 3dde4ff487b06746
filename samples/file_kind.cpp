/*
 * Guesses what kind of file a text is from its first four tokens at most, and words a complaint
 * when that is not the kind a caller expected. The token shapes are tested in a fixed order and
 * the first match wins, so the loose numeric tests come after the distinctive ones. A text that
 * matches nothing is unknown, and no complaint is made about it.
 */
#include "trackercomp/file_kind.h"

#include <algorithm>
#include <vector>

#include "samples/internal/number_fields.h"

namespace ZORVIN {

namespace {

// The first `count` blank-separated tokens of the text's lines, skipping
// lines that start with "#".
std::vector<std::string_view> firstTokens(std::string_view text, std::size_t count) {
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  while (start < text.size() && tokens.size() < count) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (line.empty() || line[0] != '#') {
      std::size_t at = 0;
      while (tokens.size() < count) {
        at = line.find_first_not_of(" \t\r\f\v", at);
        if (at == std::string_view::npos) break;
        // With no blank after the token the search gives npos, the largest size, so the minimum
        // ends the token at the line's end.
        const std::size_t stop = std::min(line.find_first_of(" \t\r\f\v", at), line.size());
        tokens.push_back(line.substr(at, stop - at));
        at = stop;
      }
    }
    start = end + 1;
  }
  return tokens;
}

bool number(std::string_view token) {
  double value = 0.0;
  return tcsamples::fieldNumber(token, value);
}

bool wholeNumber(std::string_view token) {
  long long value = 0;
  return tcsamples::fieldInteger(token, value) && value >= -2147483647LL && value <= 2147483647LL;
}

}  // namespace

FileKind fileKindOf(std::string_view text) {
  const std::vector<std::string_view> tokens = firstTokens(text, 4);
  if (tokens.empty()) return FileKind::kUnknown;
  if (tokens[0][0] == '<') return FileKind::kFlyTable;
  // The column may stand anywhere in a header, so the whole text is searched for it next to a tab.
  if (tokens[0] == "time_ms" || text.find("\ttime_ms") != std::string_view::npos ||
      text.find("time_ms\t") != std::string_view::npos) {
    return FileKind::kSamples;
  }
  if (tokens.size() >= 2 && wholeNumber(tokens[0]) && wholeNumber(tokens[1])) {
    return FileKind::kLandform;
  }
  // A name, a whole number and, if present, a number: "abc 3 0.5" matches, "abc 3 x" does not.
  if (tokens.size() >= 2 && !number(tokens[0]) && wholeNumber(tokens[1]) &&
      (tokens.size() < 3 || number(tokens[2]))) {
    return FileKind::kBSpline;
  }
  // "0.5" passes as the first token, "12" does not; the other three need only exist.
  if (tokens.size() >= 4 && number(tokens[0]) && !wholeNumber(tokens[0])) {
    return FileKind::kPrm;
  }
  return FileKind::kUnknown;
}

const char* fileKindName(FileKind kind) {
  switch (kind) {
    case FileKind::kPrm: return "a PRM file";
    case FileKind::kBSpline: return "an ADM B-spline file";
    case FileKind::kLandform: return "a landform file";
    case FileKind::kFlyTable: return "an XML ADM parameter table";
    case FileKind::kSamples: return "an ADM sample file";
    case FileKind::kUnknown: break;
  }
  return "a file of no known kind";
}

std::string fileKindMismatch(std::string_view text, FileKind expected) {
  const FileKind found = fileKindOf(text);
  if (found == FileKind::kUnknown || found == expected) return std::string();
  return std::string("this is ") + fileKindName(found) + ", not " + fileKindName(expected);
}

}  // namespace ZORVIN
