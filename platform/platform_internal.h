// The operating-system primitives under the portable helpers of
// platform.h. One implementation per system: platform_posix.cpp and
// platform_win32.cpp; each compiles to nothing on the other system.
#ifndef TRACKERCOMP_PLATFORM_PLATFORM_INTERNAL_H
#define TRACKERCOMP_PLATFORM_PLATFORM_INTERNAL_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace tcplat {
namespace os {

std::uint32_t systemTickCount();

// Creates and opens for writing a new file in `dir` whose name no other call
// can get; on success `path` holds its name.
FILE* createUniqueFile(const std::string& dir, const std::string& stem, std::string& path);

// Forces the file's written data to the storage device.
bool syncFile(FILE* file);

// Moves `from` over `to` in one step, replacing an existing `to`.
bool replaceByRename(const std::string& from, const std::string& to);

}  // namespace os
}  // namespace tcplat

#endif
