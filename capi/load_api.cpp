// The tracker's start-up through the C interface, and the report it keeps:
// its steps with one status per meaning, and the findings of the files'
// readers, which name the file and line of every refusal.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "capi/internal/tracker_api.h"
#include "trackercomp/startup.h"

namespace {

// A step's result as a status of the C header. The library's positive
// codes keep their numbers (each has one meaning there); a refusal for
// content is TC_E_BAD_FILE whatever code the lenient reader gave, and a
// failure without a code (AdmFlyInit's -1, a strict step whose reader said
// 0) is TC_E_FAILED, so that no C++ number is read as a TC_E_ code of
// another meaning.
int32_t stepStatus(const ZORVIN::LoadStep& step) {
  if (step.ok) return TC_OK;
  switch (step.result) {
    case ZORVIN::kResultFileOpenFailed:
    case ZORVIN::kResultFileNameCopyFailed:
    case ZORVIN::kResultInvalidArgument:
    case ZORVIN::kResultNoStorage:
      return step.result;  // the file or its name, not its content
    default:
      break;
  }
  if (ZORVIN::hasErrorFinding(step.findings)) return TC_E_BAD_FILE;
  return step.result > 0 ? step.result : TC_E_FAILED;
}

void toC(const ZORVIN::LoadStep& step, tc_load_step& out) {
  std::memset(&out, 0, sizeof out);
  std::memcpy(out.name, step.name.data(), std::min(step.name.size(), sizeof out.name - 1));
  out.result = stepStatus(step);
  out.ok = step.ok ? 1 : 0;
}

// The file a step read, by the step names of trackercomp/startup.h; empty
// for the steps that push values on.
const std::string& fileOfStep(const std::string& step, const ZORVIN::TrackerFiles& files) {
  static const std::string none;
  if (step == "PRM file") return files.prm;
  if (step == "ADM B-spline file") return files.bspline;
  if (step == "landform surface") return files.landform;
  if (step == "fly calibration table") return files.flyTable;
  return none;
}

// Why the load failed: the first error finding of the first failing step,
// else the step, its file and its status (a file that does not open has no
// finding).
std::string failureText(const char* function, const ZORVIN::LoadReport& report,
                        const ZORVIN::TrackerFiles& files) {
  for (const ZORVIN::LoadStep& step : report.steps) {
    if (step.ok) continue;
    for (const ZORVIN::LoadFinding& finding : step.findings) {
      if (finding.kind == ZORVIN::kFindingError) return tccapi::placeOf(finding) + finding.message;
    }
    const std::string& file = fileOfStep(step.name, files);
    const std::string where = file.empty() ? std::string() : file + ": ";
    return where + function + ": step \"" + step.name + "\": " +
           tc_status_string(stepStatus(step));
  }
  return std::string(function) + ": the report of the start-up is incomplete (out of memory)";
}

std::size_t findingCount(const ZORVIN::LoadReport& report) {
  std::size_t n = 0;
  for (const ZORVIN::LoadStep& step : report.steps) n += step.findings.size();
  return n;
}

// The size protocol of the views: a size query, a buffer too small, or the
// whole list.
template <typename Fill>
int32_t handOut(std::size_t total, std::size_t capacity, std::size_t* count, Fill&& fill) {
  *count = total;
  if (capacity < total) return TC_E_BUFFER_TOO_SMALL;
  fill();
  return TC_OK;
}

// The start-up behind both load calls; `function` names the caller's entry
// point in the texts.
int32_t loadTracker(const char* function, tc_tracker* tracker, const char* prm_utf8,
                    const char* bspline_utf8, const char* landform_utf8,
                    const char* xml_table_utf8, int32_t level_params, uint32_t flags,
                    tc_load_step* steps, size_t capacity, size_t* step_count) {
  return tccapi::call(function, [&]() -> int32_t {
    if (prm_utf8 == nullptr) return tccapi::refuse(TC_E_NULL_ARGUMENT, "no PRM file named");
    if ((flags & ~static_cast<uint32_t>(TC_LOAD_LENIENT)) != 0) {
      return tccapi::refuse(TC_E_INVALID_ARGUMENT,
                            "flags " + std::to_string(flags) + " name no load option");
    }
    if (steps == nullptr && capacity > 0) {
      return tccapi::refuse(TC_E_NULL_ARGUMENT, "steps is NULL with a capacity above 0");
    }
    if (level_params != 0 && level_params != 1 && level_params != TC_LEVEL_PARAMS_AUTO) {
      return tccapi::refuse(TC_E_INVALID_ARGUMENT,
                            "level_params " + std::to_string(level_params) +
                                " is none of 0, 1 and TC_LEVEL_PARAMS_AUTO");
    }
    if (steps != nullptr && tccapi::misaligned(steps)) return TC_E_MISALIGNED;
    return tccapi::withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      ZORVIN::TrackerFiles files;
      std::wstring checked;
      for (auto [path, field] : {std::pair<const char*, std::string*>{prm_utf8, &files.prm},
                                 {bspline_utf8, &files.bspline},
                                 {landform_utf8, &files.landform},
                                 {xml_table_utf8, &files.flyTable}}) {
        if (path == nullptr) continue;
        if (!tccapi::widenUtf8(path, checked)) return TC_E_INVALID_UTF8;
        *field = path;
      }
      files.levelParams = level_params;
      files.strict = (flags & TC_LOAD_LENIENT) == 0;
      t.lastLoad = ZORVIN::LoadReport{};
      t.lastLoad = ZORVIN::loadTrackerFiles(t, files);
      const ZORVIN::LoadReport& report = t.lastLoad;
      const size_t shown = std::min(capacity, report.steps.size());
      for (size_t i = 0; i < shown; ++i) toC(report.steps[i], steps[i]);
      if (step_count != nullptr) *step_count = shown;
      int32_t first = TC_OK;
      for (const ZORVIN::LoadStep& step : report.steps) {
        if (!step.ok) {
          first = stepStatus(step);
          break;
        }
      }
      if (!report.ok && first == TC_OK) first = TC_E_OUT_OF_MEMORY;  // a report cut short
      if (first != TC_OK) tccapi::refuseWithText(first, failureText(function, report, files));
      return first;
    });
  });
}

}  // namespace

extern "C" {

int32_t tc_tracker_load(tc_tracker* tracker, const char* prm_utf8, const char* bspline_utf8,
                        const char* landform_utf8, const char* xml_table_utf8,
                        int32_t level_params, tc_load_step* steps, size_t capacity,
                        size_t* step_count) {
  return loadTracker(__func__, tracker, prm_utf8, bspline_utf8, landform_utf8, xml_table_utf8,
                     level_params, 0, steps, capacity, step_count);
}

int32_t tc_tracker_load_flags(tc_tracker* tracker, const char* prm_utf8,
                              const char* bspline_utf8, const char* landform_utf8,
                              const char* xml_table_utf8, int32_t level_params, uint32_t flags,
                              tc_load_step* steps, size_t capacity, size_t* step_count) {
  return loadTracker(__func__, tracker, prm_utf8, bspline_utf8, landform_utf8, xml_table_utf8,
                     level_params, flags, steps, capacity, step_count);
}

int32_t tc_tracker_load_steps(tc_tracker* tracker, tc_load_step* steps, size_t capacity,
                              size_t* count) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (count == nullptr || (steps == nullptr && capacity > 0)) return TC_E_NULL_ARGUMENT;
    if (steps != nullptr && tccapi::misaligned(steps)) return TC_E_MISALIGNED;
    return tccapi::withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      const std::vector<ZORVIN::LoadStep>& all = t.lastLoad.steps;
      if (steps == nullptr) {
        *count = all.size();
        return TC_OK;
      }
      return handOut(all.size(), capacity, count, [&] {
        for (size_t i = 0; i < all.size(); ++i) toC(all[i], steps[i]);
      });
    });
  });
}

int32_t tc_tracker_load_findings(tc_tracker* tracker, tc_load_finding* out, size_t capacity,
                                 size_t* count) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (count == nullptr || (out == nullptr && capacity > 0)) return TC_E_NULL_ARGUMENT;
    if (out != nullptr && tccapi::misaligned(out)) return TC_E_MISALIGNED;
    return tccapi::withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      const ZORVIN::LoadReport& report = t.lastLoad;
      const std::size_t total = findingCount(report);
      if (out == nullptr) {
        *count = total;
        return TC_OK;
      }
      return handOut(total, capacity, count, [&] {
        std::size_t k = 0;
        for (std::size_t s = 0; s < report.steps.size(); ++s) {
          for (const ZORVIN::LoadFinding& finding : report.steps[s].findings) {
            tc_load_finding& f = out[k++];
            f.file = finding.file.c_str();
            f.kind = finding.kind.c_str();
            f.message = finding.message.c_str();
            f.line = finding.line;
            f.step = static_cast<int32_t>(s);
          }
        }
      });
    });
  });
}

int32_t tc_tracker_load_finding_text(tc_tracker* tracker, size_t index, char* text,
                                     size_t capacity) {
  return tccapi::call(__func__, [&]() -> int32_t {
    if (text == nullptr) return TC_E_NULL_ARGUMENT;
    return tccapi::withTracker(tracker, [&](tc_tracker& t) -> int32_t {
      std::size_t k = 0;
      for (const ZORVIN::LoadStep& step : t.lastLoad.steps) {
        if (index >= k + step.findings.size()) {
          k += step.findings.size();
          continue;
        }
        const ZORVIN::LoadFinding& finding = step.findings[index - k];
        const std::string line = tccapi::placeOf(finding) + finding.kind + ": " + finding.message;
        return tccapi::copyText(line, text, capacity);
      }
      return tccapi::refuse(TC_E_RANGE, "finding " + std::to_string(index) + " of " +
                                            std::to_string(k));
    });
  });
}

}  // extern "C"
