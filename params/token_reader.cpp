/*
 * Turns text held in memory into tokens and numbers, moving one shared position past whatever a
 * read takes. Integer reads pass through convertNext, which pairs a scanner that measures the text
 * with a conversion that narrows it to 32 bits; real reads leave the parsing to
 * tcplat::readNumber. Both work from a scanned length, where zero means no number, and move the
 * position only after that check. Number and token reads cross line feeds while looking for their
 * start, so callers that care about lines must use the line methods first.
 */
#include "trackercomp/token_reader.h"

#include <cstdint>
#include <limits>

#include "platform/platform.h"

namespace ZORVIN {

namespace {

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }
bool isHexDigit(char c) {
  return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Expects a character that already passed one of the digit tests; anything else falls through to
// the upper-case branch and gives a meaningless value.
int digitValue(char c) {
  if (isDecimalDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Digits of an integer in the given base starting at s[i]; the magnitude
// saturates at the largest 64-bit value.
std::size_t scanDigits(std::string_view s, std::size_t i, int base, std::uint64_t& magnitude,
                       bool& overflow) {
  magnitude = 0;
  overflow = false;
  const std::size_t start = i;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    const bool ok = base == 8 ? isOctalDigit(c) : base == 16 ? isHexDigit(c) : isDecimalDigit(c);
    if (!ok) break;
    const auto digit = static_cast<std::uint64_t>(digitValue(c));
    const auto b = static_cast<std::uint64_t>(base);
    // Tests magnitude * b + digit against the maximum without computing it, since that could wrap.
    // In base 10, 1844674407370955161 can still take a 5 but not a 6.
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / b) {
      // The loop runs on so that the length covers every digit, and the flag stops a later,
      // smaller digit from being appended.
      overflow = true;
    } else if (!overflow) {
      magnitude = magnitude * b + digit;
    }
  }
  if (overflow) magnitude = std::numeric_limits<std::uint64_t>::max();
  return i - start;
}

// An integer as strtol (base 0 or 10) on a 64-bit long would read it.
struct IntegerText {
  // Counts the sign and any base prefix too; 0 means no number was found.
  std::size_t length = 0;
  bool negative = false;
  std::uint64_t magnitude = 0;
};

IntegerText scanInteger(std::string_view s, bool anyBase) {
  IntegerText t;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    t.negative = s[i] == '-';
    ++i;
  }
  bool overflow = false;
  if (anyBase && i < s.size() && s[i] == '0') {
    if (i + 1 < s.size() && lower(s[i + 1]) == 'x') {
      // "0x" without hex digits still reads as 0 and consumes the "0x".
      const std::size_t n = scanDigits(s, i + 2, 16, t.magnitude, overflow);
      t.length = i + 2 + n;
      return t;
    }
    // Starts at the leading 0 itself, so at least one digit is found: "017" gives 15, while "09"
    // gives 0 and leaves the "9".
    const std::size_t n = scanDigits(s, i, 8, t.magnitude, overflow);
    t.length = i + n;
    return t;
  }
  const std::size_t n = scanDigits(s, i, 10, t.magnitude, overflow);
  // A sign without digits keeps length 0, so the caller does not consume the sign either.
  if (n == 0) return t;
  t.length = i + n;
  return t;
}

// The 64-bit strtol result, then cut to 32 bits as a store into an int does.
int toInt32(const IntegerText& t) {
  // Clamping comes before the cut to 32 bits, so a huge positive number ends as -1 and a huge
  // negative one as 0, while 4294967297 ends as 1.
  const std::uint64_t limit = std::uint64_t{1} << 63;
  std::uint64_t bits;
  if (t.negative) {
    bits = t.magnitude >= limit ? limit : (~t.magnitude + 1);
  } else {
    bits = t.magnitude >= limit ? limit - 1 : t.magnitude;
  }
  return static_cast<int>(static_cast<std::uint32_t>(bits));
}

// The 64-bit strtoul result (a negative number wraps), cut to 32 bits.
unsigned int toUint32(const IntegerText& t) {
  const std::uint64_t bits = t.negative ? (~t.magnitude + 1) : t.magnitude;
  return static_cast<unsigned int>(static_cast<std::uint32_t>(bits));
}

IntegerText scanDecimal(std::string_view s) { return scanInteger(s, false); }
IntegerText scanAnyBase(std::string_view s) { return scanInteger(s, true); }

std::size_t firstNonSpace(std::string_view text, std::size_t pos) {
  while (pos < text.size() && isScanfSpace(text[pos])) ++pos;
  return pos;
}

// Skips white space, scans a number there and, when one is found, stores it
// and consumes it; otherwise consumes nothing.
template <typename Scan, typename Store>
bool convertNext(std::string_view text, std::size_t& pos, Scan scan, Store store) {
  const std::size_t start = firstNonSpace(text, pos);
  const auto scanned = scan(text.substr(start));
  // pos still lies before the white space here, so a failed read gives that back as well.
  if (scanned.length == 0) return false;
  store(scanned);
  pos = start + scanned.length;
  return true;
}

// The same for a floating-point number, as the platform's strtod reads it.
template <typename Real>
bool readReal(std::string_view text, std::size_t& pos, Real& out) {
  const std::size_t start = firstNonSpace(text, pos);
  const std::size_t length = tcplat::readNumber(text.substr(start), out);
  if (length == 0) return false;
  pos = start + length;
  return true;
}

}  // namespace

bool isScanfSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void TokenReader::skipWhitespace() { pos_ = firstNonSpace(text_, pos_); }

// A carriage return counts as a blank, so at a "\r\n" ending this stops on the line feed and
// skipLineFeed can take it.
void TokenReader::skipBlanks() {
  while (pos_ < text_.size() && text_[pos_] != '\n' && isScanfSpace(text_[pos_])) ++pos_;
}

bool TokenReader::skipLineFeed() {
  if (pos_ < text_.size() && text_[pos_] == '\n') {
    ++pos_;
    return true;
  }
  return false;
}

std::string_view TokenReader::readRestOfLine() {
  const std::size_t start = pos_;
  const std::size_t lineFeed = text_.find('\n', pos_);
  pos_ = lineFeed == std::string_view::npos ? text_.size() : lineFeed + 1;
  return text_.substr(start, pos_ - start);
}

// The view points into the reader's buffer and is valid only as long as that is. A token longer
// than maxWidth is split: with width 3, "abcdef" gives "abc" and the next read "def".
bool TokenReader::readToken(std::string_view& out, std::size_t maxWidth) {
  std::size_t i = firstNonSpace(text_, pos_);
  if (i >= text_.size()) return false;
  const std::size_t start = i;
  while (i < text_.size() && !isScanfSpace(text_[i]) && (maxWidth == 0 || i - start < maxWidth)) {
    ++i;
  }
  out = text_.substr(start, i - start);
  pos_ = i;
  return true;
}

bool TokenReader::readFloat(float& out) { return readReal(text_, pos_, out); }

bool TokenReader::readDouble(double& out) { return readReal(text_, pos_, out); }

bool TokenReader::readInt(int& out) {
  return convertNext(text_, pos_, scanDecimal, [&](const IntegerText& t) { out = toInt32(t); });
}

bool TokenReader::readUnsigned(unsigned int& out) {
  return convertNext(text_, pos_, scanDecimal, [&](const IntegerText& t) { out = toUint32(t); });
}

// Differs from readInt in the base: "010" reads as 8 here and as 10 there.
bool TokenReader::readInteger(int& out) {
  return convertNext(text_, pos_, scanAnyBase, [&](const IntegerText& t) { out = toInt32(t); });
}

}  // namespace ZORVIN
