// The tracker's ADM sample path (processAdm) against the module's own
// entry: the same bits for every stage, the internal record kept current,
// the clock following the samples and handed back, refusals that change
// nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"
#include "tracker/tracker_probe.h"
#include "trackercomp/clock.h"
#include "trackercomp/result_codes.h"
#include "trackercomp/startup.h"

namespace {

using trackertest::ProbeTracker;

// Feeds a tracker's batch call processAdm synthetic samples and holds the results against the same
// samples given singly to the module of a second, equally configured tracker. Floats are compared
// as bit patterns, since a NaN never equals itself under == but must match here. A second test
// swaps the tick source, runs the call inside and outside a session clock, and reads the row
// spacing back from the data file. The last passes refused arguments and checks that the result
// buffer, distance and stage stay as they were.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A session with everything the path branches on: warm-up into the stable
// stage, visits to the optical reference long enough to form points, the
// source code that shortens them, a NaN distance on the reference and on
// the target, and intensities below the warning level.
std::vector<ZORVIN::AdmSample> session() {
  // Samples are 400 ms apart, so the 3000 span just under 20 minutes. Each block of 150 has 100
  // samples on the target, then 50 on the reference, a visit of about 20 s.
  std::vector<ZORVIN::AdmSample> samples(3000);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    ZORVIN::AdmSample& s = samples[i];
    s = {};
    const bool reference = i % 150 >= 100;
    s.ref = reference ? 1 : 0;
    // The code is 0 through every fourth block, starting with the second: i = 150 to 299, then 750
    // to 899. A visit therefore sees one value from start to end.
    s.source = (i / 150) % 4 == 1 ? 0 : 5;
    s.useAcc = i % 7 == 0 ? 1 : 0;
    s.raw.timeStamp = static_cast<std::uint32_t>(i) * 400u;
    // At i = 3, 100, 197 and so on the intensity drops to 900 counts, on target and reference
    // samples alike; elsewhere it stays between 13553 and 14000.
    s.raw.intensityCounts = i % 97 == 3 ? 900.0f : 14000.0f - 3.0f * static_cast<float>(i % 150);
    s.raw.temperature1 = 0.6f + 0.0004f * static_cast<float>(i);
    s.raw.thermalRateCounts = 900.0f - 0.5f * static_cast<float>(i);
    s.raw.aux3 = 0.25f;
    s.raw.aux4Counts = 1200.0f;
    s.raw.aux5Counts = 3000.0f;
    // Reference distances run from 209.98 at the first visit to about 210.27 at the end, crossing
    // the 210 that configure passes as the first optical parameter. Target distances run from 1800
    // to 4869.
    s.raw.distance = reference ? 209.97f + 0.0001f * static_cast<float>(i)
                               : 1800.0f + 31.0f * static_cast<float>(i % 150);
  }
  // Done after the loop, which would overwrite it. Sample 120 lies in the first reference visit
  // (100 to 149), sample 40 on the target before it.
  samples[120].raw.distance = std::nanf("");
  samples[40].raw.distance = std::nanf("");
  return samples;
}

// A failed ASSERT returns only from this function, not from the calling test. Both trackers must
// pass through here, so that results can differ only through the way the samples are fed.
void configure(ProbeTracker& tracker) {
  float lowLimit = 0.0f;
  std::wstring landform;
  const std::string path = std::string(TRACKERCOMP_EXAMPLES_DIR) + "/landform.dat";
  ASSERT_TRUE(tcplat::utf8ToWide(path, landform));
  tracker.loadADM2DCompPrm(&landform[0], lowLimit);
  ASSERT_EQ(tracker.admModule.landformLoaded, 1);
  float optical[8] = {210.0f, 1.0f, 0.001f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  tracker.setOpticalRefParameters(optical);
  tracker.setThermalFactors(2.0f, 1.0f);
  tracker.setSMRADMOffset(0.5f);
  tracker.setAccADMOffset(0.75f);
  tracker.setADMLinearParam(1e-5f, 0.01f);
  tracker.setABCInitialOffset(0.1f);
  tracker.setABCOffset(0.3f);
  tracker.admModule.SetParamsLoadedFromPRMFileFlag(true);
  tracker.setThermalComp(true);
}

TEST(TrackerSamplePath, EveryStageAndTheInternalRecordAreTheModulesOwnToTheBit) {
  ProbeTracker batch, single;
  configure(batch);
  configure(single);
  const std::vector<ZORVIN::AdmSample> samples = session();
  std::vector<ZORVIN::AdmResult> results(samples.size());
  ASSERT_EQ(batch.processAdm(samples.data(), samples.size(), results.data(), 0),
            ZORVIN::kResultOk);

  // The last sample's internal block after the batch, against the module fed
  // one sample at a time and read through its own getters.
  std::size_t onTheSurface = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(i);
    const ZORVIN::AdmSample& s = samples[i];
    const ZORVIN::AdmResult& r = results[i];
    // A NaN on either side counts too, since it differs from everything. Two thirds of the samples
    // are on the target, which leaves room above the half demanded below.
    if (r.after2D != r.afterThermal) ++onTheSurface;
    CADMModule& m = single.admModule;
    ASSERT_EQ(m.setRawData(&s.raw, s.useAcc, s.ref != 0, s.source), ZORVIN::kResultOk);
    ZORVIN::REALTIMEINFOINTERNAL internal = {};
    m.getADMInfoInternal(internal);
    ZORVIN::ADM_INFO info = {};
    m.getADMInfo(info);
    EXPECT_EQ(r.timeMs, s.raw.timeStamp);
    EXPECT_EQ(r.ref, s.ref);
    EXPECT_EQ(r.stage, m.getThermalStatus());
    EXPECT_TRUE(sameBits(r.intensity, internal.intensity));
    EXPECT_TRUE(sameBits(r.temperature, internal.temperature1));
    EXPECT_TRUE(sameBits(r.raw, s.raw.distance));
    EXPECT_TRUE(sameBits(r.afterThermal, internal.afterThermal));
    EXPECT_TRUE(sameBits(r.after2D, m.dataRow.after2D));
    EXPECT_TRUE(sameBits(r.afterOffset, internal.afterOffset));
    EXPECT_TRUE(sameBits(r.afterTrend, m.dataRow.afterTrend));
    EXPECT_TRUE(sameBits(r.compensated, m.getADMDistance()));
    EXPECT_TRUE(sameBits(r.rtOffset, internal.rtOffset));
    EXPECT_TRUE(sameBits(r.orCoef0, static_cast<float>(m.orTrendCoef0)));
    EXPECT_TRUE(sameBits(r.orCoef1, static_cast<float>(m.orTrendCoef1)));
    // On the reference a sample with a usable after2D ends at the trend stage, and its linear
    // field must be NaN. A reference sample whose after2D is NaN is compared with the internal
    // record like a target sample.
    const bool endedAtTrend = s.ref != 0 && !std::isnan(m.dataRow.after2D);
    if (endedAtTrend) {
      EXPECT_TRUE(std::isnan(r.afterLinear));
    } else {
      EXPECT_TRUE(sameBits(r.afterLinear, internal.afterLinear));
    }
    const std::uint32_t flags = (info.belowWarning ? ZORVIN::kAdmBelowWarning : 0u) |
                                (info.noReading ? ZORVIN::kAdmNoReading : 0u) |
                                (info.hwFail ? ZORVIN::kAdmHwFail : 0u);
    EXPECT_EQ(r.flags, flags);
  }
  // The session reached what it is meant to exercise.
  EXPECT_GT(onTheSurface, samples.size() / 2);
  EXPECT_TRUE(single.admModule.trendValid);
  // A fresh module reports 3, as the refusal test checks, so 0 shows that the session got through
  // the warm-up.
  EXPECT_EQ(single.admModule.getThermalStatus(), 0);

  ZORVIN::REALTIMEINFOINTERNAL fromBatch, fromModule = {};
  ASSERT_EQ(batch.getRealtimeDataInternal(fromBatch), ZORVIN::kResultOk);
  single.admModule.getADMInfoInternal(fromModule);
  // Compares the bytes from rawIntensity up to, but not including, driverSlots; the length is the
  // difference of the two offsets.
  EXPECT_EQ(std::memcmp(&fromBatch.rawIntensity, &fromModule.rawIntensity,
                        offsetof(ZORVIN::REALTIMEINFOINTERNAL, driverSlots) -
                            offsetof(ZORVIN::REALTIMEINFOINTERNAL, rawIntensity)),
            0);
  // The driver's slots are the driver's: the path leaves them as they were.
  EXPECT_EQ(ZORVIN::readSlot<std::int32_t>(fromBatch, ZORVIN::kRealtimeInternalMinusOneSlot), -1);
}

std::uint32_t callersTick(void* user) { return *static_cast<const std::uint32_t*>(user); }

// Rows of a data file after its header.
std::vector<std::string> rowsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> rows;
  std::string line;
  // Each row is then cut at its first tab, leaving the first column; a row without a tab is kept
  // whole.
  std::getline(in, line);
  while (std::getline(in, line)) rows.push_back(line.substr(0, line.find('\t')));
  return rows;
}

TEST(TrackerSamplePath, TheDrivenClockSpacesTheRowsBySampleTimeAndHandsTheCallersClockBack) {
  tcsupport::TempDir dir;
  ProbeTracker tracker;
  ASSERT_EQ(tracker.setDataFileFolder(dir.path().c_str()), ZORVIN::kResultOk);
  std::uint32_t callers = 777u;
  // The source holds a pointer to callers, so that variable must stay alive until the source is
  // reset at the end of the test.
  ZORVIN::setTickSource(&callersTick, &callers);
  // Signal samples 100 ms apart, rows at least 1000 ms apart: by the
  // samples' time, whatever the speed of the loop.
  std::vector<ZORVIN::AdmSample> samples(40);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = {};
    samples[i].raw.timeStamp = 5000u + 100u * static_cast<std::uint32_t>(i);
    samples[i].raw.intensityCounts = 10000.0f;
    samples[i].raw.distance = 2000.0f;
  }
  std::vector<ZORVIN::AdmResult> results(samples.size());
  {
    ZORVIN::SessionClock clock;
    // Set before collection is switched on: the expected file name carries 5000, which is also the
    // first sample's time.
    clock.set(samples.front().raw.timeStamp);
    tracker.setDataFile(true, 1000, false);
    ASSERT_EQ(tracker.processAdm(samples.data(), samples.size(), results.data(),
                                 ZORVIN::CTracker::kAdmDriveClock),
              ZORVIN::kResultOk);
    // Nested in the caller's SessionClock, the call leaves it running.
    EXPECT_EQ(tcplat::tickCount(), samples.back().raw.timeStamp);
    tracker.setDataFile(false, 0, false);
  }
  EXPECT_EQ(tcplat::tickCount(), 777u);
  ASSERT_EQ(tracker.processAdm(samples.data(), 1, results.data(), ZORVIN::CTracker::kAdmDriveClock),
            ZORVIN::kResultOk);
  EXPECT_EQ(tcplat::tickCount(), 777u);
  ZORVIN::setTickSource(nullptr, nullptr);

  const std::string signal = dir.file("ADMSignalData_5000.dat");
  // A gap of exactly 1000 ms writes no row: counted from 5000, the sample at 6000 is passed over
  // and 6100 written, then 7200 and 8300. The next would be 9400, past the last sample at 8900.
  EXPECT_EQ(rowsOf(signal), (std::vector<std::string>{"6100", "7200", "8300"}));
}

TEST(TrackerSamplePath, RefusedCallsProcessNothingAndWriteNoResult) {
  ProbeTracker tracker;
  std::vector<ZORVIN::AdmSample> samples = session();
  std::vector<ZORVIN::AdmResult> results(4);
  std::memset(results.data(), 0x5a, results.size() * sizeof results[0]);
  const std::vector<ZORVIN::AdmResult> before = results;
  struct Case {
    const char* name;
    const ZORVIN::AdmSample* samples;
    std::size_t count;
    ZORVIN::AdmResult* results;
    std::uint32_t flags;
    int expected;
  };
  // Null buffers are refused with a count of 4 but accepted with a count of 0. In the overlap case
  // the results start one sample into the input, where writing them would overwrite samples still
  // to be read.
  const Case cases[] = {
      {"an unknown flag", samples.data(), 4, results.data(), 2u, ZORVIN::kResultInvalidArgument},
      {"no samples", nullptr, 4, results.data(), 0u, ZORVIN::kResultNullBuffer},
      {"no results", samples.data(), 4, nullptr, 0u, ZORVIN::kResultNullBuffer},
      {"results over the samples", samples.data(), 4,
       reinterpret_cast<ZORVIN::AdmResult*>(samples.data() + 1), 0u,
       ZORVIN::kResultInvalidArgument},
      {"nothing to do", nullptr, 0, nullptr, 0u, ZORVIN::kResultOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tracker.processAdm(c.samples, c.count, c.results, c.flags), c.expected);
  }
  EXPECT_EQ(std::memcmp(results.data(), before.data(), results.size() * sizeof results[0]), 0);
  EXPECT_EQ(tracker.admModule.getADMDistance(), 0.0f);
  EXPECT_EQ(tracker.admModule.getThermalStatus(), 3);
}

}  // namespace
