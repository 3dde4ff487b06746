// Numbers in text whatever the process's locale: strtod's and strtof's
// conversion over std::from_chars, and a printf for the systems whose C
// library reads the decimal point from the process's locale on every call
// and offers no per-call locale with the same output (MinGW's C99 printf:
// the Microsoft runtime's own _l functions write three exponent digits and
// round differently).
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>

#include "platform/internal/platform_internal.h"
#include "platform/platform.h"

namespace tcplat {

namespace {

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) {
  return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
// isspace in the "C" locale.
bool isCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// True when `word` (lower case) starts s at i, compared without case.
bool startsWithNoCase(std::string_view s, std::size_t i, std::string_view word) {
  if (s.size() - i < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (lower(s[i + k]) != word[k]) return false;
  }
  return true;
}

// ---- reading ------------------------------------------------------------------

// The parts of a floating-point number found at the start of a text.
struct FloatText {
  std::size_t length = 0;  // characters consumed; 0: no number
  bool negative = false;
  bool infinite = false;
  bool notANumber = false;
  bool hex = false;
  // The part std::from_chars converts: mantissa and exponent without sign,
  // without "0x" and without an exponent mark that has no digits.
  std::string_view body;
  bool mantissaIsZero = true;
  // Rough order of magnitude (a power of ten, or of two for hex numbers),
  // used only to tell an overflow from an underflow.
  long long order = 0;
};

long long saturatingAppendDigit(long long value, int digit) {
  const long long limit = std::numeric_limits<long long>::max() / 16;
  return value > limit ? limit : value * 10 + digit;
}

FloatText scanFloat(std::string_view s) {
  FloatText t;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    t.negative = s[i] == '-';
    ++i;
  }
  if (startsWithNoCase(s, i, "inf")) {
    t.infinite = true;
    t.length = i + (startsWithNoCase(s, i, "infinity") ? 8 : 3);
    return t;
  }
  if (startsWithNoCase(s, i, "nan")) {
    t.notANumber = true;
    t.length = i + 3;
    return t;
  }
  const std::size_t digitBase =
      (s.size() - i >= 2 && s[i] == '0' && lower(s[i + 1]) == 'x') ? 16 : 10;
  t.hex = digitBase == 16;
  const std::size_t bodyStart = t.hex ? i + 2 : i;
  auto isDigit = [&](char c) { return t.hex ? isHexDigit(c) : isDecimalDigit(c); };
  std::size_t j = bodyStart;
  std::size_t digits = 0;
  long long leadingOrder = 0;  // order of the first significant digit
  bool seenSignificant = false;
  long long integerDigitsAfterSignificant = 0;
  while (j < s.size() && isDigit(s[j])) {
    if (s[j] != '0') seenSignificant = true;
    if (seenSignificant) ++integerDigitsAfterSignificant;
    ++j;
    ++digits;
  }
  if (j < s.size() && s[j] == '.') {
    ++j;
    long long zerosAfterPoint = 0;
    while (j < s.size() && isDigit(s[j])) {
      if (s[j] != '0' && !seenSignificant) {
        seenSignificant = true;
        leadingOrder = -zerosAfterPoint - 1;
      }
      if (!seenSignificant) ++zerosAfterPoint;
      ++j;
      ++digits;
    }
  }
  if (digits == 0) return t;  // "", ".", "-", "0x" without digits: no number
  if (integerDigitsAfterSignificant > 0) leadingOrder = integerDigitsAfterSignificant - 1;
  t.mantissaIsZero = !seenSignificant;
  std::size_t bodyEnd = j;
  long long exponent = 0;
  const char exponentMark = t.hex ? 'p' : 'e';
  if (j < s.size() && lower(s[j]) == exponentMark) {
    // A mark without digits is consumed but adds nothing to the value.
    std::size_t k = j + 1;
    bool negativeExponent = false;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) {
      negativeExponent = s[k] == '-';
      ++k;
    }
    const std::size_t exponentDigitsStart = k;
    while (k < s.size() && isDecimalDigit(s[k])) {
      exponent = saturatingAppendDigit(exponent, s[k] - '0');
      ++k;
    }
    if (k > exponentDigitsStart) bodyEnd = k;
    if (negativeExponent) exponent = -exponent;
    j = k;
  }
  // Hex mantissa digits count four binary orders each.
  t.order = t.hex ? leadingOrder * 4 + exponent : leadingOrder + exponent;
  t.body = s.substr(bodyStart, bodyEnd - bodyStart);
  t.length = j;
  return t;
}

template <typename Real>
Real convertFloat(const FloatText& t) {
  Real value = 0;
  if (t.infinite) {
    value = std::numeric_limits<Real>::infinity();
  } else if (t.notANumber) {
    value = std::numeric_limits<Real>::quiet_NaN();
  } else {
    const auto format = t.hex ? std::chars_format::hex : std::chars_format::general;
    const auto result =
        std::from_chars(t.body.data(), t.body.data() + t.body.size(), value, format);
    if (result.ec == std::errc::result_out_of_range) {
      // As strtof/strtod: an overflow gives infinity, an underflow zero.
      value = (!t.mantissaIsZero && t.order > 0) ? std::numeric_limits<Real>::infinity() : Real(0);
    }
  }
  return t.negative ? -value : value;
}

template <typename Real>
std::size_t readReal(std::string_view text, Real& value) {
  const FloatText t = scanFloat(text);
  if (t.length > 0) value = convertFloat<Real>(t);
  return t.length;
}

// ---- formatting -----------------------------------------------------------------

// Collects output as snprintf does: what fits is written, everything counts.
class Sink {
 public:
  Sink(char* buffer, std::size_t size) : buffer_(buffer), size_(size) {}

  void put(const char* text, std::size_t n) {
    // An empty part (a sign or prefix left out) may have no storage at all.
    if (n == 0) return;
    if (length_ < size_) {
      const std::size_t room = size_ - length_;
      std::memcpy(buffer_ + length_, text, n < room ? n : room);
    }
    length_ += n;
  }
  void put(std::string_view text) { put(text.data(), text.size()); }
  void repeat(char c, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) put(&c, 1);
  }
  // Terminates what was written; the length of the whole result, or -1
  // when it does not fit an int.
  int finish() {
    if (size_ > 0) buffer_[length_ < size_ ? length_ : size_ - 1] = '\0';
    return length_ > static_cast<std::size_t>(INT_MAX) ? -1 : static_cast<int>(length_);
  }

 private:
  char* buffer_;
  std::size_t size_;
  std::size_t length_ = 0;
};

enum class Length { kNone, kChar, kShort, kLong, kLongLong, kMax, kSize, kPtrdiff, kLongDouble };

struct Spec {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  bool zero = false;
  std::size_t width = 0;
  int precision = -1;  // -1: none given
  Length length = Length::kNone;
  char conversion = '\0';
};

// Parses one conversion after its '%'; the star arguments come from args.
// Returns the position after it, or nullptr for what this printf does not
// take (positional arguments, an unknown conversion).
const char* parseSpec(const char* p, Spec& spec, va_list& args) {
  for (;; ++p) {
    if (*p == '-')
      spec.left = true;
    else if (*p == '+')
      spec.plus = true;
    else if (*p == ' ')
      spec.space = true;
    else if (*p == '#')
      spec.alternate = true;
    else if (*p == '0')
      spec.zero = true;
    else if (*p == '\'')
      continue;  // grouping: the "C" locale groups nothing
    else
      break;
  }
  if (*p == '*') {
    const int width = va_arg(args, int);
    if (width < 0) spec.left = true;
    spec.width = width < 0 ? 0u - static_cast<unsigned>(width) : static_cast<unsigned>(width);
    ++p;
  } else {
    for (; isDecimalDigit(*p); ++p) {
      if (spec.width > static_cast<std::size_t>(INT_MAX) / 10) return nullptr;
      spec.width = spec.width * 10 + static_cast<std::size_t>(*p - '0');
    }
    if (*p == '$') return nullptr;
  }
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      const int precision = va_arg(args, int);
      spec.precision = precision < 0 ? -1 : precision;
      ++p;
    } else {
      int precision = 0;
      for (; isDecimalDigit(*p); ++p) {
        if (precision > INT_MAX / 10) return nullptr;
        precision = precision * 10 + (*p - '0');
      }
      spec.precision = precision;
    }
  }
  switch (*p) {
    case 'h':
      spec.length = p[1] == 'h' ? Length::kChar : Length::kShort;
      p += p[1] == 'h' ? 2 : 1;
      break;
    case 'l':
      spec.length = p[1] == 'l' ? Length::kLongLong : Length::kLong;
      p += p[1] == 'l' ? 2 : 1;
      break;
    case 'j':
      spec.length = Length::kMax;
      ++p;
      break;
    case 'z':
      spec.length = Length::kSize;
      ++p;
      break;
    case 't':
      spec.length = Length::kPtrdiff;
      ++p;
      break;
    case 'L':
      spec.length = Length::kLongDouble;
      ++p;
      break;
    default:
      break;
  }
  spec.conversion = *p;
  return *p == '\0' ? nullptr : p + 1;
}

// Sign, prefix, `zeros` zeros and digits, padded to the field's width;
// the padding is zeros between the prefix and the rest when `zeroPad`.
void putField(Sink& sink, const Spec& spec, std::string_view sign, std::string_view prefix,
              std::size_t zeros, std::string_view digits, bool zeroPad) {
  const std::size_t used = sign.size() + prefix.size() + zeros + digits.size();
  const std::size_t pad = spec.width > used ? spec.width - used : 0;
  if (!spec.left && !zeroPad) sink.repeat(' ', pad);
  sink.put(sign);
  sink.put(prefix);
  if (!spec.left && zeroPad) sink.repeat('0', pad);
  sink.repeat('0', zeros);
  sink.put(digits);
  if (spec.left) sink.repeat(' ', pad);
}

void putText(Sink& sink, const Spec& spec, std::string_view text) {
  putField(sink, spec, "", "", 0, text, false);
}

void putInteger(Sink& sink, const Spec& spec, bool negative, unsigned long long magnitude) {
  const char c = spec.conversion;
  const int base = (c == 'o') ? 8 : (c == 'x' || c == 'X') ? 16 : 10;
  char digits[64] = {};
  std::size_t count = 0;
  // Precision 0 prints no digits for 0.
  if (magnitude != 0 || spec.precision != 0) {
    count = static_cast<std::size_t>(
        std::to_chars(digits, digits + sizeof digits, magnitude, base).ptr - digits);
  }
  if (c == 'X') {
    for (std::size_t i = 0; i < count; ++i) digits[i] = upper(digits[i]);
  }
  const std::size_t minimum = spec.precision > 0 ? static_cast<std::size_t>(spec.precision) : 0;
  const std::size_t zeros = minimum > count ? minimum - count : 0;
  std::string_view prefix;
  if (spec.alternate && c == 'o' && zeros == 0 && (count == 0 || digits[0] != '0')) prefix = "0";
  if (spec.alternate && magnitude != 0 && c == 'x') prefix = "0x";
  if (spec.alternate && magnitude != 0 && c == 'X') prefix = "0X";
  std::string_view sign;
  if (c == 'd' || c == 'i') {
    if (negative)
      sign = "-";
    else if (spec.plus)
      sign = "+";
    else if (spec.space)
      sign = " ";
  }
  putField(sink, spec, sign, prefix, zeros, std::string_view(digits, count),
           spec.zero && spec.precision < 0);
}

// Removes the zeros at the end of the fraction in [begin, end) and the
// decimal point when no fraction is left; returns the new end.
char* dropTrailingZeros(char* begin, char* end) {
  char* point = static_cast<char*>(std::memchr(begin, '.', static_cast<std::size_t>(end - begin)));
  if (point == nullptr) return end;
  while (end > point + 1 && end[-1] == '0') --end;
  if (end == point + 1) --end;
  return end;
}

// Inserts a decimal point after the first digit when there is none
// (the '#' flag); `end` has room for one more character.
char* ensurePoint(char* begin, char* end, char exponentMark) {
  if (std::memchr(begin, '.', static_cast<std::size_t>(end - begin)) != nullptr) return end;
  char* mark =
      static_cast<char*>(std::memchr(begin, exponentMark, static_cast<std::size_t>(end - begin)));
  char* at = mark != nullptr ? mark : end;
  std::memmove(at + 1, at, static_cast<std::size_t>(end - at));
  *at = '.';
  return end + 1;
}

// The digits of a finite, non-negative value for a floating conversion,
// written to [begin, limit); returns the end, or nullptr when it does not fit.
char* floatDigits(char* begin, char* limit, double value, const Spec& spec) {
  const char c = lower(spec.conversion);
  const int precision = spec.precision;
  // One character stays free for the point the '#' flag may insert.
  char* const last = limit - 1;
  std::to_chars_result result{};
  if (c == 'f') {
    result =
        std::to_chars(begin, last, value, std::chars_format::fixed, precision < 0 ? 6 : precision);
  } else if (c == 'e') {
    result = std::to_chars(begin, last, value, std::chars_format::scientific,
                           precision < 0 ? 6 : precision);
  } else if (c == 'a') {
    result = precision < 0 ? std::to_chars(begin, last, value, std::chars_format::hex)
                           : std::to_chars(begin, last, value, std::chars_format::hex, precision);
  } else {
    // %g: the exponent X that %e with P - 1 digits would show decides
    // between %f with P - 1 - X digits and that %e.
    const int p = precision < 0 ? 6 : (precision == 0 ? 1 : precision);
    result = std::to_chars(begin, last, value, std::chars_format::scientific, p - 1);
    if (result.ec != std::errc()) return nullptr;
    const char* mark = static_cast<const char*>(
        std::memchr(begin, 'e', static_cast<std::size_t>(result.ptr - begin)));
    int exponent = 0;
    std::from_chars(mark + (mark[1] == '+' ? 2 : 1), result.ptr, exponent);
    if (exponent < p && exponent >= -4) {
      result = std::to_chars(begin, last, value, std::chars_format::fixed, p - 1 - exponent);
    }
  }
  if (result.ec != std::errc()) return nullptr;
  char* end = result.ptr;
  const char exponentMark = c == 'a' ? 'p' : 'e';
  if (c == 'g' && !spec.alternate) {
    char* mark = static_cast<char*>(std::memchr(begin, 'e', static_cast<std::size_t>(end - begin)));
    char* mantissaEnd = mark != nullptr ? mark : end;
    char* kept = dropTrailingZeros(begin, mantissaEnd);
    std::memmove(kept, mantissaEnd, static_cast<std::size_t>(end - mantissaEnd));
    end = kept + (end - mantissaEnd);
  } else if (spec.alternate) {
    end = ensurePoint(begin, end, exponentMark);
  }
  if (spec.conversion != c) {
    for (char* q = begin; q != end; ++q) *q = upper(*q);
  }
  return end;
}

bool putFloat(Sink& sink, const Spec& spec, double value) {
  const bool upperCase = spec.conversion != lower(spec.conversion);
  std::string_view sign;
  if (std::signbit(value))
    sign = "-";
  else if (spec.plus)
    sign = "+";
  else if (spec.space)
    sign = " ";
  if (!std::isfinite(value)) {
    const char* word =
        std::isnan(value) ? (upperCase ? "NAN" : "nan") : (upperCase ? "INF" : "inf");
    putField(sink, spec, sign, "", 0, word, false);
    return true;
  }
  const double magnitude = std::fabs(value);
  // The longest %f of a double has 309 integer digits; the fraction has at
  // most the precision's, the rest is the point, an exponent and spare.
  const std::size_t fraction = spec.precision > 0 ? static_cast<std::size_t>(spec.precision) : 0;
  const std::size_t needed = 330 + fraction;
  char local[512];
  std::unique_ptr<char[]> large;
  char* buffer = local;
  if (needed > sizeof local) {
    large.reset(new (std::nothrow) char[needed]);
    if (large == nullptr) return false;
    buffer = large.get();
  }
  char* end = floatDigits(buffer, buffer + needed, magnitude, spec);
  if (end == nullptr) return false;
  const std::string_view prefix = lower(spec.conversion) == 'a' ? (upperCase ? "0X" : "0x") : "";
  putField(sink, spec, sign, prefix, 0,
           std::string_view(buffer, static_cast<std::size_t>(end - buffer)), spec.zero);
  return true;
}

long long signedArgument(Length length, va_list& args) {
  switch (length) {
    case Length::kChar:
      return static_cast<signed char>(va_arg(args, int));
    case Length::kShort:
      return static_cast<short>(va_arg(args, int));
    case Length::kLong:
      return va_arg(args, long);
    case Length::kLongLong:
      return va_arg(args, long long);
    case Length::kMax:
      return va_arg(args, std::intmax_t);
    case Length::kSize:
      return va_arg(args, std::make_signed_t<std::size_t>);
    case Length::kPtrdiff:
      return va_arg(args, std::ptrdiff_t);
    default:
      return va_arg(args, int);
  }
}

unsigned long long unsignedArgument(Length length, va_list& args) {
  switch (length) {
    case Length::kChar:
      return static_cast<unsigned char>(va_arg(args, unsigned int));
    case Length::kShort:
      return static_cast<unsigned short>(va_arg(args, unsigned int));
    case Length::kLong:
      return va_arg(args, unsigned long);
    case Length::kLongLong:
      return va_arg(args, unsigned long long);
    case Length::kMax:
      return va_arg(args, std::uintmax_t);
    case Length::kSize:
      return va_arg(args, std::size_t);
    case Length::kPtrdiff:
      return static_cast<std::make_unsigned_t<std::ptrdiff_t>>(va_arg(args, std::ptrdiff_t));
    default:
      return va_arg(args, unsigned int);
  }
}

int formatInto(Sink& sink, const char* format, va_list& args) {
  const char* p = format;
  while (*p != '\0') {
    const char* percent = std::strchr(p, '%');
    if (percent == nullptr) {
      sink.put(p, std::strlen(p));
      break;
    }
    sink.put(p, static_cast<std::size_t>(percent - p));
    if (percent[1] == '%') {
      sink.put("%", 1);
      p = percent + 2;
      continue;
    }
    Spec spec;
    p = parseSpec(percent + 1, spec, args);
    if (p == nullptr) return -1;
    switch (spec.conversion) {
      case 'd':
      case 'i': {
        const long long value = signedArgument(spec.length, args);
        const unsigned long long magnitude = value < 0
                                                 ? 0ull - static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned long long>(value);
        putInteger(sink, spec, value < 0, magnitude);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        putInteger(sink, spec, false, unsignedArgument(spec.length, args));
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        // A long double would need its own digits; the library prints none.
        if (spec.length == Length::kLongDouble) return -1;
        if (!putFloat(sink, spec, va_arg(args, double))) return -1;
        break;
      case 'c': {
        if (spec.length != Length::kNone) return -1;
        const char c = static_cast<char>(static_cast<unsigned char>(va_arg(args, int)));
        putText(sink, spec, std::string_view(&c, 1));
        break;
      }
      case 's': {
        if (spec.length != Length::kNone) return -1;
        const char* text = va_arg(args, const char*);
        if (text == nullptr) {
          // As the C library on Linux: the marker only when it fits whole.
          putText(sink, spec, spec.precision < 0 || spec.precision >= 6 ? "(null)" : "");
          break;
        }
        std::size_t n = 0;
        while ((spec.precision < 0 || n < static_cast<std::size_t>(spec.precision)) &&
               text[n] != '\0')
          ++n;
        putText(sink, spec, std::string_view(text, n));
        break;
      }
      case 'p': {
        const void* pointer = va_arg(args, const void*);
        if (pointer == nullptr) {
          putText(sink, spec, "(nil)");
          break;
        }
        Spec hex = spec;
        hex.conversion = 'x';
        hex.alternate = true;
        putInteger(sink, hex, false, reinterpret_cast<std::uintptr_t>(pointer));
        break;
      }
      default:
        return -1;  // %n and anything unknown
    }
  }
  return sink.finish();
}

}  // namespace

std::size_t readNumber(std::string_view text, double& value) { return readReal(text, value); }
std::size_t readNumber(std::string_view text, float& value) { return readReal(text, value); }

double parseDouble(const char* text, const char** end) {
  if (end != nullptr) *end = text;
  if (text == nullptr) return 0.0;
  const char* start = text;
  while (isCSpace(*start)) ++start;
  const std::string_view rest(start);
  const std::size_t sign = !rest.empty() && (rest[0] == '+' || rest[0] == '-') ? 1 : 0;
  const bool hex = rest.size() > sign + 1 && rest[sign] == '0' && lower(rest[sign + 1]) == 'x';
  double value = 0.0;
  std::size_t length = readNumber(rest, value);
  if (length == 0) {
    // strtod reads the "0" of a "0x" that no hex digit follows.
    if (!hex) return 0.0;
    value = sign == 1 && rest[0] == '-' ? -0.0 : 0.0;
    length = sign + 1;
  }
  // Unlike scanf, strtod leaves an exponent mark that has no digits.
  const char mark = hex ? 'p' : 'e';
  if (length >= 2 && (rest[length - 1] == '+' || rest[length - 1] == '-') &&
      lower(rest[length - 2]) == mark) {
    length -= 2;
  } else if (lower(rest[length - 1]) == mark) {
    length -= 1;
  }
  // strtod also takes the parenthesised characters a NaN may carry.
  if (std::isnan(value) && length < rest.size() && rest[length] == '(') {
    std::size_t close = length + 1;
    auto isNanCharacter = [](char c) {
      return isDecimalDigit(c) || (lower(c) >= 'a' && lower(c) <= 'z') || c == '_';
    };
    while (close < rest.size() && isNanCharacter(rest[close])) ++close;
    if (close < rest.size() && rest[close] == ')') length = close + 1;
  }
  if (end != nullptr) *end = start + length;
  return value;
}

long long parseInteger(const char* text, const char** end) {
  if (end != nullptr) *end = text;
  if (text == nullptr) return 0;
  const char* p = text;
  while (isCSpace(*p)) ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  if (!isDecimalDigit(*p)) return 0;
  // The magnitude saturates one past the largest value, so that the most
  // negative one stays representable.
  const unsigned long long limit = static_cast<unsigned long long>(LLONG_MAX) + 1;
  unsigned long long magnitude = 0;
  for (; isDecimalDigit(*p); ++p) {
    const unsigned digit = static_cast<unsigned>(*p - '0');
    magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
  }
  if (end != nullptr) *end = p;
  if (negative) return magnitude >= limit ? LLONG_MIN : -static_cast<long long>(magnitude);
  return magnitude >= limit ? LLONG_MAX : static_cast<long long>(magnitude);
}

int formatWithoutLocale(char* buffer, std::size_t size, const char* format, va_list args) {
  if (format == nullptr) return -1;
  Sink sink(buffer, size);
  va_list own;
  va_copy(own, args);
  const int length = formatInto(sink, format, own);
  va_end(own);
  if (length < 0 && size > 0) buffer[0] = '\0';
  return length;
}

int formatNumbersV(char* buffer, std::size_t size, const char* format, va_list args) {
  return os::formatInCLocale(buffer, size, format, args);
}

int formatNumbers(char* buffer, std::size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = formatNumbersV(buffer, size, format, args);
  va_end(args);
  return length;
}

}  // namespace tcplat
