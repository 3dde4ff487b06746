// CTracker's lifecycle, snapshot getters and forwarders.
//
// The locks and the parameter manager are the tracker's only resources of
// its own. Whatever order a driver calls the two constructors,
// CreateTracker, Destroy and the destructor in, each of them is created at
// most once while it exists and released exactly once: CriticalSection's
// init and destroy are idempotent, and the manager is created only when
// none exists and deleted only when one does.
#include <cstring>
#include <new>

#include "tracker/tracker_lock.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"
#include "trackercomp/tracker.h"
#include "utility/zorvin_utility.h"

namespace ZORVIN {

namespace {

// The driver's locks spin this often before they wait.
constexpr unsigned long kLockSpinCount = 300;

constexpr wchar_t kTrackerApiName[] = L"SV-Tracker";

}  // namespace

// Both steps run here, so a default-constructed tracker has its locks and has tried to create its
// manager before any driver call. InitTrackerData runs second and overwrites part of what the
// first step set, realtimeInfo above all.
CTracker::CTracker() {
  setConstructionDefaults();
  CTracker::InitTrackerData();
}

// InitTrackerData is not called on this path: no lock is initialised and no manager created until
// the driver calls CreateTracker or InitTrackerData. Until then loadTrackerFiles finds no manager
// to work with. The three flags set here are ones InitTrackerData would otherwise have cleared.
CTracker::CTracker(unsigned long /*reserved*/) {
  setConstructionDefaults();
  reservedFlag2 = false;
  dataFileOn = false;
  rztSlopesOff = false;
}

// Safe after an explicit Destroy, which leaves the manager pointer null. The qualified name binds
// the call to this class's own Destroy.
CTracker::~CTracker() { CTracker::Destroy(); }

void CTracker::setConstructionDefaults() {
  reservedBlock2.values[1] = 3.0f;

  // The snapshot records start as the driver expects them before its first
  // update; InitTrackerData clears realtimeInfo again.
  for (std::size_t slot = kRealtimeInfoZeroedDouble64First;
       slot <= kRealtimeInfoZeroedDouble64Last; ++slot) {
    writeDouble64Slot(realtimeInfo, slot, 0.0);
  }
  // This 3.0 lasts only until InitTrackerData replaces the whole record, so after the default
  // constructor it is already gone; after the other constructor it stays until CreateTracker.
  writeDouble64Slot(realtimeInfo, kRealtimeInfoDefaultDouble64Slot, 3.0);
  // InitTrackerData does not touch the raw and internal records, so slot 5 keeps 3.0 and the
  // internal slot keeps -1 until a setter replaces the record.
  const float rawDefaults[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f};
  for (std::size_t slot = 0; slot < 8; ++slot) {
    writeSlot<float>(realtimeRawInfo, slot, rawDefaults[slot]);
  }
  writeSlot<std::int32_t>(realtimeInfoInternal, kRealtimeInternalMinusOneSlot, -1);

  writeSlot<float>(reservedBlock5, 2, 0.0001f);
  reservedBlock5.secondFlag = true;
}

// Can run more than once: values go back to their defaults, while existing locks and the manager
// are kept. It holds none of the locks while it writes, so no other thread may be using the
// tracker meanwhile. The kinematic block and the encoder and level tables are not reset here.
void CTracker::InitTrackerData() {
  reservedBlock3.last = 5.0f;
  reservedBlock5.firstInt = 0;
  reservedBlock5.secondInt = 0;
  reservedBlock5.lead[0] = 0;
  // Entries 3 to 6 are cleared along with entry 0; entries 1 and 2 are left out of the clearing.
  for (int slot = 3; slot <= 6; ++slot) reservedBlock5.lead[slot] = 0;
  reservedValue1 = 0.5f;
  writeSlot<float>(reservedBlock5, 2, 0.0001f);

  EyeMatrix(virtualLevelMatrix, 3);
  virtualLevelOn = true;

  translation = D_VECTOR3{0.0, 0.0, 0.0};

  // init() leaves a lock that already exists as it is.
  rawDataLock.init(kLockSpinCount);
  realtimeLock.init(kLockSpinCount);
  resetDistanceLock.init(kLockSpinCount);
  auxLock.init(kLockSpinCount);
  paramLock.init(kLockSpinCount);

  distanceError = false;
  reservedBlock5.firstFlag = false;
  reservedBlock5.secondFlag = true;

  realtimeInfo = REALTIME_INFO_STRUCT{};

  homeOffset = F_VECTOR2{0.0f, 0.0f};
  resetDistance = 0.0;
  reservedFlag1 = false;

  // A second initialisation keeps the manager (and what it has loaded). A
  // manager that cannot be obtained stays null; the driver tests for it.
  if (prmManager == nullptr) prmManager = new (std::nothrow) CPrmManager;

  resetTemperature = 20.0f;
  resetPressure = 760.0f;
  resetHumidity = 50.0f;

  reservedFlag2 = false;
  dataFileOn = false;
  // This clears the working pair and also the stored pair in entries 2 and 3.
  // resetRZTCompSlopeValues(false) therefore restores zeros until setRZTCompSlopeValues supplies
  // new slopes.
  for (float& slope : rztSlopes) slope = 0.0f;
  rztSlopesOff = false;
  cte = 0.0;
}

bool CTracker::MemAlloc(int* /*error: the base obtains nothing*/) { return true; }

// The result is MemAlloc's alone. With the MemAlloc above it is true even if the manager could not
// be allocated, and error is not written, so a caller has to test prmManager itself.
bool CTracker::CreateTracker(int& error) {
  InitTrackerData();
  return MemAlloc(&error);
}

// No thread may hold or wait for a lock when this runs. The pointer is nulled after the delete so
// that a second call skips it and a later CreateTracker builds a fresh manager. That manager
// starts without the values the old one had loaded.
void CTracker::Destroy() {
  // destroy() does nothing on a lock that does not exist.
  rawDataLock.destroy();
  realtimeLock.destroy();
  auxLock.destroy();
  paramLock.destroy();
  resetDistanceLock.destroy();
  if (prmManager != nullptr) {
    delete prmManager;
    prmManager = nullptr;
  }
}

// The caller's buffer must hold at least 11 wide characters: the ten of the name and the
// terminator, which sizeof counts because kTrackerApiName is an array.
void CTracker::getTrackerApiObject(wchar_t* name) {
  if (name == nullptr) return;
  std::memcpy(name, kTrackerApiName, sizeof kTrackerApiName);
}

void CTracker::updateRawData(const TCKESSENTIALDATA_STRUCT& /*data*/, int /*mode*/,
                             bool /*flag*/) {}

bool CTracker::IsADMModuleAvailable() { return true; }

int CTracker::GetThermalStatus() { return admModule.getThermalStatus(); }

// ---- snapshot getters and setters ----

int CTracker::getRealtimeData(REALTIME_INFO_STRUCT& out) {
  TrackerLockGuard guard(realtimeLock);
  // The whole record is copied under the lock, so the caller gets one consistent snapshot and can
  // read it afterwards without locking.
  out = realtimeInfo;
  return kResultOk;
}

int CTracker::getRealtimeDataInternal(REALTIMEINFOINTERNAL& out) {
  TrackerLockGuard guard(realtimeLock);
  out = realtimeInfoInternal;
  return kResultOk;
}

// The raw record has a lock of its own, so reading it does not wait for realtimeLock. A raw and a
// realtime snapshot taken one after the other may therefore belong to different updates.
int CTracker::getRealtimeRawData(REALTIME_RAWINFO& out) {
  TrackerLockGuard guard(rawDataLock);
  out = realtimeRawInfo;
  return kResultOk;
}

int CTracker::setRealtimeData(const REALTIME_INFO_STRUCT& record) {
  TrackerLockGuard guard(realtimeLock);
  realtimeInfo = record;
  return kResultOk;
}

int CTracker::setRealtimeDataInternal(const REALTIMEINFOINTERNAL& record) {
  TrackerLockGuard guard(realtimeLock);
  realtimeInfoInternal = record;
  return kResultOk;
}

int CTracker::setRealtimeRawData(const REALTIME_RAWINFO& record) {
  TrackerLockGuard guard(rawDataLock);
  realtimeRawInfo = record;
  return kResultOk;
}

// One lock spans the three writes, so getRealtimeData never returns a mix of old and new air
// values. A later setRealtimeData replaces them with the rest of the record.
int CTracker::setAirValues(float temperature, float pressure, float humidity) {
  TrackerLockGuard guard(realtimeLock);
  realtimeInfo.airTemperature = temperature;
  realtimeInfo.airPressure = pressure;
  realtimeInfo.humidity = humidity;
  return kResultOk;
}

// ---- plain accessors and sensor forwarders ----

bool CTracker::getDataFile() { return dataFileOn; }

void CTracker::setDataFile(bool on, unsigned long intervalMs, bool writeTrendFile) {
  admModule.setADMDataCollectFlag(on, intervalMs, writeTrendFile);
  // Records what was asked for; getDataFile returns this flag without consulting the module.
  dataFileOn = on;
}

int CTracker::setDataFileFolder(const char* folder) { return admModule.setDataFileFolder(folder); }

int CTracker::setPhotoFactor(F_VECTOR2 factor) {
  photoSensor.setFactor(factor);
  return kResultOk;
}

int CTracker::setPhotoFactors(F_VECTOR4 factors) {
  photoFactors = factors;
  return kResultOk;
}

// Takes the same lock as updateAzParam, so a lookup cannot run while the table is being replaced.
float CTracker::getAzCalib(float angle) {
  TrackerLockGuard guard(paramLock);
  return azEncoder.encCalibration(angle);
}

float CTracker::getElCalib(float angle) {
  TrackerLockGuard guard(paramLock);
  return elEncoder.encCalibration(angle);
}

// ---- ADM forwarders ----

void CTracker::AdmBirdbathCalibSwitch(bool on) { admModule.AdmBirdbathCalibSwitch(on); }

// The sense is inverted here: true asks for the compensation to be off, whereas setThermalComp
// takes true as on.
int CTracker::disableTrendComp(bool disable) { return admModule.disableTrendComp(disable); }

int CTracker::getCurrentTrendWindowSize() { return admModule.getCurrentTrendWindowSize(); }

bool CTracker::getKX2HomingSwitchOn() { return admModule.getKX2HomingSwitchOn(); }

int CTracker::initializeORTrendBuffers(double* times, double* lengths, double* temperatures,
                                       double* intensities, unsigned int* valid, int count,
                                       int frame) {
  admModule.initializeORTrendBuffers(times, lengths, temperatures, intensities, valid, count,
                                     frame);
  return kResultOk;
}

// Nothing is returned, so a caller that needs the outcome has to look at the module's
// landformLoaded, as the start-up sequence does.
void CTracker::loadADM2DCompPrm(wchar_t* path, float& value) {
  admModule.load2DCompPrm(path, value);
}

// The result is a constant, as in the other forwarders here that return kResultOk, so a start-up
// step built on one of them fails only when the parameter manager's getter does.
int CTracker::setABCInitialOffset(float value) {
  admModule.setABCInitialOffset(value);
  return kResultOk;
}

int CTracker::setABCOffset(float value) {
  admModule.setABCOffset(value);
  return kResultOk;
}

void CTracker::setADMCutoffIntensity(float value) { admModule.setADMCutoffIntensity(value); }

// Passes on the module's own result, so a refusal there becomes the result of the start-up step.
int CTracker::setADMDistParam(const float* factors, int count) {
  return admModule.setDistFactors(factors, count);
}

void CTracker::setADMInitDoneFlag(bool done) { admModule.setADMInitFlag(done); }

int CTracker::setADMIntensityParam(const float* factors, int count) {
  return admModule.setIntnFactors(factors, count);
}

int CTracker::setADMLinearParam(float a, float b) {
  admModule.setLinearFactors(a, b);
  return kResultOk;
}

int CTracker::setADMMinIntensity(float value) {
  admModule.setMinIntensity(value);
  return kResultOk;
}

// The module's result is dropped. The start-up sequence calls the module directly for this term
// and so can report a failure.
void CTracker::setADMPiecewisePolyfitFactors(int& count, float* breakpoints,
                                             float* coefficients) {
  admModule.setADMPiecewisePolyfitFactors(count, breakpoints, coefficients);
}

int CTracker::setADMRotCoefs(const float* coefs, int count) {
  // Null is turned away before the const is cast off for the module's non-const parameter.
  if (coefs == nullptr) return kResultNullBuffer;
  return admModule.setRotCoefs(const_cast<float*>(coefs), count);  // only read
}

int CTracker::setADMThermalParam(float f1, float f2) {
  admModule.setThermalFactors(f1, f2);
  return kResultOk;
}

int CTracker::setThermalFactors(float f1, float f2) { return setADMThermalParam(f1, f2); }

int CTracker::setADMWarningIntensity(float value) {
  admModule.setWarningIntensity(value);
  return kResultOk;
}

int CTracker::setAccADMOffset(float value) {
  admModule.setAccADMOffset(value);
  return kResultOk;
}

int CTracker::setIntnBreakpts(float b1, float b2) {
  admModule.setIntnBreakpts(b1, b2);
  return kResultOk;
}

int CTracker::setMaxWaitTime(float hours) {
  admModule.setMaxWaitTime(hours);
  return kResultOk;
}

int CTracker::setORTrendComp(bool on) {
  admModule.setORTrendComp(on);
  return kResultOk;
}

void CTracker::setKX2HomingSwitchOn(bool on) { admModule.setKX2HomingSwitchOn(on); }

int CTracker::setOpticalRefParameters(float* params) {
  return admModule.setOpticalRefParameters(params);
}

int CTracker::setSMRADMOffset(float value) {
  admModule.setSMROffset(value);
  return kResultOk;
}

int CTracker::setTempThreshold(float value) {
  admModule.setTempThreshold(value);
  return kResultOk;
}

int CTracker::setThermRateBK(float value) {
  admModule.setThermRateBK(value);
  return kResultOk;
}

// The start-up sequence calls this after the ADM terms are pushed and the module is told that the
// file's values are loaded, so the compensation does not start on defaults.
int CTracker::setThermalComp(bool on) {
  admModule.setThermalComp(on);
  return kResultOk;
}

}  // namespace ZORVIN
