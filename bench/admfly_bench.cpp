// The fly calibration: the penalised B-spline fit on its own, and the
// sample intake that finds stable points and refits after each.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "admfly/spline_fit.h"
#include "bench/bench_support.h"
#include "trackercomp/adm_module.h"

namespace {

// Weights as the fly table carries them (K[1] curvature, K[3] .. K[6] ends).
const double kFitWeights[7] = {0.0, 1e9, 0.0, 1.0, 1e-6, 1.0, 1e-6};

// n intervals over 0 .. 20 m and 500 points of a smooth error with noise.
void BM_SplineBCurveFit(benchmark::State& state, int n) {
  std::vector<double> knots(static_cast<std::size_t>(n) + 1);
  for (int k = 0; k <= n; ++k) knots[k] = 20000.0 * k / n;
  constexpr int kPoints = 500;
  std::mt19937 random(static_cast<unsigned>(n));
  std::uniform_real_distribution<double> position(0.0, 20000.0);
  std::normal_distribution<double> noise(0.0, 0.002);
  std::vector<double> points;
  for (int k = 0; k < kPoints; ++k) {
    const double x = position(random);
    points.push_back(x);
    points.push_back(0.01 * std::sin(x / 3000.0) + noise(random));
  }
  const std::vector<double> weights(kPoints, 1.0);
  std::vector<double> coefficients(static_cast<std::size_t>(n) + 3);
  for (auto _ : state) {
    benchmark::DoNotOptimize(SplineBCurveFit(n, knots.data(), coefficients.data(), kPoints, points.data(),
                                             weights.data(), kFitWeights));
    benchmark::ClobberMemory();
  }
}

// A run over stations 750 mm apart, 16 samples of 100 ms at each: every
// station after the warm-up gives a stable point and a refit.
void BM_AdmFlySet(benchmark::State& state) {
  const std::string path = tcbench::scratch().file("fly_table.xml");
  tcsupport::writeFile(path, tcsupport::readFile(std::string(TRACKERCOMP_TEST_DATA_DIR) + "/admfly/fly_table.xml"));
  CADMModule module;
  std::wstring wide = tcsupport::widen(path);
  if (module.AdmFlyInit(&wide[0]) != 0) {
    state.SkipWithError("fly table not loaded");
    return;
  }
  struct Sample {
    double ifm;
    double adm;
  };
  std::vector<Sample> samples;
  for (std::size_t k = 0; k < tcbench::kInputCount; ++k) {
    const double ifm = 500.0 + 750.0 * static_cast<double>((k / 16) % 26);
    samples.push_back(Sample{ifm, ifm * (1.0 + 2e-6) + 0.4});
  }
  tcbench::Cycle<Sample> inputs(samples);
  double timeMs = 0.0;
  for (auto _ : state) {
    const Sample& s = inputs.next();
    benchmark::DoNotOptimize(module.AdmFlySet(timeMs, 0.0, s.ifm, 1.0, s.adm, true));
    timeMs += 100.0;
  }
}

}  // namespace

BENCHMARK_CAPTURE(BM_SplineBCurveFit, 10, 10)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SplineBCurveFit, 30, 30)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SplineBCurveFit, 100, 100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdmFlySet);
