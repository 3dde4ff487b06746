// Which of the tracker's file kinds a text is, by its look: so that a file
// given where another kind was expected is named as what it is ("this is
// an XML ADM parameter table, not a PRM file").
#ifndef TRACKERCOMP_TOOLS_FILE_KIND_H
#define TRACKERCOMP_TOOLS_FILE_KIND_H

#include <string>

namespace tctools {

enum class FileKind { kUnknown, kPrm, kBSpline, kLandform, kFlyTable, kSamples };

// From the first tokens: "<" an XML table, a "time_ms" column a sample
// file, two whole numbers a landform file, a word and a whole number a
// B-spline file, a version number and three words a PRM file.
FileKind fileKindOf(const std::string& text);
// "a PRM file", "an XML ADM parameter table", ...
const char* fileKindName(FileKind kind);

}  // namespace tctools

#endif
