// The fly calibration's sample path against its purge and its curve update:
// one thread feeds samples of a target resting at stations along the beam
// (each rest gives stable points and a refit), one purges the points now and
// then, one keeps moving the newest curve into the compensation. A purge
// must never free points that a sample is still using, and an update must
// never copy a curve that a refit is half-way through writing.
//
// Bounded by counts: a fixed number of stations and samples, a fixed number
// of purges, and updates until the feeder has finished.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

#include "admfly/adm_parameter_table.h"
#include "support/test_support.h"
#include "trackercomp/adm_module.h"

namespace {

constexpr int kStations = 30;
constexpr int kSamplesPerStation = 15;  // stable points at the 11th and 12th
constexpr int kPurges = 25;
constexpr int kMinUpdates = 500;

// Rings of ten, a generous intensity limit, a 0 to 60 m range in 500 mm
// bins, no warm-up and no home-age test, knots every 10 m.
const char kTable[] =
    "<?xml version=\"1.0\" ?>\n"
    "<AdmParameterTable>\n"
    "  <AdmFlyCalibration disable=\"0\">\n"
    "    <StablePoint>\n"
    "      <AdmDistance>0 100000</AdmDistance>\n"
    "      <AdmIntensity>0.1 0.1</AdmIntensity>\n"
    "      <ChangeRange>1.0</ChangeRange>\n"
    "      <StableRange>0.05</StableRange>\n"
    "      <BufferSize>10</BufferSize>\n"
    "      <WindowSize>10</WindowSize>\n"
    "    </StablePoint>\n"
    "    <PointsSet>\n"
    "      <WarmupTime>0</WarmupTime>\n"
    "      <HomeAging>0</HomeAging>\n"
    "      <MinPosition>0</MinPosition>\n"
    "      <MaxPosition>60000</MaxPosition>\n"
    "      <Interval>500</Interval>\n"
    "      <AdditionPoint>0 100000</AdditionPoint>\n"
    "      <IfmDistance></IfmDistance>\n"
    "      <AdmDistance></AdmDistance>\n"
    "      <RelativeError></RelativeError>\n"
    "    </PointsSet>\n"
    "    <SplineBCurveFittingRE>\n"
    "      <ParameterXi>0 10000 20000 30000 40000 50000 60000</ParameterXi>\n"
    "      <ParameterK>0 1 0 1 1 1 1</ParameterK>\n"
    "    </SplineBCurveFittingRE>\n"
    "  </AdmFlyCalibration>\n"
    "  <AdmFlyCompensation disable=\"0\">\n"
    "    <SplineBCurveFitting>\n"
    "      <PointNum>0</PointNum>\n"
    "      <ParameterXi></ParameterXi>\n"
    "      <ParameterYi></ParameterYi>\n"
    "    </SplineBCurveFitting>\n"
    "  </AdmFlyCompensation>\n"
    "</AdmParameterTable>\n";

// A smooth ADM error of a few tens of micrometres over the range.
double admError(double ifm) { return 0.02 * std::sin(ifm / 9000.0) + 0.000001 * ifm; }

TEST(FlyStress, PurgeAndUpdateAgainstSamples) {
  tcsupport::TempDir dir;
  const std::string path = dir.file("AdmParameterTable.xml");
  tcsupport::writeFile(path, kTable);
  CADMModule module;
  std::wstring widePath = tcsupport::widen(path);
  ASSERT_EQ(module.AdmFlyInit(&widePath[0]), 0);

  std::atomic<bool> start{false};
  std::atomic<bool> feederDone{false};
  std::atomic<int> refits{0};
  std::atomic<int> badResults{0};

  double time = 1000.0;
  auto rest = [&](int station) {
    const double ifm = 1000.0 + 1900.0 * station;
    for (int i = 0; i < kSamplesPerStation; ++i) {
      time += 100.0;
      const double jitter = 0.001 * ((i * 7) % 5);
      const int result =
          module.AdmFlySet(time, 0.0, ifm + jitter, 1.0, ifm + jitter + admError(ifm), true);
      if (result == 0) {
        ++refits;
      } else if (result != -1) {
        ++badResults;
      }
    }
  };

  std::thread feeder([&] {
    while (!start.load()) std::this_thread::yield();
    for (int station = 0; station < kStations; ++station) rest(station);
    feederDone.store(true);
  });

  std::thread purger([&] {
    while (!start.load()) std::this_thread::yield();
    for (int i = 0; i < kPurges; ++i) {
      if (module.AdmFlyPurge() != 0) ++badResults;
      for (int spin = 0; spin < 2000; ++spin) std::this_thread::yield();
    }
  });

  std::thread updater([&] {
    while (!start.load()) std::this_thread::yield();
    for (int i = 0; i < kMinUpdates || !feederDone.load(); ++i) {
      const int result = module.AdmFlyUpdate();
      if (result != 0 && result != -1) ++badResults;
    }
  });

  start.store(true);
  feeder.join();
  purger.join();
  updater.join();

  EXPECT_EQ(badResults.load(), 0);
  // Every rest gives stable points; a purge empties the set but the next
  // stable point starts it again and refits.
  EXPECT_GT(refits.load(), 0);
  // A last rest after the purges have stopped leaves points to save.
  rest(kStations);
  EXPECT_EQ(module.AdmFlyUpdate(), 0);
  EXPECT_EQ(module.AdmFlyExit(), 0);
  CAdmParameterTable saved;
  EXPECT_EQ(saved.Load(path.c_str()), 1);
  EXPECT_NE(saved.GetText("\\AdmParameterTable\\AdmFlyCompensation\\SplineBCurveFitting\\ParameterYi"),
            nullptr);
}

}  // namespace
