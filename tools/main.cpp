// The trackercomp program: see app.h.
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#endif

#include "tools/app.h"
#include "tools/files.h"

int main(int argc, char** argv) {
#ifdef _WIN32
  // The tool's messages are UTF-8 (file names included); a console shows
  // them as such only in its UTF-8 code page, which it keeps after the
  // program ends, so the user's own is put back at exit.
  static const UINT consolePage = GetConsoleOutputCP();
  if (consolePage != 0 && consolePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    std::atexit([] { SetConsoleOutputCP(consolePage); });
  }
#endif
  std::vector<std::string> arguments(argv + 1, argv + argc);
  tctools::removeTemporariesOnInterrupt();
  return tctools::runTool(arguments, std::cout, std::cerr);
}
