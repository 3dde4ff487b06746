// The ADM fly compensation: the last curve that the calibration handed
// over, kept for the driver and written into the AdmFlyCompensation section
// of the parameter table at exit. The library itself never applies it.
#ifndef TRACKERCOMP_ADMFLY_ADM_FLY_COMPENSATION_H
#define TRACKERCOMP_ADMFLY_ADM_FLY_COMPENSATION_H

#include "admfly/spline_fit.h"
#include "trackercomp/critical_section.h"

class CAdmParameterTable;

class CAdmFlyCompensation {
 public:
  CAdmFlyCompensation() = default;
  CAdmFlyCompensation(const CAdmFlyCompensation&) = delete;
  CAdmFlyCompensation& operator=(const CAdmFlyCompensation&) = delete;

  // Reads the section's "disable" attribute. A table without the section is
  // refused: 0, and the compensation is left uninitialised. The stored curve
  // is not read; a curve comes only from Update.
  int Init(CAdmParameterTable& table);

  // Replaces the kept curve by a copy of `curve` (whose arrays must hold
  // n + 1 knots and n + 3 coefficients). 0 when not initialised, for an
  // inconsistent curve or when memory runs out; the kept curve is then
  // unchanged.
  int Update(const FlyCurve& curve);

  // Writes the curve (and, with persist, the disabled state) into the table
  // in memory. 1 when there was something to write and every text and
  // attribute was stored.
  int Save(CAdmParameterTable& table);

  // Changes the two flags, only once initialised.
  void Disable(bool disabled, bool persist);

  bool initialised() const { return initialised_; }
  bool updated() const { return updated_; }
  bool disabled() const { return disabled_; }
  bool persist() const { return persist_; }
  // A copy of the kept curve, taken under the lock.
  FlyCurve curve() const;

 private:
  FlyCurve curve_;
  mutable tcplat::CriticalSection lock_{0UL};  // held while the curve is replaced or read
  bool updated_ = false;
  bool disabled_ = false;
  bool persist_ = false;
  bool initialised_ = false;
};

#endif
