// A PRM file as the library's reader sees it, with file line numbers.
//
// The document is the library's (trackercomp/prm_document.h): every value,
// table and tagged line with the file line it stands on. `prm show` and
// `prm diff` show and compare the values with their lines; what a load
// repairs or rejects is the library reader's own finding (loadPrmFindings),
// which `prm check` shows.
#ifndef TRACKERCOMP_TOOLS_PRM_DOCUMENT_H
#define TRACKERCOMP_TOOLS_PRM_DOCUMENT_H

#include <filesystem>
#include <optional>
#include <vector>

#include "trackercomp/load_finding.h"
#include "trackercomp/prm_document.h"

namespace tctools {

using ZORVIN::PrmDocument;
using ZORVIN::PrmTable;
using ZORVIN::PrmTableText;
using ZORVIN::PrmTaggedLine;
using ZORVIN::PrmValue;

// Reads the file (a PRM file within the tool's size limit, or a failure)
// into its document, named as the tool shows the path. levelParams empty:
// the layout decides (level tails of five values are followed by their
// separator token where three are not).
PrmDocument readPrmDocument(const std::filesystem::path& path, std::optional<bool> levelParams);

// Loads the file with the library's reader in a manager of its own and
// returns its result, with what the reader found (the findings the
// library's start-up reports, with the same lines).
int loadPrmFindings(const std::filesystem::path& path, bool levelParams,
                    std::vector<ZORVIN::LoadFinding>& findings);

}  // namespace tctools

#endif
