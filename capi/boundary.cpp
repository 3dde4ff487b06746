/*
 * Checks what callers pass across a C interface, converts text between UTF-8 and wide characters,
 * and keeps one failure message per thread. beginCall stores the function's name and clears the
 * message, the checks in between yield a status, and endCall settles which text goes with the
 * final one. The refuse functions store text only while none is set, so the first reason given
 * survives later ones. The array and finite checks stop at their first failure and leave the
 * caller's data unchanged.
 */
#include "capi/internal/boundary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "trackercomp/platform_services.h"

namespace tccapi {

namespace {

// Lengths are checked against overflow by the caller.
bool overlaps(const ArraySpan& a, const ArraySpan& b, std::size_t n) {
  return rangesOverlap(a.data, n * a.elementSize, b.data, n * b.elementSize);
}

// The first loop tests each array by itself and the second compares pairs, so the address sums
// behind overlaps can no longer wrap. With allowNull only an output may be null; a null input is
// refused even when n is 0.
std::int32_t check(std::size_t n, std::initializer_list<ArraySpan> arrays, bool allowNull) {
  for (const ArraySpan& a : arrays) {
    if (a.data == nullptr) {
      if (allowNull && a.output) continue;
      return TC_E_NULL_ARGUMENT;
    }
    if (reinterpret_cast<std::uintptr_t>(a.data) % a.alignment != 0) return TC_E_MISALIGNED;
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(a.data);
    // Dividing the address space left above begin avoids forming n * elementSize before it is
    // known to fit. elementSize must not be 0.
    if (n > (UINTPTR_MAX - begin) / a.elementSize) return TC_E_RANGE;
  }
  for (const ArraySpan* a = arrays.begin(); a != arrays.end(); ++a) {
    // A pair matters only if one side is written, so two inputs may share memory.
    if (!a->output || a->data == nullptr) continue;
    for (const ArraySpan* b = arrays.begin(); b != arrays.end(); ++b) {
      if (a == b || b->data == nullptr) continue;
      if (overlaps(*a, *b, n)) return TC_E_OVERLAP;
    }
  }
  return TC_OK;
}

// The calling thread's last failure. Plain data, so that no destructor is
// registered per thread (the DLL's threads may end in any order).
struct LastError {
  // Kept as a bare pointer, so the name must outlive its use here, as a string literal or __func__
  // does.
  const char* function;
  bool set;
  char text[1024];
};

thread_local LastError gLastError = {"", false, {'\0'}};

// Copies text whole or cut at a character boundary of its UTF-8.
void keepText(const char* a, std::size_t aLength, const char* b, std::size_t bLength) noexcept {
  char* out = gLastError.text;
  // One byte is held back for the terminator, leaving 1023 for both parts; a has first claim and b
  // gets what remains.
  const std::size_t room = sizeof gLastError.text - 1;
  std::size_t n = std::min(aLength, room);
  std::memcpy(out, a, n);
  const std::size_t more = std::min(bLength, room - n);
  std::memcpy(out + n, b, more);
  n += more;
  // The cut may fall inside a character, so trailing continuation bytes go first, then the lead
  // byte. A complete multi-byte character at the end is dropped too: E2 82 AC loses all three
  // bytes, while a final ASCII byte stays.
  if (aLength + bLength > room) {
    while (n > 0 && (static_cast<unsigned char>(out[n - 1]) & 0xC0) == 0x80) --n;
    if (n > 0 && (static_cast<unsigned char>(out[n - 1]) & 0x80) != 0) --n;
  }
  out[n] = '\0';
  gLastError.set = true;
}

// "<function>: <text>".
void keepWithFunction(const char* text, std::size_t length) noexcept {
  char prefix[128];
  // Two bytes stay free for the separator, so a name beyond 126 bytes is cut and n + 2 is at most
  // 128.
  const std::size_t n = std::min(std::strlen(gLastError.function), sizeof prefix - 2);
  std::memcpy(prefix, gLastError.function, n);
  std::memcpy(prefix + n, ": ", 2);
  keepText(prefix, n + 2, text, length);
}

}  // namespace

void beginCall(const char* function) noexcept {
  gLastError.function = function;
  gLastError.set = false;
  gLastError.text[0] = '\0';
}

// Success wipes any text a helper left on the way; a failure that stored none gets the general
// wording for its status.
std::int32_t endCall(std::int32_t status) noexcept {
  if (status == TC_OK) {
    gLastError.set = false;
    gLastError.text[0] = '\0';
  } else if (!gLastError.set) {
    const char* what = tc_status_string(status);
    keepWithFunction(what, std::strlen(what));
  }
  return status;
}

std::int32_t refuse(std::int32_t status, const std::string& why) noexcept {
  if (!gLastError.set) keepWithFunction(why.data(), why.size());
  return status;
}

std::int32_t refuseWithText(std::int32_t status, const std::string& text) noexcept {
  if (!gLastError.set) keepText(text.data(), text.size(), "", 0);
  return status;
}

const char* lastErrorMessage() noexcept { return gLastError.text; }

std::string placeOf(const ZORVIN::LoadFinding& finding) {
  std::string text = finding.file;
  if (finding.line > 0) text += ":" + std::to_string(finding.line);
  return text + ": ";
}

std::int32_t refuseWithFinding(std::int32_t status,
                               const std::vector<ZORVIN::LoadFinding>& findings,
                               const std::string& file) noexcept {
  try {
    // Only the first error is reported, under the caller's name for the file. If no finding is an
    // error, no text is stored and endCall supplies the general wording.
    for (const ZORVIN::LoadFinding& finding : findings) {
      if (finding.kind != ZORVIN::kFindingError) continue;
      ZORVIN::LoadFinding named = finding;
      named.file = file;
      return refuseWithText(status, placeOf(named) + named.message);
    }
  } catch (...) {
    // Without storage for the text the status alone goes out.
  }
  return status;
}

std::string numberText(double value) {
  char text[32];
  // Without a precision, to_chars writes the shortest text that reads back as the same double,
  // whatever the locale. That takes at most 24 characters, so the buffer suffices.
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end.ptr);
}

namespace {

// The value must already be known not to be finite, since any positive number is reported as inf.
const char* nonFiniteText(double value) {
  if (std::isnan(value)) return " is nan";
  return value > 0 ? " is inf" : " is -inf";
}

std::int32_t refuseNotFinite(const char* name, std::size_t index, bool indexed,
                             double value) noexcept {
  try {
    std::string why = name;
    if (indexed) why += "[" + std::to_string(index) + "]";
    return refuse(TC_E_NOT_FINITE, why + nonFiniteText(value));
  } catch (...) {
    return refuse(TC_E_NOT_FINITE, std::string());
  }
}

template <typename T>
std::int32_t finiteArray(const char* name, const T* values, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(values[i])) return refuseNotFinite(name, i, true, values[i]);
  }
  return TC_OK;
}

}  // namespace

std::int32_t finiteValues(const char* name, const float* values, std::size_t n) noexcept {
  return finiteArray(name, values, n);
}

std::int32_t finiteValues(const char* name, const double* values, std::size_t n) noexcept {
  return finiteArray(name, values, n);
}

std::int32_t finiteArguments(std::initializer_list<NamedValue> values) noexcept {
  for (const NamedValue& v : values) {
    if (!std::isfinite(v.value)) return refuseNotFinite(v.name, 0, false, v.value);
  }
  return TC_OK;
}

// Ranges are half-open: bytes 0 to 8 and 8 to 16 only touch, because 8 < 8 fails. An empty range
// overlaps nothing. Neither end address may wrap.
bool rangesOverlap(const void* a, std::size_t aBytes, const void* b, std::size_t bBytes) {
  const auto aBegin = reinterpret_cast<std::uintptr_t>(a);
  const auto bBegin = reinterpret_cast<std::uintptr_t>(b);
  return aBytes > 0 && bBytes > 0 && aBegin < bBegin + bBytes && bBegin < aBegin + aBytes;
}

bool widenUtf8(const char* text, std::wstring& out) {
  return text != nullptr && tcplat::utf8ToWide(text, out);
}

bool narrowToUtf8(const wchar_t* wide, std::string& out) {
  std::string text;
  for (const wchar_t* p = wide; *p != L'\0'; ++p) {
    std::uint32_t code = static_cast<std::uint32_t>(*p);
    if (sizeof(wchar_t) == 2 && code >= 0xD800 && code <= 0xDBFF) {
      // Reading p[1] is in bounds even at the end of the string, where it is the terminator and is
      // refused as a low half.
      const std::uint32_t low = static_cast<std::uint32_t>(p[1]);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0 9F 98 80.
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      ++p;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      return false;
    }
    if (code < 0x80) {
      text.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      text.push_back(static_cast<char>(0xC0 | (code >> 6)));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      text.push_back(static_cast<char>(0xE0 | (code >> 12)));
      text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code <= 0x10FFFF) {
      text.push_back(static_cast<char>(0xF0 | (code >> 18)));
      text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      return false;
    }
  }
  // Swapping last leaves out as it was when a lone surrogate or too large a code returns false.
  out.swap(text);
  return true;
}

std::int32_t pathArgument(const char* text, std::wstring& out) {
  if (text == nullptr) return TC_E_NULL_ARGUMENT;
  return widenUtf8(text, out) ? TC_OK : TC_E_INVALID_UTF8;
}

std::int32_t copyText(const std::string& text, char* out, std::size_t capacity) {
  if (out == nullptr) return TC_E_NULL_ARGUMENT;
  // The terminator needs a byte as well, so 5 bytes of text require a capacity of 6. A refusal
  // writes nothing.
  if (text.size() >= capacity) return TC_E_BUFFER_TOO_SMALL;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return TC_OK;
}

std::int32_t checkArrays(std::size_t n, std::initializer_list<ArraySpan> arrays) {
  return check(n, arrays, false);
}

std::int32_t checkArraysAllowingNull(std::size_t n, std::initializer_list<ArraySpan> arrays) {
  return check(n, arrays, true);
}

}  // namespace tccapi
