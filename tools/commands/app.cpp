/*
 * Runs one trackercomp command from its arguments to an exit code, and finds the folder of the
 * example files. runTool sets up the streams and a ToolContext, has the command groups register
 * themselves on a CLI11 parser, and parses; the chosen command's callback leaves its work in
 * context.action, which runs after parsing. A usage error found while parsing thus ends the run
 * before any command work, while a failure in the action becomes a message and exit code in the
 * handlers around it. Output is flushed before success is reported, so text that cannot be written
 * counts as a failure.
 */
#include "tools/commands/app.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <ostream>
#include <system_error>
#include <vector>

#include "tools/commands/options.h"
#include "tools/io/files.h"
#include "tools/io/terminal.h"
#include "tools/text/errors.h"
#include "trackercomp/platform_services.h"
#include "trackercomp/version.h"

#ifndef TRACKERCOMP_EXAMPLES_DIR
// Used when the build defines no folder; being relative, it is then looked up from the current
// directory.
#define TRACKERCOMP_EXAMPLES_DIR "examples"
#endif
// The installed examples, relative to the installed program's folder.
#ifndef TRACKERCOMP_INSTALLED_EXAMPLES
#define TRACKERCOMP_INSTALLED_EXAMPLES "../share/trackercomp/examples"
#endif

namespace tctools {

namespace {

// "trackercomp prm show": the command that the arguments reached.
std::string commandPath(const CLI::App& app) {
  std::string path = app.get_name();
  const CLI::App* current = &app;
  while (true) {
    // Without an argument, get_subcommands gives the commands that were parsed, not those
    // registered. After a parsing error the path therefore ends at the last command reached.
    const auto chosen = current->get_subcommands();
    if (chosen.empty()) break;
    current = chosen.front();
    path += " " + current->get_name();
  }
  return path;
}

// The exit code of a run whose output is complete once flushed.
int flushedOrFailed(std::ostream& out, std::ostream& err) {
  try {
    flushStandardOutput(out);
  } catch (const ToolError& e) {
    // A closed output gets no message, but its exit code is still returned.
    if (e.kind() != ErrorKind::kOutputClosed) err << "trackercomp: " << e.what() << "\n";
    return e.exitCode();
  }
  return kExitOk;
}

}  // namespace

std::filesystem::path defaultExamplesDir() {
  const std::string program = tcplat::executablePath();
  // An empty program path means the location is unknown; examplesDirFor then leaves the installed
  // folder out.
  return examplesDirFor(program.empty() ? std::filesystem::path() : std::filesystem::u8path(program),
                        TRACKERCOMP_INSTALLED_EXAMPLES, TRACKERCOMP_EXAMPLES_DIR);
}

std::filesystem::path examplesDirFor(const std::filesystem::path& program,
                                     const std::filesystem::path& installedRelative,
                                     const std::filesystem::path& sourceTree) {
  namespace fs = std::filesystem;
  // An installed program finds them beside itself; one in the build tree,
  // in the source tree it was built from.
  std::vector<fs::path> candidates;
  if (!program.empty()) {
    // For /usr/bin/trackercomp and ../share/trackercomp/examples this gives
    // /usr/share/trackercomp/examples. The ".." is resolved in the text alone, without following
    // links.
    candidates.push_back((program.parent_path() / installedRelative).lexically_normal());
  }
  candidates.push_back(sourceTree);
  for (const fs::path& folder : candidates) {
    std::error_code error;
    // The presence of example.prm decides. With the error_code form, a folder that cannot be
    // examined counts as one without the file instead of throwing.
    if (fs::is_regular_file(folder / "example.prm", error)) return folder;
  }
  // The list holds at least the source tree, so front() is valid. A caller gets a path even when
  // neither folder has the files.
  return candidates.front();
}

int runTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  return runTool(arguments, std::cin, out, err);
}

int runTool(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
            std::ostream& err) {
  setStandardStreams(in, out);
  // Declared before the parser, whose callbacks refer to it, so it is destroyed after them.
  ToolContext context{out, err, defaultExamplesDir(), {}, errorStreamIsTerminal()};
  CLI::App app("Inspect, replay, calibrate and plot with the trackercomp compensation library.",
               "trackercomp");
  app.set_version_flag("--version", std::string("trackercomp ") + TRACKERCOMP_VERSION_STRING);
  addPathOption(app, "--examples", context.examplesDir,
                "Folder of the example tracker's files (default: beside the installed program)")
      ->type_name("DIR");
  app.require_subcommand(1, 1);
  // An option placed after a command is not handed up to the program, which is why a late
  // --examples has its own message below.
  app.fallthrough(false);
  addDemoCommand(app, context);
  addPrmCommands(app, context);
  addAdmCommands(app, context);
  addLandformCommands(app, context);
  addFlyCommands(app, context);
  addAirCommand(app, context);
  addAnglesCommand(app, context);
  addSimulateCommand(app, context);
  addFileCommands(app, context);
  addFieldCheckCommands(app, context);
  // After the commands: a subcommand takes over the footer its parent has
  // when it is added, and this one speaks of the program as a whole.
  app.footer(
      "Run 'trackercomp COMMAND --help' for the options of a command.\n"
      "Exit codes: 0 success, 1 failure (a file missing, malformed or not writable),\n"
      "2 usage error (unknown option, missing or malformed argument).");

  // CLI11 reports a misspelt command as a missing one; name it instead.
  const CLI::App* group = &app;
  // Follows the arguments down the command tree until an option, an empty argument or a command
  // without subcommands. For "prm shwo" it enters prm, then finds no shwo there and lists prm's
  // commands. The empty filter asks for all registered commands, since nothing is parsed yet.
  for (const std::string& argument : arguments) {
    if (argument.empty() || argument[0] == '-' || group->get_subcommands({}).empty()) break;
    const auto commands = group->get_subcommands({});
    const auto found =
        std::find_if(commands.begin(), commands.end(),
                     [&argument](const CLI::App* c) { return c->get_name() == argument; });
    if (found == commands.end()) {
      std::string names;
      for (const CLI::App* c : commands) names += (names.empty() ? "" : ", ") + c->get_name();
      const std::string path =
          group == &app ? std::string("trackercomp") : "trackercomp " + group->get_name();
      err << path << ": unknown command '" << argument << "'; the commands are " << names
          << " (see '" << path << " --help')\n";
      return kExitUsage;
    }
    group = *found;
  }

  std::vector<const char*> argv;
  // Stands for the program name, which the parser skips. The other pointers borrow from arguments,
  // which outlives the call.
  argv.push_back("trackercomp");
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  try {
    // CLI11 reports help and version requests as exceptions derived from ParseError, so their
    // handlers must stand before that one.
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return flushedOrFailed(out, err);
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    return flushedOrFailed(out, err);
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << "\n";
    return flushedOrFailed(out, err);
  } catch (const CLI::ParseError& e) {
    const std::string command = commandPath(app);
    // The program's own option after a command that has none of that name.
    const bool examplesLate =
        std::find_if(arguments.begin(), arguments.end(), [](const std::string& a) {
          // Matches "--examples" and "--examples=DIR"; rfind with position 0 is a test for a
          // prefix.
          return a == "--examples" || a.rfind("--examples=", 0) == 0;
        }) != arguments.end() &&
        !arguments.empty() && arguments.front().rfind("--examples", 0) != 0;
    // The parser's message must name the option too, so that an unrelated error on the same
    // command line keeps its own text.
    if (examplesLate && std::string(e.what()).find("--examples") != std::string::npos) {
      err << command
          << ": --examples is an option of trackercomp itself: give it before the command "
             "('trackercomp --examples DIR "
          << command.substr(std::min(command.size(), std::string("trackercomp ").size()))
          << " ...')\n";
      return kExitUsage;
    }
    err << command << ": " << e.what() << " (see '" << command << " --help')\n";
    return kExitUsage;
  }
  // Calling an empty std::function would throw, so a command that stored no action ends here.
  if (!context.action) {
    err << commandPath(app) << ": no command given (see 'trackercomp --help')\n";
    return kExitUsage;
  }
  try {
    context.action();
    // Inside the try block, because a write error may show only when buffered output is flushed.
    flushStandardOutput(out);
  } catch (const ToolError& e) {
    if (e.kind() == ErrorKind::kOutputClosed) return e.exitCode();
    const std::string command = commandPath(app);
    err << command << ": " << e.what();
    if (e.kind() == ErrorKind::kUsage) err << " (see '" << command << " --help')";
    err << "\n";
    return e.exitCode();
  } catch (const std::bad_alloc&) {
    err << commandPath(app) << ": out of memory\n";
    return kExitFailure;
  } catch (const std::exception& e) {
    err << commandPath(app) << ": " << e.what() << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace tctools
