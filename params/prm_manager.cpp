// Lifecycle of the parameter manager.
#include "trackercomp/prm_manager.h"

namespace ZORVIN {

CPrmManager::CPrmManager() = default;

CPrmManager::~CPrmManager() { Destroy(); }

void CPrmManager::Destroy() {
  // Move-assigning fresh members releases the old storage and allocates none.
  store_ = prm_detail::PrmStore();
  fileName_ = std::wstring();
  levelParamsInFile_ = false;
  loaded_ = false;
  splineCount_ = 0;
  splineBreakpoints_ = std::vector<float>();
  splineCoefficients_ = std::vector<float>();
  splinePresent_ = false;
  birdbathCalibUpdateFlag_ = false;
  for (float& gain : psdGain_) gain = 0.0f;
  for (auto& block : servoBlocks_) {
    for (float& v : block) v = 0.0f;
  }
  servoSingles_[0] = servoSingles_[1] = 0.0f;
}

}  // namespace ZORVIN
