// What every function of the C interface does at the boundary: check its
// arguments before anything is written, turn UTF-8 paths into the
// library's wide form, and keep every exception on this side.
#ifndef TRACKERCOMP_CAPI_BOUNDARY_H
#define TRACKERCOMP_CAPI_BOUNDARY_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "trackercomp/load_finding.h"
#include "trackercomp/trackercomp_c.h"

namespace tccapi {

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF)
// to the platform's wide form (UTF-16 where wchar_t has 16 bits). False for
// a null pointer or invalid text; out is then untouched.
bool widenUtf8(const char* text, std::wstring& out);

// The wide text (UTF-16 or UTF-32 as wchar_t is) as UTF-8; false for an
// unpaired surrogate or a value beyond U+10FFFF.
bool narrowToUtf8(const wchar_t* wide, std::string& out);

// TC_OK, or the status for a null path or one that is not UTF-8.
std::int32_t pathArgument(const char* text, std::wstring& out);

// Copies text and its terminator into the caller's buffer; nothing is
// written when it does not fit.
std::int32_t copyText(const std::string& text, char* out, std::size_t capacity);

// One array argument of a batch call: its address, its element size and
// alignment, and whether the call writes it.
struct ArraySpan {
  const void* data;
  std::size_t elementSize;
  std::size_t alignment;
  bool output;
};

template <typename T>
ArraySpan inSpan(const T* data) {
  return {data, sizeof(T), alignof(T), false};
}
template <typename T>
ArraySpan outSpan(T* data) {
  return {data, sizeof(T), alignof(T), true};
}

// TC_OK when every array is present, aligned, and no output shares a byte
// with another array of the call (n elements each; n > 0). An optional
// array passes as null and is then skipped when `optional` says so.
std::int32_t checkArrays(std::size_t n, std::initializer_list<ArraySpan> arrays);

// The same, with null arrays allowed (optional outputs).
std::int32_t checkArraysAllowingNull(std::size_t n, std::initializer_list<ArraySpan> arrays);

// Runs body() and turns an escaping exception into a status.
template <typename Body>
std::int32_t guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return TC_E_OUT_OF_MEMORY;
  } catch (...) {
    return TC_E_INTERNAL;
  }
}

// ---- the calling thread's last error (tc_last_error_message) ----------------
//
// Every exported function that can fail runs its body through call(): the
// text is emptied when the call starts, a refusal inside it may say why
// (refuse), and a failure that said nothing is named by its status. So a
// success always leaves "" and a failure never leaves another call's text.

// Starts a call of `function` (static storage) on this thread.
void beginCall(const char* function) noexcept;
// Ends it: status TC_OK empties the text; a failure without a text of its
// own gets "<function>: <status text>".
std::int32_t endCall(std::int32_t status) noexcept;

template <typename Body>
std::int32_t call(const char* function, Body&& body) noexcept {
  beginCall(function);
  return endCall(guarded(std::forward<Body>(body)));
}

// Sets the text of the running call's failure, "<function>: <why>", and
// returns status. The first text of a call stays: it is the cause.
std::int32_t refuse(std::int32_t status, const std::string& why) noexcept;
// The same for a text that already names its place (a file's "path:line:
// ..."), without the function's name in front.
std::int32_t refuseWithText(std::int32_t status, const std::string& text) noexcept;
// TC_OK when every value is finite; otherwise TC_E_NOT_FINITE, and the
// call's text names the first that is not ("factors[3] is nan").
std::int32_t finiteValues(const char* name, const float* values, std::size_t n) noexcept;
std::int32_t finiteValues(const char* name, const double* values, std::size_t n) noexcept;
// The same for scalar arguments, each with its name (floats widen exactly).
struct NamedValue {
  const char* name;
  double value;
};
std::int32_t finiteArguments(std::initializer_list<NamedValue> values) noexcept;

// A number as the messages show it, the same in every locale (the
// shortest text that reads back as the value).
std::string numberText(double value);

// "file:line: " of a finding ("file: " when no line applies).
std::string placeOf(const ZORVIN::LoadFinding& finding);
// Sets the running call's text to the first "error" finding, named in the
// file `file` (the readers leave the name to the caller), and returns
// status; without an error finding the call's text stays as it was.
std::int32_t refuseWithFinding(std::int32_t status,
                               const std::vector<ZORVIN::LoadFinding>& findings,
                               const std::string& file) noexcept;

// The text for tc_last_error_message.
const char* lastErrorMessage() noexcept;

inline bool anyNull(std::initializer_list<const void*> pointers) {
  for (const void* p : pointers) {
    if (p == nullptr) return true;
  }
  return false;
}

template <typename T>
bool misaligned(const T* p) {
  return reinterpret_cast<std::uintptr_t>(p) % alignof(T) != 0;
}

// Whether two byte ranges share a byte.
bool rangesOverlap(const void* a, std::size_t aBytes, const void* b, std::size_t bBytes);

// A count the C++ API takes as int.
inline bool fitsInt(std::size_t n) { return n <= 0x7fffffffu; }

}  // namespace tccapi

#endif
