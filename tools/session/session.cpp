#include "tools/session/session.h"

#include <algorithm>

#include "tools/documents/landform_view.h"
#include "tools/documents/prm_document.h"
#include "tools/io/files.h"
#include "tools/text/errors.h"
#include "tools/text/text.h"
#include "trackercomp/bspline_file.h"
#include "trackercomp/critical_section.h"
#include "trackercomp/prm_format.h"

namespace tctools {

// The library keeps a B-spline file of another ADM out, but takes one
// whose count it cannot use as no segments, and values it cannot read as
// 0, without a word. A replay with such a file would run without the
// correction the user asked for; the tool refuses it, reading the file as
// the library does.
void checkBSplineFile(const fs::path& path, const std::string& expectedId, const fs::path& prm) {
  const std::string text = readInputText(path, kBSplineLimit);
  const std::string name = displayPath(path);
  // The library's own reader, so the tool and a load name the same line.
  std::vector<ZORVIN::LoadFinding> findings;
  ZORVIN::BSplineSegments segments;
  const int result = ZORVIN::readBSplineText(text, expectedId.empty() ? nullptr : &expectedId,
                                             name, &findings, segments);
  // Every finding is a part of the file the library would not use.
  for (const ZORVIN::LoadFinding& f : findings) {
    const bool otherId = f.message.rfind("identifier ", 0) == 0;
    failIn(name, f.line, otherId ? f.message + "; PRM file " + displayPath(prm) : f.message);
  }
  // Without a finding only when memory ran out.
  if (result != ZORVIN::kResultOk) failIn(name, 0, "cannot be read: " + resultText(result));
}

std::string resultText(int code) {
  switch (code) {
    case ZORVIN::kResultOk:
      return "success";
    case ZORVIN::kResultNoStorage:
      return "storage not obtained";
    case ZORVIN::kResultInvalidArgument:
      return "invalid argument";
    case ZORVIN::kResultNullBuffer:
      return "missing buffer";
    case ZORVIN::kResultFileOpenFailed:
      return "cannot be opened or written";
    case ZORVIN::kResultFileNameCopyFailed:
      return "file name too long";
    case ZORVIN::kResultNotLoaded:
      return "not loadable (empty, a table count out of range, or level tables that contradict "
             "the level-table layout asked for)";
    case ZORVIN::kResultBSplineIdMismatch:
      return "its identifier is not the one the PRM file names";
    default:
      return "result code " + std::to_string(code);
  }
}

bool ToolTracker::MemAlloc(int* error) {
  if (error != nullptr) *error = ZORVIN::kResultOk;
  return true;
}

CorrectedAngles ToolTracker::correctAngles(const AngleSample& sample) {
  CorrectedAngles out{sample.azimuth, sample.elevation, sample.distance};
  GetCorrectedAngles(out.elevation, out.azimuth, out.distance, sample.face);
  return out;
}

ZORVIN::AdmResult ToolTracker::feed(const AdmSample& sample) {
  ZORVIN::AdmSample record = {};
  record.raw.intensityCounts = sample.intensityCounts;
  record.raw.temperature1 = sample.temperatureV;
  record.raw.aux3 = sample.aux3;
  record.raw.aux4Counts = sample.aux4Counts;
  record.raw.aux5Counts = sample.aux5Counts;
  record.raw.distance = sample.distanceMm;
  record.raw.timeStamp = sample.timeMs;
  record.raw.thermalRateCounts = sample.thermalRateCounts;
  record.useAcc = sample.useAcc ? 1 : 0;
  record.ref = sample.reference ? 1 : 0;
  record.source = sample.source;
  ZORVIN::AdmResult result;
  processAdm(&record, 1, &result, 0);
  return result;
}

void ToolTracker::activeSlopes(float* out) {
  tcplat::ScopedLock guard(paramLock);
  out[0] = rztSlopes[0];
  out[1] = rztSlopes[1];
}

bool ToolTracker::encoderRange(bool azimuth, float& first, float& last) {
  CEncoder& encoder = azimuth ? azEncoder : elEncoder;
  // The copy takes as many pairs as the table has, at most what a PRM
  // file can give it.
  std::vector<float> pairs(2 * static_cast<std::size_t>(ZORVIN::kPrmMaxTableCount));
  int count = ZORVIN::kPrmMaxTableCount;
  if (encoder.getCalTable(pairs.data(), count) != ZORVIN::kResultOk || count < 1) return false;
  first = pairs[0];
  last = pairs[2 * static_cast<std::size_t>(count - 1)];
  return true;
}

std::unique_ptr<ToolTracker> openTracker(const TrackerFileSet& files) {
  requireInputFile(files.prm);
  // A name the library cannot take fails here, with its own message.
  for (const auto* path : {&files.prm, &files.bspline, &files.landform, &files.flyTable}) {
    if (!path->empty()) widePath(*path);
  }
  for (const auto* optional : {&files.bspline, &files.landform}) {
    if (!optional->empty()) requireInputFile(*optional);
  }
  // The library takes a landform file whose header does not fit its data.
  if (!files.landform.empty()) checkLandformFile(files.landform);
  if (!files.flyTable.empty()) {
    requireInputFile(files.flyTableShownAs.empty() ? files.flyTable : files.flyTableShownAs);
  }
  const PrmDocument document = readPrmDocument(files.prm, files.levelParams);
  if (document.empty) failIn(displayPath(files.prm), 0, "is empty");
  const bool levelParams = document.levelParams;
  // Without an id the PRM file itself does not load; that is the message.
  if (!files.bspline.empty() && document.header[3]) {
    checkBSplineFile(files.bspline, *document.header[3], files.prm);
  }
  auto tracker = std::make_unique<ToolTracker>();
  int error = 0;
  if (!tracker->start(error)) fail("the tracker could not be created (out of memory?)");

  // A stream reaches the library as a copy in a file.
  const auto forLibrary = [](const fs::path& path) {
    return path.empty() ? std::string() : libraryPath(path).u8string();
  };
  ZORVIN::TrackerFiles driverFiles;
  driverFiles.prm = forLibrary(files.prm);
  driverFiles.levelParams = levelParams ? 1 : 0;
  driverFiles.bspline = forLibrary(files.bspline);
  driverFiles.landform = forLibrary(files.landform);
  driverFiles.flyTable = forLibrary(files.flyTable);
  const ZORVIN::LoadReport report = ZORVIN::loadTrackerFiles(*tracker, driverFiles);
  for (const ZORVIN::LoadStep& step : report.steps) {
    if (step.ok) continue;
    // The reader's own finding names the line and the value.
    const fs::path& shown = step.name == "PRM file"            ? files.prm
                            : step.name == "ADM B-spline file" ? files.bspline
                            : step.name == "landform surface"  ? files.landform
                            : files.flyTableShownAs.empty()    ? files.flyTable
                                                               : files.flyTableShownAs;
    for (const ZORVIN::LoadFinding& finding : step.findings) {
      if (finding.kind != ZORVIN::kFindingError) continue;
      failIn(displayPath(shown), finding.line, "the library refused it: " + finding.message);
    }
    if (step.name == "PRM file") {
      failIn(displayPath(files.prm), 0,
             "the library refused it: " + resultText(step.result) +
                 " (run 'trackercomp prm check' on it)");
    }
    if (step.name == "ADM B-spline file") {
      failIn(displayPath(files.bspline), 0, "the library refused it: " + resultText(step.result));
    }
    if (step.name == "landform surface") {
      // The tool's own loader says where the file stops being a landform.
      float lowLimit = 0.0f;
      loadLandform(files.landform, lowLimit);
      failIn(displayPath(files.landform), 0,
             "not a landform file the library can load (run 'trackercomp landform show' on it)");
    }
    if (step.name == "fly calibration table") {
      failIn(displayPath(files.flyTableShownAs.empty() ? files.flyTable : files.flyTableShownAs), 0,
             "not an ADM parameter table the fly calibration can load");
    }
  }
  // Values the PRM file lacks are no reason to stop; the driver goes on.
  return tracker;
}

}  // namespace tctools
