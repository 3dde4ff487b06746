// The example tracker's files, and the file options the commands share.
#ifndef TRACKERCOMP_TOOLS_INPUTS_H
#define TRACKERCOMP_TOOLS_INPUTS_H

#include <CLI/CLI.hpp>
#include <filesystem>
#include <string>

#include "tools/session/session.h"

namespace tctools {

struct ExampleFiles {
  std::filesystem::path prm;
  std::filesystem::path bspline;
  std::filesystem::path landform;
  std::filesystem::path flyTable;
  std::filesystem::path keyedIni;
};

// The files of the example tracker in `folder`; fails naming the first
// one that is missing.
ExampleFiles exampleFiles(const std::filesystem::path& folder);

// --prm, --bspline, --landform, --xml and --level-params on a command.
struct TrackerFileOptions {
  std::filesystem::path prm;
  std::filesystem::path bspline;
  std::filesystem::path landform;
  std::filesystem::path xml;
  std::string level;
  void add(CLI::App& command, bool prmRequired);
  TrackerFileSet files() const;
};

}  // namespace tctools

#endif
