// The trackercomp program: see app.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/app.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return tctools::runTool(arguments, std::cout, std::cerr);
}
