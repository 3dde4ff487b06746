// Option helpers shared by the commands.
#ifndef TRACKERCOMP_TOOLS_OPTIONS_H
#define TRACKERCOMP_TOOLS_OPTIONS_H

#include <CLI/CLI.hpp>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include "tools/io/files.h"
#include "tools/text/text.h"

namespace tctools {

// A number that is not NaN or infinite. CLI11's range checks let NaN
// through (every comparison with it is false), and no quantity given on the
// command line is meant to be one. No text of its own in the help.
inline CLI::Validator finiteNumber() {
  return CLI::Validator(
      [](std::string& value) {
        const std::optional<double> number = parseNumber(value);
        return number && std::isfinite(*number) ? std::string()
                                                : "'" + value + "' is not a finite number";
      },
      "", "finite");
}

// An option that names a file or a folder. Its path is made from the UTF-8
// text (pathFromUtf8), as every path of the tool: the parser would assign
// the text to the path as a plain narrow string, which Windows reads in
// the ANSI code page.
inline CLI::Option* addPathOption(CLI::App& command, const std::string& name,
                                  std::filesystem::path& target, const std::string& help) {
  return command
      .add_option_function<std::string>(
          name, [&target](const std::string& text) { target = pathFromUtf8(text); }, help)
      ->default_function([&target] { return target.u8string(); });
}

// The values of --level-params; the type name shows them, so the check
// adds no text of its own to the help.
inline CLI::Validator levelParamsValues() {
  return CLI::IsMember({"auto", "yes", "no"}).description("");
}

// "--level-params auto|yes|no": whether the PRM file's level tables carry
// the level parameter pairs (auto: read from the file's layout).
inline CLI::Option* addLevelParamsOption(CLI::App& command, std::string& value) {
  value = "auto";
  return command
      .add_option("--level-params", value,
                  "PRM level tables carry the level parameter pairs: auto (from the "
                  "file's layout), yes or no")
      ->check(levelParamsValues())
      ->type_name("auto|yes|no")
      ->capture_default_str();
}

inline std::optional<bool> levelParamsChoice(const std::string& value) {
  if (value == "yes") return true;
  if (value == "no") return false;
  return std::nullopt;
}

}  // namespace tctools

#endif
