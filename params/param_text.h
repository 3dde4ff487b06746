// Helpers that the parameter-file readers and writers share: unit
// conversions with the rounding the files expect, number printing, reading
// a parameter file whole and replacing one atomically.
#ifndef TRACKERCOMP_PARAMS_PARAM_TEXT_H
#define TRACKERCOMP_PARAMS_PARAM_TEXT_H

#include <string>

namespace tcparams {

// The factors the tracker has always used (not the exact pi / 180): the
// float is widened, multiplied in double and rounded back to float.
constexpr double kDegToRad = 0.01745329251994;
constexpr double kRadToDeg = 57.29577951308;

inline float toRadians(float degrees) {
  return static_cast<float>(static_cast<double>(degrees) * kDegToRad);
}
inline float toDegrees(float radians) {
  return static_cast<float>(static_cast<double>(radians) * kRadToDeg);
}

// Appends one printf conversion of a number ("%f", "%-15.14e", "%d", ...).
void appendNumber(std::string& out, const char* conversion, double value);
void appendNumber(std::string& out, const char* conversion, int value);
void appendNumber(std::string& out, const char* conversion, unsigned int value);

// Reads a regular file whole (a directory or device is refused), without a
// leading UTF-8 byte-order mark; `hadMark` says whether it had one. False
// when the path has no native form or the file cannot be read.
bool readParameterFile(const wchar_t* path, std::string& nativePath, std::string& bytes,
                       bool* hadMark = nullptr);
bool readParameterFile(const std::string& nativePath, std::string& bytes,
                       bool* hadMark = nullptr);

// Replaces the file with text whose line ends are written as CR LF (line
// feeds already preceded by CR stay as they are), after a byte-order mark
// when `mark` (a rewrite keeps the one the file had). Without `mark`, text
// that begins with the mark's bytes is written after a line end, which the
// PRM and INI readers skip, so that the file still reads as one without a
// mark. False when the file could not be replaced; it then keeps its old
// content.
bool replaceWithText(const std::string& nativePath, const std::string& text, bool mark = false);

}  // namespace tcparams

#endif
