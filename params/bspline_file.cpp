// Loading the ADM B-spline file: the piecewise cubic polynomial that
// corrects ADM distances, which belongs to one ADM and so carries the
// identifier that the tracker's PRM file names.
#include <new>

#include "params/param_text.h"
#include "params/token_reader.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

namespace ZORVIN {

namespace {

constexpr int kMaxSegments = 199;

}  // namespace

int CPrmManager::OpenBSplineFile(const wchar_t* path) {
  try {
    std::string nativePath;
    std::string bytes;
    if (!tcparams::readParameterFile(path, nativePath, bytes)) return kResultFileOpenFailed;

    // Whatever follows leaves the ADM without segments unless it succeeds.
    splineCount_ = 0;
    splineBreakpoints_.clear();
    splineCoefficients_.clear();

    tcparams::TokenReader in(bytes);
    std::string identifier;
    if (!in.readString(identifier) || identifier != store_.splineId) return kResultBSplineIdMismatch;
    int count = 0;
    if (!in.readInteger(count) || count < 1 || count > kMaxSegments) return kResultOk;

    std::vector<float> breakpoints;
    std::vector<float> coefficients;
    try {
      breakpoints.assign(static_cast<std::size_t>(count) + 1, 0.0f);
      coefficients.assign(4 * static_cast<std::size_t>(count), 0.0f);
    } catch (const std::bad_alloc&) {
      return kResultNoStorage;
    }
    // Values are not validated: one that cannot be read stays 0.
    for (float& b : breakpoints) in.readFloat(b);
    for (float& c : coefficients) in.readFloat(c);

    splineBreakpoints_.swap(breakpoints);
    splineCoefficients_.swap(coefficients);
    splineCount_ = count;
    return kResultOk;
  } catch (...) {
    return kResultNoStorage;
  }
}

}  // namespace ZORVIN
