// Rewriting the tracker INI file with the servo gains and photo-sensor gains
// of the store, and the servo parameter blocks of SetSystemParams.
//
// The library never loads the INI file; it rewrites selected lines in place
// and carries every other line through. Like the PRM rewrite, each INI
// rewrite builds the whole new file in memory and replaces the old one
// atomically, so a failure never leaves the tracker without its INI file.
#include <cmath>
#include <cstring>
#include <map>

#include "params/param_text.h"
#include "params/prm_fields.h"
#include "platform/platform.h"
#include "platform/text_lines.h"
#include "trackercomp/ini_layout.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"
#include "trackercomp/token_reader.h"

namespace ZORVIN {

namespace {

// One INI value as read, kept in the type of its conversion.
struct IniValue {
  float real = 0.0f;
  int integer = 0;
  unsigned int natural = 0;
};

bool readIniValue(TokenReader& in, char kind, IniValue& v) {
  switch (kind) {
    case 'f': return in.readFloat(v.real);
    case 'd': return in.readInt(v.integer);
    case 'i': return in.readInteger(v.integer);
    default: return in.readUnsigned(v.natural);
  }
}

void appendIniValue(std::string& out, char kind, const IniValue& v) {
  switch (kind) {
    case 'f': tcparams::appendNumber(out, "%f", static_cast<double>(v.real)); break;
    case 'd':
    case 'i': tcparams::appendNumber(out, "%d", v.integer); break;
    default: tcparams::appendNumber(out, "%u", v.natural); break;
  }
}

std::string_view trimTrailingSpace(std::string_view text) {
  while (!text.empty() && ZORVIN::isScanfSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The values of a key line, taken from `stored` (four or three floats) when
// it is given and from the line otherwise. The values must stand on the
// key's own line; a value the line lacks is left out rather than invented,
// and whatever the line holds beyond its values is kept after them.
void appendKeyLine(std::string& out, const IniKey& key, const char* kinds,
                   std::string_view line, const float* stored) {
  TokenReader values(line);
  std::string written;
  for (std::size_t i = 0; kinds[i] != '\0'; ++i) {
    IniValue v;
    const bool read = readIniValue(values, kinds[i], v);
    if (stored != nullptr) {
      v.real = stored[i];
    } else if (!read) {
      break;
    }
    if (i > 0 && !key.blankAfterEachValue) written += ' ';
    appendIniValue(written, kinds[i], v);
    if (key.blankAfterEachValue) written += ' ';
  }
  values.skipBlanks();
  const std::string_view rest = trimTrailingSpace(values.remaining());
  if (!rest.empty()) {
    if (!written.empty() && written.back() != ' ') written += ' ';
    written += rest;
  }
  out += key.key;
  if (!written.empty()) {
    out += ' ';
    out += written;
  }
  out += '\n';
}

struct KeyedSources {
  bool psdGainRewrite;
  const prm_detail::PrmStore& store;
  const float* psdGain;
};

std::string rewriteKeyedText(std::string_view text, const KeyedSources& sources) {
  TokenReader in(text);
  std::string out;
  bool psdGainWritten = false;
  for (;;) {
    in.skipWhitespace();
    if (in.atEnd()) break;
    std::string token;
    in.readString(token);
    const IniKey* key = findIniKey(token);
    const char* kinds = key == nullptr ? nullptr
                        : sources.psdGainRewrite ? key->psdGainValues
                                                 : key->servoValues;
    if (kinds == nullptr) {
      // Free text: the word, one blank, the rest of its line.
      out += token;
      out += ' ';
      in.skipBlanks();
      out += in.readRestOfLine();
      continue;
    }
    const float* stored = nullptr;
    if (sources.psdGainRewrite && key->psdGain) {
      stored = sources.psdGain;
      psdGainWritten = true;
    } else if (!sources.psdGainRewrite && key->servoPrmLine != 0) {
      stored = sources.store.values[key->servoPrmLine].data();
    }
    appendKeyLine(out, *key, kinds, in.readRestOfLine(), stored);
  }
  if (sources.psdGainRewrite && !psdGainWritten) {
    if (!out.empty() && out.back() != '\n') out += '\n';
    const IniKey& gainKey = *findIniKey("[psdGain]");
    appendKeyLine(out, gainKey, gainKey.psdGainValues, std::string_view(), sources.psdGain);
  }
  return out;
}

// The positional form has no keys to resynchronise on: a file that does not
// read as 24 lines of values and labels (a keyed file, say) is refused
// rather than rewritten into nonsense.
bool rewritePositionalText(std::string_view text, const prm_detail::PrmStore& store,
                           std::string& out) {
  TokenReader in(text);
  for (int n = 1; n <= kIniPositionalLineCount; ++n) {
    const IniPositionalLine& line = *iniPositionalLine(n);
    for (std::size_t i = 0; line.values[i] != '\0'; ++i) {
      IniValue v;
      if (!readIniValue(in, line.values[i], v)) return false;
      if (line.servoPrmLine != 0) v.real = store.values[line.servoPrmLine][i];
      appendIniValue(out, line.values[i], v);
      out += ' ';
    }
    std::string label;
    if (!in.readString(label)) return false;
    out += label;
    out += '\n';
  }
  // Line 24 ends with its own line end; what follows is copied as it is.
  in.skipBlanks();
  in.skipLineFeed();
  out += in.remaining();
  return true;
}

const char* kindName(char kind) {
  switch (kind) {
    case 'f': return "a number";
    case 'd': return "a whole number";
    case 'i': return "a whole number (decimal, 0 octal or 0x hexadecimal)";
    default: return "a whole number of 0 or more";
  }
}

// Reads value `kind` from `in`, standing at offset `base` of `text`; on
// failure records where and why. A number that runs into letters ("1.5x")
// counts as not read.
bool readCheckedValue(TokenReader& in, char kind, std::string_view text, std::size_t base,
                      const std::string& item, const std::string& file,
                      std::vector<ZORVIN::LoadFinding>& findings) {
  const std::size_t start = tcplat::nextWordAt(in.remaining(), 0) + in.position();
  IniValue v;
  const bool read = readIniValue(in, kind, v);
  const std::size_t at = base + start;
  const bool whole = read && (in.atEnd() || ZORVIN::isScanfSpace(in.remaining().front()));
  // "nan" and "inf" read as floats, but no gain or limit is one, and the
  // rewrites would write them back as they stand. The rewrites do read on
  // after one, so the check does too.
  if (whole && kind == 'f' && !std::isfinite(v.real)) {
    findings.push_back({file, tcplat::lineAt(text, at), ZORVIN::kFindingError,
                        item + ": " + tcplat::quotedWord(tcplat::wordAt(text, at)) +
                            " is not a finite number"});
  }
  if (whole) return true;
  if (!read && at >= text.size()) {
    findings.push_back({file, tcplat::lastWordLine(text), ZORVIN::kFindingError,
                        "the file ends before " + item});
    return false;
  }
  findings.push_back({file, tcplat::lineAt(text, at), ZORVIN::kFindingError,
                      item + ": " + tcplat::quotedWord(tcplat::wordAt(text, at)) + " is not " +
                          kindName(kind) + ", as the rewrites read it"});
  return false;
}

bool iniPath(const wchar_t* directory, std::string& path) {
  std::string nativeDirectory;
  if (!tcplat::narrowPath(directory, nativeDirectory)) return false;
  path = tcplat::joinPath(nativeDirectory, kIniFileName);
  return true;
}

bool isKeyedForm(TRACKER_TYPE type) {
  return type == TRACKER_TYPE_40 || type == TRACKER_TYPE_50 || type == TRACKER_TYPE_60;
}

// The frame of every INI rewrite: read the file whole, build its new text,
// replace it atomically. `rewrite` returns false to refuse the file.
template <typename Rewrite>
int rewriteIniFile(const wchar_t* directory, Rewrite rewrite) {
  if (directory == nullptr) return kResultNotLoaded;
  try {
    std::string path;
    std::string bytes;
    bool mark = false;
    if (!iniPath(directory, path) || !tcparams::readParameterFile(path, bytes, &mark)) {
      return kResultFileOpenFailed;
    }
    if (tcplat::longLineAt(bytes) != std::string::npos) return kResultFileOpenFailed;
    std::string text;
    if (!rewrite(bytes, text)) return kResultFileOpenFailed;
    return tcparams::replaceWithText(path, text, mark) ? kResultOk : kResultFileOpenFailed;
  } catch (...) {
    return kResultFileOpenFailed;
  }
}

// findIniFaults without its guard: throws when memory runs out.
void collectIniFaults(std::string_view text, bool keyed, const std::string& file,
                      std::vector<LoadFinding>& findings) {
  TokenReader in(text);
  if (!keyed) {
    for (int n = 1; n <= kIniPositionalLineCount; ++n) {
      const IniPositionalLine& line = *iniPositionalLine(n);
      for (std::size_t i = 0; line.values[i] != '\0'; ++i) {
        const std::string item =
            "positional line " + std::to_string(n) + " value " + std::to_string(i);
        if (!readCheckedValue(in, line.values[i], text, 0, item, file, findings)) {
          findings.back().message += "; the positional rewrite refuses the file";
          return;
        }
      }
      std::string label;
      if (!in.readString(label)) {
        findings.push_back({file, tcplat::lastWordLine(text), kFindingError,
                            "the file ends before the label of positional line " +
                                std::to_string(n) + "; the positional rewrite refuses the file"});
        return;
      }
    }
    return;
  }
  // The line each key was first seen on: a key given twice is read by the
  // tracker once, and which of the two it takes is not the file's to say,
  // while a rewrite replaces both.
  std::map<const IniKey*, std::size_t> firstAt;
  for (;;) {
    in.skipWhitespace();
    if (in.atEnd()) break;
    std::string token;
    const std::size_t keyAt = in.position();
    in.readString(token);
    const IniKey* key = findIniKey(token);
    const std::string_view rest = in.readRestOfLine();
    const char* kinds = key == nullptr              ? nullptr
                        : key->servoValues != nullptr ? key->servoValues
                                                      : key->psdGainValues;
    if (kinds == nullptr) continue;
    const auto seen = firstAt.emplace(key, keyAt);
    if (!seen.second) {
      findings.push_back({file, tcplat::lineAt(text, keyAt), kFindingError,
                          token + " is given a second time (first at line " +
                              std::to_string(tcplat::lineAt(text, seen.first->second)) +
                              "); the file must give each key once"});
      continue;
    }
    const std::size_t base = static_cast<std::size_t>(rest.data() - text.data());
    TokenReader values(rest);
    const std::size_t count = std::strlen(kinds);
    for (std::size_t i = 0; i < count; ++i) {
      values.skipBlanks();
      if (values.atEnd() || values.remaining().front() == '\n' ||
          values.remaining().front() == '\r') {
        findings.push_back({file, tcplat::lineAt(text, keyAt), kFindingNote,
                            token + " has " + std::to_string(i) + " of its " +
                                std::to_string(count) +
                                " values; a rewrite does not fill in the missing ones"});
        break;
      }
      const std::string item = token + " value " + std::to_string(i);
      if (!readCheckedValue(values, kinds[i], text, base, item, file, findings)) break;
    }
  }
}

}  // namespace

int findIniFaults(std::string_view text, bool keyed, const std::string& file,
                  std::vector<LoadFinding>& findings) noexcept {
  try {
    collectIniFaults(text, keyed, file, findings);
    return kResultOk;
  } catch (...) {
    return kResultNoStorage;
  }
}

int CPrmManager::CheckIniFile(const wchar_t* directory, TRACKER_TYPE type,
                              std::vector<LoadFinding>& findings) {
  if (directory == nullptr) return kResultNotLoaded;
  try {
    std::string path;
    std::string bytes;
    if (!iniPath(directory, path) || !tcparams::readParameterFile(path, bytes)) {
      return kResultFileOpenFailed;
    }
    if (const std::size_t at = tcplat::longLineAt(bytes); at != std::string::npos) {
      findings.push_back({path, tcplat::lineAt(bytes, at), kFindingError, tcplat::longLineMessage()});
      return kResultOk;
    }
    return findIniFaults(bytes, isKeyedForm(type), path, findings);
  } catch (...) {
    return kResultNoStorage;
  }
}

int CPrmManager::rewriteKeyedIni(const wchar_t* directory, bool psdGainRewrite) {
  return rewriteIniFile(directory, [&](const std::string& bytes, std::string& text) {
    text = rewriteKeyedText(bytes, {psdGainRewrite, store_, psdGain_});
    return true;
  });
}

int CPrmManager::ReadNewIniFile(wchar_t* directory) {
  if (directory == nullptr) return kResultNotLoaded;
  // The servo lines come from the store, which holds no gains before a PRM
  // file is loaded: rewriting then would replace the tracker's gains with zeros.
  if (!loaded_) return kResultNotLoaded;
  return rewriteKeyedIni(directory, false);
}

int CPrmManager::UpdatePsdGainParamsInIniFile(wchar_t* directory) {
  return rewriteKeyedIni(directory, true);
}

int CPrmManager::TrackerIniFileCopy(wchar_t* directory) {
  return rewriteIniFile(directory, [&](const std::string& bytes, std::string& text) {
    return rewritePositionalText(bytes, store_, text);
  });
}

void CPrmManager::SetPsdGainParams(float first, float second, float third) {
  psdGain_[0] = first;
  psdGain_[1] = second;
  psdGain_[2] = third;
}

namespace {

// PRM line of the servo block a selector names (0: none).
int servoPrmLine(int selector) {
  switch (selector) {
    case 1: return tcparams::kAzimuthServoGains.line;
    case 2: return tcparams::kElevationServoGains.line;
    case 3: return tcparams::kAzimuthTrackGains.line;
    case 4: return tcparams::kElevationTrackGains.line;
    default: return 0;
  }
}

}  // namespace

int CPrmManager::SetSystemParams(PIDBLK* block, int selector, wchar_t* directory,
                                 TRACKER_TYPE type) {
  if (block == nullptr) return kResultInvalidArgument;
  if (const int line = servoPrmLine(selector)) {
    for (int k = 0; k < 4; ++k) tcparams::at(store_, {line, 0}, k) = block->value[k];
  } else if (selector == 9 || selector == 10) {
    std::memcpy(servoBlocks_[selector - 9], block->value, sizeof block->value);
  } else if (selector == 11 || selector == 12) {
    servoSingles_[selector - 11] = block->value[2];
  }
  // Without a loaded PRM file the store holds no servo gains: rewriting the
  // INI file now would replace the tracker's gains with zeros.
  if (!loaded_) return kResultNotLoaded;
  const int prmResult = TrackerPrmFileCopy();
  const int iniResult = isKeyedForm(type) ? ReadNewIniFile(directory) : TrackerIniFileCopy(directory);
  return prmResult != kResultOk ? prmResult : iniResult;
}

void CPrmManager::GetSystemParams(PIDBLK* block, int selector) {
  if (block == nullptr) return;
  if (const int line = servoPrmLine(selector)) {
    for (int k = 0; k < 4; ++k) block->value[k] = tcparams::at(store_, {line, 0}, k);
  } else if (selector == 9 || selector == 10) {
    std::memcpy(block->value, servoBlocks_[selector - 9], sizeof block->value);
  }
}

}  // namespace ZORVIN
