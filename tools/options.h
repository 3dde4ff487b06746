// Option helpers shared by the commands.
#ifndef TRACKERCOMP_TOOLS_OPTIONS_H
#define TRACKERCOMP_TOOLS_OPTIONS_H

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

namespace tctools {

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
