#include "tools/documents/prm_document.h"

#include <memory>
#include <string>

#include "tools/io/file_kind.h"
#include "tools/io/files.h"
#include "tools/text/errors.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

namespace tctools {

int loadPrmFindings(const std::filesystem::path& path, bool levelParams,
                    std::vector<ZORVIN::LoadFinding>& findings) {
  auto prm = std::make_unique<ZORVIN::CPrmManager>();
  std::wstring wide = widePath(path);
  int layout = levelParams ? 1 : 0;
  const int result = prm->OpenFileWithFindings(wide.c_str(), layout, findings);
  for (ZORVIN::LoadFinding& f : findings) f.file = displayPath(path);
  return result;
}

PrmDocument readPrmDocument(const std::filesystem::path& path, std::optional<bool> levelParams) {
  const std::string text = readInputText(path, kPrmLimit);
  requireKind(path, text, FileKind::kPrm);
  const std::string name = displayPath(path);
  PrmDocument document;
  const int layout = levelParams ? (*levelParams ? 1 : 0) : -1;
  if (ZORVIN::readPrmDocument(text, name, layout, document) != ZORVIN::kResultOk) {
    failIn(name, 0, "storage for reading it not obtained");
  }
  return document;
}

}  // namespace tctools
