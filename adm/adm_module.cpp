// CADMModule: lifecycle, parameters, the compensation terms and the
// intensity tests. Sample processing is in adm_sample.cpp, the
// optical-reference trend in adm_trend.cpp.
//
// Every public operation takes admLock (it is re-entrant), also the setters
// that the driver normally calls before it feeds samples, so that a sample
// never sees half of a coefficient array. Internal callers that already hold
// the lock use the unlocked *Term forms.
#include "trackercomp/adm_module.h"

#include <cmath>
#include <cstring>
#include <new>

#include "admfly/adm_fly_calibration.h"
#include "admfly/adm_fly_compensation.h"
#include "admfly/adm_parameter_table.h"
#include "platform/platform.h"
#include "trackercomp/result_codes.h"

namespace {

// Owned objects that the module can do without: null when not obtained.
template <typename T>
std::unique_ptr<T> createOptional() {
  try {
    return std::unique_ptr<T>(new (std::nothrow) T());
  } catch (...) {
    return nullptr;
  }
}

// The mapping intensity low limit reported when a landform load fails, volts.
constexpr float kDefaultMappingLowLimit = 0.15f;

}  // namespace

CADMModule::CADMModule() {
  landform = createOptional<JSplineBLandform>();
  flyCompensation = createOptional<CAdmFlyCompensation>();
  flyCalibration = createOptional<CAdmFlyCalibration>();
  flyParameterTable = createOptional<CAdmParameterTable>();
  flyPointsLock.init(0);
  admLock.init(0);
}

CADMModule::~CADMModule() {
  AdmFlyExit();
  landform.reset();
  flyCompensation.reset();
  flyCalibration.reset();
  flyParameterTable.reset();
  closeDataFiles();
  trendFile.reset();
  admLock.destroy();
  flyPointsLock.destroy();
  pwBreakpoints.reset();
  pwCoefs.reset();
}

// ---- parameters --------------------------------------------------------------

void CADMModule::setSMROffset(float offset) {
  tcplat::ScopedLock guard(admLock);
  smrOffset = offset;
}

float CADMModule::getSMROffset() {
  tcplat::ScopedLock guard(admLock);
  return smrOffset;
}

void CADMModule::setAccADMOffset(float offset) {
  tcplat::ScopedLock guard(admLock);
  accADMOffset = offset;
}

int CADMModule::setIntnFactors(const float* factors, int count) {
  if (factors == nullptr || count != kIntensityFactorCount) return ZORVIN::kResultNullBuffer;
  tcplat::ScopedLock guard(admLock);
  std::memcpy(intnFactors, factors, sizeof(intnFactors));
  return ZORVIN::kResultOk;
}

void CADMModule::setIntnBreakpts(float breakpoint1, float breakpoint2) {
  tcplat::ScopedLock guard(admLock);
  intnBreakpt1 = breakpoint1;
  intnBreakpt2 = breakpoint2;
}

void CADMModule::setWarningIntensity(float volts) {
  tcplat::ScopedLock guard(admLock);
  warningIntensity = volts;
}

void CADMModule::setMinIntensity(float volts) {
  tcplat::ScopedLock guard(admLock);
  minIntensity = volts;
}

void CADMModule::setADMCutoffIntensity(float volts) {
  tcplat::ScopedLock guard(admLock);
  minIntensity = volts;
  warningIntensity = volts;
}

int CADMModule::setRotCoefs(float* coefs, int count) {
  if (coefs == nullptr || count != kRotationCoefCount) return ZORVIN::kResultInvalidArgument;
  tcplat::ScopedLock guard(admLock);
  std::memcpy(rotCoefs, coefs, sizeof(rotCoefs));
  return ZORVIN::kResultOk;
}

int CADMModule::setDistFactors(const float* factors, int count) {
  if (factors == nullptr || count != kDistanceFactorCount) return ZORVIN::kResultInvalidArgument;
  tcplat::ScopedLock guard(admLock);
  std::memcpy(distFactors, factors, sizeof(distFactors));
  return ZORVIN::kResultOk;
}

int CADMModule::getDistFactors(float* out, int& count) const {
  if (out == nullptr) return ZORVIN::kResultInvalidArgument;
  tcplat::ScopedLock guard(admLock);
  std::memcpy(out, distFactors, sizeof(distFactors));
  count = kDistanceFactorCount;
  return ZORVIN::kResultOk;
}

void CADMModule::setThermalComp(bool on) {
  tcplat::ScopedLock guard(admLock);
  thermalComp = on;
}

void CADMModule::setThermalFactors(float warming, float stable) {
  tcplat::ScopedLock guard(admLock);
  thermalFactor1 = warming;
  thermalFactor2 = stable;
}

void CADMModule::setTempThreshold(float volts) {
  tcplat::ScopedLock guard(admLock);
  tempThreshold = volts;
}

void CADMModule::setThermRateBK(float volts) {
  tcplat::ScopedLock guard(admLock);
  thermRateBK = volts;
}

void CADMModule::setMaxWaitTime(float hours) {
  tcplat::ScopedLock guard(admLock);
  maxWaitTime = hours;
}

int CADMModule::getThermalCompStage() {
  tcplat::ScopedLock guard(admLock);
  return thermalStage;
}

int CADMModule::getThermalStatus() const {
  tcplat::ScopedLock guard(admLock);
  return thermalStage;
}

int CADMModule::setADMPiecewisePolyfitFactors(int n, float* breakpoints, float* coefs) {
  if (n < 1 || breakpoints == nullptr || coefs == nullptr) return ZORVIN::kResultInvalidArgument;
  const std::size_t breakpointCount = static_cast<std::size_t>(n) + 1;
  const std::size_t coefCount = static_cast<std::size_t>(n) * 4;
  std::unique_ptr<float[]> newBreakpoints(new (std::nothrow) float[breakpointCount]);
  std::unique_ptr<float[]> newCoefs(new (std::nothrow) float[coefCount]);
  if (!newBreakpoints || !newCoefs) return ZORVIN::kResultNoStorage;
  std::memcpy(newBreakpoints.get(), breakpoints, breakpointCount * sizeof(float));
  std::memcpy(newCoefs.get(), coefs, coefCount * sizeof(float));
  tcplat::ScopedLock guard(admLock);
  pwSegments = n;
  pwBreakpoints = std::move(newBreakpoints);
  pwCoefs = std::move(newCoefs);
  return ZORVIN::kResultOk;
}

void CADMModule::setLinearFactors(float a, float b) {
  tcplat::ScopedLock guard(admLock);
  linearA = a;
  linearB = b;
}

int CADMModule::getLinearFactors(float& a, float& b) {
  tcplat::ScopedLock guard(admLock);
  a = linearA;
  b = linearB;
  return ZORVIN::kResultOk;
}

int CADMModule::setABCOffset(float offset) {
  tcplat::ScopedLock guard(admLock);
  abcOffset = offset;
  return ZORVIN::kResultOk;
}

int CADMModule::setABCInitialOffset(float offset) {
  tcplat::ScopedLock guard(admLock);
  abcInitialOffset = offset;
  return ZORVIN::kResultOk;
}

int CADMModule::setBBTOffset(float offset) {
  tcplat::ScopedLock guard(admLock);
  bbtOffset = offset;
  return ZORVIN::kResultOk;
}

void CADMModule::AdmBirdbathCalibSwitch(bool on) {
  tcplat::ScopedLock guard(admLock);
  birdbathCalibSwitch = on;
}

void CADMModule::SetParamsLoadedFromPRMFileFlag(bool loaded) {
  tcplat::ScopedLock guard(admLock);
  paramsLoadedFromPRM = loaded;
}

void CADMModule::setKX2HomingSwitchOn(bool on) {
  tcplat::ScopedLock guard(admLock);
  kx2HomingSwitchOn = on;
}

bool CADMModule::getKX2HomingSwitchOn() {
  tcplat::ScopedLock guard(admLock);
  return kx2HomingSwitchOn;
}

void CADMModule::setADMInitFlag(bool) {}

bool CADMModule::getADMInitiFlag() { return false; }

float CADMModule::get2DMappingIntensityLowLimit() {
  tcplat::ScopedLock guard(admLock);
  return mappingIntensityLowLimit;
}

void CADMModule::load2DCompPrm(wchar_t* path, float& lowLimit) {
  loadLandform(path, lowLimit, nullptr);
}

int CADMModule::load2DCompPrmWithFindings(wchar_t* path, float& lowLimit,
                                          std::vector<ZORVIN::LoadFinding>& findings) {
  return loadLandform(path, lowLimit, &findings);
}

int CADMModule::loadLandform(wchar_t* path, float& lowLimit,
                             std::vector<ZORVIN::LoadFinding>* findings) {
  tcplat::ScopedLock guard(admLock);
  if (!landform) return 0;
  lowLimit = kDefaultMappingLowLimit;
  const int loaded = findings != nullptr ? landform->LoadWithFindings(path, lowLimit, *findings)
                                         : landform->Load(path, lowLimit);
  if (loaded == 1 && landform->SetKnot() == 1) {
    mappingIntensityLowLimit = lowLimit;
    landformLoaded = 1;
    return 1;
  }
  return 0;
}

// ---- compensation terms ------------------------------------------------------------

float CADMModule::getThermalComp(float d) {
  tcplat::ScopedLock guard(admLock);
  return thermalTerm(d);
}

// Stage 1 (warming, factor F1): not yet stable and inside the warm-up time,
// or the rate at or above its breakpoint before it has ever settled. Stage 2
// (still F1): a wait of at most maxWaitTime hours after the last stage-1
// sample, only in the first 2.5 hours. Stage 0 (stable, F2): with an offset
// taken at the change-over so that both formulas agree there. The stable,
// settled and offset flags are sticky, so stage 0 is never left.
float CADMModule::thermalTerm(float d) {
  const float T = snapTemperature1;
  const float R = thermalRate;
  const std::uint32_t M = rawInfo.timeStamp;
  const float t = elapsedHours;
  const float Tr = tempThreshold;
  const float F1 = thermalFactor1;
  const float F2 = thermalFactor2;

  if (static_cast<double>(T) >= static_cast<double>(Tr) * 0.8 && !thermalStable && paramsLoadedFromPRM) {
    thermalStable = true;
  }
  thermalStage = 3;
  bool warming = false;
  if (M > warmUpTime) {
    if (std::fabs(static_cast<double>(R)) >= static_cast<double>(thermRateBK) && rateSettled == 0 &&
        !thermalStable) {
      warming = true;
    } else {
      rateSettled = 1;
      if (maxWaitTime >= t - stageOneTime && 2.5 >= t && !thermalStable) {
        thermalStage = 2;
        paramsLoadedSeen = paramsLoadedFromPRM;
        return d - (T - Tr) * F1;
      }
      if (thermalOffsetSet == 0) {
        thermalOffset = (F1 - F2) * (T - Tr);
        thermalOffsetSet = 1;
        thermalStable = true;
      }
    }
  } else if (!thermalStable) {
    warming = true;
  } else if (thermalOffsetSet == 0) {
    thermalOffset = (F1 - F2) * (T - Tr);
    thermalOffsetSet = 1;
  }

  if (warming) {
    stageOneTime = t;
    thermalStage = 1;
    paramsLoadedSeen = paramsLoadedFromPRM;
    return d - (T - Tr) * F1;
  }
  // Parameters that arrive after stage 0 was reached take the offset again
  // once, with the factors now in force.
  if (!paramsLoadedSeen && paramsLoadedFromPRM) thermalOffset = (T - Tr) * (F1 - F2);
  thermalStage = 0;
  paramsLoadedSeen = paramsLoadedFromPRM;
  return (d - (T - Tr) * F2) - thermalOffset;
}

float CADMModule::getIntnComp(float d, float intensity) {
  tcplat::ScopedLock guard(admLock);
  return intensityTerm(d, intensity);
}

float CADMModule::intensityTerm(float d, float intensity) const {
  const float I = intensity;
  int segment;
  if (I > minIntensity && I <= intnBreakpt1) {
    segment = 0;
  } else if (I > intnBreakpt1 && I <= intnBreakpt2) {
    segment = 1;
  } else if (I > intnBreakpt2) {
    segment = 2;
  } else {
    return 0.0f;  // below the cut-off: no usable distance
  }
  const float* f = intnFactors + 4 * segment;
  const float p = ((f[2] * I + f[3]) + f[1] * (I * I)) + f[0] * (I * I * I);
  return d - p;
}

float CADMModule::getRotComp(float d, float intensity) const {
  tcplat::ScopedLock guard(admLock);
  return rotationTerm(d, intensity);
}

float CADMModule::rotationTerm(float d, float intensity) const {
  const float* c = rotCoefs;  // c[5] is stored but not part of the term
  return d - (((c[3] * (d * d * d) + c[4] * (d * d)) + c[0] * d) - c[0] * c[1]) * (intensity - c[2]);
}

float CADMModule::getDistComp(float d) const {
  tcplat::ScopedLock guard(admLock);
  return distanceTerm(d);
}

float CADMModule::distanceTerm(float d) const {
  const float b0 = distFactors[0];
  const float b1 = distFactors[1];
  const float* q;
  if (d <= b0) {
    q = distFactors + 2;
  } else if (b0 < d && d <= b1) {
    q = distFactors + 6;
  } else {
    q = distFactors + 10;
  }
  return d - (((q[0] * (d * d * d) + q[1] * (d * d)) + q[2] * d) + q[3]);
}

float CADMModule::getADMPiecewisePolyfitComp(float d) const {
  tcplat::ScopedLock guard(admLock);
  return piecewiseTerm(d);
}

// The polynomial maps the distance to the compensated distance itself. A
// distance on an inner breakpoint belongs to the segment that begins there,
// one at or above the last breakpoint to the last segment, one at or below
// the first to segment 0.
float CADMModule::piecewiseTerm(float x) const {
  const int n = pwSegments;
  if (!pwCoefs || !pwBreakpoints || n == 0) return x;
  const float* bp = pwBreakpoints.get();
  int segment = 0;
  bool found = false;
  for (int s = 0; s < n && !found; ++s) {
    if ((bp[s] < x && x < bp[s + 1]) || (s > 0 && x == bp[s])) {
      segment = s;
      found = true;
    }
  }
  if (!found && x >= bp[n]) segment = n - 1;
  const float u = x - bp[segment];
  const float* p = pwCoefs.get() + 4 * segment;
  return ((p[0] * (u * u * u) + p[1] * (u * u)) + p[2] * u) + p[3];
}

float CADMModule::getLinearComp(float d) {
  tcplat::ScopedLock guard(admLock);
  return d - (linearA * d + linearB);
}

float CADMModule::getABCComp(float d) {
  tcplat::ScopedLock guard(admLock);
  dataRow.rtOffset = abcOffset;
  return d - (abcOffset - abcInitialOffset);
}

// ---- intensity tests -----------------------------------------------------------------

bool CADMModule::IsHWFail(float distance, float intensity) const {
  tcplat::ScopedLock guard(admLock);
  return std::fabs(static_cast<double>(distance)) <= 1e-20 && intensity > warningIntensity;
}

bool CADMModule::IsNoReading(float intensity) const {
  tcplat::ScopedLock guard(admLock);
  return minIntensity > intensity;
}

bool CADMModule::IsWarning(float intensity) const {
  tcplat::ScopedLock guard(admLock);
  return warningIntensity > intensity;
}
