// Angle corrections on one tracker from several threads: GetCorrectedAngles,
// GetRawAngles and the encoder look-ups (each encoder keeps its last reading)
// run on two threads while a third loads azimuth tables, in C++ and through
// the C interface's batches. Every result must be, to the bit, the one a
// single thread gets with one of the tables loaded; under ThreadSanitizer
// the same runs prove the locking.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "trackercomp/startup.h"
#include "trackercomp/tracker.h"
#include "trackercomp/trackercomp_c.h"

namespace {

constexpr int kRounds = 300;

const std::string kExamples = TRACKERCOMP_EXAMPLES_DIR;

struct Reading {
  double azimuth;
  double elevation;
  float distance;
};

// Spread over the encoder tables' range, with both faces.
std::vector<Reading> readings() {
  std::vector<Reading> out;
  for (int i = 0; i < 24; ++i) {
    out.push_back({5.0 + 14.5 * i, -50.0 + 5.25 * i, 1500.0f + 700.0f * static_cast<float>(i)});
  }
  return out;
}

// The results of one reading; each part comes from one call, which sees one
// table whole.
struct Angles {
  double corrected[3];  // GetCorrectedAngles: azimuth, elevation, distance
  double raw[2];        // GetRawAngles: azimuth, elevation
  float azimuthCalib;   // getAzCalib

  // Each part as the same call gives it with `a` or with `b` loaded.
  bool partsFrom(const Angles& a, const Angles& b) const {
    auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    return (same(corrected, a.corrected) || same(corrected, b.corrected)) &&
           (same(raw, a.raw) || same(raw, b.raw)) &&
           (same(azimuthCalib, a.azimuthCalib) || same(azimuthCalib, b.azimuthCalib));
  }
};

Angles anglesOf(ZORVIN::CTracker& tracker, const Reading& r, bool face) {
  Angles a{};
  double azimuth = r.azimuth;
  double elevation = r.elevation;
  float distance = r.distance;
  tracker.GetCorrectedAngles(elevation, azimuth, distance, face);
  a.corrected[0] = azimuth;
  a.corrected[1] = elevation;
  a.corrected[2] = distance;
  azimuth = r.azimuth;
  elevation = r.elevation;
  tracker.GetRawAngles(elevation, azimuth, r.distance);
  a.raw[0] = azimuth;
  a.raw[1] = elevation;
  a.azimuthCalib = tracker.getAzCalib(static_cast<float>(r.azimuth));
  return a;
}

std::vector<float> azimuthTable(ZORVIN::CTracker& tracker) {
  // A derived class reaches the encoder; the test needs only the copy.
  struct Access : ZORVIN::CTracker {
    static CEncoder& encoder(ZORVIN::CTracker& t) { return t.*&Access::azEncoder; }
  };
  CEncoder& encoder = Access::encoder(tracker);
  int count = encoder.getCalTableSize();
  std::vector<float> table(2 * static_cast<std::size_t>(count));
  EXPECT_EQ(encoder.getCalTable(table.data(), count), 0);
  return table;
}

ZORVIN::TrackerFiles exampleFiles() {
  ZORVIN::TrackerFiles files;
  files.prm = kExamples + "/example.prm";
  files.bspline = kExamples + "/example_bspline.dat";
  return files;
}

TEST(AngleStress, TwoThreadsCorrectAnglesWhileATableLoads) {
  ZORVIN::CTracker tracker;
  ASSERT_TRUE(ZORVIN::loadTrackerFiles(tracker, exampleFiles()).ok);
  ZORVIN::F_VECTOR2 offset{0.0125f, -0.03f};
  tracker.setHomeOffset(offset);

  // The file's azimuth table, and another of a different length (a load
  // then replaces the storage) with other errors.
  const std::vector<float> tableA = azimuthTable(tracker);
  ASSERT_GE(tableA.size(), 4u);
  std::vector<float> tableB(tableA.begin(), tableA.end() - 2);
  for (std::size_t k = 1; k < tableB.size(); k += 2) tableB[k] = tableB[k] * 1.5f + 2.0f;
  const int countA = static_cast<int>(tableA.size() / 2);
  const int countB = static_cast<int>(tableB.size() / 2);

  const std::vector<Reading> inputs = readings();
  std::vector<Angles> withA;
  std::vector<Angles> withB;
  for (std::size_t i = 0; i < inputs.size(); ++i)
    withA.push_back(anglesOf(tracker, inputs[i], i % 2));
  ASSERT_EQ(tracker.updateAzParam(tableB.data(), countB), 0);
  for (std::size_t i = 0; i < inputs.size(); ++i)
    withB.push_back(anglesOf(tracker, inputs[i], i % 2));
  ASSERT_EQ(tracker.updateAzParam(tableA.data(), countA), 0);
  // The loads must change what the correctors see, or the test shows little.
  std::size_t changed = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    changed += std::memcmp(withA[i].corrected, withB[i].corrected, sizeof withA[i].corrected) != 0;
  }
  ASSERT_GT(changed, inputs.size() / 2);

  std::atomic<bool> start{false};
  std::atomic<bool> correctorsDone{false};
  std::atomic<int> unknown{0};
  auto corrector = [&](std::size_t first) {
    while (!start.load()) std::this_thread::yield();
    for (int round = 0; round < kRounds; ++round) {
      for (std::size_t k = 0; k < inputs.size(); ++k) {
        const std::size_t i = (first + k) % inputs.size();
        const Angles seen = anglesOf(tracker, inputs[i], i % 2);
        // A load between two of the calls may give one part of each table.
        const bool known = seen.partsFrom(withA[i], withB[i]);
        if (!known) ++unknown;
      }
    }
  };
  std::thread first(corrector, 0);
  std::thread second(corrector, inputs.size() / 2);
  std::thread loader([&] {
    while (!start.load()) std::this_thread::yield();
    for (int i = 0; !correctorsDone.load(); ++i) {
      const bool b = i % 2 == 0;
      EXPECT_EQ(tracker.updateAzParam(b ? tableB.data() : tableA.data(), b ? countB : countA), 0);
      std::this_thread::yield();
    }
  });
  start.store(true);
  first.join();
  second.join();
  correctorsDone.store(true);
  loader.join();
  EXPECT_EQ(unknown.load(), 0);
}

TEST(AngleStress, TwoThreadsRunTheCInterfacesAngleBatchesOnOneTracker) {
  tc_tracker* tracker = nullptr;
  ASSERT_EQ(tc_tracker_create(nullptr, &tracker, nullptr), TC_OK);
  std::size_t steps = 0;
  ASSERT_EQ(tc_tracker_load(tracker, (kExamples + "/example.prm").c_str(),
                            (kExamples + "/example_bspline.dat").c_str(), nullptr, nullptr,
                            TC_LEVEL_PARAMS_AUTO, nullptr, 0, &steps),
            TC_OK);
  const std::vector<Reading> inputs = readings();
  const std::size_t n = inputs.size();
  std::vector<double> az(n);
  std::vector<double> el(n);
  std::vector<float> distance(n);
  for (std::size_t i = 0; i < n; ++i) {
    az[i] = inputs[i].azimuth;
    el[i] = inputs[i].elevation;
    distance[i] = inputs[i].distance;
  }
  struct Batch {
    std::vector<double> az, el, rawAz, rawEl;
    std::vector<float> distance;
    bool operator==(const Batch& o) const {
      auto same = [](const auto& a, const auto& b) {
        return std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
      };
      return same(az, o.az) && same(el, o.el) && same(rawAz, o.rawAz) && same(rawEl, o.rawEl) &&
             same(distance, o.distance);
    }
  };
  auto run = [&](int32_t face) {
    Batch b{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n),
            std::vector<double>(n), std::vector<float>(n)};
    EXPECT_EQ(tc_tracker_correct_angles_n(tracker, az.data(), el.data(), distance.data(), face,
                                          b.az.data(), b.el.data(), b.distance.data(), n),
              TC_OK);
    EXPECT_EQ(tc_tracker_raw_angles_n(tracker, az.data(), el.data(), distance.data(),
                                      b.rawAz.data(), b.rawEl.data(), n),
              TC_OK);
    return b;
  };
  const Batch expected[2] = {run(0), run(1)};
  std::atomic<int> differ{0};
  auto worker = [&](int32_t face) {
    for (int round = 0; round < kRounds; ++round) {
      if (!(run(face) == expected[face])) ++differ;
    }
  };
  std::thread front(worker, 0);
  std::thread back(worker, 1);
  front.join();
  back.join();
  EXPECT_EQ(differ.load(), 0);
  tc_tracker_free(tracker);
}

}  // namespace
