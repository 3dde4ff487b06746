/*
 * Guesses what sort of file a text is from its first four tokens outside "#" lines, and turns a
 * mismatch into an error that names both kinds. fileKindOf tries the kinds in a fixed order and
 * the first match wins; requireKind compares that answer with the expected kind. The overload that
 * takes only a path reads the file first, under the size limit limitOf gives for the expected
 * kind.
 */
#include "tools/file_kind.h"

#include <vector>

#include "tools/errors.h"
#include "tools/files.h"
#include "tools/text.h"

namespace tctools {

namespace {

// The first `count` blank-separated tokens of the text's lines, skipping
// lines that start with "#".
std::vector<std::string> firstTokens(const std::string& text, std::size_t count) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  while (start < text.size() && tokens.size() < count) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.empty() || line[0] != '#') {
      for (const std::string& token : splitBlanks(line)) {
        if (tokens.size() < count) tokens.push_back(token);
      }
    }
    // Without a final newline, end is text.size(), so start moves past the end and the loop stops.
    start = end + 1;
  }
  return tokens;
}

bool wholeNumber(const std::string& token) {
  return parseInteger(token, -2147483647LL, 2147483647LL).has_value();
}

}  // namespace

FileKind fileKindOf(const std::string& text) {
  const std::vector<std::string> tokens = firstTokens(text, 4);
  if (tokens.empty()) return FileKind::kUnknown;
  if (tokens[0][0] == '<') return FileKind::kFlyTable;
  // The tabs let the column stand anywhere in a header line, and the search covers the whole text,
  // not only the four tokens.
  if (tokens[0] == "time_ms" || text.find("\ttime_ms") != std::string::npos ||
      text.find("time_ms\t") != std::string::npos) {
    return FileKind::kSamples;
  }
  // Both must be whole: "3 5" is a landform file, while "3 2.5" fits none of the later tests
  // either and stays unknown.
  if (tokens.size() >= 2 && wholeNumber(tokens[0]) && wholeNumber(tokens[1])) {
    return FileKind::kLandform;
  }
  if (tokens.size() >= 2 && !parseNumber(tokens[0]) && wholeNumber(tokens[1]) &&
      (tokens.size() < 3 || parseNumber(tokens[2]))) {
    return FileKind::kBSpline;
  }
  if (tokens.size() >= 4 && parseNumber(tokens[0]) && !wholeNumber(tokens[0])) {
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

void requireKind(const fs::path& path, const std::string& text, FileKind expected) {
  const FileKind found = fileKindOf(text);
  if (found != FileKind::kUnknown && found != expected) {
    failIn(displayPath(path), 0,
           std::string("this is ") + fileKindName(found) + ", not " + fileKindName(expected));
  }
}

WholeInputLimit limitOf(FileKind kind) {
  switch (kind) {
    case FileKind::kPrm: return kPrmLimit;
    case FileKind::kBSpline: return kBSplineLimit;
    case FileKind::kLandform: return kLandformLimit;
    case FileKind::kFlyTable: return kFlyTableLimit;
    // Sample files have no limit of their own and share the general one.
    case FileKind::kSamples:
    case FileKind::kUnknown: break;
  }
  return kAnyInput;
}

void requireKind(const fs::path& path, FileKind expected) {
  requireKind(path, readInputText(path, limitOf(expected)), expected);
}

}  // namespace tctools
