/*
 * Builds a file name from a format and tick count and opens it, by the wide-character call when a
 * folder is given.
 */
#include "adm/internal/data_file.h"

#include <new>
#include <string>

#include "platform/platform.h"

namespace tcadm {

CADMModule::DataFile openDataFile(const std::wstring& folder, const char* nameFormat,
                                  std::uint32_t tick) {
  try {
    // The cast matches %d, so ticks from 2147483648 up appear negative: 4294967295 gives -1.
    const std::string name = tcplat::formatString(nameFormat, static_cast<int>(tick));
    if (folder.empty()) {
      return CADMModule::DataFile(tcplat::openFile(tcplat::currentDirFile(name), "w+"));
    }
    // The name is ASCII, so it widens character by character.
    const std::wstring path = tcplat::joinPath(folder, std::wstring(name.begin(), name.end()));
    return CADMModule::DataFile(tcplat::openFileWide(path.c_str(), "w+"));
  } catch (const std::bad_alloc&) {
    // Only failed allocation becomes null here; other exceptions would propagate.
    return nullptr;
  }
}

}  // namespace tcadm
