// The ADM module's fly-calibration members: the driver's door to the
// parameter table, the calibration and the compensation.
//
// All of them take flyPointsLock (never admLock, so sample processing is not
// held up by a fit or a file). The lock is what makes a purge safe: a purge
// cannot free the points while a sample is being judged or fitted, however
// long that takes.
#include <new>
#include <string>
#include <vector>

#include "admfly/adm_fly_calibration.h"
#include "admfly/adm_fly_compensation.h"
#include "admfly/adm_parameter_table.h"
#include "platform/platform.h"
#include "trackercomp/adm_module.h"
#include "trackercomp/result_codes.h"

namespace {

struct DisableMode {
  bool calibrationDisabled;
  bool compensationDisabled;
  bool persist;
};

DisableMode disableModeOf(int mode) {
  switch (mode) {
    case CADMModule::kFlyBothOn: return {false, false, false};
    case CADMModule::kFlyCalibrationOff: return {true, false, false};
    case CADMModule::kFlyCompensationOff: return {false, true, false};
    case CADMModule::kFlyBothOnKept: return {false, false, true};
    case CADMModule::kFlyCalibrationOffKept: return {true, false, true};
    case CADMModule::kFlyCompensationOffKept: return {false, true, true};
    case CADMModule::kFlyBothOffKept: return {true, true, true};
    default: return {true, true, false};  // kFlyBothOff and any unknown mode
  }
}

}  // namespace

int CADMModule::AdmFlyInit(wchar_t* path) { return flyInit(path, nullptr); }

int CADMModule::AdmFlyInitWithFindings(wchar_t* path, std::vector<ZORVIN::LoadFinding>& findings) {
  return flyInit(path, &findings);
}

int CADMModule::flyInit(wchar_t* path, std::vector<ZORVIN::LoadFinding>* findings) {
  if (!flyCalibration || !flyCompensation || !flyParameterTable) return -1;
  try {
    std::string nativePath;
    if (!tcplat::narrowPath(path, nativePath)) {
      if (findings != nullptr) {
        findings->push_back({"", 0, ZORVIN::kFindingError, "the path has no native form"});
      }
      return -1;
    }
    tcplat::ScopedLock guard(flyPointsLock);
    if (flyParameterTable->Load(nativePath.c_str(), findings) != 1) return -1;
    // What the two sides make of the table does not change the result: a
    // refused section leaves its side uninitialised, which the other
    // members then report (and the findings say).
    const bool wasDisabled = flyCalibration->disabled();
    const int calibration = flyCalibration->Init(*flyParameterTable);
    flyCompensation->Init(*flyParameterTable);
    if (findings != nullptr) {
      const std::size_t before = findings->size();
      FindFlyTableFaults(*flyParameterTable, nativePath, *findings);
      if (calibration != 1 && !wasDisabled && !flyCalibration->disabled() &&
          findings->size() == before) {
        findings->push_back({nativePath, flyParameterTable->LineOf(
                                             "\\AdmParameterTable\\AdmFlyCalibration"),
                             ZORVIN::kFindingError,
                             "the fly calibration does not take the settings of "
                             "<AdmFlyCalibration> (too few seeds, knots or fit weights, knots not "
                             "ascending, a window larger than its buffer, or a range that is "
                             "empty)"});
      }
    }
    AdmFlyUpdate();
    return 0;
  } catch (...) {
    return -1;
  }
}

int CADMModule::AdmFlySet(double elapsedMs, double homeAgeMs, double ifmDistance,
                          double intensity, double admDistance, bool valid) {
  if (!flyCalibration) return -1;
  FlySample sample;
  sample.time = elapsedMs;
  sample.homeAge = homeAgeMs;
  sample.ifmDistance = ifmDistance;
  sample.admIntensity = intensity;
  sample.admDistance = admDistance;
  sample.valid = valid;
  sample.stable = false;
  tcplat::ScopedLock guard(flyPointsLock);
  return flyCalibration->Set(sample) == 1 ? 0 : -1;
}

int CADMModule::AdmFlyUpdate() {
  if (!flyCalibration || !flyCompensation) return -1;
  tcplat::ScopedLock guard(flyPointsLock);
  FlyCurve curve;
  if (flyCalibration->ExportCurve(curve) != 1) return -1;
  // A compensation that did not take the curve (uninitialised, or out of
  // memory) is a failure, not a copied fit.
  return flyCompensation->Update(curve) == 1 ? 0 : -1;
}

int CADMModule::AdmFlyPurge() {
  if (!flyCalibration) return -1;
  tcplat::ScopedLock guard(flyPointsLock);
  flyCalibration->Purge();
  return 0;
}

void CADMModule::AdmFlyDisable(int mode) {
  if (!flyCalibration || !flyCompensation) return;
  const DisableMode m = disableModeOf(mode);
  tcplat::ScopedLock guard(flyPointsLock);
  flyCalibration->Disable(m.calibrationDisabled, m.persist);
  flyCompensation->Disable(m.compensationDisabled, m.persist);
}

int CADMModule::AdmFlyExit() {
  if (!flyCalibration || !flyCompensation || !flyParameterTable) return -1;
  try {
    tcplat::ScopedLock guard(flyPointsLock);
    if (flyCalibration->Save(*flyParameterTable) != 1) return -1;
    if (flyCompensation->Save(*flyParameterTable) != 1) return -1;
    // The file on disk is either the old one or the complete new one.
    return flyParameterTable->Save(nullptr) == 1 ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

int CADMModule::AdmFlyPoints(std::vector<FlyPoint>& points) {
  if (!flyCalibration) return ZORVIN::kResultNotLoaded;
  tcplat::ScopedLock guard(flyPointsLock);
  if (!flyCalibration->initialised()) return ZORVIN::kResultNotLoaded;
  try {
    points = flyCalibration->pointsSet().points();
  } catch (const std::bad_alloc&) {
    return ZORVIN::kResultNoStorage;
  }
  return ZORVIN::kResultOk;
}

int CADMModule::AdmFlyCurve(FlyCurve& curve) {
  if (!flyCalibration) return ZORVIN::kResultNotLoaded;
  tcplat::ScopedLock guard(flyPointsLock);
  if (!flyCalibration->initialised() || !flyCalibration->fitValid()) {
    return ZORVIN::kResultNotLoaded;
  }
  // A valid fit that is not copied out is a copy that ran out of memory.
  return flyCalibration->ExportCurve(curve) == 1 ? ZORVIN::kResultOk : ZORVIN::kResultNoStorage;
}
