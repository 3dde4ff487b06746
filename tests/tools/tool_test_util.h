// Running the trackercomp command in-process, and the fixtures of its tests.
#ifndef TRACKERCOMP_TESTS_TOOLS_TOOL_TEST_UTIL_H
#define TRACKERCOMP_TESTS_TOOLS_TOOL_TEST_UTIL_H

#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tools/commands/app.h"

namespace tctest {

// Lets a test call the command as a function: run() gives runTool the arguments and two string
// streams, and returns the exit code with both texts. It fills this struct by position, so the
// fields must keep their order. The other helpers build paths to data files, swap one line of a
// text and count matching lines.
struct Run {
  int code;
  std::string out;
  std::string err;
};

inline Run run(const std::vector<std::string>& arguments) {
  std::ostringstream out;
  std::ostringstream err;
  const int code = tctools::runTool(arguments, out, err);
  return {code, out.str(), err.str()};
}

inline std::string fixture(const std::string& name) {
  return std::string(TRACKERCOMP_TEST_DATA_DIR) + "/tools/" + name;
}

inline std::string example(const std::string& name) {
  return std::string(TRACKERCOMP_EXAMPLES_DIR) + "/" + name;
}

// The text with file line `number` (from 1) replaced; the line end is kept.
inline std::string replaceLine(const std::string& text, int number, const std::string& line) {
  std::string result;
  std::size_t start = 0;
  int current = 1;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    std::string piece = text.substr(start, end - start);
    const bool cr = !piece.empty() && piece.back() == '\r';
    if (current == number) piece = line + (cr ? "\r" : "");
    result += piece;
    if (!last) result += "\n";
    if (last) break;
    start = end + 1;
    ++current;
  }
  return result;
}

inline int countLines(const std::string& text, const std::string& needle) {
  int count = 0;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // A line counts once, however often the needle occurs in it.
    if (line.find(needle) != std::string::npos) ++count;
  }
  return count;
}

}  // namespace tctest

#endif
