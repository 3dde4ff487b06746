// The trackercomp program: see app.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/app.h"
#include "tools/files.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // Comes before runTool, so that an interrupt during the command already finds the removal of
  // temporaries set up.
  tctools::removeTemporariesOnInterrupt();
  return tctools::runTool(arguments, std::cout, std::cerr);
}
