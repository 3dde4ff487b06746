// The trackercomp program: see app.h.
#include <iostream>
#include <string>
#include <vector>

#include "platform/tool/tool_platform.h"
#include "tools/commands/app.h"
#include "tools/io/files.h"

int main(int argc, char** argv) {
  // The tool's messages are UTF-8 (file names included); a Windows console
  // shows them as such only in its UTF-8 code page, which it keeps after
  // the program ends, so the user's own is put back at exit.
  tctools::os::useUtf8Console();
  // Every option value is UTF-8 text on Windows (a name in any script, not
  // only the ANSI code page's letters), and the tool makes its paths from
  // such texts as UTF-8 (pathFromUtf8).
  const std::vector<std::string> arguments = tctools::os::programArguments(argc, argv);
  tctools::removeTemporariesOnInterrupt();
  return tctools::runTool(arguments, std::cout, std::cerr);
}
