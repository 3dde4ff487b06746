// What the reading and the writing halves of the tool's file layer share:
// the buffer sizes, the file identity, the list of temporaries an interrupt
// removes, and the standard streams in use.
// Private to tools/io.
#ifndef TRACKERCOMP_TOOLS_IO_INTERNAL_FILE_CALLS_H
#define TRACKERCOMP_TOOLS_IO_INTERNAL_FILE_CALLS_H

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <system_error>

#include "platform/tool/tool_platform.h"
#include "tools/io/files.h"

namespace tctools {
namespace file_calls {

// Output buffers are flushed at this size.
constexpr std::size_t kWriteBuffer = 1 << 16;
// Inputs are read in pieces of this size.
constexpr std::size_t kReadBuffer = 1 << 18;

inline std::string reasonOf(int code) { return std::generic_category().message(code); }

using os::pathText;

// A pipe, a FIFO or a terminal (or another character device): read and
// written as a stream, in place.
inline bool isPipeOrDevice(const std::optional<os::FileStatus>& status) {
  return status && (status->kind == os::FileKind::kPipe ||
                    status->kind == os::FileKind::kCharacterDevice);
}

// ---- what an interrupt removes (files.cpp) ----

void remember(const fs::path& path, bool folder, const fs::path& shownAs = fs::path(),
              const fs::path& restoreTo = fs::path());
// A staging folder's hold, which an interrupt closes first (Windows).
void holdStaging(const fs::path& path, std::intptr_t hold);
void forget(const fs::path& path);

// ---- the streams and files in use ----

std::ostream& standardOutput();

// The file a path names (nothing for "-" or an empty path).
std::optional<os::FileIdentity> identityOf(const fs::path& path);

}  // namespace file_calls
}  // namespace tctools

#endif
