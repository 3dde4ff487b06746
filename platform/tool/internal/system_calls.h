// What the POSIX and the Windows halves of the tool's platform layer
// share with its portable one (tool_platform_common.cpp). Private to
// platform/tool.
#ifndef TRACKERCOMP_PLATFORM_TOOL_INTERNAL_SYSTEM_CALLS_H
#define TRACKERCOMP_PLATFORM_TOOL_INTERNAL_SYSTEM_CALLS_H

#include <sys/stat.h>

#include <cstddef>

#include "platform/tool/tool_platform.h"

namespace tctools {
namespace os {

// One write: the bytes written (perhaps fewer than `size`), or -1 with
// errno set.
long long writeSome(int fd, const char* data, std::size_t size);

// What stat says, in the tool's terms: POSIX's stat and Windows' _stat64
// have the same fields and type macros.
template <typename Stat>
FileStatus statusFrom(const Stat& info) {
  FileStatus status;
  if (S_ISREG(info.st_mode)) {
    status.kind = FileKind::kRegular;
  } else if (S_ISDIR(info.st_mode)) {
    status.kind = FileKind::kDirectory;
  } else if (S_ISFIFO(info.st_mode)) {
    status.kind = FileKind::kPipe;
  } else if (S_ISCHR(info.st_mode)) {
    status.kind = FileKind::kCharacterDevice;
  }
  status.size = static_cast<unsigned long long>(info.st_size);
  status.permissions = static_cast<unsigned>(info.st_mode & 07777);
  status.owner = static_cast<long>(info.st_uid);
  status.group = static_cast<long>(info.st_gid);
  status.device = static_cast<unsigned long long>(info.st_dev);
  status.inode = static_cast<unsigned long long>(info.st_ino);
  status.specialDevice = static_cast<unsigned long long>(info.st_rdev);
  return status;
}

}  // namespace os
}  // namespace tctools

#endif
