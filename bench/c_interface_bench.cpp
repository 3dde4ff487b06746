// The C interface's batch entry points against the same loops written in
// C++ against the C++ API, over a million points and samples: the boundary
// must cost next to nothing once per call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "trackercomp/startup.h"
#include "trackercomp/trackercomp.h"
#include "trackercomp/trackercomp_c.h"

namespace {

// Both sides of each comparison process this many items per iteration, so their times can be set
// against each other directly.
constexpr std::size_t kMillion = 1000000;
const std::string kExamples = TRACKERCOMP_EXAMPLES_DIR;

// Points over the example landform's range (0.15 .. 2.5 V, 0 .. 60 m), a
// few of them off the grid.
struct Points {
  std::vector<double> x, y;
  Points() : x(kMillion), y(kMillion) {
    std::uint32_t state = 12345u;
    for (std::size_t i = 0; i < kMillion; ++i) {
      // A linear congruential generator with a fixed start gives the same points in each run. The
      // unsigned product wraps modulo 2^32 by definition, which is the modulus wanted here.
      state = state * 1664525u + 1013904223u;
      // The shift drops the low bits, which are the least random in such a generator, and leaves
      // 24. Dividing by 2^24 gives a fraction below 1: 8388608 becomes 0.5 and x = 1.325. With x
      // in 0.1 .. 2.55 and y in 0 .. 61000, about one point in eighteen misses the range stated
      // above.
      x[i] = 0.1 + 2.45 * static_cast<double>(state >> 8) / 16777216.0;
      state = state * 1664525u + 1013904223u;
      y[i] = 61000.0 * static_cast<double>(state >> 8) / 16777216.0;
    }
  }
};

// Built on the first call and then shared. The benchmarks call it ahead of their loops, so
// generation is not timed and both evaluate identical points.
const Points& points() {
  static const Points p;
  return p;
}

// A warming session: signal samples over the landform's range, a visit to
// the optical reference now and then.
const std::vector<tc_adm_sample>& samples() {
  static const std::vector<tc_adm_sample> all = [] {
    std::vector<tc_adm_sample> s(kMillion);
    for (std::size_t i = 0; i < kMillion; ++i) {
      tc_adm_sample& x = s[i];
      x = {};
      // The sweep restarts every 1000 samples. At its middle, 0.5, a signal sample has 18000
      // counts at 27000 mm: intensity falls as distance grows.
      const float sweep = static_cast<float>(i % 1000) / 1000.0f;
      // The last stamp is 99999900, well inside 32 bits, so time does not wrap within the array.
      x.raw.time_ms = static_cast<std::uint32_t>(i) * 100u;
      // The last 20 of each 3000 samples are reference samples, which makes 333 visits in the
      // million. They carry a fixed intensity and distance instead of the sweep.
      x.ref = i % 3000 >= 2980 ? 1 : 0;
      x.raw.intensity_counts = x.ref ? 25100.0f : 24000.0f - 12000.0f * sweep;
      x.raw.temperature_v = 0.6f + 0.3f * static_cast<float>(i) / static_cast<float>(kMillion);
      x.raw.thermal_rate_counts = 700.0f;
      x.raw.distance_mm = x.ref ? 209.967f : 2000.0f + 50000.0f * sweep;
    }
    return s;
  }();
  return all;
}

void BM_CLandformEval(benchmark::State& state) {
  tc_landform* landform = nullptr;
  if (tc_landform_load((kExamples + "/landform.dat").c_str(), &landform) != TC_OK) {
    state.SkipWithError("landform");
    return;
  }
  const Points& p = points();
  // Allocated and zero-filled before the loop, so the timed calls write to memory that has already
  // been touched.
  std::vector<double> z(kMillion);
  size_t evaluated = 0;
  for (auto _ : state) {
    tc_landform_eval(landform, p.x.data(), p.y.data(), z.data(), kMillion, &evaluated);
    benchmark::DoNotOptimize(z.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kMillion));
  tc_landform_free(landform);
}
// With a million items per iteration, the milliseconds reported read directly as nanoseconds per
// item.
BENCHMARK(BM_CLandformEval)->Unit(benchmark::kMillisecond);

void BM_CxxLandformEval(benchmark::State& state) {
  JSplineBLandform surface;
  float low = 0.0f;
  const std::string path = kExamples + "/landform.dat";
  const std::wstring wide(path.begin(), path.end());
  if (surface.Load(wide.c_str(), low) != 1) {
    state.SkipWithError("landform");
    return;
  }
  surface.SetKnot();
  const Points& p = points();
  std::vector<double> z(kMillion);
  for (auto _ : state) {
    std::size_t found = 0;
    for (std::size_t i = 0; i < kMillion; ++i) {
      double point[3] = {p.x[i], p.y[i], 0.0};
      // Only a return of 1 counts as a hit. A miss stores NaN, so z never keeps a value from an
      // earlier iteration, and found matches the count that the C call returns through evaluated.
      if (surface.Zxy(point) == 1) {
        z[i] = point[2];
        ++found;
      } else {
        z[i] = std::numeric_limits<double>::quiet_NaN();
      }
    }
    benchmark::DoNotOptimize(found);
    benchmark::DoNotOptimize(z.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kMillion));
}
BENCHMARK(BM_CxxLandformEval)->Unit(benchmark::kMillisecond);

void BM_CAdmBatch(benchmark::State& state) {
  tc_tracker* tracker = nullptr;
  // The || keeps the order: loading is tried only once creation has succeeded and set the handle.
  if (tc_tracker_create(nullptr, &tracker, nullptr) != TC_OK ||
      tc_tracker_load(tracker, (kExamples + "/example.prm").c_str(),
                      (kExamples + "/example_bspline.dat").c_str(),
                      (kExamples + "/landform.dat").c_str(), nullptr, TC_LEVEL_PARAMS_AUTO,
                      nullptr, 0, nullptr) != TC_OK) {
    state.SkipWithError("tracker");
    return;
  }
  const std::vector<tc_adm_sample>& in = samples();
  std::vector<tc_adm_result> out(kMillion);
  for (auto _ : state) {
    tc_tracker_process_adm(tracker, in.data(), out.data(), kMillion, 0);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kMillion));
  tc_tracker_free(tracker);
}
BENCHMARK(BM_CAdmBatch)->Unit(benchmark::kMillisecond);

// What a C++ analysis program writes for the same results: each sample
// through the module, then its stages read back.
class Tracker : public ZORVIN::CTracker {
 public:
  CADMModule& adm() { return admModule; }
  // The record is filled under realtimeLock, so a reader holding the same lock cannot see it half
  // written.
  void keepInternalRecord() {
    tcplat::ScopedLock guard(realtimeLock);
    admModule.getADMInfoInternal(realtimeInfoInternal);
  }
};

struct Stages {
  std::uint32_t timeMs;
  int stage;
  ZORVIN::REALTIMEINFOINTERNAL internal;
  float after2D, afterTrend, compensated;
};

void BM_CxxAdmLoop(benchmark::State& state) {
  Tracker tracker;
  ZORVIN::TrackerFiles files;
  files.prm = kExamples + "/example.prm";
  files.bspline = kExamples + "/example_bspline.dat";
  files.landform = kExamples + "/landform.dat";
  if (!ZORVIN::loadTrackerFiles(tracker, files).ok) {
    state.SkipWithError("tracker");
    return;
  }
  const std::vector<tc_adm_sample>& in = samples();
  std::vector<ZORVIN::ADM_RAWINFO> raw(kMillion);
  // A plain byte copy, which relies on the C raw record and ADM_RAWINFO having the same layout. It
  // is done up front to keep the conversion out of the timing.
  for (std::size_t i = 0; i < kMillion; ++i) std::memcpy(&raw[i], &in[i].raw, sizeof raw[i]);
  std::vector<Stages> out(kMillion);
  CADMModule& adm = tracker.adm();
  for (auto _ : state) {
    for (std::size_t i = 0; i < kMillion; ++i) {
      // The read-outs below must follow this call and come before the next sample, as they fetch
      // the module's current results.
      adm.setRawData(&raw[i], in[i].use_acc, in[i].ref != 0, in[i].source);
      tracker.keepInternalRecord();
      Stages& s = out[i];
      s.timeMs = raw[i].timeStamp;
      adm.getADMInfoInternal(s.internal);
      s.stage = adm.getThermalStatus();
      {
        // These two fields are read directly, so the loop takes the module's lock itself. The
        // inner block releases it before getADMDistance is called.
        tcplat::ScopedLock guard(adm.admLock);
        s.after2D = adm.dataRow.after2D;
        s.afterTrend = adm.dataRow.afterTrend;
      }
      s.compensated = adm.getADMDistance();
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kMillion));
}
BENCHMARK(BM_CxxAdmLoop)->Unit(benchmark::kMillisecond);

}  // namespace
