// The trackercomp command line: one program, one subcommand per job.
//
// runTool parses the arguments, runs the chosen command and returns the
// process's exit code (0 success, 1 failure, 2 usage error). Normal output
// goes to `out`, the one-line error message and progress to `err`. The
// tests call it in-process; main() passes the real streams.
#ifndef TRACKERCOMP_TOOLS_APP_H
#define TRACKERCOMP_TOOLS_APP_H

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace tctools {

struct ToolContext {
  std::ostream& out;
  std::ostream& err;
  // Where the example tracker's files are (the demo's inputs and the
  // default files of simulate).
  std::filesystem::path examplesDir;
  // Set by the parsed command; run after parsing succeeded.
  std::function<void()> action;
  // Progress output on the error stream is allowed (it is a terminal).
  bool interactive = false;
};

int runTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
// The same with the stream that "-" reads.
int runTool(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
            std::ostream& err);

// The folder of the example files: share/trackercomp/examples beside an
// installed program, else the source tree's examples/ the program was built
// from (the first of them when neither has the files).
std::filesystem::path defaultExamplesDir();
// The same choice for a program at `program` (empty: unknown), the installed
// examples at `installedRelative` from its folder, and the source tree's.
std::filesystem::path examplesDirFor(const std::filesystem::path& program,
                                     const std::filesystem::path& installedRelative,
                                     const std::filesystem::path& sourceTree);

// Registration of the commands (one file each).
void addDemoCommand(CLI::App& app, ToolContext& context);
void addPrmCommands(CLI::App& app, ToolContext& context);
void addAdmCommands(CLI::App& app, ToolContext& context);
void addLandformCommands(CLI::App& app, ToolContext& context);
void addFlyCommands(CLI::App& app, ToolContext& context);
void addAirCommand(CLI::App& app, ToolContext& context);
void addAnglesCommand(CLI::App& app, ToolContext& context);
void addSimulateCommand(CLI::App& app, ToolContext& context);
void addFileCommands(CLI::App& app, ToolContext& context);
void addFieldCheckCommands(CLI::App& app, ToolContext& context);

}  // namespace tctools

#endif
