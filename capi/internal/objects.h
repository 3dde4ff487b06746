// The objects behind the C interface's opaque handles.
//
// tc_tracker is the internal driver class: a CTracker whose overridable
// operations call the C caller's hook table, or the base class where the
// table has no hook. tc_prm is a parameter manager, owned or borrowed from
// a tracker; tc_landform is a loaded and prepared surface.
#ifndef TRACKERCOMP_CAPI_OBJECTS_H
#define TRACKERCOMP_CAPI_OBJECTS_H

#include <atomic>
#include <memory>

#include "trackercomp/trackercomp.h"
#include "trackercomp/trackercomp_c.h"

struct tc_prm {
  ZORVIN::CPrmManager* manager = nullptr;
  // Null for the borrowed view of a tracker's manager.
  std::unique_ptr<ZORVIN::CPrmManager> owned;
};

struct tc_landform {
  JSplineBLandform surface;
};

struct tc_tracker final : public ZORVIN::CTracker {
  // Hooks beyond the caller's struct_size stay null: the base behaviour.
  explicit tc_tracker(const tc_tracker_hooks& table);

  tc_tracker_hooks hooks;
  tc_prm prmView;
  // The report of the last tc_tracker_load, which the steps and findings
  // views hand out (their strings stay valid until the next load).
  ZORVIN::LoadReport lastLoad;
  // The ADM distance term was set through the C interface (the other way
  // the ADM parameters are set is the start-up's flag in the module).
  std::atomic<bool> admDistanceSet{false};

  // The operations the C layer reaches that the base class keeps protected.
  bool create(int& error) { return CreateTracker(error); }
  void calibrate(float* d, double* az, double* el, float* params, bool face) {
    CalibrationProcedure(d, az, el, params, face);
  }
  void calibrateBase(float* d, double* az, double* el, float* params, bool face) {
    CTracker::CalibrationProcedure(d, az, el, params, face);
  }
  CADMModule& adm() { return admModule; }
  ZORVIN::CPrmManager* parameters() { return prmManager; }

 protected:
  void CalibrationProcedure(float* distance, double* azimuth, double* elevation, float* params,
                            bool face) override;
  void InitTrackerData() override;
  bool MemAlloc(int* error) override;

 public:
  void updateRawData(const ZORVIN::TCKESSENTIALDATA_STRUCT& data, int mode, bool flag) override;
  bool IsADMModuleAvailable() override;
  int GetThermalStatus() override;
  void UpdateOnePointRZT(const float* values) override;
  void UpdateBirdBathCalib(float value) override;
  double GetRefIndex() override;
};

#endif
