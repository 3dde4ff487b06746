#include "adm/data_file.h"

#include <new>
#include <string>

#include "platform/platform.h"

namespace tcadm {

CADMModule::DataFile openDataFile(const char* nameFormat, std::uint32_t tick) {
  try {
    const std::string name = tcplat::formatString(nameFormat, static_cast<int>(tick));
    return CADMModule::DataFile(tcplat::openFile(tcplat::currentDirFile(name), "w+"));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace tcadm
