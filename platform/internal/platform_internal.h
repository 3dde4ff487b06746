// The operating-system primitives under the portable helpers of
// platform.h. One implementation per system: platform_posix.cpp and
// platform_win32.cpp; each compiles to nothing on the other system.
#ifndef TRACKERCOMP_PLATFORM_PLATFORM_INTERNAL_H
#define TRACKERCOMP_PLATFORM_PLATFORM_INTERNAL_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tcplat {

// vsnprintf in the "C" locale written on std::to_chars, for a C library
// whose printf takes the decimal point from the process's locale and has no
// per-call locale with the same output. Portable, so that every system's
// suite compares it with its own C library.
int formatWithoutLocale(char* buffer, std::size_t size, const char* format, va_list args);

namespace os {

// vsnprintf as in the "C" locale, whatever the process's locale; -1 when
// that locale cannot be had.
int formatInCLocale(char* buffer, std::size_t size, const char* format, va_list args);

std::uint32_t systemTickCount();

// Creates and opens for writing a new file named `prefixPath` + a suffix
// that no other call can get (isTemporarySuffix recognises it); on success
// `path` holds its name. The file gets the permissions of `targetPath` when
// that exists. Until it is closed, the open file keeps removeIfAbandoned (in
// any process) from removing it, and it can still be renamed or removed
// through its name by this process.
FILE* createUniqueFile(const std::string& prefixPath, const std::string& targetPath,
                       std::string& path);

// True when `suffix` has the form of createUniqueFile's suffixes.
bool isTemporarySuffix(const std::string& suffix);

// Removes the file at `path` only when it is a regular file with one name
// that no rewrite holds open (see createUniqueFile); true when it was removed.
bool removeIfAbandoned(const std::string& path);

// The names in `dir` that begin with `prefix` (among others, possibly);
// false when the directory cannot be read.
bool listDirectory(const std::string& dir, const std::string& prefix,
                   std::vector<std::string>& names);

// Forces the file's written data to the storage device.
bool syncFile(FILE* file);

// Moves `from` over `to` in one step, replacing an existing `to`; `from` may
// still be open.
bool replaceByRename(const std::string& from, const std::string& to);

// Makes a rename inside `dir` durable (a no-op where the rename itself
// writes through).
bool syncDirectory(const std::string& dir);

}  // namespace os
}  // namespace tcplat

#endif
