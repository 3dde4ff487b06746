#include "tools/documents/ini_view.h"

#include <cstring>

#include "tools/io/files.h"
#include "tools/text/errors.h"
#include "tools/text/text.h"
#include "trackercomp/ini_layout.h"

namespace tctools {

bool isKeyedIni(const std::filesystem::path& path) {
  const std::vector<std::string> lines = readInputLines(path, kIniLimit);
  int labelled = 0;
  for (const std::string& line : lines) {
    const std::vector<std::string> tokens = splitBlanks(line);
    if (tokens.empty()) continue;
    if (ZORVIN::findIniKey(tokens.front()) != nullptr) return true;
    if (tokens.size() >= 2 && !parseNumber(tokens.back()) && parseNumber(tokens.front())) {
      ++labelled;
    }
  }
  if (labelled < ZORVIN::kIniPositionalLineCount) {
    failIn(displayPath(path), 0,
           "is neither a keyed INI file (lines starting with a [key]) nor a positional one (24 "
           "lines of values, each ending with its label)");
  }
  return false;
}

std::vector<IniLine> iniLines(const std::filesystem::path& path, bool keyed) {
  const std::vector<std::string> lines = readInputLines(path, kIniLimit);
  std::vector<IniLine> result;
  int positional = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> tokens = splitBlanks(lines[i]);
    if (tokens.empty()) continue;
    IniLine line;
    line.line = static_cast<long>(i) + 1;
    if (keyed) {
      const ZORVIN::IniKey* key = ZORVIN::findIniKey(tokens.front());
      if (key == nullptr) continue;  // free text
      line.key = key->key;
      line.values.assign(tokens.begin() + 1, tokens.end());
      line.expected = key->servoValues != nullptr ? key->servoValues
                      : key->psdGainValues != nullptr ? key->psdGainValues
                                                      : "";
      line.prmLine = key->servoPrmLine;
      line.psdGain = key->psdGain;
    } else {
      if (positional == ZORVIN::kIniPositionalLineCount) break;
      const ZORVIN::IniPositionalLine& layout = *ZORVIN::iniPositionalLine(++positional);
      line.key = tokens.back();
      tokens.pop_back();
      line.values = tokens;
      line.expected = layout.values;
      line.prmLine = layout.servoPrmLine;
    }
    result.push_back(line);
  }
  return result;
}

}  // namespace tctools
