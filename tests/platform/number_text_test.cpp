// The platform's locale-free number conversions against the C library's own
// in the "C" locale (this program never sets another): the portable printf
// must write its bytes, the readers must read its values.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "platform/internal/platform_internal.h"
#include "platform/platform.h"

namespace {

// Formats in two passes: the first has no buffer and only measures, the second writes into a
// string of that size. The first pass uses up its argument list, so the second needs the copy made
// beforehand, and both lists must be ended on each way out. A negative length becomes "<refused>",
// the same word that native() returns.
std::string portable(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = tcplat::formatWithoutLocale(nullptr, 0, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return "<refused>";
  }
  // The extra character makes room for the terminating null, which the resize below removes again.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  EXPECT_EQ(tcplat::formatWithoutLocale(&text[0], text.size(), format, again), length);
  va_end(again);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// The returned length is used as it is, so a result must stay below the 2048 characters of the
// buffer. The longest one asked for here is "%.600f" with 602 characters.
std::string native(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char text[2048];
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return length < 0 ? "<refused>" : std::string(text, static_cast<std::size_t>(length));
}

// Both sides get the same arguments through a variadic call, so a float or short would be promoted
// alike. The types must match the format, as for printf.
template <typename... Args>
void expectSameAsCLibrary(const char* format, Args... args) {
  EXPECT_EQ(portable(format, args...), native(format, args...)) << "format " << format;
}

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(FormatWithoutLocale, WritesTheCLibrarysBytesForEveryFloatingConversion) {
  const char* const formats[] = {
      "%f",       "%.0f",    "%#.0f",    "%.3f", "%.9lf", "%.14f", "%10.8f", "%-12.4f|", "%+.2f",
      "% f",      "%010.3f", "%-010.3f", "%F",   "%e",    "%.0e",  "%#.0e",  "%.9e",     "%E",
      "%-15.14e", "%-20.7e", "%+012.4e", "%g",   "%.0g",  "%#.1g", "%.17g",  "%G",       "%10.3g",
      "%a",       "%.3a",    "%.0a",     "%#a",  "%A",    "%.1A",
  };
  const double values[] = {
      0.0,
      -0.0,
      1.0,
      1.5,
      2.5,
      -2.5,
      0.1,
      0.125,
      0.05,
      160.35,
      5000.354,
      999999.5,
      9.9999996,
      123456789.125,
      1e-4,
      9.99995e-5,
      1e-5,
      1e15,
      1e17,
      1e300,
      -1.7976931348623157e308,
      5e-324,
      2.2250738585072014e-308,
      0.850000023841858,
      1.96875,
      kNan,
      kInf,
      -kInf,
  };
  // Each format meets each value, so a row added to either table is tested against the whole of
  // the other. Several values sit on rounding ties: "%.0f" writes 2 for both 1.5 and 2.5, and "%g"
  // turns 999999.5 into 1e+06.
  for (const char* format : formats) {
    for (const double value : values) expectSameAsCLibrary(format, value);
  }
  // Not with 999999.5: where rounding carries into a new digit, the C
  // library on Linux drops the zeros that '#' keeps.
  expectSameAsCLibrary("%#g|%#g|%#g|%#g", 1.0, 0.0001, 123.456, 1e-10);
  // The longest results: every digit of the largest double, a long fraction.
  expectSameAsCLibrary("%f", std::numeric_limits<double>::max());
  // The first digit that is not zero comes at the 324th decimal place, so a conversion that gives
  // up early would print zeros only.
  expectSameAsCLibrary("%.600f", 5e-324);
  // A negative width taken from an argument means left alignment, so -14 pads to 14 on the right.
  // A negative precision counts as none given, so the last number gets the default six digits.
  expectSameAsCLibrary("%*.*f|%-*.*e|%.*g", 12, 3, 3.14159, -14, 2, 3.14159, -1, 3.14159);
}

TEST(FormatWithoutLocale, WritesTheCLibrarysBytesForIntegersTextAndLiterals) {
  const char* const intFormats[] = {"%d",   "%i",   "%5d",    "%-5d|", "%05d", "%+d", "% d",
                                    "%.3d", "%.0d", "%08.3d", "%x",    "%#x",  "%X",  "%#X",
                                    "%#o",  "%o",    "%u",    "%+u",  "%'d"};
  const int ints[] = {0, 1, -1, 42, -42, 255, 1000000, INT_MAX, INT_MIN};
  for (const char* format : intFormats) {
    for (const int value : ints) expectSameAsCLibrary(format, value);
  }
  // The values are too large for the short types on purpose: 300 is written as 44 by "%hhd", and
  // 70000 as 4464 by "%hd" and "%hu".
  expectSameAsCLibrary("%ld|%lu|%lld|%llx|%hhd|%hd|%hu|%zu|%jd|%td", LONG_MIN, ULONG_MAX, LLONG_MIN,
                       ULLONG_MAX, 300, 70000, 70000, static_cast<std::size_t>(12345),
                       static_cast<std::intmax_t>(-7), static_cast<std::ptrdiff_t>(-9));
  expectSameAsCLibrary("%s|%10s|%-10s|%.2s|%5.2s|%c|%3c|%%|%-3c|", "text", "right", "left", "abc",
                       "abc", 'c', 'd', 'e');
  expectSameAsCLibrary("ADMSignalData_%d.dat", -5);
  expectSameAsCLibrary("Frame#\t%d\nTime\tLength\n", 3);
  expectSameAsCLibrary("no conversions at all");
}

TEST(FormatWithoutLocale, CountsWhatDoesNotFitAndRefusesWhatItCannotWrite) {
  char small[5];
  auto format = [&](char* buffer, std::size_t size, const char* f, ...) {
    va_list args;
    va_start(args, f);
    const int length = tcplat::formatWithoutLocale(buffer, size, f, args);
    va_end(args);
    return length;
  };
  // The result is the full length, 8 for "1.500000", although five bytes hold only four characters
  // and the terminating null. A caller can therefore detect a cut and learn the size needed.
  EXPECT_EQ(format(small, sizeof small, "%f", 1.5), 8);
  EXPECT_STREQ(small, "1.50");
  EXPECT_EQ(format(nullptr, 0, "%d", 123), 3);
  // A long double, a positional argument, %n and an unknown conversion.
  EXPECT_EQ(format(small, sizeof small, "%Lf", 1.5L), -1);
  EXPECT_EQ(format(small, sizeof small, "%1$d", 1), -1);
  int count = 0;
  EXPECT_EQ(format(small, sizeof small, "%n", &count), -1);
  EXPECT_EQ(format(small, sizeof small, "%y", 1), -1);
  EXPECT_EQ(format(small, sizeof small, "%", 1), -1);
  // The buffer held "1.50" after the first call, so a refusal leaves an empty string and not old
  // text.
  EXPECT_STREQ(small, "");
}

// Covers value and end position together. strtod stops before an incomplete exponent, so "1e"
// consumes one character here, whereas TokenReader takes two for the same text.
TEST(ParseDouble, ReadsTheCLibrarysValueAndStopsWhereItStops) {
  const char* const texts[] = {
      "1.5",
      "  \t\n-2.25e1x",
      ".5",
      "5.",
      "+7",
      "1.5e3.2",
      "1e",
      "1e+",
      "1e-",
      "0x1p",
      "0x1e",
      "-0x",
      "0x.p1",
      "0x1p3",
      "0X1.8P1",
      "1,5",
      "-0",
      "1e400",
      "-1e400",
      "1e-400",
      "4.9e-324",
      "2.4e-324",
      "inf",
      "-Infinity",
      "infx",
      "nan",
      "NaN(123)",
      "nan(",
      ".",
      "-",
      "0x",
      "abc",
      "",
      "160.35",
      "5000.354",
      "0.850000",
      "1e-5",
      "123456789012345678901234567890",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    char* expectedEnd = nullptr;
    const double expected = std::strtod(text, &expectedEnd);
    const char* end = nullptr;
    const double value = tcplat::parseDouble(text, &end);
    EXPECT_EQ(end - text, expectedEnd - text);
    // NaNs are only checked for being NaN, since their bits may differ. Other results are compared
    // by their bits, which also tells -0 from 0. The two texts near 5e-324 lie on either side of
    // half the smallest double: 4.9e-324 rounds to it, 2.4e-324 to zero.
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(value));
    } else {
      EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << value << " vs " << expected;
    }
  }
}

// Where MinGW's runtime differs from the C library on Linux, the portable
// conversions keep Linux's results: the sign of a negative NaN, the "0"
// that '#' gives an octal zero without digits, and a NaN's parentheses that
// end at a blank.
TEST(FormatWithoutLocale, KeepsTheLinuxResultsWhereMinGWsRuntimeDiffers) {
  // The expected text is spelled out here because the local C library may not agree with it. The
  // sign counts towards the width, so "%5g" adds a single blank.
  EXPECT_EQ(portable("%f|%-6.2e|%+G|%5g", -kNan, -kNan, -kNan, -kNan), "-nan|-nan  |-NAN| -nan");
  EXPECT_EQ(portable("%#.0o|%#o|%.0o", 0, 0, 0), "0|0|");
  const char* end = nullptr;
  EXPECT_TRUE(std::isnan(tcplat::parseDouble("nan(1 2)", &end)));
  EXPECT_STREQ(end, "(1 2)");
}

TEST(ParseDouble, RoundTripsRandomDoublesAsTheCLibraryDoes) {
  std::mt19937_64 random(20240131);
  for (int i = 0; i < 2000; ++i) {
    // Random bits, not random values, spread the numbers over all exponents, subnormals included.
    // Infinities and NaNs turn up as well and are skipped.
    std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    // Short forms round; the %.17g form must come back exactly.
    for (const char* format : {"%.17g", "%.6e", "%.3f"}) {
      // The longest text is "%.3f" of a number near -1.8e308: a sign, 309 digits, a point and
      // three decimals, 314 characters in all.
      char text[400];
      std::snprintf(text, sizeof text, format, value);
      const double expected = std::strtod(text, nullptr);
      const double read = tcplat::parseDouble(text);
      ASSERT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << text;
    }
  }
}

// Values out of range are clamped while all their digits are consumed: 9223372036854775808 reads
// as 9223372036854775807. A text without digits, such as "-", gives 0 and an end equal to its
// start, which is how a caller tells it from a real zero.
TEST(ParseInteger, ReadsAsStrtollInBaseTen) {
  const char* const texts[] = {"42",
                               "  -17x",
                               "+5",
                               "-",
                               "x1",
                               "",
                               "007",
                               "0x1A",
                               "9223372036854775807",
                               "9223372036854775808",
                               "-9223372036854775808",
                               "-9223372036854775809",
                               "99999999999999999999999"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    char* expectedEnd = nullptr;
    const long long expected = std::strtoll(text, &expectedEnd, 10);
    const char* end = nullptr;
    EXPECT_EQ(tcplat::parseInteger(text, &end), expected);
    EXPECT_EQ(end - text, expectedEnd - text);
  }
}

}  // namespace
