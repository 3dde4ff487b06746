/// @file
/// Which of the tracker's file kinds a text is, by its look: so that a file
/// given where another kind was expected is named as what it is ("this is
/// an XML ADM parameter table, not a PRM file"), by the tool, the C
/// interface and Python alike.
#ifndef TRACKERCOMP_FILE_KIND_H
#define TRACKERCOMP_FILE_KIND_H

#include <string>
#include <string_view>

#include "trackercomp/export.h"

namespace ZORVIN {

/// The kinds, numbered as the C interface's TC_FILE_KIND_... values.
enum class FileKind { kUnknown = 0, kPrm = 1, kBSpline = 2, kLandform = 3, kFlyTable = 4, kSamples = 5 };

/// From the first tokens of the text (lines starting with "#" skipped): "<"
/// an XML table, a "time_ms" column a sample file, two whole numbers a
/// landform file, a word and a whole number a B-spline file, a version
/// number and three words a PRM file; anything else kUnknown.
TRACKERCOMP_API FileKind fileKindOf(std::string_view text);
/// "a PRM file", "an XML ADM parameter table", ...
TRACKERCOMP_API const char* fileKindName(FileKind kind);
/// "this is a landform file, not a PRM file" when `text` is of a known kind
/// other than `expected`; empty when it is `expected` or of no known kind
/// (for the kind's reader to judge).
TRACKERCOMP_API std::string fileKindMismatch(std::string_view text, FileKind expected);

}  // namespace ZORVIN

#endif
