/// @file
/// Reading the text of an ADM B-spline file: the piecewise cubic polynomial
/// that corrects one ADM's distances.
///
/// The file is white-space separated: an identifier (the ADM's, which the
/// tracker's PRM file names), a segment count, count + 1 breakpoints and
/// four coefficients per segment. CPrmManager::OpenBSplineFile loads it
/// through this reader, so a service program that reads or checks a file
/// here gets the segments the load would give and the findings at the same
/// lines.
#ifndef TRACKERCOMP_BSPLINE_FILE_H
#define TRACKERCOMP_BSPLINE_FILE_H

#include <string>
#include <string_view>
#include <vector>

#include "trackercomp/export.h"
#include "trackercomp/load_finding.h"

namespace ZORVIN {

/// The most segments a file may have; a count above it gives none.
inline constexpr int kMaxBSplineSegments = 199;

/// What a B-spline file gives the ADM.
struct BSplineSegments {
  std::string identifier;           ///< the file's first word ("" for an empty file)
  int count = 0;                    ///< segments; 0: the ADM gets no piecewise polynomial
  std::vector<float> breakpoints;   ///< count + 1 values (none when count is 0)
  std::vector<float> coefficients;  ///< 4 * count values, segment by segment
};

/// Reads a B-spline file's text as the load does.
///
/// A value that is not a number is taken as 0, and so is every value after
/// it; a count outside 1..kMaxBSplineSegments gives no segments. The text
/// is taken as it is: CPrmManager::OpenBSplineFile reads the file and also
/// refuses a line longer than tcplat::kMaxLineBytes before this reading.
///
/// @param bytes The file's content.
/// @param expectedId When not null, the identifier the file must have (the
///   one the PRM file names).
/// @param file The file as findings should name it.
/// @param findings When not null, what the reader found is appended:
///   "error" for an empty file, an identifier other than `expectedId`, a
///   value that is not a number or a file cut short; "note" for a count
///   outside 1..kMaxBSplineSegments.
/// @param[out] out The segments; count 0 and no values unless the result
///   is 0 and the count is usable. `identifier` is filled once read.
/// @return 0 (kResultOk); kResultBSplineIdMismatch (812) for an empty file or
///   an identifier other than `expectedId`; kResultNoStorage (10) when
///   memory ran out.
TRACKERCOMP_API int readBSplineText(std::string_view bytes, const std::string* expectedId,
                                    const std::string& file, std::vector<LoadFinding>* findings,
                                    BSplineSegments& out) noexcept;

}  // namespace ZORVIN

#endif
