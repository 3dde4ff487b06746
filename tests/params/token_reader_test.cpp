// The scanf-style conversions of the parameter-file reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "trackercomp/token_reader.h"

namespace {

using ZORVIN::TokenReader;

// One row serves both widths: the expected value is written as a double and cast for the float
// reader. Each finite value in the table, such as -22.5 or 1500, has an exact float form, so the
// cast never rounds. Keep that true for new rows, or the float check will also be testing the
// cast.
struct FloatCase {
  const char* text;
  bool ok;
  double value;      // expected, converted to the target type
  std::size_t used;  // characters consumed (0 when the conversion fails)
};

// The C library's behaviour on these inputs, the malformed ones included.
const FloatCase kFloatCases[] = {
    {"1.5", true, 1.5, 3},          {"  \r\n\t-2.25e1x", true, -22.5, 12},
    {".5", true, 0.5, 2},           {"5.", true, 5.0, 2},
    {"+7", true, 7.0, 2},           {"1.5e3.2", true, 1500.0, 5},
    {"1e", true, 1.0, 2},           {"1e+", true, 1.0, 3},
    {"1ex", true, 1.0, 2},          {"0x1p3", true, 8.0, 5},
    {"0x1.8", true, 1.5, 5},        {"1,5", true, 1.0, 1},
    {"-0", true, -0.0, 2},          {"00012.5000", true, 12.5, 10},
    {"1e400", true, HUGE_VAL, 5},   {"-1e400", true, -HUGE_VAL, 6},
    {"1e-400", true, 0.0, 6},       {"0.000e999999999999999999", true, 0.0, 24},
    {"inf", true, HUGE_VAL, 3},     {"-Infinity", true, -HUGE_VAL, 9},
    {"infx", true, HUGE_VAL, 3},    {".", false, 0, 0},
    {"-", false, 0, 0},             {"+.e1", false, 0, 0},
    {"0x", false, 0, 0},            {"0xg", false, 0, 0},
    {"abc", false, 0, 0},           {"", false, 0, 0},
    {"   ", false, 0, 0},           {"[cte]", false, 0, 0},
};

// Each text is read by two fresh readers, one per width, because a conversion moves the position.
// The targets start at 42, a value no row expects, so a target that was never written shows up.
TEST(TokenReader, FloatAndDoubleConversions) {
  for (const FloatCase& c : kFloatCases) {
    SCOPED_TRACE(c.text);
    float f = 42.0f;
    TokenReader floats(c.text);
    EXPECT_EQ(floats.readFloat(f), c.ok);
    // The count includes leading white space: "  \r\n\t-2.25e1x" has five such characters and
    // seven of number, which makes 12, and the x stays unread.
    EXPECT_EQ(floats.position(), c.used);
    double d = 42.0;
    TokenReader doubles(c.text);
    EXPECT_EQ(doubles.readDouble(d), c.ok);
    EXPECT_EQ(doubles.position(), c.used);
    if (c.ok) {
      EXPECT_EQ(f, static_cast<float>(c.value));
      // -0.0 compares equal to 0.0, so only the sign bit can tell whether the minus of "-0" was
      // kept.
      EXPECT_EQ(std::signbit(f), std::signbit(c.value));
      EXPECT_EQ(d, c.value);
    } else {
      EXPECT_EQ(f, 42.0f);  // a failed conversion leaves its target alone
      EXPECT_EQ(d, 42.0);
    }
  }
  float f = 0.0f;
  // Reading stops after the three letters and leaves "(x)" for the next call. A NaN is unequal
  // even to itself, which is why it has no row in the table.
  TokenReader nan("nan(x)");
  EXPECT_TRUE(nan.readFloat(f));
  EXPECT_TRUE(std::isnan(f));
  EXPECT_EQ(nan.position(), 3u);
}

TEST(TokenReader, FloatsAreRoundedFromTheirTextNotThroughDouble) {
  // 1 + 2^-24 + 2^-60: rounding through double first gives 1, directly 1 + 2^-23.
  float f = 0.0f;
  // 1 + 2^-24 lies exactly halfway between two floats. The small excess above it is lost in a
  // double, whose steps near 1 are 2^-52, and the tie then goes to the even neighbour, 1.
  TokenReader in("1.00000005960464477550");
  ASSERT_TRUE(in.readFloat(f));
  EXPECT_EQ(f, 1.0f + std::numeric_limits<float>::epsilon());
  // The three texts sit close to rounding borders. The one between the largest float and infinity
  // is about 3.40282357e38, so ...36e38 overflows and ...35e38 does not. 1e-45 is more than half
  // of the smallest subnormal, about 1.4e-45, so it rounds up to it and not down to zero. Overflow
  // still counts as a successful read.
  TokenReader overflow("3.4028236e38 3.4028235e38 1e-45");
  ASSERT_TRUE(overflow.readFloat(f));
  EXPECT_TRUE(std::isinf(f));
  ASSERT_TRUE(overflow.readFloat(f));
  EXPECT_EQ(f, std::numeric_limits<float>::max());
  ASSERT_TRUE(overflow.readFloat(f));
  EXPECT_EQ(f, std::numeric_limits<float>::denorm_min());
}

#if defined(__GLIBC__)
// Plain decimal numbers convert exactly as the C library's strtof does.
TEST(TokenReader, DecimalFloatsAgreeWithTheCLibrary) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> exponent(-45, 38);
  std::uniform_int_distribution<long long> mantissa(0, 999999999999LL);
  for (int i = 0; i < 5000; ++i) {
    char text[64];
    // Up to twelve digits before the point and exponents from -45 to 38 reach past both ends of
    // the float range, so infinities and subnormals are compared too. The longest text has 21
    // characters.
    std::snprintf(text, sizeof text, "%lld.%04llde%d", mantissa(random), mantissa(random) % 10000,
                  exponent(random));
    float ours = 0.0f;
    TokenReader in(text);
    ASSERT_TRUE(in.readFloat(ours)) << text;
    float theirs = 0.0f;
    ASSERT_EQ(std::sscanf(text, "%f", &theirs), 1);
    ASSERT_EQ(std::memcmp(&ours, &theirs, sizeof ours), 0) << text;
  }
}
#endif

// The value is a long long so that one table type can also hold unsigned results above INT_MAX,
// such as 4294967295.
struct IntegerCase {
  const char* text;
  bool ok;
  long long value;
  std::size_t used;
};

// Runs one integer conversion over a table of cases.
template <typename Target, std::size_t N, typename Read>
void checkIntegers(const IntegerCase (&cases)[N], Read read) {
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.text);
    // One row expects 42 itself. There the returned flag and the position, not the value, show
    // that the conversion took place.
    Target v = 42;
    TokenReader in(c.text);
    EXPECT_EQ(read(in, v), c.ok);
    EXPECT_EQ(in.position(), c.used);
    EXPECT_EQ(v, c.ok ? static_cast<Target>(c.value) : Target{42});
  }
}

TEST(TokenReader, IntegerConversionsInEachBase) {
  // "%i": decimal, octal with a leading 0, hexadecimal with 0x.
  const IntegerCase anyBase[] = {
      {"010", true, 8, 3},         {"0x10", true, 16, 4},    {"0X1f", true, 31, 4},
      {"-010", true, -8, 4},       {"+0x1F", true, 31, 5},   {"08", true, 0, 1},
      {"0x", true, 0, 2},          {"0xg", true, 0, 2},      {"0", true, 0, 1},
      {" \n 42 ", true, 42, 5},    {"-", false, 0, 0},       {"x1", false, 0, 0},
      {"4294967296", true, 0, 10}, {"99999999999", true, 1215752191, 11},
      {"-1", true, -1, 2},         {"99999999999999999999999", true, -1, 23}};
  // Digits are all consumed even when the value does not fit, and the low 32 bits are kept:
  // 99999999999 - 23 * 2^32 = 1215752191. The 23 nines exceed 64 bits as well, and -1 is what the
  // low half of the largest long long gives. "08" stops before the 8, which is no octal digit.
  checkIntegers<int>(anyBase, [](TokenReader& in, int& v) { return in.readInteger(v); });
  // "%d": decimal only.
  const IntegerCase decimal[] = {{"010", true, 10, 3}, {"0x10", true, 0, 1}, {"+12", true, 12, 3},
                                 {"-2147483648", true, -2147483647 - 1, 11}, {"a", false, 0, 0}};
  checkIntegers<int>(decimal, [](TokenReader& in, int& v) { return in.readInt(v); });
  // "%u": a sign is accepted and a negative number wraps.
  const IntegerCase natural[] = {{"-1", true, 4294967295LL, 2},
                                 {"-010", true, 4294967286LL, 4},
                                 {"4000000000", true, 4000000000LL, 10},
                                 {"0x10", true, 0, 1},
                                 {"-", false, 0, 0}};
  checkIntegers<unsigned int>(natural,
                              [](TokenReader& in, unsigned int& v) { return in.readUnsigned(v); });
}

TEST(TokenReader, StringsAreWordsOfBoundedWidth) {
  TokenReader in("  first\tsecond\r\nabcdefghij\n");
  std::string token = "unchanged";
  ASSERT_TRUE(in.readString(token));
  EXPECT_EQ(token, "first");
  ASSERT_TRUE(in.readString(token));
  EXPECT_EQ(token, "second");
  // A width cuts a word without skipping its rest, so the next read goes on in the middle, at
  // "efghij".
  ASSERT_TRUE(in.readString(token, 4));
  EXPECT_EQ(token, "abcd");
  ASSERT_TRUE(in.readString(token, 100));
  EXPECT_EQ(token, "efghij");
  // Only the line feed is left. The failed read must not swallow it as leading white space, which
  // the check of the remaining text confirms.
  EXPECT_FALSE(in.readString(token));
  EXPECT_EQ(token, "efghij");
  EXPECT_EQ(in.remaining(), "\n");

  const std::string huge(1 << 20, 'w');
  TokenReader big(huge);
  ASSERT_TRUE(big.readString(token, 99));
  EXPECT_EQ(token.size(), 99u);
  // Without a width the rest of the word comes whole: 1048576 - 99 = 1048477 characters.
  ASSERT_TRUE(big.readString(token));
  EXPECT_EQ(token.size(), huge.size() - 99);
}

TEST(TokenReader, FailedConversionConsumesNothing) {
  TokenReader in("  word 12");
  float f = 1.0f;
  int i = 1;
  EXPECT_FALSE(in.readFloat(f));
  EXPECT_FALSE(in.readInteger(i));
  EXPECT_EQ(in.position(), 0u);
  // The whole line comes back with its two leading blanks, so the failed reads did not skip even
  // those.
  EXPECT_EQ(in.readRestOfLine(), "  word 12");
}

TEST(TokenReader, LinePieces) {
  TokenReader in("a  \r\nb\n\nc");
  std::string token;
  in.readString(token);
  // After "a" come two blanks, CR and LF. This call and the next must together pass all four and
  // nothing more, because the following read has to start at "b".
  in.skipBlanks();
  EXPECT_TRUE(in.skipLineFeed());
  EXPECT_EQ(in.readRestOfLine(), "b\n");
  // The line feed belongs to the returned text. That is how an empty line, "\n", differs from the
  // end of the input, "".
  EXPECT_EQ(in.readRestOfLine(), "\n");
  EXPECT_EQ(in.readRestOfLine(), "c");
  EXPECT_EQ(in.readRestOfLine(), "");
  EXPECT_FALSE(in.skipLineFeed());
}

}  // namespace
