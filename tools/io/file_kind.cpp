/*
 * Refuses an input of the wrong kind: the path-only check reads the text under its kind's size
 * limit, then passes it to the text check.
 */
#include "tools/io/file_kind.h"

#include "tools/io/files.h"
#include "tools/text/errors.h"

namespace tctools {

void requireKind(const fs::path& path, const std::string& text, FileKind expected) {
  const std::string mismatch = ZORVIN::fileKindMismatch(text, expected);
  if (!mismatch.empty()) failIn(displayPath(path), 0, mismatch);
}

WholeInputLimit limitOf(FileKind kind) {
  switch (kind) {
    case FileKind::kPrm: return kPrmLimit;
    case FileKind::kBSpline: return kBSplineLimit;
    case FileKind::kLandform: return kLandformLimit;
    case FileKind::kFlyTable: return kFlyTableLimit;
    // These kinds have no limit of their own and fall to kAnyInput, 32 MB.
    case FileKind::kSamples:
    case FileKind::kUnknown: break;
  }
  return kAnyInput;
}

void requireKind(const fs::path& path, FileKind expected) {
  // A pipe's bytes are kept by this read, so loading it afterwards still works.
  requireKind(path, readInputText(path, limitOf(expected)), expected);
}

}  // namespace tctools
