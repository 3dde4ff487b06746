// Loading the ADM B-spline file: the piecewise cubic polynomial that
// corrects ADM distances, which belongs to one ADM and so carries the
// identifier that the tracker's PRM file names.
#include <new>
#include <optional>

#include "params/param_text.h"
#include "params/token_reader.h"
#include "platform/text_lines.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

namespace ZORVIN {

namespace {

constexpr int kMaxSegments = 199;

}  // namespace

int CPrmManager::OpenBSplineFile(const wchar_t* path) { return loadBSplineFile(path, nullptr); }

int CPrmManager::OpenBSplineFileWithFindings(const wchar_t* path,
                                             std::vector<LoadFinding>& findings) {
  return loadBSplineFile(path, &findings);
}

int CPrmManager::loadBSplineFile(const wchar_t* path, std::vector<LoadFinding>* findings) {
  try {
    std::string nativePath;
    std::string bytes;
    // Only a caller that asks for findings pays for their lines.
    const auto add = [&](int line, const char* kind, std::string message) {
      if (findings != nullptr) findings->push_back({nativePath, line, kind, std::move(message)});
    };
    // A file that does not open has no content to find anything in.
    if (!tcparams::readParameterFile(path, nativePath, bytes)) return kResultFileOpenFailed;

    // Whatever follows leaves the ADM without segments unless it succeeds.
    splineCount_ = 0;
    splineBreakpoints_.clear();
    splineCoefficients_.clear();

    tcparams::TokenReader in(bytes);
    // Where the reader stands: the word it could not take, or the end.
    const auto unreadable = [&](const std::string& item) {
      if (findings == nullptr) return;
      const std::size_t at = tcplat::nextWordAt(bytes, in.position());
      if (at < bytes.size()) {
        add(tcplat::lineAt(bytes, at), kFindingError,
            item + ": " + tcplat::quotedWord(tcplat::wordAt(bytes, at)) + " is not a number");
      } else {
        add(tcplat::lastWordLine(bytes), kFindingError,
            "the file ends before " + item + " (it is cut short)");
      }
    };
    std::string identifier;
    if (!in.readString(identifier) || identifier != store_.splineId) {
      add(identifier.empty() ? 0 : tcplat::lineAt(bytes, in.position() - 1), kFindingError,
          identifier.empty()
              ? std::string("the file is empty: no identifier")
              : "identifier " + tcplat::quotedWord(identifier) + " is not the PRM file's " +
                    tcplat::quotedWord(store_.splineId));
      return kResultBSplineIdMismatch;
    }
    int count = 0;
    if (!in.readInteger(count)) {
      unreadable("the segment count");
      return kResultOk;
    }
    if (count < 1 || count > kMaxSegments) {
      add(tcplat::lineAt(bytes, in.position() - 1), kFindingNote,
          "segment count " + std::to_string(count) + " is outside 1 to " +
              std::to_string(kMaxSegments) + "; the ADM gets no piecewise polynomial");
      return kResultOk;
    }

    std::vector<float> breakpoints;
    std::vector<float> coefficients;
    try {
      breakpoints.assign(static_cast<std::size_t>(count) + 1, 0.0f);
      coefficients.assign(4 * static_cast<std::size_t>(count), 0.0f);
    } catch (const std::bad_alloc&) {
      return kResultNoStorage;
    }
    // Values are not validated: one that cannot be read stays 0, and so do
    // all after it (the reader stops at it).
    bool complete = true;
    for (std::size_t i = 0; i < breakpoints.size(); ++i) {
      if (!in.readFloat(breakpoints[i]) && complete) {
        complete = false;
        unreadable("breakpoint " + std::to_string(i));
      }
    }
    for (std::size_t i = 0; i < coefficients.size(); ++i) {
      if (!in.readFloat(coefficients[i]) && complete) {
        complete = false;
        unreadable("coefficient " + std::to_string(i % 4) + " of segment " +
                   std::to_string(i / 4));
      }
    }

    // A letter typed into the last value leaves the rest of its word unread.
    if (complete && findings != nullptr && !in.atEnd() &&
        !tcplat::isTextSpace(bytes[in.position()])) {
      unreadable("the end of the last coefficient");
    }

    splineBreakpoints_.swap(breakpoints);
    splineCoefficients_.swap(coefficients);
    splineCount_ = count;
    return kResultOk;
  } catch (...) {
    return kResultNoStorage;
  }
}

}  // namespace ZORVIN
