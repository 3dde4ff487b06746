// Line numbers of positions in a file held in memory, for the findings of
// the readers. Counted only when a finding is made, so a file that reads
// cleanly costs nothing.
#ifndef TRACKERCOMP_PLATFORM_TEXT_LINES_H
#define TRACKERCOMP_PLATFORM_TEXT_LINES_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "trackercomp/platform_services.h"  // kMaxLineBytes

namespace tcplat {

// Where the first line longer than kMaxLineBytes (its line feed not
// counted, a CR before it counted) begins; npos when there is none. One
// pass over the bytes.
inline std::size_t longLineAt(std::string_view text) {
  std::size_t start = 0;
  while (text.size() - start > kMaxLineBytes) {
    const void* lineFeed = std::memchr(text.data() + start, '\n', kMaxLineBytes + 1);
    if (lineFeed == nullptr) return start;
    start = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - text.data()) + 1;
  }
  return std::string_view::npos;
}

// The text of the finding that refuses such a file.
inline std::string longLineMessage() {
  return "the line is longer than 1 MB (" + std::to_string(kMaxLineBytes) +
         " bytes); no line of this kind of file is that long, and the file is not read";
}

// The 1-based line that byte `offset` stands on: one more than the line
// feeds before it (CR LF and LF files count alike).
inline int lineAt(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

inline bool isTextSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Where the next word at or after `offset` begins; text.size() when only
// white space follows.
inline std::size_t nextWordAt(std::string_view text, std::size_t offset) {
  while (offset < text.size() && isTextSpace(text[offset])) ++offset;
  return offset;
}

// The word (up to white space, at most `limit` bytes) that begins at `offset`.
inline std::string_view wordAt(std::string_view text, std::size_t offset, std::size_t limit = 40) {
  std::size_t end = offset;
  while (end < text.size() && end - offset < limit && !isTextSpace(text[end])) ++end;
  return text.substr(std::min(offset, text.size()), end - std::min(offset, text.size()));
}

// The line of the last word of the text (0 for a text of white space only):
// where a file that ends early is cut.
inline int lastWordLine(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && isTextSpace(text[end - 1])) --end;
  return end == 0 ? 0 : lineAt(text, end - 1);
}

// A word of a file for a message: in single quotes, bytes that are not
// printable ASCII shown as '?', cut after `limit` bytes.
inline std::string quotedWord(std::string_view word, std::size_t limit = 40) {
  std::string out = "'";
  for (std::size_t i = 0; i < word.size() && i < limit; ++i) {
    const unsigned char c = static_cast<unsigned char>(word[i]);
    out += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
  }
  if (word.size() > limit) out += "...";
  return out + "'";
}

}  // namespace tcplat

#endif
