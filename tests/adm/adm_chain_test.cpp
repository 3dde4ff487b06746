// Sample processing against an independent model of the whole chain, run
// over long seeded sequences and compared to the bit, plus the targeted
// cases of the chain, the reference averaging, the trend table and the
// data-collection files (parsed column by column).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"
#include "trackercomp/adm_module.h"
#include "trackercomp/landform.h"
#include "utility/zorvin_utility.h"

namespace {

using ZORVIN::ADM_RAWINFO;

// Each byte becomes one wide character with no decoding, so the result names the right file as
// long as the path is plain ASCII. Callers take data() or c_str() from the temporary inside the
// call itself, because the string dies at the end of that statement.
std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }
const std::string kExampleLandform = std::string(TRACKERCOMP_EXAMPLES_DIR) + "/landform.dat";

// Comparing representations instead of values lets a NaN match an identical NaN, which == never
// does, and tells -0.0 from 0.0. The sequence test feeds NaN distances, so both properties matter
// there. The memcpy reads the representation without breaking the aliasing rules.
std::uint32_t bits(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

// The chain written out once more from its description, with its own state.
struct ChainModel {
  // parameters
  float smr = 0, acc = 0, linA = 0, linB = 0, abc = 0, abc0 = 0;
  // The switches and factors here mirror the module's defaults, so a test that changes a setting
  // on the module has to change it here too, or the first sample that uses it differs.
  bool bbSwitch = true, prm = false, thermalOn = false, trendOff = false;
  float tr = 1.0f, f1 = 0, f2 = 0, rateBK = 0.03f, maxWait = 0;
  float p[8] = {};
  float sign = 1.0f;
  const JSplineBLandform* surface = nullptr;
  // thermal
  bool stable = false;
  // settled latches at 1 once the rate has been found low, or the state stable, after the warm-up
  // time. offsetSet latches once the stage 0 offset is fixed. Neither goes back.
  int settled = 0, stage = 3, offsetSet = 0;
  float stageOne = 0, offset = 0;
  bool prmSeen = false;
  // switch continuity
  float lastOff = 0, switchOffset = 0;
  // haveOff tells a real thermal-off result from the initial zero in lastOff. Without it, a run
  // that starts with compensation on would be pulled towards distance 0.
  bool haveOff = false, wasOn = false;
  // reference and trend
  int refCount = 0, sumCount = 0;
  double sum = 0;
  bool accumulating = true, wrapped = false, trendValid = false;
  std::uint32_t frame = 0, index = 0;
  // 13 windows of 50 slots: window w occupies slots w * 50 to w * 50 + 49. A slot takes part in
  // the fit when its flag is 1.
  std::uint32_t valid[650] = {};
  double time[650] = {}, error[650] = {};
  double c0 = 0, c1 = 0;
  int fits = 0;
  // results
  float final = 0, afterThermal = 0, afterOffset = 0, afterLinear = 0, intensity = 0;

  // Returns the distance corrected for temperature T, and sets the stage. Stages 1 and 2 both use
  // factor f1, stage 0 uses f2 plus a fixed offset. M is the time stamp in milliseconds and t the
  // same time in hours; maxWait and stageOne are in hours as well.
  float thermal(float d, float T, float R, std::uint32_t M, float t) {
    // stable latches, so a later temperature drop does not undo it. With tr = 1.0 the limit is
    // 0.8, and reaching it counts only while the PRM flag is set.
    if (static_cast<double>(T) >= static_cast<double>(tr) * 0.8 && !stable && prm) stable = true;
    stage = 3;
    bool toStageOne;
    if (M > 310000u) {
      // Because settled must still be 0, a rate that rises again after its first low reading
      // cannot bring stage 1 back. The test data relies on this, as its low rates sometimes exceed
      // rateBK.
      toStageOne = std::fabs(static_cast<double>(R)) >= static_cast<double>(rateBK) && settled == 0 && !stable;
      if (!toStageOne) {
        settled = 1;
        // Stage 2 lasts while no more than maxWait hours have passed since the last stage 1 sample
        // and t is at most 2.5 h. Whichever limit ends first, or stability, moves the chain on to
        // stage 0.
        if (maxWait >= t - stageOne && 2.5 >= t && !stable) {
          stage = 2;
          prmSeen = prm;
          return d - (T - tr) * f1;
        }
        if (offsetSet == 0) {
          // This offset makes the change of factor seamless. With T - tr = -0.1, f1 = 0.8 and f2 =
          // 0.3, stages 1 and 2 give d + 0.08; the offset is -0.05, so stage 0 gives d + 0.03 +
          // 0.05, the same d + 0.08.
          offset = (f1 - f2) * (T - tr);
          offsetSet = 1;
          stable = true;
        }
      }
    } else {
      // Up to 310000 ms the rate is ignored: stability alone decides between stage 1 and stage 0,
      // and stage 2 cannot occur.
      toStageOne = !stable;
      if (!toStageOne && offsetSet == 0) {
        offset = (f1 - f2) * (T - tr);
        offsetSet = 1;
      }
    }
    if (toStageOne) {
      stageOne = t;
      stage = 1;
      prmSeen = prm;
      return d - (T - tr) * f1;
    }
    // When the PRM flag has risen since the previous thermal call, the offset is taken again at
    // the current temperature and factors, even if it was fixed earlier. prmSeen is therefore
    // updated on each return path, and after this test on the last one.
    if (!prmSeen && prm) offset = (T - tr) * (f1 - f2);
    stage = 0;
    prmSeen = prm;
    return (d - (T - tr) * f2) - offset;
  }

  // Has two roles, chosen by accumulating. While it is true, the length L is stored as a trend
  // point; while it is false, the call closes the current window and T, L and hours go unused.
  // step() sets the flag before offering a point and clears it afterwards, so the next signal
  // sample closes the window.
  void closeOrOffer(float T, float L, double hours) {
    if (accumulating) {
      if (index < 50) {
        // The length's deviation from p[0] plus a temperature term. For p[0] = 1000, p[7] = 0,
        // p[2] = 0.001, p[1] = 1, T = 1.2 and L = 1000.5 it is 0.2 + 0.5 = 0.7. The grouping and
        // the float arithmetic must stay as they are, since regrouping can change the last bit.
        const float e = ((sign * p[2]) * (p[0] + p[7])) * (T - p[1]) + (L - p[0]);
        // Before the wrap, windows fill in turn from 0 to 12. After it, new points go to window
        // 12, which the shift at each close has just emptied.
        const std::uint32_t s = (wrapped ? 12 : frame % 13) * 50 + index;
        time[s] = hours;
        error[s] = e;
        valid[s] = 1;
      }
      // The index also counts points beyond the fiftieth, which are not stored. Writing them would
      // spill into the next window's slots.
      ++index;
      return;
    }
    ++frame;
    index = 0;
    if (frame >= 13) wrapped = true;
    // The first 12 closes end here without a fit. The thirteenth sets wrapped just above and goes
    // on, as does each close after it.
    if (!wrapped) {
      accumulating = true;
      return;
    }
    std::vector<double> pairs;
    for (int s = 0; s < 650; ++s) {
      if (valid[s] == 1) {
        pairs.push_back(time[s]);
        pairs.push_back(error[s]);
      }
    }
    double c[2] = {0.0, 0.0};
    bool flag = true;
    // The points go in as time, error pairs, hence the size divided by two. If the fit reports
    // failure, the previous coefficients stay in force.
    if (JPolyfitRemoverOutlier(static_cast<int>(pairs.size() / 2), pairs.data(), 1, c, flag)) {
      c0 = c[0];
      c1 = c[1];
    }
    ++fits;
    accumulating = true;
    // Drops the oldest window by moving the other 12 down by 50 slots. This must follow the fit,
    // which still uses all 13. The old copies in slots 600 to 649 are disabled by clearing their
    // flags below.
    for (int s = 50; s < 650; ++s) {
      time[s - 50] = time[s];
      error[s - 50] = error[s];
      valid[s - 50] = valid[s];
    }
    for (int s = 600; s < 650; ++s) valid[s] = 0;
    trendValid = true;
  }

  // One sample through the chain: scaling, thermal stage, landform, then either the reference
  // path, which returns early, or the signal path with offset, trend, linear and birdbath terms.
  // The reference path leaves wasOn and lastOff alone, so a thermal switch made during a visit
  // takes effect at the next signal sample.
  void step(const ADM_RAWINFO& raw, int useAcc, bool ref, unsigned char source) {
    // Counts to volts: 16384 counts give 1.25 V. The order of the divisions here and for the hours
    // is part of the comparison to the bit.
    const float I = raw.intensityCounts / 32768.0f * 2.5f;
    const float R = raw.thermalRateCounts / 32768.0f * 2.5f;
    const float hours = static_cast<float>(raw.timeStamp) / 3600.0f / 1000.0f;
    float d = raw.distance;
    if (thermalOn) d = thermal(d, raw.temperature1, R, raw.timeStamp, hours);
    afterThermal = d;
    if (surface != nullptr) {
      // The surface is looked up by intensity and by the thermally corrected distance, and leaves
      // its correction in q[2]. A return other than 1 leaves the distance unchanged.
      double q[3] = {I, d, 0.0};
      if (surface->Zxy(q) == 1) d = d - static_cast<float>(q[2]);
    }
    intensity = I;
    // A reference sample whose distance is NaN goes down the signal path instead, without an
    // offset. There it closes a window that has a point, resets the visit's count and sum, and
    // gives NaN as the result.
    if (ref && !std::isnan(d)) {
      afterOffset = d;
      const int c = ++refCount;
      bool point;
      if (source == 5) {
        // With source 5 each sample from the eleventh on is a point of its own, provided the
        // intensity is positive. Nothing is summed between points.
        point = c > 10 && I > 0;
      } else if (c <= 95 || I <= 0) {
        point = false;
      } else if (c % 8 != 0) {
        // Other sources skip 95 samples, then form a point at multiples of 8: the 96th alone, then
        // 97 to 104 averaged. A sample without intensity is left out of the sum, and if it falls
        // on a multiple of 8 the sum runs on to the next one.
        sum += d;
        ++sumCount;
        point = false;
      } else {
        point = true;
      }
      if (point) {
        sum += d;
        ++sumCount;
        accumulating = true;
        const float average = static_cast<float>(sum / sumCount);
        closeOrOffer(raw.temperature1, average, hours);
        final = average;
        sum = 0;
        sumCount = 0;
        accumulating = false;
      } else {
        // No check of trendValid is needed: before the first fit both coefficients are 0 and the
        // distance passes unchanged.
        final = trendOff ? d : static_cast<float>(d - (hours * c1 + c0));
      }
      return;
    }
    if (ref) {
      afterOffset = d;
    } else {
      d = d - (useAcc ? acc : smr);
      afterOffset = d;
    }
    // The first signal sample after a visit that formed a point closes the window. This comes
    // before the trend is applied, so that same sample already uses the new line.
    if (!accumulating) closeOrOffer(raw.temperature1, d, hours);
    refCount = 0;
    sum = 0;
    sumCount = 0;
    if (trendValid && !trendOff) d = static_cast<float>(d - (hours * c1 + c0));
    d = d - (linA * d + linB);
    afterLinear = d;
    float r = bbSwitch ? d - (abc - abc0) : d;
    // Remembers results while compensation is off, so that switching on causes no jump. If the
    // last off result was 800 and the first on result is 801.5, the switch offset is 1.5 and the
    // output stays at 800. That offset is then held until the next switch on. The first sample
    // after switching off passes unadjusted and does not update lastOff.
    if (!wasOn && !thermalOn) {
      lastOff = r;
      haveOff = true;
    } else if (!wasOn && thermalOn) {
      switchOffset = haveOff ? r - lastOff : 0.0f;
      r = r - switchOffset;
    } else if (wasOn && thermalOn) {
      r = r - switchOffset;
    }
    final = r;
    wasOn = thermalOn;
  }
};

// A scenario: how the thermal state, the parameters and the switches move.
struct Scenario {
  const char* name;
  std::uint32_t seed;
  float maxWait;
  int prmAt;               // sample at which the PRM flag goes true (-1: never)
  float temperatureStart;  // volts, rising linearly to 1.2 over four hours
  std::uint32_t rateHighUntilMs;
  bool thermalFromStart;
  bool landform;
  unsigned stagesExpected;  // bit k: thermal stage k must occur
};

class ChainSequenceTest : public ::testing::TestWithParam<Scenario> {};

// Drives the module and the model with identical samples and compares them after each one, so a
// failure points to the first sample that differs. Any setter called on the module needs its
// counterpart on the model.
TEST_P(ChainSequenceTest, MatchesTheModelSampleBySampleToTheBit) {
  const Scenario& sc = GetParam();
  CADMModule m;
  ChainModel model;
  JSplineBLandform surface;
  if (sc.landform) {
    float low = 0;
    m.load2DCompPrm(widen(kExampleLandform).data(), low);
    ASSERT_EQ(m.landformLoaded, 1);
    ASSERT_EQ(surface.Load(widen(kExampleLandform).c_str(), low), 1);
    surface.SetKnot();
    model.surface = &surface;
  }
  // The non-zero last value makes p[0] + p[7] differ from p[0], so leaving it out of the error
  // term would show. The positive first value matches the model's sign of +1.
  float orParams[8] = {1000.0f, 1.0f, 0.001f, 0, 0, 0, 0, 0.5f};
  ASSERT_EQ(m.setOpticalRefParameters(orParams), 0);
  std::memcpy(model.p, orParams, sizeof(orParams));
  auto setThermalFactors = [&](float a, float b) {
    m.setThermalFactors(a, b);
    model.f1 = a;
    model.f2 = b;
  };
  setThermalFactors(0.8f, 0.3f);
  m.setMaxWaitTime(sc.maxWait);
  model.maxWait = sc.maxWait;
  m.setSMROffset(1.25f);
  model.smr = 1.25f;
  m.setAccADMOffset(0.4f);
  model.acc = 0.4f;
  m.setLinearFactors(1e-5f, 0.01f);
  model.linA = 1e-5f;
  model.linB = 0.01f;
  m.setABCInitialOffset(0.1f);
  model.abc0 = 0.1f;
  m.setThermalComp(sc.thermalFromStart);
  model.thermalOn = sc.thermalFromStart;

  std::mt19937 rng(sc.seed);
  // Scaled by hand from the raw generator output, which the standard fixes for a given seed. The
  // standard's distributions may differ between libraries and would give other sequences. The
  // result lies in lo up to, but not including, hi.
  auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (rng() / 4294967296.0); };
  std::uint32_t ms = 0;
  int visitLeft = 0;
  int visitNumber = 0;
  unsigned char source = 0;
  bool zeroIntensityVisit = false;
  int closesSeen = 0;
  unsigned stagesSeen = 0;
  const int kSamples = 24000;
  for (int i = 0; i < kSamples; ++i) {
    SCOPED_TRACE(i);
    // Steps of 300 to 899 ms average about 600 ms, so 24000 samples span about four hours: past
    // the 2.5 h thermal limit and to about the end of the temperature ramp.
    ms += 300 + rng() % 600;
    // Parameter and switch changes at fixed places of the sequence.
    if (i == sc.prmAt) {
      m.SetParamsLoadedFromPRMFileFlag(true);
      model.prm = true;
    }
    if (i == 9000) setThermalFactors(1.1f, 0.2f);
    // Compensation is off for just three samples from 6000, and for a thousand from 14000. The
    // longest visit ends 315 samples into its block of 800, so these switches all fall on signal
    // samples.
    if (i == 500 || i == 6003 || i == 15000) {
      m.setThermalComp(true);
      model.thermalOn = true;
    }
    if (i == 6000 || i == 14000) {
      m.setThermalComp(false);
      model.thermalOn = false;
    }
    if (i == 8000) {
      m.setABCOffset(0.35f);
      model.abc = 0.35f;
    }
    if (i == 9500 || i == 10500) {
      m.AdmBirdbathCalibSwitch(i == 10500);
      model.bbSwitch = i == 10500;
    }
    // The range 17000 to 17999 contains the whole visit that starts at 17700, so the disabled
    // trend is checked on reference outputs as well as on signal samples.
    if (i == 17000 || i == 18000) {
      m.disableTrendComp(i == 17000);
      model.trendOff = i == 17000;
    }
    // Reference visits every 800 samples; every fourth with source code 5.
    if (i % 800 == 100) {
      ++visitNumber;
      source = visitNumber % 4 == 0 ? 5 : 0;
      // Source 5 visits last 15 to 44 samples and the others 96 to 215, so even the shortest
      // reaches its first possible point, the 11th or the 96th sample. A NaN on the way restarts
      // the count.
      visitLeft = source == 5 ? 15 + rng() % 30 : 96 + rng() % 120;
      zeroIntensityVisit = visitNumber % 7 == 3;
    }
    const bool ref = visitLeft > 0;
    if (ref) --visitLeft;

    ADM_RAWINFO raw{};
    raw.word0 = 0xABCD;
    raw.timeStamp = ms;
    const double hours = ms / 3.6e6;
    raw.temperature1 = static_cast<float>(sc.temperatureStart + (1.2 - sc.temperatureStart) * std::fmin(1.0, hours / 4.0) +
                                          uniform(-0.002, 0.002));
    // The threshold of 0.03 V corresponds to about 393 counts. Rates of 500 to 900 are above it
    // throughout; the later range of -450 to 450 is mostly below but crosses it at times, which
    // tests that the settled state holds.
    raw.thermalRateCounts = static_cast<float>(ms < sc.rateHighUntilMs ? uniform(500, 900) : uniform(-450, 450));
    // The model never reads these three inputs, so the comparison also shows that they do not
    // affect the distance.
    raw.aux3 = static_cast<float>(uniform(0, 1));
    raw.aux4Counts = static_cast<float>(uniform(0, 30000));
    raw.aux5Counts = static_cast<float>(uniform(0, 30000));
    if (ref) {
      raw.intensityCounts = zeroIntensityVisit && visitLeft % 3 == 0 ? 0.0f : static_cast<float>(uniform(15000, 20000));
      raw.distance = static_cast<float>(1000.0 + 0.05 * hours + uniform(-0.01, 0.01));
      // The generator is drawn on each reference sample whether or not the distance becomes NaN.
      // Adding or removing a draw anywhere changes the rest of the sequence.
      if (rng() % 600 == 0) raw.distance = std::nanf("");
    } else {
      raw.intensityCounts = static_cast<float>(uniform(2500, 32000));
      raw.distance = static_cast<float>(uniform(200.0, 59000.0));
    }
    // Blocks of 777 samples drift against the 800-sample visit cycle, so both offsets meet varying
    // places around the visits.
    const int useAcc = (i / 777) % 2;

    ASSERT_EQ(m.setRawData(&raw, useAcc, ref, source), 0);
    model.step(raw, useAcc, ref, source);

    ASSERT_EQ(bits(m.getADMDistance()), bits(model.final)) << m.getADMDistance() << " vs " << model.final;
    ZORVIN::REALTIMEINFOINTERNAL info{};
    m.getADMInfoInternal(info);
    ASSERT_EQ(bits(info.afterThermal), bits(model.afterThermal));
    ASSERT_EQ(bits(info.afterOffset), bits(model.afterOffset));
    ASSERT_EQ(bits(info.finalDistance), bits(model.final));
    ASSERT_EQ(bits(info.intensity), bits(model.intensity));
    ASSERT_EQ(bits(info.rawDistance), bits(raw.distance));
    // An ordinary reference sample returns before the linear term, so there is no new after-linear
    // value to compare.
    if (!ref) {
      ASSERT_EQ(bits(info.afterLinear), bits(model.afterLinear));
    }
    if (model.thermalOn) {
      ASSERT_EQ(m.getThermalCompStage(), model.stage);
      stagesSeen |= 1u << model.stage;
    }
    // Exact equality of doubles is meant: the same points in the same order must give the same
    // coefficients, down to the last digit.
    ASSERT_EQ(m.orTrendCoef0, model.c0);
    ASSERT_EQ(m.orTrendCoef1, model.c1);
    closesSeen = static_cast<int>(model.frame);
  }
  // The sequence must have exercised what it is meant to.
  EXPECT_GE(model.fits, 5);
  EXPECT_TRUE(model.trendValid);
  // The first fit comes with the thirteenth close and each later close adds one, so 18 closes mean
  // six fits.
  EXPECT_GE(closesSeen, 18);
  EXPECT_EQ(m.getCurrentTrendWindowSize(), closesSeen);
  EXPECT_EQ(model.stage, 0);
  EXPECT_EQ(stagesSeen, sc.stagesExpected);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, ChainSequenceTest,
    ::testing::Values(
        // Settles soon after the warm-up time, with a short stage-2 wait.
        Scenario{"SettlesEarly", 11, 0.05f, 50, 0.5f, 0, false, true, 0b111},
        // The rate stays high and nothing is stable until the 2.5 h limit
        // ends a long wait; the PRM flag comes after stage 0 was reached.
        Scenario{"WaitsUntilTheLimit", 23, 3.0f, 21000, 0.3f, 2000000, false, false, 0b111},
        // Stable from the start: stage 0 inside the warm-up time, thermal
        // compensation on before any thermal-off result.
        Scenario{"StableFromTheStart", 37, 0.1f, 0, 0.95f, 0, true, true, 0b001}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

// ---- targeted cases -----------------------------------------------------------

ADM_RAWINFO sample(float distance, float intensityCounts = 16384.0f, std::uint32_t ms = 1000) {
  // The defaults are neutral: 1.25 V is above the intensity warning limit, and 1.0 equals the
  // reference temperature used in these tests, so temperature terms vanish unless a test changes
  // temperature1.
  ADM_RAWINFO raw{};
  raw.distance = distance;
  raw.intensityCounts = intensityCounts;
  raw.timeStamp = ms;
  raw.temperature1 = 1.0f;
  return raw;
}

TEST(AdmChain, ScalesCountsAndTimeAndPassesDistanceThroughWithEveryTermOff) {
  CADMModule m;
  m.AdmBirdbathCalibSwitch(false);
  ADM_RAWINFO raw = sample(12345.678f, 16384.0f, 7200000);
  raw.aux5Counts = 16384.0f;
  raw.aux4Counts = 3276.8f;
  raw.thermalRateCounts = 32768.0f;
  // A null sample returns 25 and leaves the distance at its initial 0.
  EXPECT_EQ(m.setRawData(nullptr, 0, false, 0), 25);
  EXPECT_EQ(m.getADMDistance(), 0.0f);
  ASSERT_EQ(m.setRawData(&raw, 0, false, 0), 0);
  EXPECT_EQ(m.getADMIntensity(), 1.25f);
  EXPECT_EQ(m.elapsedHours, 2.0f);
  EXPECT_EQ(m.snapAux5, 25.0f);
  EXPECT_EQ(m.thermalRate, 2.5f);
  EXPECT_EQ(m.getADMDistance(), 12345.678f);
  EXPECT_EQ(m.rawInfo.word0, raw.word0);
}

TEST(AdmChain, OffsetsApplyToSignalSamplesOnly) {
  CADMModule m;
  m.setSMROffset(1.0f);
  m.setAccADMOffset(2.0f);
  const ADM_RAWINFO raw = sample(500.0f);
  m.setRawData(&raw, 0, false, 0);
  EXPECT_EQ(m.getADMDistance(), 499.0f);
  m.setRawData(&raw, 1, false, 0);
  EXPECT_EQ(m.getADMDistance(), 498.0f);
  m.setRawData(&raw, 1, true, 0);  // reference: no offset, trend output
  EXPECT_EQ(m.getADMDistance(), 500.0f);
}

TEST(AdmChain, BirdbathOffsetAndItsColumn) {
  CADMModule m;
  m.setABCOffset(0.3f);
  m.setABCInitialOffset(0.1f);
  const ADM_RAWINFO raw = sample(500.0f);
  m.setRawData(&raw, 0, false, 0);
  EXPECT_EQ(m.getADMDistance(), 500.0f - (0.3f - 0.1f));
  EXPECT_EQ(m.snapAfterLinear, 500.0f);
  // The data row carries the full birdbath offset of 0.3, while the distance is corrected by its
  // difference from the initial offset, 0.2.
  EXPECT_EQ(m.dataRow.rtOffset, 0.3f);
}

TEST(AdmChain, SwitchingThermalCompensationOnKeepsTheDistance) {
  CADMModule m;
  m.setThermalFactors(2.0f, 1.0f);
  ADM_RAWINFO raw = sample(800.0f);
  raw.temperature1 = 0.5f;
  m.setRawData(&raw, 0, false, 0);
  const float before = m.getADMDistance();
  m.setThermalComp(true);
  raw.distance = 800.5f;
  m.setRawData(&raw, 0, false, 0);
  // With compensation on, 800.5 becomes 801.5, because (0.5 - 1.0) * 2 is -1. The switch offset of
  // 1.5 brings it back to 800.
  EXPECT_EQ(m.getADMDistance(), before);
  const float offset = m.thermalSwitchOffset;
  raw.distance = 801.0f;
  m.setRawData(&raw, 0, false, 0);
  EXPECT_EQ(m.getADMDistance(), (801.0f - (0.5f - 1.0f) * 2.0f) - offset);
}

TEST(AdmChain, ThermalOnFromTheFirstSampleTakesNoSwitchOffset) {
  CADMModule m;
  m.setThermalFactors(2.0f, 1.0f);
  m.setThermalComp(true);
  ADM_RAWINFO raw = sample(800.0f);
  raw.temperature1 = 0.5f;
  m.setRawData(&raw, 0, false, 0);
  EXPECT_EQ(m.thermalSwitchOffset, 0.0f);
  EXPECT_EQ(m.getADMDistance(), 800.0f - (0.5f - 1.0f) * 2.0f);
}

TEST(AdmChain, ReadOutFlagsFollowDistanceAndIntensity) {
  CADMModule m;
  struct Case {
    float distance;
    float counts;
    bool hwFail, below;
  };
  const Case cases[] = {{0.0f, 6553.6f, true, false},    // 0.5 V, no distance
                        {0.0f, 1310.72f, false, true},   // 0.1 V
                        {100.0f, 1966.08f, false, true}, // exactly 0.15 V
                        {100.0f, 6553.6f, false, false}};
  for (const Case& c : cases) {
    const ADM_RAWINFO raw = sample(c.distance, c.counts);
    m.setRawData(&raw, 0, false, 0);
    ZORVIN::ADM_INFO info{};
    // A marker value: getADMInfo must leave this field of the caller's struct untouched.
    info.word1 = 77;
    EXPECT_TRUE(m.getADMInfo(info));
    EXPECT_EQ(info.hwFail, c.hwFail) << c.distance << " " << c.counts;
    EXPECT_EQ(info.belowWarning, c.below);
    EXPECT_EQ(info.noReading, c.below);
    EXPECT_EQ(info.distance, c.distance);
    EXPECT_EQ(info.word1, 77u);
  }
}

// Feeds `count` reference samples of distance d at a time in hours.
void reference(CADMModule& m, int count, float d, unsigned char source, float counts = 16384.0f) {
  // Distances rise by 1 per sample, so a stored point reveals which samples went into it.
  for (int k = 0; k < count; ++k) {
    const ADM_RAWINFO raw = sample(d + k, counts);
    m.setRawData(&raw, 0, true, source);
  }
}

TEST(AdmChain, ReferenceSamplesFormPointsAfterSettling) {
  struct Case {
    const char* name;
    int samples;
    unsigned char source;
    float counts;
    std::vector<float> points;  // distances stored in window 0
  };
  // Sample k has distance 100 + k.
  const Case cases[] = {
      {"95 settle", 95, 0, 16384.0f, {}},
      {"the 96th alone", 96, 0, 16384.0f, {195.0f}},
      {"then averages of eight", 104, 0, 16384.0f, {195.0f, (196.0f + 203.0f) / 2}},
      {"source 5 from the 11th", 13, 5, 16384.0f, {110.0f, 111.0f, 112.0f}},
      {"no intensity, no point", 200, 0, 0.0f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CADMModule m;
    reference(m, c.samples, 100.0f, c.source, c.counts);
    EXPECT_EQ(m.trendIndex, c.points.size());
    for (std::size_t k = 0; k < c.points.size(); ++k) {
      EXPECT_EQ(m.trendValidFlags[k], 1u);
      EXPECT_FLOAT_EQ(static_cast<float>(m.trendLength[k]), c.points[k]);
    }
    EXPECT_EQ(m.trendValidFlags[c.points.size()], 0u);
    // A signal sample closes the window only when a point was stored.
    const ADM_RAWINFO signal = sample(5000.0f);
    m.setRawData(&signal, 0, false, 0);
    // A signal sample after a visit without points leaves the window open, so settling samples
    // alone never use up one of the 13 windows.
    EXPECT_EQ(m.trendFrame, c.points.empty() ? 0u : 1u);
  }
}

TEST(AdmChain, LeftoverSamplesOfAVisitDoNotJoinTheNextVisit) {
  CADMModule m;
  reference(m, 100, 100.0f, 0);  // the 96th forms a point, 97..100 accumulate
  const ADM_RAWINFO signal = sample(5000.0f);
  m.setRawData(&signal, 0, false, 0);
  // The four leftover distances, 196 to 199, sum to 790. Carried over, they would turn the next
  // visit's first point from 395 into 237.
  EXPECT_EQ(m.refSum, 0.0);
  reference(m, 96, 300.0f, 0);
  // Window 1's first point is the 96th sample of this visit alone.
  EXPECT_EQ(m.trendLength[50], 395.0);
}

TEST(AdmChain, TheThirteenthCloseFitsAndLaterSamplesAreCorrected) {
  CADMModule m;
  m.AdmBirdbathCalibSwitch(false);
  float p[8] = {1000.0f, 1.0f, 0.001f, 0, 0, 0, 0, 0};
  m.setOpticalRefParameters(p);
  for (int visit = 0; visit < 13; ++visit) {
    EXPECT_FALSE(m.trendValid);
    // Error e = L - 1000 with T = p1; a line 0.1 + 0.02 t through the visits.
    const std::uint32_t ms = static_cast<std::uint32_t>((visit + 1) * 0.5 * 3.6e6);
    const float hours = static_cast<float>(ms) / 3600.0f / 1000.0f;
    ADM_RAWINFO raw = sample(1000.0f + 0.1f + 0.02f * hours, 16384.0f, ms);
    // Eleven samples with source 5 give exactly one point per visit. As T equals p[1], its error
    // is simply the length minus 1000.
    for (int k = 0; k < 11; ++k) m.setRawData(&raw, 0, true, 5);
    const ADM_RAWINFO signal = sample(5000.0f, 16384.0f, ms + 1000);
    m.setRawData(&signal, 0, false, 0);
  }
  EXPECT_TRUE(m.trendWrapped);
  EXPECT_TRUE(m.trendValid);
  EXPECT_EQ(m.getCurrentTrendWindowSize(), 13);
  EXPECT_NEAR(m.orTrendCoef0, 0.1, 1e-4);
  EXPECT_NEAR(m.orTrendCoef1, 0.02, 1e-5);
  // Window 0 was dropped: slot 0 now holds window 1's point.
  EXPECT_EQ(m.trendTime[0], static_cast<double>(static_cast<float>(1.0 * 3.6e6) / 3600.0f / 1000.0f));
  EXPECT_EQ(m.trendValidFlags[600], 0u);

  // Round coefficients replace the fitted ones so that the result can be checked exactly: at 5 h
  // the trend is 5 * 0.02 + 0.1 = 0.2, giving 4999.8.
  m.orTrendCoef0 = 0.1;
  m.orTrendCoef1 = 0.02;
  const ADM_RAWINFO at5h = sample(5000.0f, 16384.0f, 18000000);
  m.setRawData(&at5h, 0, false, 0);
  EXPECT_EQ(m.getADMDistance(), static_cast<float>(5000.0 - (5.0 * 0.02 + 0.1)));
  m.disableTrendComp(true);
  m.setRawData(&at5h, 0, false, 0);
  EXPECT_EQ(m.getADMDistance(), 5000.0f);
}

TEST(AdmChain, AFullWindowCountsButDropsTheFiftyFirstPoint) {
  CADMModule m;
  // Points start at the 11th sample, so 61 samples offer 51 points. The fiftieth is sample 60,
  // with distance 159. Slot 50 belongs to window 1 and must stay empty.
  reference(m, 10 + 51, 100.0f, 5);
  EXPECT_EQ(m.trendIndex, 51u);
  EXPECT_EQ(m.trendValidFlags[49], 1u);
  EXPECT_EQ(m.trendValidFlags[50], 0u);
  EXPECT_EQ(m.trendLength[49], 159.0);
}

TEST(AdmChain, OpticalReferenceErrorAndParameters) {
  CADMModule m;
  EXPECT_EQ(m.setOpticalRefParameters(nullptr), 20);
  float p[8] = {1000.0f, 1.0f, 0.001f, 3, 4, 5, 6, 0.0f};
  ASSERT_EQ(m.setOpticalRefParameters(p), 0);
  float v = 0;
  m.getOpticalRefRealTimeLength(v);
  EXPECT_EQ(v, 1000.0f);
  ZORVIN::ADM_INFO info{};
  info.temperature1 = 1.2f;
  info.distance = 1000.5f;
  m.correctORLwithORETrend(info, 1.0);
  EXPECT_NEAR(m.trendError[0], 0.7, 1e-4);
  float negative[8] = {-1000.0f, 1.0f, 0.001f, 0, 0, 0, 0, 0};
  m.setOpticalRefParameters(negative);
  EXPECT_EQ(m.orSign, -1.0f);
}

TEST(AdmChain, RestoringTheTableFitsAtOnce) {
  const int count = 700;  // more than the table holds: the first 650 count
  std::vector<double> times(count), lengths(count), temperatures(count, 1.0), intensities(count, 1.0);
  std::vector<unsigned int> valid(count, 1);
  for (int i = 0; i < count; ++i) {
    times[i] = 0.1 * i;
    lengths[i] = 1000.0 + 0.2 + 0.01 * times[i];
  }
  valid[3] = 2;  // only flag 1 marks a point
  // Unlike the running chain, which waits for 13 closes, a restored table is fitted at once, even
  // with frame 5. Frame 13 additionally sets the wrap and shifts the windows.
  for (int frame : {5, 13}) {
    SCOPED_TRACE(frame);
    CADMModule m;
    float p[8] = {1000.0f, 1.0f, 0.0f, 0, 0, 0, 0, 0};
    m.setOpticalRefParameters(p);
    m.trendWrapped = false;
    m.initializeORTrendBuffers(times.data(), lengths.data(), temperatures.data(), intensities.data(),
                               valid.data(), count, frame);
    EXPECT_TRUE(m.trendValid);
    EXPECT_TRUE(m.trendAccumulating);
    EXPECT_EQ(m.trendFrame, static_cast<std::uint32_t>(frame));
    EXPECT_NEAR(m.orTrendCoef0, 0.2, 1e-3);
    EXPECT_NEAR(m.orTrendCoef1, 0.01, 1e-4);
    EXPECT_EQ(m.trendWrapped, frame >= 13);
    // Without landform and with zero terms the length passes unchanged;
    // frame 13 also drops window 0.
    const int first = frame >= 13 ? 50 : 0;
    EXPECT_EQ(m.trendLength[0], static_cast<double>(static_cast<float>(lengths[first])));
    EXPECT_EQ(m.trendValidFlags[649], frame >= 13 ? 0u : 1u);
  }
  CADMModule untouched;
  // With a null array the call must do nothing, so no trend becomes valid.
  untouched.initializeORTrendBuffers(nullptr, lengths.data(), temperatures.data(), intensities.data(),
                                     valid.data(), 10, 5);
  EXPECT_FALSE(untouched.trendValid);
}

// ---- data-collection files -------------------------------------------------------

std::atomic<std::uint32_t> fakeTick{0};
std::uint32_t readFakeTick() { return fakeTick.load(); }

class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value exceeds the int range, so the %d in the file names prints a negative number. The
    // tests build the expected names with the same cast.
    fakeTick = 4000000000u;  // wraps during the test
    tcplat::setTickSourceForTesting(readFakeTick);
  }
  void TearDown() override { tcplat::setTickSourceForTesting(nullptr); }

  // Reads a whole file, returns the first line through header and splits the others at tabs. A
  // missing CR LF records a failure and ends the loop, so the rows found so far are still
  // returned.
  static std::vector<std::vector<std::string>> rows(const std::string& path, std::string& header) {
    const std::string bytes = tcsupport::readFile(path);
    std::vector<std::vector<std::string>> out;
    std::size_t start = 0;
    bool first = true;
    while (start < bytes.size()) {
      const std::size_t end = bytes.find("\r\n", start);
      EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
      if (end == std::string::npos) break;
      const std::string line = bytes.substr(start, end - start);
      EXPECT_EQ(line.find('\n'), std::string::npos);
      if (first) {
        header = line;
        first = false;
      } else {
        std::vector<std::string> columns;
        std::stringstream split(line);
        std::string column;
        while (std::getline(split, column, '\t')) columns.push_back(column);
        out.push_back(columns);
      }
      start = end + 2;
    }
    return out;
  }

  tcsupport::TempDir dir_;
};

const char kHeader[] =
    "TimeStamp\tRef_Flag\tADMTemp1(V)\tADMIntensity(V)\tADMRawData(mm)\tAfterThermal(mm)\tAfter2D(mm)\t"
    "AfterTrend(mm)\tAfterLinear(mm)\tAfterRTOffset(mm)\tFinalDistance(mm)\tORCoef0\tORCoef1\tRTOffset(mm)";

std::string f(float v) { return tcplat::formatString("%f", v); }

TEST_F(DataFileTest, RowsFollowTheIntervalAndHoldEveryStage) {
  // The module creates its files in the current directory, so the test has to work inside its own
  // temporary one.
  tcsupport::CurrentDirGuard cd(dir_.path());
  CADMModule m;
  float low = 0;
  m.load2DCompPrm(widen(kExampleLandform).data(), low);
  m.setSMROffset(0.5f);
  m.setLinearFactors(1e-4f, 0.02f);
  m.setABCOffset(0.3f);
  m.setABCInitialOffset(0.1f);
  // Taken before collection starts, because the file names carry the tick at that moment.
  const std::uint32_t start = fakeTick;
  m.setADMDataCollectFlag(true, 1000, false);
  ASSERT_TRUE(m.getADMDataCollectFlag());
  const std::string signalPath = dir_.file(tcplat::formatString("ADMSignalData_%d.dat", static_cast<int>(start)));
  const std::string referencePath =
      dir_.file(tcplat::formatString("ADMReferenceData_%d.dat", static_cast<int>(start)));

  struct Expected {
    int refFlag;
    std::vector<std::string> columns;
  };
  std::map<std::uint32_t, Expected> expected;  // by time stamp
  std::vector<std::uint32_t> signalTimes;
  for (int k = 0; k < 120; ++k) {
    // The interval is measured with this tick, while the rows are labelled with the sample's own
    // time stamp. Both advance by 100 ms per sample.
    fakeTick += 100;
    const bool ref = k >= 100;  // a short visit at the end: trend outputs only
    ADM_RAWINFO raw = sample(ref ? 1000.25f : 20000.0f + 37.5f * k, 13000.0f + 50.0f * k, 5000 + 100 * k);
    raw.temperature1 = 0.9f + 0.001f * k;
    m.setRawData(&raw, 0, ref, 0);
    std::vector<std::string> c = {std::to_string(raw.timeStamp), ref ? "1" : "0", f(raw.temperature1),
                                  f(m.snapIntensity), f(raw.distance), f(m.snapAfterThermal),
                                  f(m.dataRow.after2D), f(m.dataRow.afterTrend), f(m.snapAfterLinear),
                                  f(m.snapAfterLinear), f(m.dataRow.finalDistance), f(0.0f), f(0.0f), f(0.3f)};
    if (ref) {
      // After-linear and final columns still hold the last signal sample.
      c[7] = f(m.getADMDistance());
      // Time stamps rise, so the last map entry is the previous sample. During the visit this
      // passes the last signal sample's final distance from entry to entry.
      c[10] = expected.rbegin()->second.columns[10];
    } else {
      c[10] = f(m.getADMDistance());
      signalTimes.push_back(raw.timeStamp);
    }
    expected[raw.timeStamp] = Expected{ref ? 1 : 0, c};
  }
  m.setADMDataCollectFlag(false, 0, false);
  EXPECT_FALSE(m.getADMDataCollectFlag());

  std::string header;
  const auto signalRows = rows(signalPath, header);
  EXPECT_EQ(header, kHeader);
  // 100 signal samples 100 ms apart: a row once more than 1000 ms have
  // passed since the last one (or the start), i.e. every 11th sample.
  ASSERT_EQ(signalRows.size(), 9u);
  // Sample k comes (k + 1) * 100 ms after the start. 1000 ms is not yet enough, so the first row
  // is k = 10 at 1100 ms, then 21, and so on up to 98: nine rows.
  EXPECT_EQ(signalRows[0][0], std::to_string(signalTimes[10]));
  EXPECT_EQ(signalRows[1][0], std::to_string(signalTimes[21]));
  for (const auto& row : signalRows) {
    ASSERT_EQ(row.size(), 14u);
    const Expected& e = expected.at(static_cast<std::uint32_t>(std::stoul(row[0])));
    for (std::size_t c = 0; c < 14; ++c) EXPECT_EQ(row[c], e.columns[c]) << "column " << c;
    EXPECT_EQ(row[8], row[9]);  // after-RT-offset repeats after-linear
    EXPECT_NE(row[6], row[5]);  // the landform changed the distance
  }
  const auto referenceRows = rows(referencePath, header);
  EXPECT_EQ(header, kHeader);
  // All 20 reference samples are written: the interval that thins out the signal rows does not
  // apply to this file.
  ASSERT_EQ(referenceRows.size(), 20u);
  for (const auto& row : referenceRows) {
    const Expected& e = expected.at(static_cast<std::uint32_t>(std::stoul(row[0])));
    EXPECT_EQ(e.refFlag, 1);
    for (std::size_t c = 0; c < 14; ++c) EXPECT_EQ(row[c], e.columns[c]) << "column " << c;
  }
}

TEST_F(DataFileTest, RestartingCollectionClosesTheEarlierPairAndMissingFilesAreSkipped) {
  tcsupport::CurrentDirGuard cd(dir_.path());
  CADMModule m;
  m.setADMDataCollectFlag(true, 0, false);
  fakeTick += 5;
  m.setADMDataCollectFlag(true, 0, false);
  // Two starts at different ticks give two pairs of files. The sample that follows must reach the
  // second pair alone, leaving the first with just its header.
  EXPECT_EQ(dir_.entries().size(), 4u);
  fakeTick += 5;
  const ADM_RAWINFO raw = sample(10.0f);
  m.setRawData(&raw, 0, false, 0);
  m.setADMDataCollectFlag(false, 0, false);
  std::string header;
  const auto first = rows(dir_.file(tcplat::formatString("ADMSignalData_%d.dat", static_cast<int>(fakeTick - 10))), header);
  const auto second = rows(dir_.file(tcplat::formatString("ADMSignalData_%d.dat", static_cast<int>(fakeTick - 5))), header);
  EXPECT_EQ(first.size(), 0u);
  EXPECT_EQ(second.size(), 1u);

  // Files that cannot be created (a directory holds each name): collection
  // runs on without them, trend file included.
  tcsupport::TempDir blocked;
  tcsupport::CurrentDirGuard inBlocked(blocked.path());
  fakeTick += 100;
  for (const char* pattern : {"ADMSignalData_%d.dat", "ADMReferenceData_%d.dat"}) {
    // The tick must not move between here and the start of collection below, or the module would
    // ask for other names and succeed in creating its files.
    std::filesystem::create_directory(blocked.file(tcplat::formatString(pattern, static_cast<int>(fakeTick.load()))));
  }
  CADMModule n;
  n.setADMDataCollectFlag(true, 0, true);
  EXPECT_EQ(n.signalDataFile, nullptr);
  EXPECT_EQ(n.referenceDataFile, nullptr);
  fakeTick += 10;
  n.setRawData(&raw, 0, false, 0);
  n.setRawData(&raw, 0, true, 0);
  EXPECT_EQ(n.getADMDistance(), 10.0f);
  n.setADMDataCollectFlag(false, 0, false);
  // Just the two directories remain: no data file was created.
  EXPECT_EQ(blocked.entries().size(), 2u);
}

// Closes 13 windows (one source-5 point each) so that the last close fits.
void thirteenVisits(CADMModule& m) {
  for (int visit = 0; visit < 13; ++visit) {
    // Advancing the tick per visit makes the trend file's name show when the fit took place. The
    // thirteenth visit's signal sample triggers it, so the tick is still the same after this
    // function returns.
    fakeTick += 1000;
    const std::uint32_t ms = 1000000u * (visit + 1);
    ADM_RAWINFO raw = sample(1000.0f + 0.001f * visit, 16384.0f, ms);
    for (int k = 0; k < 11; ++k) m.setRawData(&raw, 0, true, 5);
    const ADM_RAWINFO signal = sample(5000.0f, 16384.0f, ms + 10);
    m.setRawData(&signal, 0, false, 0);
  }
}

TEST_F(DataFileTest, TheTrendFileListsThePointsAndTheFittedLine) {
  tcsupport::CurrentDirGuard cd(dir_.path());
  float p[8] = {1000.0f, 1.0f, 0.0f, 0, 0, 0, 0, 0};
  {
    // Requested while collection is off: no trend file.
    CADMModule m;
    m.setOpticalRefParameters(p);
    m.setADMDataCollectFlag(false, 0, true);
    thirteenVisits(m);
    ASSERT_TRUE(m.trendValid);
    EXPECT_TRUE(dir_.entries().empty());
  }
  CADMModule m;
  m.setOpticalRefParameters(p);
  // The 13 visits advance the tick by 13000 in all, far below this interval, so no signal row
  // falls due.
  m.setADMDataCollectFlag(true, 1000000, true);
  thirteenVisits(m);
  ASSERT_TRUE(m.trendValid);
  const std::string trendName = tcplat::formatString("ORTrendCalc_%d.dat", static_cast<int>(fakeTick.load()));
  const std::string bytes = tcsupport::readFile(dir_.file(trendName));
  ASSERT_FALSE(bytes.empty()) << trendName;
  std::string expected = "Frame#\t13\r\nTime\tLength\r\n";
  // All 13 points are listed, including window 0, which the table drops at this same close. The
  // file therefore shows the points as the fit used them.
  for (int s = 0; s < 13; ++s) {
    const double hours = static_cast<double>(static_cast<float>(1000000u * (s + 1)) / 3600.0f / 1000.0f);
    // The subtraction is done in float and then widened, as in the chain. Doing it in double could
    // change the printed digits.
    const double error = static_cast<double>(static_cast<float>(1000.0f + 0.001f * s) - 1000.0f);
    expected += tcplat::formatString("%f\t%f\r\n", hours, error);
  }
  expected += tcplat::formatString("%f\t%f\r\n", m.orTrendCoef0, m.orTrendCoef1);
  EXPECT_EQ(bytes, expected);
  m.setADMDataCollectFlag(false, 0, false);
}

}  // namespace
