// Sensor corrections: the level spline against GSL's natural cubic spline on
// the same table, and the encoder table lookup.
#include <benchmark/benchmark.h>
#include <gsl/gsl_interp.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/bench_support.h"
#include "trackercomp/encoder.h"
#include "trackercomp/level.h"

namespace {

// A level table of n uneven ascending breakpoints over -2000 .. 2000 raw
// units, a smooth calibration curve through them, and readings inside it.
struct LevelTable {
  std::vector<float> raw;         // n breakpoints, two range limits, the scale
  std::vector<float> calibrated;  // n values
  std::vector<float> readings;    // kInputCount readings in [raw[0], raw[n - 1])
};

LevelTable levelTable(int n) {
  std::mt19937 random(static_cast<unsigned>(n));
  const std::vector<double> at = tcgrids::unevenSteps(n - 1, random);
  LevelTable table;
  for (int k = 0; k < n; ++k) {
    const float x = static_cast<float>(-2000.0 + 4000.0 * at[k]);
    table.raw.push_back(x);
    table.calibrated.push_back(static_cast<float>(x / 400.0 + 0.01 * std::sin(x / 300.0)));
  }
  table.raw.push_back(-2100.0f);
  table.raw.push_back(2100.0f);
  table.raw.push_back(400.0f);
  std::uniform_real_distribution<float> reading(table.raw[0], table.raw[n - 1]);
  for (std::size_t k = 0; k < tcbench::kInputCount; ++k) table.readings.push_back(reading(random));
  return table;
}

void BM_LevelCalibration(benchmark::State& state, int n) {
  const LevelTable table = levelTable(n);
  CLevel level;
  if (level.setCalTable(table.raw.data(), table.calibrated.data(), n) != 0) {
    state.SkipWithError("table refused");
    return;
  }
  tcbench::Cycle<float> readings(table.readings);
  for (auto _ : state) {
    level.setRawReading(readings.next());
    benchmark::DoNotOptimize(level.levelCalibration());
  }
}

// The same table and readings through gsl_interp_cspline with an accelerator.
void BM_GslCspline(benchmark::State& state, int n) {
  const LevelTable table = levelTable(n);
  const std::vector<double> xa(table.raw.begin(), table.raw.begin() + n);
  const std::vector<double> ya(table.calibrated.begin(), table.calibrated.end());
  gsl_interp* spline = gsl_interp_alloc(gsl_interp_cspline, static_cast<std::size_t>(n));
  gsl_interp_accel* accelerator = gsl_interp_accel_alloc();
  gsl_interp_init(spline, xa.data(), ya.data(), static_cast<std::size_t>(n));
  tcbench::Cycle<float> readings(table.readings);
  for (auto _ : state) {
    const double x = readings.next();
    benchmark::DoNotOptimize(gsl_interp_eval(spline, xa.data(), ya.data(), x, accelerator));
  }
  gsl_interp_accel_free(accelerator);
  gsl_interp_free(spline);
}

// n pairs (angle in degrees, error in arcseconds) spread over a turn.
void BM_EncCalibration(benchmark::State& state, int n) {
  std::mt19937 random(static_cast<unsigned>(n));
  std::uniform_real_distribution<float> error(-20.0f, 20.0f);
  std::vector<float> table;
  for (int k = 0; k < n; ++k) {
    table.push_back(static_cast<float>(360.0 * k / n));
    table.push_back(error(random));
  }
  CEncoder encoder;
  if (encoder.setCalTable(table.data(), n) != 0) {
    state.SkipWithError("table refused");
    return;
  }
  std::uniform_real_distribution<float> angle(0.0f, table[2 * (n - 1)]);
  std::vector<float> angles(tcbench::kInputCount);
  for (float& a : angles) a = angle(random);
  tcbench::Cycle<float> inputs(angles);
  for (auto _ : state) benchmark::DoNotOptimize(encoder.encCalibration(inputs.next()));
}

}  // namespace

BENCHMARK_CAPTURE(BM_LevelCalibration, 20, 20);
BENCHMARK_CAPTURE(BM_LevelCalibration, 200, 200);
BENCHMARK_CAPTURE(BM_GslCspline, 20, 20);
BENCHMARK_CAPTURE(BM_GslCspline, 200, 200);
BENCHMARK_CAPTURE(BM_EncCalibration, 36, 36);
BENCHMARK_CAPTURE(BM_EncCalibration, 1000, 1000);
