// The portable half of the tool's platform layer.
#include <cerrno>

#include "platform/tool/internal/system_calls.h"
#include "platform/tool/tool_platform.h"

namespace tctools {
namespace os {

int writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const long long written = writeSome(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

FILE* LibraryStream::handOver() {
  handedOver_ = true;
  return stream_;
}

}  // namespace os
}  // namespace tctools
