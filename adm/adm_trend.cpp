// CADMModule: the optical-reference trend.
//
// Reference samples are averaged into points of optical-reference error
// (measured length minus nominal length, corrected for the reference's
// thermal expansion) and kept in 13 windows of at most 50 points, one window
// per visit to the reference. Once 13 windows exist, every visit that ends
// refits the line error(t) = coef0 + coef1 * t (t in hours) through them
// with the robust line fit and frees the oldest window; signal samples are
// then corrected by the line at their own time.
#include <cstring>

#include "adm/internal/data_file.h"
#include "platform/platform.h"
#include "trackercomp/adm_module.h"
#include "trackercomp/result_codes.h"
#include "utility/zorvin_utility.h"

namespace {

// Settling samples at the reference before points form, and the size of an
// average, for the usual source codes; source code 5 settles for 10 samples
// and makes every later sample a point of its own.
constexpr int kSettlingSamples = 95;
constexpr int kAverageLength = 8;
constexpr unsigned char kSingleSampleSource = 5;
constexpr int kSingleSampleSettling = 10;

}  // namespace

int CADMModule::setOpticalRefParameters(float* p) {
  if (p == nullptr) return ZORVIN::kResultInvalidArgument;
  tcplat::ScopedLock guard(admLock);
  std::memcpy(orParams, p, sizeof(orParams));
  orLength = p[0];
  orTemperature = p[1];
  orThermalCoef = p[2];
  orParam3 = p[3];
  orParam4 = p[4];
  orParam5 = p[5];
  orParam6 = p[6];
  orOffset = p[7];
  orSign = p[0] > 0.0f ? 1.0f : -1.0f;
  return ZORVIN::kResultOk;
}

void CADMModule::getOpticalRefRealTimeLength(float& value) {
  tcplat::ScopedLock guard(admLock);
  value = orLength;
}

void CADMModule::getOpticalRefRealTimeOffset(float& value) {
  tcplat::ScopedLock guard(admLock);
  value = orOffset;
}

void CADMModule::getOpticalRefTrendCoef0(float& value) {
  tcplat::ScopedLock guard(admLock);
  value = static_cast<float>(orTrendCoef0);
}

void CADMModule::getOpticalRefTrendCoef1(float& value) {
  tcplat::ScopedLock guard(admLock);
  value = static_cast<float>(orTrendCoef1);
}

void CADMModule::setORTrendComp(bool on) {
  tcplat::ScopedLock guard(admLock);
  orTrendComp = on;
}

int CADMModule::disableTrendComp(bool disable) {
  tcplat::ScopedLock guard(admLock);
  trendDisabled = disable;
  return ZORVIN::kResultOk;
}

int CADMModule::getCurrentTrendWindowSize() {
  tcplat::ScopedLock guard(admLock);
  return static_cast<int>(trendFrame);
}

void CADMModule::correctORLwithORETrend(ZORVIN::ADM_INFO info, double hours) {
  tcplat::ScopedLock guard(admLock);
  offerOrCloseWindow(info, hours);
}

// One reference sample after its two-dimensional stage; returns the
// sample's result. Between points the result is the trend-corrected
// distance, at a point the plain average.
float CADMModule::referenceSample(float d, float intensity, unsigned char source) {
  // The count only matters modulo the average length once settled; keep it
  // from overflowing on a beam that never leaves the reference.
  if (refSampleCount >= (1 << 30)) refSampleCount -= (1 << 29);
  const int c = ++refSampleCount;
  bool point;
  if (source == kSingleSampleSource) {
    point = c > kSingleSampleSettling && intensity > 0.0f;
  } else if (c <= kSettlingSamples || intensity <= 0.0f) {
    point = false;
  } else if (c % kAverageLength != 0) {
    refSum += d;
    refSumCount += 1;
    point = false;
  } else {
    point = true;
  }

  if (!point) {
    if (trendDisabled) return d;
    return static_cast<float>(static_cast<double>(d) -
                              (static_cast<double>(elapsedHours) * orTrendCoef1 + orTrendCoef0));
  }
  refSum += d;
  refSumCount += 1;
  trendAccumulating = true;
  admInfo.distance = static_cast<float>(refSum / refSumCount);
  offerOrCloseWindow(admInfo, elapsedHours);
  const float average = admInfo.distance;
  refSum = 0.0;
  refSumCount = 0;
  trendAccumulating = false;
  return average;
}

void CADMModule::offerOrCloseWindow(const ZORVIN::ADM_INFO& info, double hours) {
  const std::uint32_t windowSize = trendWindowSize;
  const std::uint32_t windows = trendWindows == 0 ? 1 : trendWindows;
  if (trendAccumulating) {
    const std::uint32_t k = trendIndex;
    // A full window still counts what it was offered.
    if (k != UINT32_MAX) trendIndex = k + 1;
    if (k >= windowSize) return;
    const float T = info.temperature1;
    const float L = info.distance;
    const float e = ((orSign * orThermalCoef) * (orLength + orOffset)) * (T - orTemperature) + (L - orLength);
    const std::uint32_t window = trendWrapped ? windows - 1 : trendFrame % windows;
    const std::uint64_t slot = static_cast<std::uint64_t>(window) * windowSize + k;
    if (slot >= static_cast<std::uint64_t>(kTrendCapacity)) return;
    trendTemperature[slot] = T;
    trendError[slot] = e;
    trendLength[slot] = L;
    trendTime[slot] = hours;
    trendValidFlags[slot] = 1;
    return;
  }

  trendFrame += 1;
  trendIndex = 0;
  if (trendFrame >= windows) trendWrapped = true;
  if (!trendWrapped) {
    trendAccumulating = true;
    return;
  }
  if (dataCollect && trendFileOn) {
    trendFile = tcadm::openDataFile(dataFolder, "ORTrendCalc_%d.dat", tcplat::tickCount());
    tcplat::printfCrLf(trendFile.get(), "Frame#\t%d\nTime\tLength\n", static_cast<int>(trendFrame));
  }
  double coefficients[2] = {0.0, 0.0};
  if (fitTrendTable(coefficients) != 0) {
    orTrendCoef0 = coefficients[0];
    orTrendCoef1 = coefficients[1];
  }
  trendAccumulating = true;
  if (trendFile) {
    tcplat::printfCrLf(trendFile.get(), "%f\t%f\n", orTrendCoef0, orTrendCoef1);
    trendFile.reset();
  }
  dropOldestTrendWindow();
  trendValid = true;
}

// Gathers the (time, error) pairs of the valid slots in slot order, writes
// them to the trend file when one is open, and fits the line. Returns the
// fit's result; coefficients[0] is the intercept, [1] the slope.
int CADMModule::fitTrendTable(double* coefficients) {
  int n = 0;
  for (int s = 0; s < kTrendCapacity; ++s) {
    if (trendValidFlags[s] != 1) continue;
    trendFitPairs[2 * n] = trendTime[s];
    trendFitPairs[2 * n + 1] = trendError[s];
    tcplat::printfCrLf(trendFile.get(), "%f\t%f\n", trendTime[s], trendError[s]);
    ++n;
  }
  bool flag = true;
  return JPolyfitRemoverOutlier(n, trendFitPairs, 1, coefficients, flag);
}

void CADMModule::dropOldestTrendWindow() {
  const int windowSize =
      trendWindowSize > static_cast<std::uint32_t>(kTrendCapacity) ? kTrendCapacity : static_cast<int>(trendWindowSize);
  const int kept = kTrendCapacity - windowSize;
  std::memmove(trendValidFlags, trendValidFlags + windowSize, kept * sizeof(trendValidFlags[0]));
  std::memmove(trendLength, trendLength + windowSize, kept * sizeof(trendLength[0]));
  std::memmove(trendTime, trendTime + windowSize, kept * sizeof(trendTime[0]));
  std::memmove(trendTemperature, trendTemperature + windowSize, kept * sizeof(trendTemperature[0]));
  std::memmove(trendError, trendError + windowSize, kept * sizeof(trendError[0]));
  for (int s = kept; s < kTrendCapacity; ++s) trendValidFlags[s] = 0;
}

void CADMModule::initializeORTrendBuffers(double* times, double* lengths, double* temperatures,
                                          double* intensities, unsigned int* valid, int count, int frame) {
  if (count > 0 && (times == nullptr || lengths == nullptr || temperatures == nullptr ||
                    intensities == nullptr || valid == nullptr)) {
    return;
  }
  // The table holds 650 points; stored points beyond them are not used.
  const int used = count < 0 ? 0 : (count > kTrendCapacity ? kTrendCapacity : count);
  tcplat::ScopedLock guard(admLock);
  trendWindowSize = 50;
  trendWindows = 13;
  trendFrame = static_cast<std::uint32_t>(frame);
  trendIndex = 0;
  std::memset(trendLength, 0, sizeof(trendLength));
  std::memset(trendTime, 0, sizeof(trendTime));
  std::memset(trendTemperature, 0, sizeof(trendTemperature));
  std::memset(trendError, 0, sizeof(trendError));

  // The error's expansion factor is a float product; the rest is double.
  const float expansion = (orSign * orThermalCoef) * (orLength + orOffset);
  for (int i = 0; i < used; ++i) {
    float L = static_cast<float>(lengths[i]);
    const float I = static_cast<float>(intensities[i]);
    snapAfterThermal = L;
    if (landformLoaded == 1 && landform) {
      double point[3] = {static_cast<double>(I), static_cast<double>(L), 0.0};
      if (landform->Zxy(point) == 1) L = L - static_cast<float>(point[2]);
    } else {
      L = intensityTerm(L, I);
      L = rotationTerm(L, I);
      L = pwSegments > 0 ? piecewiseTerm(L) : distanceTerm(L);
    }
    snapAfterOffset = L;
    trendLength[i] = L;
    trendTime[i] = times[i];
    trendTemperature[i] = temperatures[i];
    trendError[i] = static_cast<double>(expansion) * (temperatures[i] - static_cast<double>(orTemperature)) +
                    (static_cast<double>(L) - static_cast<double>(orLength));
    trendValidFlags[i] = valid[i];
  }
  for (int s = used; s < kTrendCapacity; ++s) trendValidFlags[s] = 0;

  double coefficients[2] = {0.0, 0.0};
  fitTrendTable(coefficients);
  orTrendCoef0 = coefficients[0];
  orTrendCoef1 = coefficients[1];
  trendAccumulating = true;
  if (static_cast<unsigned int>(frame) >= 13u) {
    dropOldestTrendWindow();
    trendWrapped = true;
  }
  trendValid = true;
}
