// The library's only door to the operating system.
//
// Everything here has a Windows implementation on the Win32 API and a POSIX
// one; the rest of the library is portable C++ on top of it. Files are always
// opened in binary mode: line ends are produced and consumed explicitly (CR LF
// written, CR LF or LF read) so that every platform writes the same bytes.
// What programs outside the library use as well (numbers in text, UTF-8
// paths and files, the line limit) is declared in the public
// trackercomp/platform_services.h, which this header includes.
#ifndef TRACKERCOMP_PLATFORM_PLATFORM_H
#define TRACKERCOMP_PLATFORM_PLATFORM_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "trackercomp/critical_section.h"
#include "trackercomp/platform_services.h"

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

// dir + separator + name, without a second separator when dir already ends
// with one (either separator counts on Windows). An empty dir gives name.
std::string joinPath(const std::string& dir, const std::string& name);
std::wstring joinPath(const std::wstring& dir, const std::wstring& name);

// The directory part of a path ("." when there is none).
std::string directoryOf(const std::string& path);

// A file name in the process's current directory.
std::string currentDirFile(const std::string& name);

// ---- files ----------------------------------------------------------------

// fopen in binary mode ("r", "w", "a" and "+" forms; a "b" is added when
// missing). nullptr on failure.
FILE* openFile(const std::string& nativePath, const char* mode);

bool fileExists(const std::string& nativePath);
bool isRegularFile(const std::string& nativePath);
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
// The locale-free conversions (formatNumbers, formatString, readNumber,
// parseDouble, ...) are in trackercomp/platform_services.h, for the tool and
// the C interface too; printfCrLf converts the same way.

// printf into a file, line ends written as CR LF. Returns the number of
// bytes written, or -1 on a format or write failure.
int printfCrLf(FILE* file, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
// Writes text with its line ends as CR LF. False on a short write.
bool writeCrLf(FILE* file, const std::string& lfText);

// ---- atomic rewrite ---------------------------------------------------------

// Replaces targetNativePath with exactly `bytes`: writes a temporary file
// with a name unique to this call in the target's own directory, flushes and
// syncs it, then renames it over the target in one step. On any failure the
// target keeps its old content byte for byte, the temporary file is removed
// and the result is false.
bool replaceFileAtomically(const std::string& targetNativePath, const std::string& bytes);

}  // namespace tcplat

#endif
