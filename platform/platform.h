// The library's only door to the operating system.
//
// Everything here has a Windows implementation on the Win32 API and a POSIX
// one; the rest of the library is portable C++ on top of it. Files are always
// opened in binary mode: line ends are produced and consumed explicitly (CR LF
// written, CR LF or LF read) so that every platform writes the same bytes.
#ifndef TRACKERCOMP_PLATFORM_PLATFORM_H
#define TRACKERCOMP_PLATFORM_PLATFORM_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "trackercomp/critical_section.h"

namespace tcplat {

// ---- time -----------------------------------------------------------------

// Milliseconds since an arbitrary start, as 32 bits that wrap after about
// 49.7 days like the Windows tick count.
std::uint32_t tickCount();

// The clock can be replaced, e.g. by a replay that follows recorded time.
// A null source restores the system's. Switching is safe while other
// threads read the clock: a reader sees either the old or the new source
// with its own user pointer, never a mix. A reader that loaded the old
// source just before a switch may still call it once, so the caller keeps
// the old user data alive until no sample can be in flight.
using UserTickSource = std::uint32_t (*)(void* user);
void setTickSource(UserTickSource source, void* user);

// The same for a source without user data (tests).
using TickSource = std::uint32_t (*)();
void setTickSourceForTesting(TickSource source);

// The source in force now, as a token that restoreTickSource puts back:
// a replay that drives the clock for a while hands it back to whoever had
// it (a caller's source, a test's, or the system's). Tokens stay valid for
// the whole process.
using TickSourceToken = const void*;
TickSourceToken currentTickSource();
void restoreTickSource(TickSourceToken token);

void sleepMs(std::uint32_t milliseconds);

// ---- paths ----------------------------------------------------------------

#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// The native narrow form of a wide path: UTF-8 on Linux, the ANSI code page
// on Windows. False (out untouched) for a null pointer or a path that has no
// exact narrow form.
bool narrowPath(const wchar_t* wide, std::string& out);

// The wide form of a UTF-8 string (UTF-16 where wchar_t has 16 bits,
// UTF-32 elsewhere). False (out untouched) for bytes that are not UTF-8:
// overlong forms, surrogates, values past U+10FFFF, cut sequences.
bool utf8ToWide(const std::string& utf8, std::wstring& out);

// dir + separator + name, without a second separator when dir already ends
// with one (either separator counts on Windows). An empty dir gives name.
std::string joinPath(const std::string& dir, const std::string& name);
std::wstring joinPath(const std::wstring& dir, const std::wstring& name);

// The directory part of a path ("." when there is none).
std::string directoryOf(const std::string& path);

// A file name in the process's current directory.
std::string currentDirFile(const std::string& name);

// ---- files ----------------------------------------------------------------

// The UTF-8 byte-order mark some editors (Notepad) put before the text; the
// readers skip it, or it would be the start of the first value.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

constexpr bool startsWithUtf8ByteOrderMark(std::string_view bytes) {
  return bytes.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark;
}

// fopen in binary mode ("r", "w", "a" and "+" forms; a "b" is added when
// missing). nullptr on failure.
FILE* openFile(const std::string& nativePath, const char* mode);
FILE* openFileWide(const wchar_t* path, const char* mode);

bool fileExists(const std::string& nativePath);
// True when the stream is an interactive terminal (the tools show progress
// only there).
bool isTerminal(FILE* stream);
bool isRegularFile(const std::string& nativePath);
// The running program's own file, UTF-8; empty when the system does not say.
std::string executablePath();
bool removeFile(const std::string& nativePath);

// The largest file the library reads whole (a parameter file, a B-spline
// file, an XML table): the largest of them is some 13 MB (a PRM file with
// four tables of 32000 rows), so a larger one is no file of the tracker and
// is refused before it is read, whatever memory it would take.
constexpr std::uint64_t kMaxWholeFileBytes = std::uint64_t{64} << 20;

// Reads the whole file as bytes. False when it cannot be opened or read, or
// holds more than kMaxWholeFileBytes (then nothing of it is kept).
bool readWholeFile(const std::string& nativePath, std::string& bytes);

// ---- text -----------------------------------------------------------------

// Every "\n" not already preceded by "\r" becomes "\r\n".
std::string toCrLf(const std::string& lfText);
// Every "\r\n" becomes "\n"; lone CRs stay.
std::string stripCr(const std::string& text);

// ---- numbers in text -------------------------------------------------------
//
// Every number the library writes or reads as text converts as the C
// library does in the "C" locale, whatever locale the process has set: a
// driver that calls setlocale(LC_ALL, "") in a decimal-comma locale would
// otherwise make printf write "0,850000" and strtod stop at the point. The
// library itself never sets a locale. printfCrLf and formatString below
// convert this way too.

// snprintf / vsnprintf in the "C" locale, with the C99 conversions (no long
// double) and the bytes the C library writes on Linux. Returns the length
// of the whole result (the buffer holds as much of it as fits, terminated),
// or -1 for a format that cannot be converted.
int formatNumbers(char* buffer, std::size_t size, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
int formatNumbersV(char* buffer, std::size_t size, const char* format, va_list args);

// The number strtod (strtof) reads at the very start of `text` in the "C"
// locale: the longest prefix that forms a decimal or "0x" number, "inf",
// "infinity" or "nan" (any case), correctly rounded; an overflow gives
// infinity, an underflow zero. Returns the characters it takes; 0 when no
// number starts there, and `value` is then unchanged.
std::size_t readNumber(std::string_view text, double& value);
std::size_t readNumber(std::string_view text, float& value);

// strtod(text, end) in the "C" locale: white space skipped first, a NaN's
// parenthesised characters taken; 0 with *end == text when there is no
// number.
double parseDouble(const char* text, const char** end = nullptr);
// strtoll(text, end, 10) in the "C" locale (saturating at the long long
// range, without errno).
long long parseInteger(const char* text, const char** end = nullptr);

// printf into a file, line ends written as CR LF. Returns the number of
// bytes written, or -1 on a format or write failure.
int printfCrLf(FILE* file, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
// Writes text with its line ends as CR LF. False on a short write.
bool writeCrLf(FILE* file, const std::string& lfText);

// printf into a std::string (no line-end conversion).
std::string formatStringV(const char* format, va_list args);
std::string formatString(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// ---- atomic rewrite ---------------------------------------------------------

// Replaces targetNativePath with exactly `bytes`: writes a temporary file
// with a name unique to this call in the target's own directory, flushes and
// syncs it, then renames it over the target in one step. On any failure the
// target keeps its old content byte for byte, the temporary file is removed
// and the result is false.
bool replaceFileAtomically(const std::string& targetNativePath, const std::string& bytes);

}  // namespace tcplat

#endif
