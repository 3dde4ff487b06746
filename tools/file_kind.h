// Which of the tracker's file kinds a text is, by its look: so that a file
// given where another kind was expected is named as what it is ("this is
// an XML ADM parameter table, not a PRM file").
#ifndef TRACKERCOMP_TOOLS_FILE_KIND_H
#define TRACKERCOMP_TOOLS_FILE_KIND_H

#include <filesystem>
#include <string>

#include "tools/files.h"

namespace tctools {

enum class FileKind { kUnknown, kPrm, kBSpline, kLandform, kFlyTable, kSamples };

// From the first tokens: "<" an XML table, a "time_ms" column a sample
// file, two whole numbers a landform file, a word and a whole number a
// B-spline file, a version number and three words a PRM file.
FileKind fileKindOf(const std::string& text);
// "a PRM file", "an XML ADM parameter table", ...
const char* fileKindName(FileKind kind);

// Fails, naming the file, when `text` (the file at `path`) is of a known
// kind other than `expected`: "this is a landform file, not a PRM file".
// A text of no known kind passes, for the reader to judge.
void requireKind(const std::filesystem::path& path, const std::string& text, FileKind expected);
// The same for a file not read yet; a file larger than its kind can be is
// refused before it is read.
void requireKind(const std::filesystem::path& path, FileKind expected);
// The largest file of the kind (files.h).
WholeInputLimit limitOf(FileKind kind);

}  // namespace tctools

#endif
