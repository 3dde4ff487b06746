/*
 * Converts tokens to numbers and values back to text, and cuts lines into fields. The parsers
 * return an empty optional when a token does not fit, so callers must test the result before using
 * it. The number writers and the control-character escape in jsonString go through format, which
 * measures its output first and therefore has no fixed length limit.
 */
#include "tools/text.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace tctools {

std::optional<double> parseNumber(const std::string& token) {
  if (token.empty()) return std::nullopt;
  const char* begin = token.c_str();
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  if (end == begin || *end != '\0') return std::nullopt;
  return value;
}

std::optional<long long> parseInteger(const std::string& token, long long minimum,
                                      long long maximum) {
  if (token.empty()) return std::nullopt;
  const char* begin = token.c_str();
  char* end = nullptr;
  // strtoll reports overflow through errno but never clears it, so a stale ERANGE from an earlier
  // call would reject a good token.
  errno = 0;
  const long long value = std::strtoll(begin, &end, 10);
  if (end == begin || *end != '\0' || errno == ERANGE) return std::nullopt;
  if (value < minimum || value > maximum) return std::nullopt;
  return value;
}

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string::size_type start = 0;
  while (true) {
    const std::string::size_type tab = line.find('\t', start);
    // What follows the last tab is a field even when empty: "a\t\tb" gives "a", "" and "b", and an
    // empty line gives one empty field.
    if (tab == std::string::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

std::vector<std::string> splitBlanks(const std::string& line) {
  std::vector<std::string> tokens;
  std::string current;
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      if (!current.empty()) tokens.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) tokens.push_back(current);
  return tokens;
}

std::string trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  const std::string::size_type first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  const std::string::size_type last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  // The measuring pass uses up its argument list, so it runs on a copy and leaves args fresh for
  // the second pass.
  const int length = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string text;
  if (length > 0) {
    // vsnprintf also writes a NUL, so "abc" needs 4 bytes here and is cut back to 3 afterwards.
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(&text[0], text.size(), fmt, args);
    text.resize(static_cast<std::size_t>(length));
  }
  va_end(args);
  return text;
}

std::string exactFloat(float value) { return format("%.9g", static_cast<double>(value)); }

std::string jsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  return format("%.9g", value);
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  // Unsigned, so that bytes from 0x80 up pass through unchanged; as negative chars they would fall
  // below 0x20 and be escaped.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += format("\\u%04x", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace tctools
