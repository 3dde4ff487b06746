/*
 * Connects the tools to the tracker library: it loads parameter files with readable errors, feeds
 * samples, copies parameters out and supplies the time during a replay. openTracker either returns
 * a started tracker with its files loaded or fails naming the file, and feed then passes one
 * sample at a time. ReplayClock and its tick function share one global time, so it holds for the
 * whole process.
 */
#include "tools/session.h"

#include <atomic>
#include <cstring>

#include "platform/platform.h"
#include "tools/errors.h"
#include "tools/files.h"
#include "tools/prm_document.h"

namespace tctools {

namespace {

// The tick function takes no argument, so the time has to be global; being atomic, it can be read
// on one thread while another sets it. The value outlives a ReplayClock.
std::atomic<std::uint32_t> gReplayTime{0};

std::uint32_t replayTick() { return gReplayTime.load(); }

}  // namespace

// The texts are fragments that follow "the library refused it: ". An unlisted code still shows its
// number.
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
      return "not loadable (empty, or a table count out of range)";
    case ZORVIN::kResultBSplineIdMismatch:
      return "its identifier is not the one the PRM file names";
    default:
      return "result code " + std::to_string(code);
  }
}

// Raw data goes in first, the internal update runs next, and only then is the distance read. The
// lock covers just the update of realtimeInfoInternal.
float ToolTracker::feed(const AdmSample& sample) {
  ZORVIN::ADM_RAWINFO raw = {};
  raw.intensityCounts = sample.intensityCounts;
  raw.temperature1 = sample.temperatureV;
  raw.aux3 = sample.aux3;
  raw.aux4Counts = sample.aux4Counts;
  raw.aux5Counts = sample.aux5Counts;
  raw.distance = sample.distanceMm;
  raw.timeStamp = sample.timeMs;
  raw.thermalRateCounts = sample.thermalRateCounts;
  admModule.setRawData(&raw, sample.useAcc ? 1 : 0, sample.reference, sample.source);
  {
    tcplat::ScopedLock guard(realtimeLock);
    admModule.getADMInfoInternal(realtimeInfoInternal);
  }
  return admModule.getADMDistance();
}

// out must have room for all of calibFactors. Copying under paramLock keeps a writer holding the
// same lock from leaving it half old, half new.
void ToolTracker::kinematicBlock(float* out) {
  tcplat::ScopedLock guard(paramLock);
  std::memcpy(out, calibFactors, sizeof calibFactors);
}

void ToolTracker::activeSlopes(float* out) {
  tcplat::ScopedLock guard(paramLock);
  out[0] = rztSlopes[0];
  out[1] = rztSlopes[1];
}

// The returned copy is made before the guard lets go of the lock.
ZORVIN::F_VECTOR2 ToolTracker::homeOffsetValue() {
  tcplat::ScopedLock guard(paramLock);
  return homeOffset;
}

std::unique_ptr<ToolTracker> openTracker(const TrackerFileSet& files) {
  requireInputFile(files.prm);
  for (const auto* optional : {&files.bspline, &files.landform}) {
    if (!optional->empty()) requireInputFile(*optional);
  }
  // flyTableShownAs, when set, is the path checked and named in messages, while the library still
  // loads flyTable.
  if (!files.flyTable.empty()) {
    requireInputFile(files.flyTableShownAs.empty() ? files.flyTable : files.flyTableShownAs);
  }
  bool levelParams = false;
  // The caller's choice wins; otherwise the PRM file itself is read to find out, since the driver
  // needs the flag before loading.
  if (files.levelParams) {
    levelParams = *files.levelParams;
  } else {
    levelParams = readPrmDocument(files.prm, std::nullopt).levelParams;
  }
  auto tracker = std::make_unique<ToolTracker>();
  int error = 0;
  if (!tracker->start(error)) fail("the tracker could not be created (out of memory?)");

  sampledriver::TrackerFiles driverFiles;
  driverFiles.prm = files.prm.string();
  driverFiles.levelParamsInFile = levelParams;
  driverFiles.bspline = files.bspline.string();
  driverFiles.landform = files.landform.string();
  driverFiles.flyTable = files.flyTable.string();
  const sampledriver::LoadReport report = tracker->load(driverFiles);
  // Steps are matched by their exact names, so these strings must equal the driver's. A failed
  // step with another name is passed over.
  for (const sampledriver::LoadStep& step : report.steps) {
    if (step.ok) continue;
    if (step.name == "PRM file") {
      failIn(displayPath(files.prm), 0,
             "the library refused it: " + resultText(step.result) +
                 " (run 'trackercomp prm check' on it)");
    }
    if (step.name == "ADM B-spline file") {
      failIn(displayPath(files.bspline), 0, "the library refused it: " + resultText(step.result));
    }
    if (step.name == "landform surface") {
      failIn(displayPath(files.landform), 0,
             "not a landform file the library can load (run 'trackercomp landform show' on it)");
    }
    if (step.name == "fly calibration table") {
      failIn(displayPath(files.flyTableShownAs.empty() ? files.flyTable : files.flyTableShownAs),
             0, "not an ADM parameter table the fly calibration can load");
    }
  }
  // Values the PRM file lacks are no reason to stop; the driver goes on.
  return tracker;
}

// The tick source is a single global setting: destroying one ReplayClock also takes it from
// another still alive, so keep one at a time.
ReplayClock::ReplayClock() { tcplat::setTickSourceForTesting(&replayTick); }

ReplayClock::~ReplayClock() { tcplat::setTickSourceForTesting(nullptr); }

void ReplayClock::set(std::uint32_t milliseconds) { gReplayTime.store(milliseconds); }

}  // namespace tctools
