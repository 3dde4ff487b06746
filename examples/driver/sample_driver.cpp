/*
 * Turns a tracker's parameter files into a configured tracker, then corrects raw angle and ADM
 * samples with it. Loading opens the PRM file in the parameter manager, adds the optional B-spline
 * file, copies the values from the manager to the tracker and the ADM module, and then reads the
 * optional landform and fly files. The tracker must be started before it is loaded, because the
 * manager pointer is checked and used from then on. Sample correction reads the shared calibration
 * state under paramLock, while the real-time records are written under realtimeLock.
 */
#include "examples/driver/sample_driver.h"

#include <cstdint>
#include <cstring>
#include <filesystem>

namespace sampledriver {

namespace {

// The kinematic model's own degree conversions (the values its calibration
// was fitted with).
constexpr double kDegToRad = 0.01745329251994;
constexpr double kRadToDeg = 57.29577951308;

}  // namespace

std::wstring widePath(const std::string& path) {
  // By hand: the standard conversion goes through the C locale, which
  // knows no character past ASCII, and throws on the first accented name.
  std::wstring wide;
  // The index moves by whole UTF-8 sequences, so the step is made at the end of the body, once the
  // length is known.
  for (std::size_t i = 0; i < path.size();) {
    // Plain char may be signed; without the cast a byte such as 0xC3 could turn negative and pass
    // the test for ASCII.
    const auto lead = static_cast<unsigned char>(path[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. For the bytes C3 A9, the lead gives 3 and the loop makes (3 << 6) | 0x29 =
    // 0xE9.
    std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    // The second bound keeps a sequence cut off at the end of the path from reading past the
    // string.
    for (std::size_t k = 1; k < length && i + k < path.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(path[i + k]) & 0x3Fu);
    }
    wide += static_cast<wchar_t>(code);
    i += length;
  }
  return wide;
}

// While the base constructor runs, a virtual call cannot reach the MemAlloc override here. That is
// why creation is finished by start(), on the complete object.
SampleTracker::SampleTracker() : ZORVIN::CTracker(0ul) {}

bool SampleTracker::start(int& error) {
  if (!CreateTracker(error)) return false;
  // On this path error holds whatever CreateTracker left in it; callers must test the return
  // value, not just the code.
  return prmManager != nullptr;
}

bool SampleTracker::MemAlloc(int* error) {
  // This driver keeps no buffers of its own; a real one obtains them here
  // and reports a failure through `error`.
  if (error != nullptr) *error = ZORVIN::kResultOk;
  return true;
}

LoadReport SampleTracker::load(const TrackerFiles& files) {
  LoadReport report;
  auto record = [&report](const std::string& name, int result, bool required) {
    const bool ok = result == ZORVIN::kResultOk;
    report.steps.push_back({name, result, ok});
    // A failed optional step is still listed with ok false, but leaves the report's overall ok
    // untouched.
    if (required && !ok) report.ok = false;
    return ok;
  };

  // pushParameters dereferences the manager without a check of its own, so this test has to stay
  // ahead of it.
  if (prmManager == nullptr) {
    record("parameter manager", ZORVIN::kResultNoStorage, true);
    return report;
  }
  const std::wstring prmPath = widePath(files.prm);
  // Without a loaded PRM file there is nothing to push, so the sequence ends here with this step
  // as the last one listed.
  if (!record("PRM file", prmManager->OpenFile(prmPath.c_str(), files.levelParamsInFile), true)) {
    return report;
  }
  // This has to come before pushParameters, which asks the manager for the piecewise segments;
  // loaded later, they would not reach the ADM module.
  if (!files.bspline.empty()) {
    const std::wstring path = widePath(files.bspline);
    record("ADM B-spline file", prmManager->OpenBSplineFile(path.c_str()), false);
  }

  pushParameters(report);

  if (!files.landform.empty()) {
    std::wstring path = widePath(files.landform);
    float lowLimit = 0.0f;
    loadADM2DCompPrm(&path[0], lowLimit);
    // The module reports the load only through its state.
    record("landform surface",
           admModule.landformLoaded == 1 ? ZORVIN::kResultOk : ZORVIN::kResultFileOpenFailed, false);
  }
  if (!files.flyTable.empty()) {
    std::wstring path = widePath(files.flyTable);
    record("fly calibration table", admModule.AdmFlyInit(&path[0]), false);
  }
  return report;
}

// Needs a non-null manager with its PRM file open. A failing step does not stop the later ones,
// but unlike in load(), every recorded failure clears the report's ok.
void SampleTracker::pushParameters(LoadReport& report) {
  ZORVIN::CPrmManager& prm = *prmManager;
  auto record = [&report](const std::string& name, int result) {
    const bool ok = result == ZORVIN::kResultOk;
    report.steps.push_back({name, result, ok});
    if (!ok) report.ok = false;
  };
  // A getter's failure is the step's result; otherwise the setter's.
  auto chain = [](int getResult, auto&& push) { return getResult != ZORVIN::kResultOk ? getResult : push(); };

  float block[24];
  int count = 0;
  // The getter's result is an argument, so it is evaluated before chain starts; the lambda
  // captures count by reference and therefore sees the value the getter wrote.
  record("kinematic block", chain(prm.getCalibrationFactors(block, count),
                                  [&] { return setCalibFactors(block, count); }));

  // Encoder tables; a file may carry none.
  auto pushEncoder = [&](const std::string& name, int sizeResult, int pairs, auto&& get,
                         auto&& update) {
    if (sizeResult != ZORVIN::kResultOk || pairs < 1) return;
    // Two floats per pair: 10 pairs need 20 floats. The check above also keeps a negative count
    // from becoming a huge size.
    std::vector<float> table(2 * static_cast<std::size_t>(pairs));
    record(name, chain(get(table.data(), pairs), [&] { return update(table.data(), pairs); }));
  };
  int pairs = 0;
  // The size is fetched in its own statement because pairs is passed by value next to it; in a
  // single call, the order of evaluating the arguments would be open and the old count could be
  // passed.
  const int azSize = prm.getAzParamSize(pairs);
  pushEncoder("azimuth encoder table", azSize, pairs,
              [&](float* t, int& n) { return prm.getAzCalibrationTable(t, n); },
              [&](const float* t, int n) { return updateAzParam(t, n); });
  const int elSize = prm.getElParamSize(pairs);
  pushEncoder("elevation encoder table", elSize, pairs,
              [&](float* t, int& n) { return prm.getElCalibrationTable(t, n); },
              [&](const float* t, int n) { return updateElParam(t, n); });

  // Level tables: breakpoints with their two limits and scale, then the
  // calibrated values.
  auto pushLevel = [&](const std::string& name, int sizeResult, unsigned int points, auto&& get,
                       auto&& update) {
    // As with the encoder tables, an absent table adds no step to the report and leaves its ok
    // alone.
    if (sizeResult != ZORVIN::kResultOk || points < 1) return;
    // The three extra floats hold the limits and the scale: 5 points give 8 raw floats and 5
    // calibrated ones.
    std::vector<float> raw(points + 3);
    std::vector<float> calibrated(points);
    record(name, chain(get(raw.data(), calibrated.data()), [&] {
             return update(raw.data(), calibrated.data(), static_cast<int>(points));
           }));
  };
  unsigned int points = 0;
  const int xSize = prm.getLevelXParamSize(points);
  pushLevel("level X table", xSize, points,
            [&](float* r, float* c) { return prm.getLevelXParam(r, c); },
            [&](const float* r, const float* c, int n) { return updateLevelXParam(r, c, n); });
  const int ySize = prm.getLevelYParamSize(points);
  pushLevel("level Y table", ySize, points,
            [&](float* r, float* c) { return prm.getLevelYParam(r, c); },
            [&](const float* r, const float* c, int n) { return updateLevelYParam(r, c, n); });

  // Passed straight through: no result code is looked at, so this leaves no step in the report.
  SetCte(prm.getCTE());

  ZORVIN::F_VECTOR2 pair = {};
  record("photo factor", chain(prm.getPhotoFactor(pair), [&] { return setPhotoFactor(pair); }));
  ZORVIN::F_VECTOR4 quad = {};
  record("photo factors", chain(prm.getPhotoFactors(quad), [&] { return setPhotoFactors(quad); }));
  record("home offset", chain(prm.getHomeAngleOffset(pair, 0), [&] { return setHomeOffset(pair); }));

  bool slopesInFile = false;
  float above = 0.0f;
  float below = 0.0f;
  // A file without slopes still counts as a successful step; the setter is then not called and the
  // tracker keeps the slopes it has.
  record("RZT slopes", chain(prm.getRZTCompSlopeValues(slopesInFile, above, below), [&] {
           return slopesInFile ? setRZTCompSlopeValues(above, below) : ZORVIN::kResultOk;
         }));
  float resetDistances[3] = {};
  // The getter fills an array, but only its first element is passed on.
  record("birdbath reset distance", chain(prm.getResetDistance(resetDistances, count),
                                          [&] { return resetBBDistance(resetDistances[0]); }));

  // ADM parameters, through the tracker's forwarders.
  float dist[14];
  record("ADM distance term", chain(prm.getADMDistParam(dist, count),
                                    [&] { return setADMDistParam(dist, count); }));
  float intensity[12];
  record("ADM intensity term", chain(prm.getADMIntensityParam(intensity, count),
                                     [&] { return setADMIntensityParam(intensity, count); }));
  float rotation[6];
  record("ADM rotation term", chain(prm.getADMRotCoefs(rotation, count),
                                    [&] { return setADMRotCoefs(rotation, count); }));
  // These two are reused by the steps below; each getter overwrites what its own setter then
  // reads.
  float a = 0.0f;
  float b = 0.0f;
  record("ADM linear term", chain(prm.getADMLinearParam(a, b), [&] { return setADMLinearParam(a, b); }));
  record("ADM thermal factors",
         chain(prm.getThermalFactors(a, b), [&] { return setADMThermalParam(a, b); }));
  record("ADM reference temperature",
         chain(prm.getADMTempThreshold(a), [&] { return setTempThreshold(a); }));
  record("ADM thermal rate breakpoint", chain(prm.getADMThermRateBK(a), [&] { return setThermRateBK(a); }));
  record("ADM maximum wait", chain(prm.getADMMaxWaitTime(a), [&] { return setMaxWaitTime(a); }));
  record("ADM intensity breakpoints",
         chain(prm.getIntnBreakpts(a, b), [&] { return setIntnBreakpts(a, b); }));
  // The setter's outcome is not examined, so this step reports the getter's result alone.
  record("ADM cutoff intensity", chain(prm.admCutoffIntensity(a), [&] {
           setADMCutoffIntensity(a);
           return ZORVIN::kResultOk;
         }));
  setABCInitialOffset(prm.getABCInitialOffset());
  setSMRADMOffset(prm.getAdmTargetOffset());
  float optical[8];
  record("ADM optical reference", chain(prm.getOpticalRefParameters(optical),
                                        [&] { return setOpticalRefParameters(optical); }));

  int segments = 0;
  if (prm.getADMPiecewisePolyfitSize(segments) == ZORVIN::kResultOk && segments > 0) {
    // Segments share their inner breakpoints, hence one more than the count, with four
    // coefficients for each: 3 segments take 4 breakpoints and 12 coefficients.
    std::vector<float> breakpoints(static_cast<std::size_t>(segments) + 1);
    std::vector<float> coefficients(4 * static_cast<std::size_t>(segments));
    record("ADM piecewise polynomial",
           chain(prm.getADMPiecewisePolyfitFactors(breakpoints.data(), coefficients.data()), [&] {
             setADMPiecewisePolyfitFactors(segments, breakpoints.data(), coefficients.data());
             return ZORVIN::kResultOk;
           }));
  }

  // From here on the thermal term works with the file's values.
  admModule.SetParamsLoadedFromPRMFileFlag(true);
}

CorrectedAngles SampleTracker::correctAngles(const AngleSample& sample) {
  // The encoder tables apply to the raw readings, so they come before the home offset is taken
  // off. They work in float; the steps after them continue in double.
  double elevation = getElCalib(static_cast<float>(sample.elevation));
  double azimuth = getAzCalib(static_cast<float>(sample.azimuth));

  // The block and the offset as one consistent state; the correction runs
  // on the copy without holding the lock.
  float block[24];
  ZORVIN::F_VECTOR2 offset;
  {
    tcplat::ScopedLock guard(paramLock);
    std::memcpy(block, calibFactors, sizeof block);
    offset = homeOffset;
  }
  // The offset's x belongs to elevation and its y to azimuth. It is in degrees and must come off
  // before the conversion: 30.5 with an offset of 0.5 gives 30.0 degrees, about 0.5236 rad.
  elevation -= offset.x;
  azimuth -= offset.y;

  double azimuthRad = azimuth * kDegToRad;
  double elevationRad = elevation * kDegToRad;
  float distance = sample.distance;
  // Angles and distance are corrected in place through the pointers, so the locals hold the
  // results afterwards and the caller's sample stays unchanged.
  CalibrationProcedure(&distance, &azimuthRad, &elevationRad, block, sample.face);
  return CorrectedAngles{azimuthRad * kRadToDeg, elevationRad * kRadToDeg, distance};
}

float SampleTracker::processAdmSample(const ZORVIN::ADM_RAWINFO& raw) {
  // The sample must go in first: both the record filled below and the returned distance are taken
  // from the module afterwards.
  admModule.setRawData(&raw, 0, false, 0);
  {
    // The ADM block of the internal record, kept current for the getters.
    tcplat::ScopedLock guard(realtimeLock);
    admModule.getADMInfoInternal(realtimeInfoInternal);
  }
  return admModule.getADMDistance();
}

void SampleTracker::setAir(float temperature, float pressure, float humidity) {
  // One lock spans all three writes, so a reader holding the same lock cannot see a new
  // temperature beside an old pressure.
  tcplat::ScopedLock guard(realtimeLock);
  realtimeInfo.airTemperature = temperature;
  realtimeInfo.airPressure = pressure;
  realtimeInfo.humidity = humidity;
}

}  // namespace sampledriver
