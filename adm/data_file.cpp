#include "adm/data_file.h"

#include <cstdarg>
#include <new>
#include <string>

#include "platform/platform.h"

namespace tcadm {

namespace {

// The longest line of these files: a data row of two integers and twelve
// "%f" floats (at most 47 characters each), or a trend row of two "%f"
// doubles (at most 317 each).
constexpr std::size_t kLineBuffer = 1024;

}  // namespace

CADMModule::DataFile openDataFile(const char* nameFormat, std::uint32_t tick) {
  try {
    const std::string name = tcplat::formatString(nameFormat, static_cast<int>(tick));
    return CADMModule::DataFile(tcplat::openFile(tcplat::currentDirFile(name), "w+"));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void writeDataLines(std::FILE* file, const char* format, ...) {
  if (file == nullptr) return;
  char text[kLineBuffer];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof text) return;
  // The lines hold numbers and fixed texts without CR, so no LF here is
  // already preceded by one.
  const char* begin = text;
  for (const char* p = text; p != text + length; ++p) {
    if (*p != '\n') continue;
    std::fwrite(begin, 1, static_cast<std::size_t>(p - begin), file);
    std::fwrite("\r\n", 1, 2, file);
    begin = p + 1;
  }
  std::fwrite(begin, 1, static_cast<std::size_t>(text + length - begin), file);
}

}  // namespace tcadm
