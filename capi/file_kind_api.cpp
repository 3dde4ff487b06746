// The file kind a file is, for a refusal that names both kinds.
#include <cstdio>
#include <string>

#include "capi/internal/boundary.h"
#include "trackercomp/file_kind.h"
#include "trackercomp/platform_services.h"

namespace {

// Enough of the start of any of the tracker's files to tell its kind.
constexpr std::size_t kHead = 1 << 16;

}  // namespace

extern "C" {

int32_t tc_file_kind_check(const char* path_utf8, int32_t expected) {
  return tccapi::call("tc_file_kind_check", [&]() -> int32_t {
    if (expected < TC_FILE_KIND_PRM || expected > TC_FILE_KIND_SAMPLES) {
      return tccapi::refuse(TC_E_INVALID_ARGUMENT,
                            "expected kind " + std::to_string(expected) + " is no TC_FILE_KIND_");
    }
    std::wstring path;
    const int32_t status = tccapi::pathArgument(path_utf8, path);
    if (status != TC_OK) return status;
    std::FILE* file = tcplat::openFileWide(path.c_str(), "rb");
    if (file == nullptr) {
      return tccapi::refuseWithText(TC_E_FILE_OPEN, std::string(path_utf8) + ": cannot be opened");
    }
    std::string head(kHead, '\0');
    head.resize(std::fread(&head[0], 1, head.size(), file));
    std::fclose(file);
    const std::string mismatch =
        ZORVIN::fileKindMismatch(head, static_cast<ZORVIN::FileKind>(expected));
    if (mismatch.empty()) return TC_OK;
    return tccapi::refuseWithText(TC_E_BAD_FILE, std::string(path_utf8) + ": " + mismatch);
  });
}

}  // extern "C"
