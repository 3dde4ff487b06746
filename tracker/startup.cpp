// The start-up sequence of one tracker: its files loaded and every value
// pushed on, in the order the thermal, trend and landform terms rely on.
//
// The tracker never calls its parameter manager itself; this is the one
// place that moves the PRM file's values into the tracker, its sensors and
// its ADM module, so that every driver (and the tool) applies a file the
// same way.
#include "trackercomp/startup.h"

#include <new>
#include <vector>

#include "platform/platform.h"
#include "trackercomp/prm_format.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

namespace ZORVIN {

namespace {

class StartUp {
 public:
  StartUp(CTracker& tracker, CPrmManager& prm, CADMModule& adm, LoadReport& report, bool strict)
      : tracker_(tracker), prm_(prm), adm_(adm), report_(report), strict_(strict) {}

  bool loadPrmFile(const TrackerFiles& files);
  void loadBSplineFile(const std::string& path);
  void pushKinematicAndTables();
  void pushGeometry();
  void pushAdmTerms();
  void pushPiecewiseTerms();
  void switchOn();
  void loadLandform(const std::string& path);
  void loadFlyTable(const std::string& path);

  bool record(const char* name, int result) { return record(name, result, std::string(), {}); }

  // A step that read a file: its findings name the file as the driver named
  // it, and with `strict` an error among them fails the step.
  bool record(const char* name, int result, const std::string& file,
              std::vector<LoadFinding> findings) {
    for (LoadFinding& finding : findings) finding.file = file;
    const bool ok = result == kResultOk && !(strict_ && hasErrorFinding(findings));
    report_.steps.push_back({name, result, ok, std::move(findings)});
    if (!ok) report_.ok = false;
    return ok;
  }

 private:
  // A getter's failure is the step's result; otherwise the setter's.
  template <typename Push>
  void chain(const char* name, int getResult, Push&& push) {
    // The getter has already run by now, because its result is an argument of chain; the variables
    // that push captures by reference are therefore filled before push reads them. When the getter
    // failed, push is skipped and the tracker keeps the value it had.
    record(name, getResult != kResultOk ? getResult : push());
  }

  template <typename Get, typename Update>
  void pushEncoderTable(const char* name, int sizeResult, int pairs, Get&& get, Update&& update);
  template <typename Get, typename Update>
  void pushLevelTable(const char* name, int sizeResult, unsigned int points, Get&& get,
                      Update&& update);

  CTracker& tracker_;
  CPrmManager& prm_;
  CADMModule& adm_;
  LoadReport& report_;
  bool strict_;
};

bool StartUp::loadPrmFile(const TrackerFiles& files) {
  std::wstring path;
  if (!tcplat::utf8ToWide(files.prm, path)) return record("PRM file", kResultInvalidArgument);
  const bool detect = files.levelParams < 0;
  int levelParams = detect ? -1 : (files.levelParams > 0 ? 1 : 0);
  std::vector<LoadFinding> findings;
  // One read of the file serves the layout and the load.
  const int result = prm_.OpenFileWithFindings(path.c_str(), levelParams, findings);
  if (detect) {
    record(levelParams == 1   ? "level-table layout: the tails carry the level parameter pairs"
           : levelParams == 0 ? "level-table layout: the tails carry no level parameter pairs"
                              : "level-table layout: not shown by the file, read without pairs",
           kResultOk);
  }
  return record("PRM file", result, files.prm, std::move(findings));
}

void StartUp::loadBSplineFile(const std::string& utf8) {
  std::wstring path;
  if (!tcplat::utf8ToWide(utf8, path)) {
    record("ADM B-spline file", kResultInvalidArgument);
    return;
  }
  std::vector<LoadFinding> findings;
  const int result = prm_.OpenBSplineFileWithFindings(path.c_str(), findings);
  record("ADM B-spline file", result, utf8, std::move(findings));
}

void StartUp::pushGeometry() {
  int count = 0;
  tracker_.SetCte(prm_.getCTE());

  // pair serves the photo factor and later the home offset. If the second getter fails its push is
  // skipped, so the photo factor cannot end up as the home offset.
  F_VECTOR2 pair = {};
  chain("photo factor", prm_.getPhotoFactor(pair), [&] { return tracker_.setPhotoFactor(pair); });
  F_VECTOR4 quad = {};
  chain("photo factors", prm_.getPhotoFactors(quad),
        [&] { return tracker_.setPhotoFactors(quad); });
  chain("home offset", prm_.getHomeAngleOffset(pair, 0),
        [&] { return tracker_.setHomeOffset(pair); });

  bool slopesInFile = false;
  float above = 0.0f;
  float below = 0.0f;
  // A file without slopes still counts as an OK step, and the tracker's present slopes stay as
  // they are.
  chain("RZT slopes", prm_.getRZTCompSlopeValues(slopesInFile, above, below), [&] {
    return slopesInFile ? tracker_.setRZTCompSlopeValues(above, below) : kResultOk;
  });
  // The manager hands over three distances, of which the tracker takes the first; count is not
  // used afterwards.
  float resetDistances[3] = {};
  chain("birdbath reset distance", prm_.getResetDistance(resetDistances, count),
        [&] { return tracker_.resetBBDistance(resetDistances[0]); });
}

template <typename Get, typename Update>
void StartUp::pushEncoderTable(const char* name, int sizeResult, int pairs, Get&& get,
                               Update&& update) {
  // A file may carry no table.
  if (sizeResult != kResultOk || pairs < 1) return;
  // Two floats per pair: 5 pairs need 10. The getter receives pairs by reference, so the update is
  // given the count as the getter left it.
  std::vector<float> table(2 * static_cast<std::size_t>(pairs));
  chain(name, get(table.data(), pairs), [&] { return update(table.data(), pairs); });
}

template <typename Get, typename Update>
void StartUp::pushLevelTable(const char* name, int sizeResult, unsigned int points, Get&& get,
                             Update&& update) {
  // An absent or empty table adds no step at all, so the report stays OK without it.
  if (sizeResult != kResultOk || points < 1) return;
  // Breakpoints with their two limits and scale, then the calibrated values.
  std::vector<float> raw(static_cast<std::size_t>(points) + 3);
  // For 5 points raw holds 8 floats (5 + 3) and this one 5.
  std::vector<float> calibrated(points);
  chain(name, get(raw.data(), calibrated.data()),
        [&] { return update(raw.data(), calibrated.data(), static_cast<int>(points)); });
}

void StartUp::pushKinematicAndTables() {
  float block[24];
  int count = 0;
  // The tracker refuses any count other than its own block size, so a short block shows up as a
  // failed step.
  chain("kinematic block", prm_.getCalibrationFactors(block, count),
        [&] { return tracker_.setCalibFactors(block, count); });

  int pairs = 0;
  // The size is fetched in its own statement because pairs is passed by value in the call below;
  // with both in one argument list, pairs could be copied before the getter had set it.
  const int azSize = prm_.getAzParamSize(pairs);
  pushEncoderTable(
      "azimuth encoder table", azSize, pairs,
      [&](float* t, int& n) { return prm_.getAzCalibrationTable(t, n); },
      [&](const float* t, int n) { return tracker_.updateAzParam(t, n); });
  const int elSize = prm_.getElParamSize(pairs);
  pushEncoderTable(
      "elevation encoder table", elSize, pairs,
      [&](float* t, int& n) { return prm_.getElCalibrationTable(t, n); },
      [&](const float* t, int n) { return tracker_.updateElParam(t, n); });

  unsigned int points = 0;
  const int xSize = prm_.getLevelXParamSize(points);
  pushLevelTable(
      "level X table", xSize, points,
      [&](float* r, float* c) { return prm_.getLevelXParam(r, c); },
      [&](const float* r, const float* c, int n) { return tracker_.updateLevelXParam(r, c, n); });
  const int ySize = prm_.getLevelYParamSize(points);
  pushLevelTable(
      "level Y table", ySize, points,
      [&](float* r, float* c) { return prm_.getLevelYParam(r, c); },
      [&](const float* r, const float* c, int n) { return tracker_.updateLevelYParam(r, c, n); });
}

// The parameter file's ADM parameters are the module's terms, value for value.
static_assert(ZORVIN::kAdmDistanceParamCount == CADMModule::kDistanceFactorCount, "distance term");
static_assert(ZORVIN::kAdmIntensityParamCount == CADMModule::kIntensityFactorCount,
              "intensity term");
static_assert(ZORVIN::kAdmRotationCoefCount == CADMModule::kRotationCoefCount, "rotation term");

void StartUp::pushAdmTerms() {
  int count = 0;
  // The manager fills arrays sized by the module's constants, which is why the assertions above
  // tie the two sets of counts together.
  float dist[CADMModule::kDistanceFactorCount];
  chain("ADM distance term", prm_.getADMDistParam(dist, count),
        [&] { return tracker_.setADMDistParam(dist, count); });
  float intensity[CADMModule::kIntensityFactorCount];
  chain("ADM intensity term", prm_.getADMIntensityParam(intensity, count),
        [&] { return tracker_.setADMIntensityParam(intensity, count); });
  float rotation[CADMModule::kRotationCoefCount];
  chain("ADM rotation term", prm_.getADMRotCoefs(rotation, count),
        [&] { return tracker_.setADMRotCoefs(rotation, count); });
  float a = 0.0f;
  float b = 0.0f;
  // a and b are reused by the steps below. Each getter runs just before its own push, and a failed
  // getter cancels that push, so no step sends on a value left by another.
  chain("ADM linear term", prm_.getADMLinearParam(a, b),
        [&] { return tracker_.setADMLinearParam(a, b); });
  chain("ADM thermal factors", prm_.getThermalFactors(a, b),
        [&] { return tracker_.setADMThermalParam(a, b); });
  chain("ADM reference temperature", prm_.getADMTempThreshold(a),
        [&] { return tracker_.setTempThreshold(a); });
  chain("ADM thermal rate breakpoint", prm_.getADMThermRateBK(a),
        [&] { return tracker_.setThermRateBK(a); });
  chain("ADM maximum wait", prm_.getADMMaxWaitTime(a), [&] { return tracker_.setMaxWaitTime(a); });
  chain("ADM intensity breakpoints", prm_.getIntnBreakpts(a, b),
        [&] { return tracker_.setIntnBreakpts(a, b); });
  // The tracker's setter returns nothing, so this step can fail only in the getter.
  chain("ADM cutoff intensity", prm_.admCutoffIntensity(a), [&] {
    tracker_.setADMCutoffIntensity(a);
    return kResultOk;
  });
  // These two getters return the value itself rather than a result code, so there is nothing to
  // check and no step is recorded.
  tracker_.setABCInitialOffset(prm_.getABCInitialOffset());
  tracker_.setSMRADMOffset(prm_.getAdmTargetOffset());
  float optical[8];
  chain("ADM optical reference", prm_.getOpticalRefParameters(optical),
        [&] { return tracker_.setOpticalRefParameters(optical); });
}

// Segments share their inner breakpoints, so 3 segments need 4 breakpoints and, at four
// coefficients each, 12 coefficients. A file without segments adds no step.
void StartUp::pushPiecewiseTerms() {
  int segments = 0;
  if (prm_.getADMPiecewisePolyfitSize(segments) != kResultOk || segments < 1) return;
  std::vector<float> breakpoints(static_cast<std::size_t>(segments) + 1);
  std::vector<float> coefficients(4 * static_cast<std::size_t>(segments));
  chain("ADM piecewise polynomial",
        prm_.getADMPiecewisePolyfitFactors(breakpoints.data(), coefficients.data()), [&] {
          // Calls the module directly because the tracker's forwarder of the same name returns
          // void and would lose the result.
          return adm_.setADMPiecewisePolyfitFactors(segments, breakpoints.data(),
                                                    coefficients.data());
        });
}

// Runs even when some pushes failed; the report's overall flag, not these two steps, tells whether
// every value arrived.
void StartUp::switchOn() {
  // From here on the thermal term works with the file's values.
  adm_.SetParamsLoadedFromPRMFileFlag(true);
  record("PRM values loaded", kResultOk);
  record("thermal compensation on", tracker_.setThermalComp(true));
}

void StartUp::loadLandform(const std::string& utf8) {
  std::wstring path;
  if (!tcplat::utf8ToWide(utf8, path)) {
    record("landform surface", kResultInvalidArgument);
    return;
  }
  float lowLimit = 0.0f;
  std::vector<LoadFinding> findings;
  const int taken = adm_.load2DCompPrmWithFindings(&path[0], lowLimit, findings);
  // Over a loaded surface the module's state still says loaded when this
  // file was not taken. Strict, the step says what this load did: not
  // taken for its content (the findings say where) or because the file did
  // not open; lenient, it says what the module's state says, as it did.
  int result = adm_.landformLoaded == 1 ? kResultOk : kResultFileOpenFailed;
  if (strict_ && taken != 1) {
    result = hasErrorFinding(findings) ? kResultNotLoaded : kResultFileOpenFailed;
  }
  record("landform surface", result, utf8, std::move(findings));
}

void StartUp::loadFlyTable(const std::string& utf8) {
  std::wstring path;
  if (!tcplat::utf8ToWide(utf8, path)) {
    record("fly calibration table", kResultInvalidArgument);
    return;
  }
  std::vector<LoadFinding> findings;
  const int result = adm_.AdmFlyInitWithFindings(&path[0], findings);
  record("fly calibration table", result, utf8, std::move(findings));
}

}  // namespace

LoadReport loadTrackerFiles(CTracker& tracker, const TrackerFiles& files) {
  LoadReport report;
  try {
    if (tracker.prmManager == nullptr) {
      report.ok = false;
      report.steps.push_back({"parameter manager", kResultNoStorage, false, {}});
      return report;
    }
    StartUp startUp(tracker, *tracker.prmManager, tracker.admModule, report, files.strict);
    if (!startUp.loadPrmFile(files)) return report;
    if (!files.bspline.empty()) startUp.loadBSplineFile(files.bspline);
    startUp.pushKinematicAndTables();
    startUp.pushGeometry();
    startUp.pushAdmTerms();
    startUp.pushPiecewiseTerms();
    startUp.switchOn();
    if (!files.landform.empty()) startUp.loadLandform(files.landform);
    if (!files.flyTable.empty()) startUp.loadFlyTable(files.flyTable);
  } catch (...) {
    // Storage for the report or a table ran out; what ran is reported.
    report.ok = false;
  }
  return report;
}

}  // namespace ZORVIN
