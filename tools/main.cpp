// The trackercomp program: see app.h.
#include <clocale>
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
  // The arguments come in the ANSI code page, and the tool makes its paths
  // from narrow strings, which the C runtime widens in its character type:
  // in the C locale's that is Latin-1, which turned an en dash (0x96 in the
  // Western code page) into another character and the path into one that
  // does not exist. The user's own character type widens them exactly; the
  // paths' UTF-8 forms go on to the messages and the library.
  std::setlocale(LC_CTYPE, "");
  std::vector<std::string> arguments(argv + 1, argv + argc);
  tctools::removeTemporariesOnInterrupt();
  return tctools::runTool(arguments, std::cout, std::cerr);
}
