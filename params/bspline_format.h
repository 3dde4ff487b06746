// The ADM B-spline file's text: an identifier, a segment count, count + 1
// breakpoints and four coefficients per segment, white-space separated.
// One reader serves the parameter manager's load and the tool's check, so
// both name the same line for the same fault.
#ifndef TRACKERCOMP_PARAMS_BSPLINE_FORMAT_H
#define TRACKERCOMP_PARAMS_BSPLINE_FORMAT_H

#include <string>
#include <string_view>
#include <vector>

#include "trackercomp/load_finding.h"

namespace tcparams {

constexpr int kMaxBSplineSegments = 199;

struct BSplineSegments {
  int count = 0;  // 0: the ADM gets no piecewise polynomial
  std::vector<float> breakpoints;
  std::vector<float> coefficients;
};

// Reads the file's text as the load does: a value that is no number stays 0
// with all after it, a count outside 1..199 gives no segments. expectedId
// (when given) must equal the identifier. Results: 0; 812 for another
// identifier or none; 10. With `findings`, what it found, naming `file`:
// "error" for an identifier that does not match, a value that is no number
// or a file cut short; "note" for a count outside 1..199.
int readBSplineText(std::string_view bytes, const std::string* expectedId, const std::string& file,
                    std::vector<ZORVIN::LoadFinding>* findings, BSplineSegments& out);

}  // namespace tcparams

#endif
