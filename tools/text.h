// Number parsing and formatting shared by the readers and reports.
#ifndef TRACKERCOMP_TOOLS_TEXT_H
#define TRACKERCOMP_TOOLS_TEXT_H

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

// Splits at tabs (the sample files) keeping empty fields.
std::vector<std::string> splitTabs(const std::string& line);
// Splits at runs of blanks and tabs.
std::vector<std::string> splitBlanks(const std::string& line);

std::string trim(const std::string& text);

// printf into a string.
std::string format(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Text of a float that reads back to the same float.
std::string exactFloat(float value);
// A number as JSON writes it (null for NaN and infinities).
std::string jsonNumber(double value);
// A JSON string literal.
std::string jsonString(const std::string& text);

}  // namespace tctools

#endif
