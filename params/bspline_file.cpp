// Loading the ADM B-spline file: the piecewise cubic polynomial that
// corrects ADM distances, which belongs to one ADM and so carries the
// identifier that the tracker's PRM file names.
#include <optional>

#include "params/param_text.h"
#include "platform/text_lines.h"
#include "trackercomp/bspline_file.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"
#include "trackercomp/token_reader.h"

namespace ZORVIN {

namespace {

// readBSplineText without its guard: throws when memory runs out.
int readSegments(std::string_view bytes, const std::string* expectedId, const std::string& file,
                 std::vector<LoadFinding>* findings, BSplineSegments& out) {
  // Only a caller that asks for findings pays for their lines.
  const auto add = [&](int line, const char* kind, std::string message) {
    if (findings != nullptr) findings->push_back({file, line, kind, std::move(message)});
  };
  TokenReader in(bytes);
  // Where the reader stands: the word it could not take, or the end.
  const char* const kZeros = "the values from there on are taken as 0";
  const auto unreadable = [&](const std::string& item, const char* consequence) {
    if (findings == nullptr) return;
    const std::size_t at = tcplat::nextWordAt(bytes, in.position());
    if (at < bytes.size()) {
      add(tcplat::lineAt(bytes, at), kFindingError,
          item + ": " + tcplat::quotedWord(tcplat::wordAt(bytes, at)) + " is not a number; " +
              consequence);
    } else {
      add(tcplat::lastWordLine(bytes), kFindingError,
          "the file ends before " + item + " (it is cut short); " + consequence);
    }
  };
  std::string& identifier = out.identifier;
  if (!in.readString(identifier)) {
    add(0, kFindingError, "the file is empty: no identifier");
    return kResultBSplineIdMismatch;
  }
  if (expectedId != nullptr && identifier != *expectedId) {
    add(tcplat::lineAt(bytes, in.position() - 1), kFindingError,
        "identifier " + tcplat::quotedWord(identifier) + " is not " +
            tcplat::quotedWord(*expectedId) + ", the PRM file's ADM B-spline identifier (a file "
            "of another ADM?)");
    return kResultBSplineIdMismatch;
  }
  int count = 0;
  if (!in.readInteger(count)) {
    unreadable("the segment count", "the ADM gets no piecewise polynomial");
    return kResultOk;
  }
  if (count < 1 || count > kMaxBSplineSegments) {
    add(tcplat::lineAt(bytes, in.position() - 1), kFindingNote,
        "segment count " + std::to_string(count) + " is outside 1 to " +
            std::to_string(kMaxBSplineSegments) + "; the ADM gets no piecewise polynomial");
    return kResultOk;
  }
  std::vector<float> breakpoints(static_cast<std::size_t>(count) + 1, 0.0f);
  std::vector<float> coefficients(4 * static_cast<std::size_t>(count), 0.0f);
  // Values are not validated: one that cannot be read stays 0, and so do
  // all after it (the reader stops at it).
  bool complete = true;
  const auto readAll = [&](std::vector<float>& values, const char* name) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (in.readFloat(values[i]) || !complete) continue;
      complete = false;
      unreadable(std::string(name) + " " + std::to_string(i + 1) + " of " +
                     std::to_string(values.size()),
                 kZeros);
    }
  };
  readAll(breakpoints, "breakpoint");
  readAll(coefficients, "coefficient");
  // A letter typed into the last value leaves the rest of its word unread.
  if (complete && findings != nullptr && !in.atEnd() &&
      !tcplat::isTextSpace(bytes[in.position()])) {
    unreadable("the end of the last coefficient", "the rest of its word is not read");
  }
  out.breakpoints.swap(breakpoints);
  out.coefficients.swap(coefficients);
  out.count = count;
  return kResultOk;
}

}  // namespace

int readBSplineText(std::string_view bytes, const std::string* expectedId, const std::string& file,
                    std::vector<LoadFinding>* findings, BSplineSegments& out) noexcept {
  out.identifier.clear();
  out.count = 0;
  out.breakpoints.clear();
  out.coefficients.clear();
  try {
    return readSegments(bytes, expectedId, file, findings, out);
  } catch (...) {
    out.count = 0;
    out.breakpoints.clear();
    out.coefficients.clear();
    return kResultNoStorage;
  }
}

int CPrmManager::OpenBSplineFile(const wchar_t* path) { return loadBSplineFile(path, nullptr); }

int CPrmManager::OpenBSplineFileWithFindings(const wchar_t* path,
                                             std::vector<LoadFinding>& findings) {
  return loadBSplineFile(path, &findings);
}

int CPrmManager::loadBSplineFile(const wchar_t* path, std::vector<LoadFinding>* findings) {
  try {
    std::string nativePath;
    std::string bytes;
    // A file that does not open has no content to find anything in.
    if (!tcparams::readParameterFile(path, nativePath, bytes)) return kResultFileOpenFailed;
    // Whatever follows leaves the ADM without segments unless it succeeds.
    splineCount_ = 0;
    splineBreakpoints_.clear();
    splineCoefficients_.clear();
    if (const std::size_t at = tcplat::longLineAt(bytes); at != std::string::npos) {
      if (findings != nullptr) {
        findings->push_back(
            {nativePath, tcplat::lineAt(bytes, at), kFindingError, tcplat::longLineMessage()});
      }
      return kResultFileOpenFailed;
    }
    BSplineSegments segments;
    const int result = readBSplineText(bytes, &store_.splineId, nativePath, findings, segments);
    if (result != kResultOk) return result;
    splineBreakpoints_.swap(segments.breakpoints);
    splineCoefficients_.swap(segments.coefficients);
    splineCount_ = segments.count;
    return kResultOk;
  } catch (...) {
    return kResultNoStorage;
  }
}

}  // namespace ZORVIN
