// The ADM chain per sample, with and without a landform, and the landform
// evaluation alone: the reference linear cell search against Zxy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "trackercomp/adm_module.h"
#include "trackercomp/landform.h"

namespace {

using tcgrids::Shape;

// A module set up as a driver runs it: thermal compensation on and past the
// warm-up, linear and birdbath terms, and a trend fitted from a full table.
void configureChain(CADMModule& module) {
  module.SetParamsLoadedFromPRMFileFlag(true);
  module.setSMROffset(0.25f);
  module.setLinearFactors(1.5e-6f, 0.002f);
  module.setABCInitialOffset(0.01f);
  module.setABCOffset(0.013f);
  module.setThermalFactors(0.004f, 0.002f);
  module.setTempThreshold(1.0f);
  module.setMaxWaitTime(0.5f);
  module.setThermalComp(true);
  float reference[8] = {1000.0f, 1.0f, 0.001f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  module.setOpticalRefParameters(reference);
  // The four value arrays and the flags take their length from kTrendCapacity, so they stay
  // equally long and fill the trend table completely if that constant changes.
  std::vector<double> times(CADMModule::kTrendCapacity);
  std::vector<double> lengths(times.size());
  std::vector<double> temperatures(times.size());
  std::vector<double> intensities(times.size());
  std::vector<unsigned int> valid(times.size(), 1u);
  // Lengths repeat after 50 entries and temperatures after 7, so a pair of the two recurs only
  // after 350. Entry 60 gets time 0.6, length 1000.001 (60 % 50 = 10) and temperature 1.004 (60 %
  // 7 = 4).
  for (std::size_t k = 0; k < times.size(); ++k) {
    times[k] = 0.01 * static_cast<double>(k);
    lengths[k] = 1000.0 + 1e-4 * static_cast<double>(k % 50);
    temperatures[k] = 1.0 + 1e-3 * static_cast<double>(k % 7);
    intensities[k] = 1.2;
  }
  module.initializeORTrendBuffers(times.data(), lengths.data(), temperatures.data(),
                                  intensities.data(), valid.data(), static_cast<int>(times.size()), 13);
}

// The fixed seed 7 makes repeated runs see identical samples. There are kInputCount of them, a
// power of two, which the index mask in Cycle depends on.
std::vector<ZORVIN::ADM_RAWINFO> samplesOnGrid(Shape shape, int n) {
  const std::vector<tcbench::SurfacePoint> points = tcbench::pointsOnGrid(shape, n, 7);
  std::vector<ZORVIN::ADM_RAWINFO> samples(points.size());
  for (std::size_t k = 0; k < points.size(); ++k) {
    ZORVIN::ADM_RAWINFO& raw = samples[k];
    raw = ZORVIN::ADM_RAWINFO{};
    // The grid's x becomes counts at 32768 per 2.5, so 1.25 gives 16384; its y goes in as the
    // distance below. A sample therefore addresses the surface at the chosen grid point.
    raw.intensityCounts = static_cast<float>(points[k].x / 2.5 * 32768.0);
    raw.temperature1 = 1.05f;
    raw.aux4Counts = 1000.0f;
    raw.aux5Counts = 2000.0f;
    raw.distance = static_cast<float>(points[k].y);
    // Stamps run from 400000 to 401023, and the cycle then starts again at 400000.
    raw.timeStamp = 400000u + static_cast<std::uint32_t>(k);
    raw.thermalRateCounts = 10.0f;
  }
  return samples;
}

// n = 0: no landform. The samples are the same points either way.
void BM_SetRawData(benchmark::State& state, Shape shape, int n) {
  CADMModule module;
  configureChain(module);
  if (n > 0) {
    float lowLimit = 0.0f;
    std::wstring path = tcsupport::widen(tcbench::landformFile(shape, n));
    module.load2DCompPrm(&path[0], lowLimit);
    // Success is read from the module's own flag. Without this test a failed load would be timed
    // as a chain without landform, under a landform's name.
    if (module.landformLoaded != 1) {
      state.SkipWithError("landform not loaded");
      return;
    }
  }
  // The run without a landform borrows the 10-cell grid, so it gets the very samples of
  // rectangular_10, and the difference between those two results is the cost of the landform step.
  tcbench::Cycle<ZORVIN::ADM_RAWINFO> samples(samplesOnGrid(shape, n > 0 ? n : 10));
  for (auto _ : state) {
    module.setRawData(&samples.next(), 0, false, 0);
    benchmark::DoNotOptimize(module.admDistance);
  }
}

// Runs evaluate(surface, point) on the grid's benchmark points.
template <typename Evaluate>
void zxyLoop(benchmark::State& state, Shape shape, int n, Evaluate evaluate) {
  // Loading and knot setup happen before timing. A null pointer means that one of them failed, and
  // the loop below dereferences it unchecked.
  const std::unique_ptr<JSplineBLandform> surface = tcbench::loadedLandform(shape, n);
  if (!surface) {
    state.SkipWithError("landform not loaded");
    return;
  }
  // The points come from the same generated grid as the file, because both call makeGrid with seed
  // 20260 + n. Seed 11 is shared by both evaluators, so they are compared on one sequence of
  // points.
  tcbench::Cycle<tcbench::SurfacePoint> points(tcbench::pointsOnGrid(shape, n, 11));
  for (auto _ : state) benchmark::DoNotOptimize(evaluate(*surface, points.next()));
}

void BM_Zxy(benchmark::State& state, Shape shape, int n) {
  zxyLoop(state, shape, n, [](JSplineBLandform& surface, const tcbench::SurfacePoint& at) {
    // The array is both input and output: x and y go in, and the height comes back in the third
    // element.
    double p[3] = {at.x, at.y, 0.0};
    surface.Zxy(p);
    return p[2];
  });
}

// Zxy with the reference scan in place of the cell index.
void BM_ZxyLinear(benchmark::State& state, Shape shape, int n) {
  zxyLoop(state, shape, n, [](JSplineBLandform& surface, const tcbench::SurfacePoint& at) {
    double u = 0.0;
    double v = 0.0;
    // The scan must run first, since it fills u and v. They are used only when it returns 1; a
    // point without a cell yields 0.0.
    return surface.LocateCellLinear(at.x, at.y, u, v) == 1 ? surface.EvaluateAt(u, v) : 0.0;
  });
}

}  // namespace

// The last argument is the number of cells per side, so 10, 40 and 100 stand for 100, 1600 and
// 10000 cells.
BENCHMARK_CAPTURE(BM_SetRawData, none, Shape::kRectangular, 0);
BENCHMARK_CAPTURE(BM_SetRawData, rectangular_10, Shape::kRectangular, 10);
BENCHMARK_CAPTURE(BM_SetRawData, rectangular_40, Shape::kRectangular, 40);
BENCHMARK_CAPTURE(BM_SetRawData, rectangular_100, Shape::kRectangular, 100);
BENCHMARK_CAPTURE(BM_SetRawData, curvilinear_10, Shape::kCurvilinear, 10);
BENCHMARK_CAPTURE(BM_SetRawData, curvilinear_40, Shape::kCurvilinear, 40);
BENCHMARK_CAPTURE(BM_SetRawData, curvilinear_100, Shape::kCurvilinear, 100);

BENCHMARK_CAPTURE(BM_Zxy, rectangular_10, Shape::kRectangular, 10);
BENCHMARK_CAPTURE(BM_Zxy, rectangular_40, Shape::kRectangular, 40);
BENCHMARK_CAPTURE(BM_Zxy, rectangular_100, Shape::kRectangular, 100);
BENCHMARK_CAPTURE(BM_Zxy, curvilinear_10, Shape::kCurvilinear, 10);
BENCHMARK_CAPTURE(BM_Zxy, curvilinear_40, Shape::kCurvilinear, 40);
BENCHMARK_CAPTURE(BM_Zxy, curvilinear_100, Shape::kCurvilinear, 100);

// These cases match the BM_Zxy ones name for name; keep both lists in step so that each scan
// result has its counterpart.
BENCHMARK_CAPTURE(BM_ZxyLinear, rectangular_10, Shape::kRectangular, 10);
BENCHMARK_CAPTURE(BM_ZxyLinear, rectangular_40, Shape::kRectangular, 40);
BENCHMARK_CAPTURE(BM_ZxyLinear, rectangular_100, Shape::kRectangular, 100);
BENCHMARK_CAPTURE(BM_ZxyLinear, curvilinear_10, Shape::kCurvilinear, 10);
BENCHMARK_CAPTURE(BM_ZxyLinear, curvilinear_40, Shape::kCurvilinear, 40);
BENCHMARK_CAPTURE(BM_ZxyLinear, curvilinear_100, Shape::kCurvilinear, 100);
