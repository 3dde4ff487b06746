/*
 * Parses numbers, splits and trims text, and writes values and strings in forms fit for JSON and
 * for messages. printable and jsonString both step through their input with utf8Sequence, which
 * checks one character at a time and returns 0 for a malformed one. Each caller then deals with a
 * single byte and tries again at the next, so one bad byte does not spoil the valid text after it.
 */
#include "tools/text/text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "trackercomp/platform_services.h"

namespace tctools {

std::optional<double> parseNumber(const std::string& token) {
  if (token.empty()) return std::nullopt;
  const char* begin = token.c_str();
  const char* end = nullptr;
  const double value = tcplat::parseDouble(begin, &end);
  if (end == begin || *end != '\0') return std::nullopt;
  return value;
}

std::optional<long long> parseInteger(const std::string& token, long long minimum,
                                      long long maximum) {
  if (token.empty()) return std::nullopt;
  const char* begin = token.c_str();
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(begin, &end, 10);
  // strtoll skips leading white space, so " 7" is accepted, while "7 " leaves a character over and
  // is refused.
  if (end == begin || *end != '\0' || errno == ERANGE) return std::nullopt;
  if (value < minimum || value > maximum) return std::nullopt;
  return value;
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
  std::string text = tcplat::formatStringV(fmt, args);
  va_end(args);
  return text;
}

std::string exactFloat(float value) { return format("%.9g", static_cast<double>(value)); }

std::string exactDouble(double value) {
  // Enough for the longest: a sign, 17 digits, a point and a 4-character exponent.
  char text[32];
  // Without a precision, to_chars writes the shortest text that reads back to the same double, so
  // 0.1 gives "0.1". It adds no NUL, hence the end taken from result.ptr.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string jsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  return format("%.9g", value);
}

// Returns the byte length of the character at `at`, which must lie inside the text, or 0 if it is
// malformed; `code` is then left untouched.
std::size_t utf8Sequence(const std::string& text, std::size_t at, std::uint32_t& code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  // Continuation bytes cannot lead, and 0xC0 and 0xC1 could only start overlong forms, so they all
  // get length 0.
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
  // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For C3 A9
  // that is 3, then (3 << 6) | 0x29 = 0xE9.
  std::uint32_t value = lead & (0x7Fu >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3Fu);
  }
  // Refuses overlong forms, such as E0 80 80, which decodes to 0 though three bytes must encode at
  // least 0x800. Surrogates and values beyond Unicode's range go the same way.
  const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  code = value;
  return length;
}

std::string printable(const std::string& text, std::size_t limit) {
  std::string out;
  std::size_t shown = 0;
  std::size_t i = 0;
  // The limit counts characters of the input, so an escaped one counts once although it prints as
  // four or more.
  for (; i < text.size() && shown < limit; ++shown) {
    std::uint32_t code = 0;
    const std::size_t length = utf8Sequence(text, i, code);
    // C1 controls act on terminals as the C0 ones do.
    if (length == 0 || code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) {
      const std::size_t bytes = length == 0 ? 1 : length;
      for (std::size_t k = 0; k < bytes; ++k) {
        // Escapes go byte by byte: U+0085 becomes \xC2\x85.
        out += format("\\x%02X", static_cast<unsigned char>(text[i + k]));
      }
      i += bytes;
      continue;
    }
    out.append(text, i, length);
    i += length;
  }
  if (i < text.size()) out += format("... (%zu more bytes)", text.size() - i);
  return out;
}

// Line ends come out as \x0A, so a quoted token cannot break a one-line message.
std::string quotedToken(const std::string& token) { return "'" + printable(token, 60) + "'"; }

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t code = 0;
    const std::size_t length = utf8Sequence(text, i, code);
    if (length == 0) {
      // These bytes are U+FFFD in UTF-8, one for each malformed byte, which keeps the output valid
      // UTF-8.
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (length > 1) {
      out.append(text, i, length);
      i += length;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i++]);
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
        if (c < 0x20 || c == 0x7F) {
          out += format("\\u%04x", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace tctools
