/// @file
/// The services of the platform layer that programs outside the library
/// use as the library itself does: numbers in text whatever the process's
/// locale, files named by UTF-8 or wide paths, and the longest line the
/// readers take.
///
/// The command-line tool and the C interface reach the operating system
/// through these, so that they write and read numbers, open files and
/// refuse lines exactly as the library does, on Linux and on Windows alike.
/// Everything else of the platform layer (locks are in critical_section.h)
/// stays inside the library.
#ifndef TRACKERCOMP_PLATFORM_SERVICES_H
#define TRACKERCOMP_PLATFORM_SERVICES_H

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "trackercomp/export.h"

namespace tcplat {

/// @name Numbers in text
/// Every number the library writes or reads as text converts as the C
/// library does in the "C" locale, whatever locale the process has set: a
/// driver that calls setlocale(LC_ALL, "") in a decimal-comma locale would
/// otherwise make printf write "0,850000" and strtod stop at the point. The
/// library itself never sets a locale.
/// @{

/// snprintf in the "C" locale, with the C99 conversions (no long double)
/// and the bytes the C library writes on Linux. Returns the length of the
/// whole result (the buffer holds as much of it as fits, terminated), or -1
/// for a format that cannot be converted.
TRACKERCOMP_API int formatNumbers(char* buffer, std::size_t size, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
/// vsnprintf in the "C" locale; as formatNumbers.
TRACKERCOMP_API int formatNumbersV(char* buffer, std::size_t size, const char* format,
                                   va_list args);

/// printf into a std::string in the "C" locale (no line-end conversion).
TRACKERCOMP_API std::string formatString(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
/// vprintf into a std::string in the "C" locale; as formatString.
TRACKERCOMP_API std::string formatStringV(const char* format, va_list args);

/// The number strtod (strtof) reads at the very start of `text` in the "C"
/// locale: the longest prefix that forms a decimal or "0x" number, "inf",
/// "infinity" or "nan" (any case), correctly rounded; an overflow gives
/// infinity, an underflow zero. Returns the characters it takes; 0 when no
/// number starts there, and `value` is then unchanged.
TRACKERCOMP_API std::size_t readNumber(std::string_view text, double& value);
/// The same for a float, rounded once from the text (not through a double).
TRACKERCOMP_API std::size_t readNumber(std::string_view text, float& value);

/// strtod(text, end) in the "C" locale: white space skipped first, a NaN's
/// parenthesised characters taken; 0 with *end == text when there is no
/// number. `end` may be null.
TRACKERCOMP_API double parseDouble(const char* text, const char** end = nullptr);
/// strtoll(text, end, 10) in the "C" locale, saturating at the long long
/// range (without errno). `end` may be null.
TRACKERCOMP_API long long parseInteger(const char* text, const char** end = nullptr);
/// @}

/// @name Paths and files
/// @{

/// The wide form of a UTF-8 string (UTF-16 where wchar_t has 16 bits,
/// UTF-32 elsewhere), as the library's file functions take paths. False
/// (out untouched) for bytes that are not UTF-8: overlong forms,
/// surrogates, values past U+10FFFF, cut sequences.
TRACKERCOMP_API bool utf8ToWide(const std::string& utf8, std::wstring& out);

/// fopen of a wide path in binary mode ("r", "w", "a" and "+" forms; a "b"
/// is added when missing), as the library opens the files it is given.
/// nullptr on failure, for a null path, or for one that has no name on
/// this system. The caller owns the stream and closes it with fclose. It
/// belongs to the C runtime the library is built on (on Windows the DLL's
/// msvcrt): a program built on another runtime must neither use nor close
/// it.
TRACKERCOMP_API FILE* openFileWide(const wchar_t* path, const char* mode);

/// True when the stream is an interactive terminal (the tools show progress
/// only there). A stream of the library's C runtime, as openFileWide says.
TRACKERCOMP_API bool isTerminal(FILE* stream);

/// The running program's own file, UTF-8; empty when the system does not
/// say.
TRACKERCOMP_API std::string executablePath();

/// The UTF-8 byte-order mark some editors (Notepad) put before the text; the
/// readers skip it, or it would be the start of the first value.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

/// Whether `bytes` begin with kUtf8ByteOrderMark.
constexpr bool startsWithUtf8ByteOrderMark(std::string_view bytes) {
  return bytes.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark;
}

/// The longest line a reader of the library takes (1 MB). No line of the
/// tracker's files comes near it (a PRM table row or a B-spline segment is
/// a few hundred bytes); a longer one is no such file, and refusing it
/// before the reading starts bounds the work of every reader. The tool
/// takes the same.
constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;
/// @}

}  // namespace tcplat

#endif
