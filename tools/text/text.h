// Number parsing and formatting shared by the readers and reports.
#ifndef TRACKERCOMP_TOOLS_TEXT_H
#define TRACKERCOMP_TOOLS_TEXT_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tctools {

// The whole token as a number, or nothing when any character is left over
// (so "1.5x" and "" are not numbers). Accepts what strtod accepts, "nan"
// and "inf" included.
std::optional<double> parseNumber(const std::string& token);
// A decimal integer within [minimum, maximum], or nothing.
std::optional<long long> parseInteger(const std::string& token, long long minimum,
                                      long long maximum);

// Splits at runs of blanks and tabs.
std::vector<std::string> splitBlanks(const std::string& line);

std::string trim(const std::string& text);

// printf into a string. (MinGW's checker would take "printf" for msvcrt's,
// which knows no %zu; the build uses the C99 printf of MinGW's runtime.)
std::string format(const char* fmt, ...)
#if defined(__MINGW32__)
    __attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Text of a float that reads back to the same float.
std::string exactFloat(float value);
// Text of a double that reads back to the same double (the shortest such).
std::string exactDouble(double value);
// A number as JSON writes it (null for NaN and infinities).
std::string jsonNumber(double value);
// A JSON string literal; bytes that are not UTF-8 become U+FFFD, so that
// the literal is always valid JSON text.
std::string jsonString(const std::string& text);
// The length (1 to 4) of the UTF-8 sequence at `at` and its code point, or
// 0 when the bytes there are not UTF-8 (a stray continuation byte, an
// overlong form, a surrogate, past U+10FFFF, cut short).
std::size_t utf8Sequence(const std::string& text, std::size_t at, std::uint32_t& code);

// Text from a file or the command line as a message may show it: control
// characters and bytes that are not UTF-8 as \xNN escapes, and at most
// `limit` characters of it followed by "..." and the count left out.
std::string printable(const std::string& text, std::size_t limit = 4096);
// A token quoted in a message: printable, at most 60 characters.
std::string quotedToken(const std::string& token);

}  // namespace tctools

#endif
