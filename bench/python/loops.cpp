// The C++ loops that the Python package's batch calls are compared with.
//
//   trackercomp_python_loops landform FILE POINTS
//       JSplineBLandform::Zxy over the (x, y) float64 pairs of POINTS
//   trackercomp_python_loops adm PRM BSPLINE LANDFORM SAMPLES
//       each sample of SAMPLES (records of the C interface's tc_adm_sample
//       layout: the raw record, use_acc, ref, source) through setRawData,
//       the internal record and the read-outs, as a driver's measurement
//       thread and the C interface's batch do, on a freshly loaded tracker;
//       every stage kept in a result array the loop makes (as the Python
//       call makes its own)
//
// Prints the loop's wall-clock time in nanoseconds (loading excluded) and a
// checksum of the results, so that the loop cannot be optimised away and
// both sides can be seen to compute the same thing.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "trackercomp/trackercomp.h"
#include "trackercomp/trackercomp_c.h"

namespace {

std::string readBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using Clock = std::chrono::steady_clock;

long long since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

int landform(char** argv) {
  JSplineBLandform surface;
  std::wstring wide;
  float lowLimit = 0.0f;
  if (!tcplat::utf8ToWide(argv[2], wide) || surface.Load(&wide[0], lowLimit) != 1) return 1;
  surface.SetKnot();
  const std::string bytes = readBytes(argv[3]);
  std::vector<double> points(bytes.size() / sizeof(double));
  std::memcpy(points.data(), bytes.data(), points.size() * sizeof(double));
  const std::size_t n = points.size() / 2;
  std::vector<double> z(n);
  const Clock::time_point start = Clock::now();
  for (std::size_t i = 0; i < n; ++i) {
    double p[3] = {points[2 * i], points[2 * i + 1], 0.0};
    z[i] = surface.Zxy(p) == 1 ? p[2] : std::nan("");
  }
  const long long ns = since(start);
  double sum = 0.0;
  for (double v : z) sum += std::isnan(v) ? 0.0 : v;
  std::printf("%lld %.17g\n", ns, sum);
  return 0;
}

// tc_adm_sample with the raw record as the driver's own type, so that the
// loop hands it to setRawData as a driver does.
struct Sample {
  ZORVIN::ADM_RAWINFO raw;
  std::int32_t useAcc;
  std::uint8_t ref;
  std::uint8_t source;
  std::uint8_t padding[2];
};
static_assert(sizeof(Sample) == sizeof(tc_adm_sample) &&
                  offsetof(Sample, useAcc) == offsetof(tc_adm_sample, use_acc) &&
                  offsetof(Sample, source) == offsetof(tc_adm_sample, source),
              "the C interface's sample record");

// The driver's own class keeps the internal record current, as the tool's does.
class LoopTracker : public ZORVIN::CTracker {
 public:
  LoopTracker() : ZORVIN::CTracker(0ul) {}
  bool start(int& error) { return CreateTracker(error) && prmManager != nullptr; }
  CADMModule& adm() { return admModule; }
  void refreshInternalRecord() {
    tcplat::ScopedLock guard(realtimeLock);
    admModule.getADMInfoInternal(realtimeInfoInternal);
  }
};

std::uint32_t gClock = 0;
std::uint32_t replayTick() { return gClock; }

int adm(char** argv) {
  LoopTracker tracker;
  int error = 0;
  if (!tracker.start(error)) return 1;
  ZORVIN::TrackerFiles files;
  files.prm = argv[2];
  files.bspline = argv[3];
  files.landform = argv[4];
  if (!ZORVIN::loadTrackerFiles(tracker, files).ok) return 1;
  tracker.setThermalComp(true);
  const std::string bytes = readBytes(argv[5]);
  std::vector<Sample> samples(bytes.size() / sizeof(Sample));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(Sample));
  // Every stage of every sample in the C interface's result record: what
  // an analysis of the session keeps. Like the Python call, the loop makes
  // its result array anew, so its pages are first written inside the timed
  // region on both sides.
  CADMModule& module = tracker.adm();
  tcplat::setTickSourceForTesting(&replayTick);
  const Clock::time_point start = Clock::now();
  std::vector<tc_adm_result> results(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const Sample& sample = samples[i];
    gClock = sample.raw.timeStamp;
    module.setRawData(&sample.raw, sample.useAcc, sample.ref != 0, sample.source);
    tracker.refreshInternalRecord();
    ZORVIN::REALTIMEINFOINTERNAL internal;
    tracker.getRealtimeDataInternal(internal);
    ZORVIN::ADM_INFO info;
    module.getADMInfo(info);
    tc_adm_result& r = results[i];
    r.time_ms = sample.raw.timeStamp;
    r.ref = sample.ref;
    r.stage = module.getThermalStatus();
    r.intensity_v = internal.intensity;
    r.temperature_v = internal.temperature1;
    r.raw_mm = internal.rawDistance;
    r.after_thermal_mm = internal.afterThermal;
    r.after_2d_mm = module.dataRow.after2D;
    r.after_offset_mm = internal.afterOffset;
    r.after_trend_mm = module.dataRow.afterTrend;
    r.after_linear_mm = internal.afterLinear;
    r.compensated_mm = module.getADMDistance();
    r.rt_offset_mm = internal.rtOffset;
    r.or_coef0 = static_cast<float>(module.orTrendCoef0);
    r.or_coef1 = static_cast<float>(module.orTrendCoef1);
    r.flags = (info.belowWarning ? TC_ADM_BELOW_WARNING : 0u) |
              (info.noReading ? TC_ADM_NO_READING : 0u) | (info.hwFail ? TC_ADM_HW_FAIL : 0u);
  }
  const long long ns = since(start);
  tcplat::setTickSourceForTesting(nullptr);
  double sum = 0.0;
  for (const tc_adm_result& r : results) {
    if (std::isfinite(r.compensated_mm)) {
      sum += static_cast<double>(r.compensated_mm) - r.after_thermal_mm;
    }
  }
  std::printf("%lld %.17g\n", ns, sum);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "landform" && argc == 4) return landform(argv);
  if (command == "adm" && argc == 6) return adm(argv);
  std::fprintf(stderr, "usage: trackercomp_python_loops landform FILE POINTS | adm PRM BSPLINE "
                       "LANDFORM SAMPLES\n");
  return 2;
}
