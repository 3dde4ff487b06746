// The tracker's angle corrections: the kinematic model alone and its inverse
// through the encoder tables.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/bench_support.h"
#include "trackercomp/tracker.h"

namespace {

// Makes the inherited calibFactors and CalibrationProcedure public, because
// BM_CalibrationProcedure calls the model directly from outside the class.
class BenchTracker : public ZORVIN::CTracker {
 public:
  using CTracker::calibFactors;
  using CTracker::CalibrationProcedure;

  BenchTracker() {
    // Small kinematic errors of plausible size (lengths in mm, angles in
    // radians) and 36-pair encoder tables.
    float block[24] = {};
    // Entries not assigned here keep the zero from the initialiser.
    block[2] = 0.02f;
    block[3] = 1.5e-5f;
    block[4] = 0.03f;
    block[5] = -0.01f;
    block[6] = 2.0e-5f;
    block[15] = 3.0e-6f;
    block[16] = -2.0e-6f;
    block[17] = 1.0e-6f;
    block[18] = 4.0e-6f;
    block[19] = 1.0f;
    block[20] = 1.0f;
    block[23] = -1.0e-5f;
    setCalibFactors(block, 24);
    setRZTCompSlopeValues(1.0e-6f, -1.0e-6f);
    // The fixed seed gives each BenchTracker the same table, so the benchmarks stay comparable
    // between runs.
    std::mt19937 random(36);
    std::uniform_real_distribution<float> error(-10.0f, 10.0f);
    std::vector<float> table;
    // Writes angle and error alternately: k = 0 gives -180 and k = 36 gives +180, so the loop
    // appends 37 pairs, or 74 floats.
    for (int k = 0; k <= 36; ++k) {
      table.push_back(-180.0f + 10.0f * static_cast<float>(k));
      table.push_back(error(random));
    }
    // The count is in pairs, not floats.
    azEncoder.setCalTable(table.data(), 37);
    elEncoder.setCalTable(table.data(), 37);
  }
};

struct Pose {
  float distance;   // mm
  double azimuth;   // degrees
  double elevation; // degrees
};

std::vector<Pose> poses() {
  std::mt19937 random(24);
  std::uniform_real_distribution<float> distance(1000.0f, 50000.0f);
  std::uniform_real_distribution<double> azimuth(-170.0, 170.0);
  std::uniform_real_distribution<double> elevation(-50.0, 75.0);
  std::vector<Pose> all(tcbench::kInputCount);
  // Braces evaluate left to right, so the shared generator is drawn in the order distance,
  // azimuth, elevation; constructor parentheses would not fix that order.
  for (Pose& p : all) p = Pose{distance(random), azimuth(random), elevation(random)};
  return all;
}

void BM_CalibrationProcedure(benchmark::State& state) {
  BenchTracker tracker;
  tcbench::Cycle<Pose> inputs(poses());
  constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
  for (auto _ : state) {
    const Pose& p = inputs.next();
    // Fresh copies for each iteration, since the procedure takes pointers and the poses are used
    // again. It is given radians: 90 degrees becomes about 1.5708.
    float distance = p.distance;
    double azimuth = p.azimuth * kDegToRad;
    double elevation = p.elevation * kDegToRad;
    tracker.CalibrationProcedure(&distance, &azimuth, &elevation, tracker.calibFactors, true);
    benchmark::DoNotOptimize(distance);
    benchmark::DoNotOptimize(azimuth);
    benchmark::DoNotOptimize(elevation);
  }
}

void BM_GetRawAngles(benchmark::State& state) {
  BenchTracker tracker;
  tcbench::Cycle<Pose> inputs(poses());
  for (auto _ : state) {
    const Pose& p = inputs.next();
    // This call takes degrees, and elevation before azimuth, the reverse of CalibrationProcedure.
    double elevation = p.elevation;
    double azimuth = p.azimuth;
    benchmark::DoNotOptimize(tracker.GetRawAngles(elevation, azimuth, p.distance));
    benchmark::DoNotOptimize(elevation);
    benchmark::DoNotOptimize(azimuth);
  }
}

}  // namespace

BENCHMARK(BM_CalibrationProcedure);
BENCHMARK(BM_GetRawAngles);
