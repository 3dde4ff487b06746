#include "samples/internal/number_fields.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace tcsamples {

namespace {

// Where from_chars starts: past an optional '+' (which the C library's
// readers take and from_chars does not); false for a field that is empty
// or a sign alone, or "+-".
bool numberStart(std::string_view field, const char*& begin) {
  begin = field.data();
  const char* const end = begin + field.size();
  if (begin != end && *begin == '+') {
    ++begin;
    if (begin != end && *begin == '-') return false;
  }
  return begin != end;
}

}  // namespace

// What from_chars takes in its general form, which knows no locale, no
// blanks and no hexadecimal.
bool fieldNumber(std::string_view field, double& value) {
  const char* begin = nullptr;
  const char* const end = field.data() + field.size();
  if (!numberStart(field, begin)) return false;
  const auto result = std::from_chars(begin, end, value);
  if (result.ptr != end) return false;
  if (result.ec == std::errc()) return true;
  if (result.ec != std::errc::result_out_of_range) return false;
  // Past the range: a negative exponent (or, without one, nothing but zeros
  // before the point) underflows, anything else overflows.
  const std::string_view digits(begin, static_cast<std::size_t>(end - begin));
  const bool negative = digits.front() == '-';
  const std::size_t e = digits.find_first_of("eE");
  const bool underflow = e != std::string_view::npos
                             ? digits.substr(e + 1, 1) == "-"
                             : digits.find_first_not_of("-0") == digits.find('.');
  value = underflow ? 0.0 : std::numeric_limits<double>::infinity();
  if (negative) value = -value;
  return true;
}

bool fieldInteger(std::string_view field, long long& value) {
  const char* begin = nullptr;
  const char* const end = field.data() + field.size();
  if (!numberStart(field, begin)) return false;
  const auto result = std::from_chars(begin, end, value);
  return result.ec == std::errc() && result.ptr == end;
}

}  // namespace tcsamples
