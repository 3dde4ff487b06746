// The trackercomp program: see app.h.
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <clocale>
#include <cstdlib>
#endif

#include "tools/commands/app.h"
#include "tools/io/files.h"

#ifdef _WIN32
namespace {
// The console's output code page when the program started; 0 when the
// program did not change it.
UINT userConsolePage = 0;

void restoreConsolePage() {
  if (userConsolePage != 0) SetConsoleOutputCP(userConsolePage);
}

// Runs before the handler that removes the temporaries and ends the
// process with _exit, which skips the atexit restore (handlers run last
// registered first); FALSE passes the event on to it.
BOOL WINAPI restoreConsolePageOnEvent(DWORD) {
  restoreConsolePage();
  return FALSE;
}
}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // The tool's messages are UTF-8 (file names included); a console shows
  // them as such only in its UTF-8 code page, which it keeps after the
  // program ends, so the user's own is put back at exit.
  const UINT consolePage = GetConsoleOutputCP();
  if (consolePage != 0 && consolePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    userConsolePage = consolePage;
    std::atexit(restoreConsolePage);
  }
#endif
  // The arguments come in the ANSI code page, and the tool makes its paths
  // from narrow strings, which the C runtime widens in its character type:
  // in the C locale's that is Latin-1, which turned an en dash (0x96 in the
  // Western code page) into another character and the path into one that
  // does not exist. The user's own character type widens them exactly; the
  // paths' UTF-8 forms go on to the messages and the library.
  std::setlocale(LC_CTYPE, "");
  std::vector<std::string> arguments(argv + 1, argv + argc);
  tctools::removeTemporariesOnInterrupt();
#ifdef _WIN32
  if (userConsolePage != 0) SetConsoleCtrlHandler(restoreConsolePageOnEvent, TRUE);
#endif
  return tctools::runTool(arguments, std::cout, std::cerr);
}
