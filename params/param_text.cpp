#include "params/param_text.h"

#include <cstdio>
#include <string_view>

#include "platform/platform.h"

namespace tcparams {

namespace {

// Large enough for any float printed with the conversions of the parameter
// files ("%f" of the largest float has 46 characters); longer results (a
// double) go through the growing path.
constexpr std::size_t kNumberBuffer = 96;

template <typename T>
void appendConverted(std::string& out, const char* conversion, T value) {
  char buffer[kNumberBuffer];
  const int length = tcplat::formatNumbers(buffer, sizeof buffer, conversion, value);
  if (length < 0) return;
  if (static_cast<std::size_t>(length) < sizeof buffer) {
    out.append(buffer, static_cast<std::size_t>(length));
  } else {
    out += tcplat::formatString(conversion, value);
  }
}

}  // namespace

void appendNumber(std::string& out, const char* conversion, double value) {
  appendConverted(out, conversion, value);
}
void appendNumber(std::string& out, const char* conversion, int value) {
  appendConverted(out, conversion, value);
}
void appendNumber(std::string& out, const char* conversion, unsigned int value) {
  appendConverted(out, conversion, value);
}

bool readParameterFile(const std::string& nativePath, std::string& bytes, bool* hadMark) {
  if (!tcplat::isRegularFile(nativePath) || !tcplat::readWholeFile(nativePath, bytes)) {
    return false;
  }
  // Otherwise the mark would be the start of the first value.
  const bool mark = tcplat::startsWithUtf8ByteOrderMark(bytes);
  if (mark) bytes.erase(0, tcplat::kUtf8ByteOrderMark.size());
  if (hadMark != nullptr) *hadMark = mark;
  return true;
}

bool readParameterFile(const wchar_t* path, std::string& nativePath, std::string& bytes,
                       bool* hadMark) {
  return tcplat::narrowPath(path, nativePath) && readParameterFile(nativePath, bytes, hadMark);
}

bool replaceWithText(const std::string& nativePath, const std::string& text, bool mark) {
  // The rewrites drop the blanks before the first word, so a file without a
  // mark whose first word begins with the mark's bytes would come back with
  // a mark and read differently the next time; a line end keeps them apart.
  std::string_view lead;
  if (mark) {
    lead = tcplat::kUtf8ByteOrderMark;
  } else if (tcplat::startsWithUtf8ByteOrderMark(text)) {
    lead = "\n";
  }
  return tcplat::replaceFileAtomically(nativePath, tcplat::toCrLf(std::string(lead) + text));
}

}  // namespace tcparams
