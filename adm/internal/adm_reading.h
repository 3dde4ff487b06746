// How the ADM's last reading is classed from its compensated distance, its
// intensity and the warning intensity. getADMInfo reports the class as the
// three flags of ADM_INFO and the C interface's batch as result bits; both
// take it from here so that they cannot disagree.
#ifndef TRACKERCOMP_ADM_ADM_READING_H
#define TRACKERCOMP_ADM_ADM_READING_H

#include <cmath>

namespace tcadm {

enum class AdmReading {
  kValid,
  kHardwareFail,  // no distance although the beam returns above the warning level
  kBelowWarning,  // too little light: no reading
};

// Static, so that no translation unit exports it.
static inline AdmReading classifyAdmReading(float distanceMm, float intensity, float warning) {
  if (std::fabs(static_cast<double>(distanceMm)) <= 1e-20 && intensity > warning) {
    return AdmReading::kHardwareFail;
  }
  if (warning >= intensity) return AdmReading::kBelowWarning;
  return AdmReading::kValid;
}

}  // namespace tcadm

#endif
