// The tracker INI file as the tool reads it: which of its two forms a file
// has, and its lines as the library's rewrites take them (shared by the
// demo and ini show|check).
#ifndef TRACKERCOMP_TOOLS_INI_VIEW_H
#define TRACKERCOMP_TOOLS_INI_VIEW_H

#include <filesystem>
#include <string>
#include <vector>

namespace tctools {

// True for the keyed form (lines starting with a [key]), false for the
// positional one (24 lines of values each ending with a label); a failure
// naming the file when it is neither.
bool isKeyedIni(const std::filesystem::path& path);

struct IniLine {
  long line = 0;               // file line
  std::string key;             // keyed form: the [key]; positional: the label
  std::vector<std::string> values;
  std::string expected;        // the value kinds the rewrites read ('f', 'd', 'u', 'i')
  int prmLine = 0;             // the PRM line the servo rewrite writes there (0: none)
  bool psdGain = false;        // the gain rewrite writes there
};

// The setting lines of the file in its form: key lines (free text left
// out) or the 24 positional lines.
std::vector<IniLine> iniLines(const std::filesystem::path& path, bool keyed);

}  // namespace tctools

#endif
