// What prm show, check and diff share (cmd_prm.cpp, cmd_prm_compare.cpp).
// Private to tools/commands.
#ifndef TRACKERCOMP_TOOLS_COMMANDS_INTERNAL_PRM_COMPARE_H
#define TRACKERCOMP_TOOLS_COMMANDS_INTERNAL_PRM_COMPARE_H

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/documents/prm_document.h"
#include "tools/io/files.h"
#include "tools/text/description.h"
#include "trackercomp/prm_manager.h"

namespace tctools {

// The values of a level table's tail: with or without the level parameters.
int levelTailLength(bool levelParams);

// The library's parameter store loaded from `path`; a refusal fails naming
// the reader's first error line.
std::unique_ptr<ZORVIN::CPrmManager> loadPrm(const fs::path& path, bool levelParams);

// prm check: describes the findings into `shown`; true when the library
// loads the file and they hold no error.
bool checkPrm(const fs::path& path, std::optional<bool> levelChoice, Description& shown);

// prm diff: describes every difference of B from A, with its file lines,
// into `shown`.
void diffPrm(const fs::path& pathA, const fs::path& pathB, const PrmDocument& a,
             const PrmDocument& b, double tolerance, Description& shown);

}  // namespace tctools

#endif
