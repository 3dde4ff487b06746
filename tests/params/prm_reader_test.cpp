// Loading PRM files: every accepted layout, every accessor against values
// computed from the file's own numbers, the checks of the load, and a failed
// load that changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "prm_test_model.h"
#include "support/test_support.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

namespace {

using prmtest::Layout;
using prmtest::PrmModel;
using ZORVIN::CPrmManager;

// Each test runs on a fresh fixture and so has its own temporary folder. Files written by one test
// are not seen by another, and the same file name can be reused throughout.
class PrmFiles : public ::testing::Test {
 protected:
  // Writing again under the default name replaces the earlier file. Tests that load twice into one
  // manager rely on this, as do checks that read tracker.prm back.
  std::wstring write(const std::string& text, const std::string& name = "tracker.prm") {
    const std::string path = dir_.file(name);
    tcsupport::writeFile(path, text);
    return tcsupport::widen(path);
  }
  // The flag given to OpenFile is taken from the same layout that rendered the text, so the two
  // agree. Tests that need a mismatch or a damaged text call OpenFile directly. The result code is
  // returned unchecked.
  int load(CPrmManager& m, const PrmModel& model, const Layout& layout = Layout()) {
    return m.OpenFile(write(prmtest::render(model, layout)).c_str(), layout.levelParamsInFile);
  }
  tcsupport::TempDir dir_;
};

// Everything the accessors hand out, for comparing two loads.
std::vector<float> snapshot(CPrmManager& m) {
  std::vector<float> v;
  // The caller must keep the tables small: this holds 32 table pairs, or the level breakpoints
  // plus their three limits, and cal holds 32 breakpoints.
  float f[64];
  int count = 0;
  auto add = [&](const float* p, int n) { v.insert(v.end(), p, p + n); };
  ZORVIN::F_VECTOR2 v2{};
  ZORVIN::F_VECTOR4 v4{};
  EXPECT_EQ(m.getCalibrationFactors(f, count), 0);
  add(f, 24);
  EXPECT_EQ(m.getAzCalibrationTable(f, count), 0);
  // The count is in pairs, so the table occupies twice as many floats.
  add(f, 2 * count);
  EXPECT_EQ(m.getElCalibrationTable(f, count), 0);
  add(f, 2 * count);
  unsigned int n = 0;
  float cal[32];
  m.getLevelXParamSize(n);
  m.getLevelXParam(f, cal);
  // The first buffer receives the raw breakpoints followed by three limits, which is why it is
  // three longer than the calibrated values.
  add(f, static_cast<int>(n) + 3);
  add(cal, static_cast<int>(n));
  m.getLevelYParamSize(n);
  m.getLevelYParam(f, cal);
  add(f, static_cast<int>(n) + 3);
  add(cal, static_cast<int>(n));
  float a = 0.0f, b = 0.0f;
  m.getLevelXParameters(a, b);
  v.push_back(a);
  v.push_back(b);
  m.getLevelYParameters(a, b);
  v.push_back(a);
  v.push_back(b);
  m.getADMDistParam(f, count);
  add(f, count);
  m.getADMIntensityParam(f, count);
  add(f, count);
  m.getADMRotCoefs(f, count);
  add(f, count);
  m.getAdmUserParam(f);
  add(f, 4);
  m.getBBCaliParam(f);
  add(f, 6);
  m.getOpticalRefParameters(f);
  add(f, 8);
  m.getRZTTolerance(f);
  add(f, 6);
  m.getADMLinearCoefs(f);
  add(f, 3);
  m.getTrackerSLimits(v4);
  add(&v4.x, 4);
  m.getStsSLimits(v4);
  add(&v4.x, 4);
  m.getMaxPhotoIntensity(v4);
  add(&v4.x, 4);
  m.getADMRefValues(v2);
  add(&v2.x, 2);
  m.getLevelLmts(v2);
  add(&v2.x, 2);
  bool flag = false;
  m.getRZTCompSlopeValues(flag, a, b);
  v.push_back(flag ? 1.0f : 0.0f);
  v.push_back(a);
  v.push_back(b);
  // Narrowed to float to fit the vector, so a difference below float precision would go unnoticed
  // here. The accessor test compares the double itself.
  v.push_back(static_cast<float>(m.getCTE()));
  m.getPRMFileVersionNumber(a);
  v.push_back(a);
  return v;
}

// Expected values are worked out from the model's numbers and compared exactly, without a
// tolerance, so the order of operations and the float or double type of each conversion matter.
TEST_F(PrmFiles, EveryAccessorHandsOutTheFileValuesAndTheDerivedOnes) {
  const PrmModel model;
  CPrmManager m;
  ASSERT_EQ(load(m, model), ZORVIN::kResultOk);
  // P(n, k) is value k, counted from zero, of fixed line n.
  auto P = [&](int n, int k) { return model.values[n][k]; };

  float f[32];
  int count = 0;
  ASSERT_EQ(m.getCalibrationFactors(f, count), 0);
  EXPECT_EQ(count, 24);
  const float expectedFactors[24] = {
      P(27, 1), P(27, 2), P(15, 0), prmtest::radians(P(21, 0)), P(27, 4), P(27, 5),
      prmtest::radians(P(27, 7)), -P(16, 0) * P(24, 1), -P(16, 1) * P(24, 3),
      -P(16, 2) * P(25, 1), -P(16, 3) * P(25, 3), P(27, 3), P(27, 6), P(27, 8), P(27, 0),
      P(31, 0), P(31, 1), P(31, 2), P(31, 3), P(31, 4), P(31, 5), P(27, 10),
      prmtest::radians(P(32, 0)), prmtest::radians(P(27, 9))};
  for (int i = 0; i < 24; ++i) EXPECT_EQ(f[i], expectedFactors[i]) << "factor " << i;

  float version = 0.0f;
  EXPECT_EQ(m.getPRMFileVersionNumber(version), 0);
  EXPECT_EQ(version, 2.5f);
  wchar_t device[16];
  EXPECT_EQ(m.getDevNumber(device), 0);
  EXPECT_EQ(std::wstring(device), L"DEV0042");

  ZORVIN::F_VECTOR2 v2{};
  ZORVIN::F_VECTOR4 v4{};
  m.getPosCriteria(v2);
  EXPECT_EQ(v2.x, P(14, 0));
  EXPECT_EQ(v2.y, P(14, 1));
  // The same two numbers as getPosCriteria, with the components exchanged.
  m.getInPos(v2);
  EXPECT_EQ(v2.x, P(14, 1));
  EXPECT_EQ(v2.y, P(14, 0));
  float value = 0.0f;
  m.getT2V(value);
  EXPECT_EQ(value, P(15, 0));
  m.getTrackThreshold(value);
  EXPECT_EQ(value, P(15, 1));
  m.getTrackerSLimits(v4);
  EXPECT_EQ(v4.w, P(19, 3));
  m.getStsSLimits(v4);
  EXPECT_EQ(v4.x, P(20, 0));
  m.getMaxPhotoIntensity(v4);
  EXPECT_EQ(v4.z, P(17, 2));
  m.getPhotoFactor(v2);
  EXPECT_EQ(v2.x, P(24, 1));
  EXPECT_EQ(v2.y, P(24, 3));
  m.getPhotoFactors(v4);
  EXPECT_EQ(v4.x, P(16, 0));
  EXPECT_EQ(v4.y, P(16, 1));
  EXPECT_EQ(v4.z, P(24, 1));
  EXPECT_EQ(v4.w, P(24, 3));
  m.getHomeAngleOffset(v2, 0);
  EXPECT_EQ(v2.x, -P(13, 1));
  EXPECT_EQ(v2.y, -P(13, 0));

  // Home positions: floats widened, differences in double.
  const double third1 = static_cast<double>(P(28, 1)) - static_cast<double>(P(38, 4));
  const double third2 = static_cast<double>(P(28, 1)) - static_cast<double>(P(38, 5));
  const float expectedHomes[3][3] = {{0.0f, P(28, 0), P(28, 1)},
                                     {P(37, 2), P(37, 3), static_cast<float>(third1)},
                                     {P(37, 4), P(37, 5), static_cast<float>(third2)}};
  ZORVIN::POLAR_REF homes[3];
  EXPECT_EQ(m.getHomePosition(homes, count), 0);
  EXPECT_EQ(count, 3);
  for (int i = 0; i < 3; ++i) {
    ZORVIN::POLAR_REF polar{};
    ZORVIN::CARTESIAN_REF cartesian{};
    EXPECT_EQ(m.getHomePosition(polar, i), 0);
    EXPECT_EQ(m.getHomePosition(cartesian, i), 0);
    EXPECT_EQ(m.getHomeAngles(v2, i), 0);
    // All four ways of reading a home are brought into one order. getHomeAngles returns the second
    // coordinate in x and the first in y, so they are exchanged here. It has no third coordinate,
    // so the expected one is filled in and that single comparison says nothing.
    const float got[4][3] = {{polar.first, polar.second, polar.third},
                             {cartesian.first, cartesian.second, cartesian.third},
                             {homes[i].first, homes[i].second, homes[i].third},
                             {v2.y, v2.x, expectedHomes[i][2]}};
    for (const auto& triple : got) {
      for (int c = 0; c < 3; ++c) EXPECT_EQ(triple[c], expectedHomes[i][c]) << i << "," << c;
    }
  }

  ASSERT_EQ(m.getAzCalibrationTable(f, count), 0);
  ASSERT_EQ(count, 5);
  // Compares the bytes of all ten floats, which is stricter than equality: a zero with the wrong
  // sign would also fail.
  EXPECT_EQ(0, std::memcmp(f, model.az.data(), model.az.size() * sizeof(float)));
  int size = 0;
  m.getElParamSize(size);
  EXPECT_EQ(size, 3);
  m.getElParam(f);
  EXPECT_EQ(0, std::memcmp(f, model.el.data(), model.el.size() * sizeof(float)));

  unsigned int n = 0;
  float raw[16], calibrated[16];
  m.getLevelXParamSize(n);
  ASSERT_EQ(n, 4u);
  m.getLevelXParam(raw, calibrated);
  for (unsigned i = 0; i < n; ++i) {
    EXPECT_EQ(raw[i], model.levelX.raw[i]);
    EXPECT_EQ(calibrated[i], model.levelX.calibrated[i]);
  }
  // The limits follow directly after the breakpoints, here at raw[4] to raw[6], so a caller's
  // buffer needs room for n + 3 floats.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(raw[n + k], model.levelX.limits[k]);
  float first = 0.0f, second = 0.0f;
  m.getLevelXParameters(first, second);
  EXPECT_EQ(first, 0.5f);
  EXPECT_EQ(second, -0.25f);
  m.getLevelYParameters(first, second);
  EXPECT_EQ(first, 0.125f);
  EXPECT_EQ(second, 0.75f);
  // Limits +-20000 counts with scale 100 and a rising calibration.
  m.getLevelLmts(v2);
  EXPECT_EQ(v2.x, -200.0f);
  EXPECT_EQ(v2.y, 200.0f);
  EXPECT_TRUE(m.IsLevelCalibrated());

  float reset[3];
  m.getResetDistance(reset, count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(reset[2], -P(27, 0));
  m.getRZTTolerance(f);
  const int tolerance[6] = {3, 6, 7, 8, 9, 10};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f[i], P(27, tolerance[i]));
  bool flag = false;
  m.getRZTCompSlopeValues(flag, first, second);
  EXPECT_TRUE(flag);
  EXPECT_EQ(first, 0.5f);
  EXPECT_EQ(second, -0.25f);
  // Exact equality with a double literal means the number has to be parsed as a double. Passing
  // through float would change it.
  EXPECT_EQ(m.getCTE(), 0.0000115);
  EXPECT_EQ(m.getJogOffset(), P(39, 4));
  double jog = 0.0;
  m.getVirtualLLevelOffset(&jog);
  // The same file value as getJogOffset, widened to double.
  EXPECT_EQ(jog, static_cast<double>(P(39, 4)));
  m.getKXBirdbathOffset(value);
  // This is also the third coordinate of home 0, so the two accessors share one source.
  EXPECT_EQ(value, P(28, 1));

  m.getADMDistParam(f, count);
  ASSERT_EQ(count, 14);
  const float dist[14] = {P(37, 0), P(37, 1), P(38, 0), P(38, 1), P(38, 2), P(38, 3), P(39, 0),
                          P(39, 1), P(39, 2), P(39, 3), P(40, 0), P(40, 1), P(40, 2), P(40, 3)};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(f[i], dist[i]) << i;
  m.getADMIntensityParam(f, count);
  ASSERT_EQ(count, 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(f[i], P(44 + i / 4, i % 4));
  m.getADMRotCoefs(f, count);
  ASSERT_EQ(count, 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f[i], P(41, i));

  // Line 50 holds the user parameters 3, 2, 1, 0.
  m.getADMLinearParam(first, second);
  EXPECT_EQ(first, P(50, 2));
  EXPECT_EQ(second, P(50, 3));
  m.getADMTempThreshold(value);
  EXPECT_EQ(value, P(50, 1));
  EXPECT_EQ(m.getABCInitialOffset(), P(50, 0));
  m.getAdmUserParam(f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f[i], P(50, 3 - i));
  m.getADMLinearCoefs(f);
  EXPECT_EQ(f[0], P(50, 2));
  // The file stores the second and third coefficients as differences from the first, and the
  // accessor returns the sums.
  EXPECT_EQ(f[1], P(50, 2) + P(39, 5));
  EXPECT_EQ(f[2], P(50, 2) + P(40, 5));

  m.getADMThermRateBK(value);
  EXPECT_EQ(value, P(51, 0));
  m.getADMMaxWaitTime(value);
  EXPECT_EQ(value, P(51, 1));
  m.getThermalFactors(first, second);
  EXPECT_EQ(first, P(51, 2));
  EXPECT_EQ(second, P(51, 3));
  m.getADMJogOffset(v2);
  EXPECT_EQ(v2.x, P(48, 0));
  EXPECT_EQ(v2.y, P(48, 1));
  EXPECT_EQ(m.getAdmTargetOffset(), P(49, 0));
  m.getIntnBreakpts(first, second);
  EXPECT_EQ(first, P(43, 0));
  EXPECT_EQ(second, P(43, 1));
  m.admCutoffIntensity(value);
  // The accessor adds a fixed 0.15 in float to the file's value. Computing the expectation in
  // double could miss exact equality.
  EXPECT_EQ(value, P(40, 4) + 0.15f);
  ZORVIN::F_VECTOR2 criteria{};
  m.getADMRefValues(v2);
  m.getADMRefCriteria(criteria);
  EXPECT_EQ(v2.x, P(40, 0));
  EXPECT_EQ(v2.y, P(40, 1));
  EXPECT_EQ(criteria.x, v2.x);
  EXPECT_EQ(criteria.y, v2.y);

  // Birdbath calibration: temperature, coefficient interleaved.
  m.getBBCaliParam(f);
  const float bb[6] = {P(52, 0), P(52, 3), P(52, 1), P(52, 4), P(52, 2), P(52, 5)};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f[i], bb[i]) << i;
  m.getOpticalRefParameters(f);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(f[i], P(53, i));

  wchar_t name[255];
  EXPECT_EQ(m.getFileName(name), 0);
  EXPECT_EQ(std::wstring(name), tcsupport::widen(dir_.file("tracker.prm")));
}

struct LayoutCase {
  const char* name;
  Layout layout;
};

// One model is rendered in several ways, each into a new manager so that nothing carries over from
// the reference load. The snapshots must match exactly.
TEST_F(PrmFiles, EveryAcceptedLayoutLoadsTheSameValues) {
  const PrmModel model;
  CPrmManager reference;
  ASSERT_EQ(load(reference, model), 0);
  const std::vector<float> expected = snapshot(reference);

  Layout joined;
  joined.joined = true;
  Layout lfOnly;
  lfOnly.crlf = false;
  Layout counts;  // 5 and 3 pairs, 4 and 2 breakpoints in other bases
  counts.countText[0] = "05";
  counts.countText[1] = "0x3";
  counts.countText[2] = "0X4";
  counts.countText[3] = "+02";
  const LayoutCase cases[] = {{"joined by single blanks", joined},
                              {"LF line ends", lfOnly},
                              {"octal and hexadecimal counts", counts}};
  for (const LayoutCase& c : cases) {
    CPrmManager m;
    ASSERT_EQ(load(m, model, c.layout), 0) << c.name;
    EXPECT_EQ(snapshot(m), expected) << c.name;
  }
}

// The azimuth table has eight pairs and its count is written as 010. Read as decimal ten, it would
// take the four numbers after the table as two more pairs and shift everything that follows.
TEST_F(PrmFiles, OctalCountLineReadsAsEight) {
  PrmModel model;
  model.az.clear();
  for (int i = 0; i < 8; ++i) {
    model.az.push_back(i * 45.0f);
    model.az.push_back(i / 8.0f);
  }
  Layout layout;
  layout.countText[0] = "010";
  CPrmManager m;
  ASSERT_EQ(load(m, model, layout), 0);
  int count = 0;
  m.getAzParamSize(count);
  EXPECT_EQ(count, 8);
  float table[16];
  m.getAzParam(table);
  // Index 15 is the second number of the eighth pair, the last value of the table.
  EXPECT_EQ(table[15], 7 / 8.0f);
}

// Two loads go into one manager. The second file has no parameter pairs, so the accessors must
// still answer with those of the first.
TEST_F(PrmFiles, LevelTailsWithoutParametersKeepThePreviousPairs) {
  PrmModel model;
  CPrmManager m;
  ASSERT_EQ(load(m, model), 0);  // pairs (0.5, -0.25) and (0.125, 0.75)

  model.levelX.parameters[0] = 9.0f;  // not in a three-value tail
  // This change is in both tail forms, so finding 64 afterwards proves that the second load took
  // effect and the old pairs were not kept because of a refused load.
  model.levelX.limits[2] = 64.0f;
  Layout threeValueTails;
  threeValueTails.levelParamsInFile = false;
  ASSERT_EQ(load(m, model, threeValueTails), 0);
  float first = 0.0f, second = 0.0f;
  m.getLevelXParameters(first, second);
  EXPECT_EQ(first, 0.5f);
  EXPECT_EQ(second, -0.25f);
  float raw[8], calibrated[4];
  m.getLevelXParam(raw, calibrated);
  // With four breakpoints the limits occupy raw[4] to raw[6], and this is the third of them.
  EXPECT_EQ(raw[6], 64.0f);
}

// A count of zero is valid for level Y only in the sense that its breakpoints are absent: the
// limits and the parameter pair must still be consumed. For level X a count of zero fails the
// load, as the next test shows.
TEST_F(PrmFiles, LevelYTableMayBeEmptyButItsTailIsStillRead) {
  PrmModel model;
  model.levelY.raw.clear();
  model.levelY.calibrated.clear();
  CPrmManager m;
  ASSERT_EQ(load(m, model), 0);
  unsigned int n = 7;
  m.getLevelYParamSize(n);
  EXPECT_EQ(n, 0u);
  // With no breakpoints the three limits start at raw[0], so three floats are enough, and the
  // calibrated buffer receives no breakpoint.
  float raw[3], calibrated[1];
  m.getLevelYParam(raw, calibrated);
  EXPECT_EQ(raw[2], 50.0f);
  float first = 0.0f, second = 0.0f;
  m.getLevelYParameters(first, second);
  EXPECT_EQ(second, 0.75f);
}

TEST_F(PrmFiles, TableCountsOutsideTheirRangeFailTheLoad) {
  // Table 0 is azimuth, 1 elevation, 2 level X and 3 level Y. Only the count text is altered and
  // the table data stays. Zero is not listed for level Y because it is accepted there, and "x"
  // stands for a count that is no number at all.
  struct Case {
    int table;
    const char* count;
  } const cases[] = {{0, "0"}, {1, "32001"}, {2, "0"}, {2, "32001"}, {2, "-1"},
                     {3, "-1"}, {3, "32001"}, {0, "x"}};
  for (const Case& c : cases) {
    Layout layout;
    layout.countText[c.table] = c.count;
    CPrmManager m;
    EXPECT_EQ(load(m, PrmModel(), layout), ZORVIN::kResultNotLoaded)
        << "table " << c.table << " count " << c.count;
    float version = 0.0f;
    // A first load that fails leaves the manager unloaded, even though the version precedes the
    // bad count in the file.
    EXPECT_EQ(m.getPRMFileVersionNumber(version), ZORVIN::kResultNotLoaded);
  }
}

TEST_F(PrmFiles, BirdbathCalibrationValuesOutsideTheirRangeAreReplaced) {
  PrmModel model;
  const float line52[6] = {25.0f, -30.0f, 95.0f, 0.01f, -0.001f, 0.5f};
  std::copy(line52, line52 + 6, model.values[52]);
  CPrmManager m;
  ASSERT_EQ(load(m, model), 0);
  float bb[6];
  m.getBBCaliParam(bb);
  const float expected[6] = {25.0f, 0.01f, -20.0f, 0.0f, 80.0f, 0.0f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(bb[i], expected[i]) << i;
}

TEST_F(PrmFiles, FileEndingAfterLine51GetsTheDefaultsOfTheLastLines) {
  const PrmModel model;
  std::string text = prmtest::render(model);
  // Cut after line 51: header 4, lines 1-41, tables, lines 42-51.
  const std::string line52 = prmtest::format("%f", model.values[52][0]) + "\t";
  text.erase(text.find(line52));
  CPrmManager m;
  ASSERT_EQ(m.OpenFile(write(text).c_str(), true), 0);
  float bb[6], optical[8];
  m.getBBCaliParam(bb);
  m.getOpticalRefParameters(optical);
  // Missing temperatures default to 80 and missing coefficients to zero.
  const float expected[6] = {80.0f, 0.0f, 80.0f, 0.0f, 80.0f, 0.0f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(bb[i], expected[i]);
  for (float v : optical) EXPECT_EQ(v, 0.0f);
  // These start with values other than the expected ones, so the false flag must have been written
  // by the accessor. With no tagged section in the file, the flag is off and the CTE is zero.
  bool flag = true;
  float first = 1.0f, second = 1.0f;
  m.getRZTCompSlopeValues(flag, first, second);
  EXPECT_FALSE(flag);
  EXPECT_EQ(m.getCTE(), 0.0);
}

// A slope of 5e6 is out of range and becomes zero by itself: the second slope on the same tag
// stays 12.5 and the flag still reports that the tag was found. Unknown tags are passed over with
// or without a value, and a tab may separate a tag from its number.
TEST_F(PrmFiles, TaggedSectionSlopeOutOfRangeBecomesZeroAndUnknownTagsAreSkipped) {
  PrmModel model;
  model.tagged = {"[other] 7", "[rztslope] 5e6 12.5", "[unknown]", "[cte]\t-2.5e-6"};
  CPrmManager m;
  ASSERT_EQ(load(m, model), 0);
  bool flag = false;
  float first = 1.0f, second = 0.0f;
  m.getRZTCompSlopeValues(flag, first, second);
  EXPECT_TRUE(flag);
  EXPECT_EQ(first, 0.0f);
  EXPECT_EQ(second, 12.5f);
  EXPECT_EQ(m.getCTE(), -2.5e-6);
}

// Zero and near-zero entries count as unset. The reference values then become 0.25 and 0.1, the
// thermal rate 0.03 and the wait time 1. The replacement belongs to the individual accessor's
// value, not to the file value, which other accessors may share.
TEST_F(PrmFiles, UnsetValuesGetTheirDefaultsInMemory) {
  PrmModel model;
  model.values[40][0] = 0.0f;
  model.values[40][1] = 1e-21f;
  model.values[51][0] = 0.0f;
  model.values[51][1] = -1e-22f;
  CPrmManager m;
  ASSERT_EQ(load(m, model), 0);
  ZORVIN::F_VECTOR2 reference{};
  m.getADMRefValues(reference);
  EXPECT_EQ(reference.x, 0.25f);
  EXPECT_EQ(reference.y, 0.1f);
  float dist[14];
  int count = 0;
  m.getADMDistParam(dist, count);
  EXPECT_EQ(dist[10], 0.0f);  // the distance term keeps the file's value
  float value = 0.0f;
  m.getADMThermRateBK(value);
  EXPECT_EQ(value, 0.03f);
  m.getADMMaxWaitTime(value);
  EXPECT_EQ(value, 1.0f);
}

TEST_F(PrmFiles, MalformedValueKeepsThePreviousLoadsValues) {
  PrmModel model;
  CPrmManager m;
  ASSERT_EQ(load(m, model), 0);
  // Line 49 is not a number: it and every value after it (the reader cannot
  // get past it) keep what the previous load read; line 53 becomes 0, and
  // the tagged section is still found.
  model.values[49][0] = 123.0f;
  model.values[50][0] = 7.0f;
  std::string text = prmtest::render(model);
  text.replace(text.find(prmtest::format("%f", 123.0f)), 10, "oops      ");
  ASSERT_EQ(m.OpenFile(write(text).c_str(), true), 0);
  EXPECT_EQ(m.getAdmTargetOffset(), 49.0f);
  EXPECT_EQ(m.getABCInitialOffset(), 50.0f);
  float optical[8];
  m.getOpticalRefParameters(optical);
  EXPECT_EQ(optical[0], 0.0f);
  EXPECT_EQ(m.getCTE(), 0.0000115);
}

// Only the leading number of the token counts: "1.25beta" gives 1.25, and "V2.5" gives 0 because
// it starts with a letter. Neither makes the load fail.
TEST_F(PrmFiles, HeaderVersionConvertsLikeAtof) {
  const struct {
    const char* token;
    float version;
  } cases[] = {{"2.50", 2.5f}, {"3", 3.0f}, {"V2.5", 0.0f}, {"1.25beta", 1.25f}};
  for (const auto& c : cases) {
    PrmModel model;
    model.header[0] = c.token;
    CPrmManager m;
    ASSERT_EQ(load(m, model), 0) << c.token;
    float version = -1.0f;
    m.getPRMFileVersionNumber(version);
    EXPECT_EQ(version, c.version) << c.token;
  }
}

// A header token longer than usual must not be split, or its remainder would be read as the next
// token and shift all that follows. The azimuth count checked at the end depends on that
// alignment.
TEST_F(PrmFiles, LongHeaderTokensAreKeptWhole) {
  PrmModel model;
  model.header[1] = std::string(400, 'c');
  model.header[2] = "DEVICE-NUMBER-LONGER-THAN-FIFTEEN";
  CPrmManager m;
  ASSERT_EQ(load(m, model), 0);
  wchar_t device[16];
  // Filling the buffer with a visible character means that the shortened name ends properly only
  // if the accessor writes its own terminator, here at index 15 after fifteen characters.
  std::fill(device, device + 16, L'#');
  ASSERT_EQ(m.getDevNumber(device), 0);
  EXPECT_EQ(std::wstring(device), L"DEVICE-NUMBER-L");  // cut to the caller's 16
  float table[10];
  int count = 0;
  EXPECT_EQ(m.getAzCalibrationTable(table, count), 0);
  EXPECT_EQ(count, 5);
}

TEST_F(PrmFiles, FailedLoadChangesNothing) {
  const PrmModel model;
  CPrmManager m;
  ASSERT_EQ(load(m, model), 0);
  const std::vector<float> before = snapshot(m);

  PrmModel other;
  other.values[27][1] = 99.0f;
  other.header[2] = "OTHER";
  Layout badLevelCount;
  badLevelCount.levelParamsInFile = false;
  badLevelCount.countText[2] = "0";
  const std::wstring otherPath = write(prmtest::render(other, badLevelCount), "other.prm");
  EXPECT_EQ(m.OpenFile(otherPath.c_str(), false), ZORVIN::kResultNotLoaded);
  EXPECT_EQ(m.OpenFile(write("", "empty.prm").c_str(), false), ZORVIN::kResultNotLoaded);
  EXPECT_EQ(m.OpenFile(tcsupport::widen(dir_.file("missing.prm")).c_str(), false),
            ZORVIN::kResultFileOpenFailed);
  // A folder counts as a file that cannot be opened, while the empty file above opens and is then
  // refused as not loaded.
  EXPECT_EQ(m.OpenFile(tcsupport::widen(dir_.path()).c_str(), false),
            ZORVIN::kResultFileOpenFailed);
  EXPECT_EQ(m.OpenFile(nullptr, false), ZORVIN::kResultFileOpenFailed);

  EXPECT_EQ(snapshot(m), before);
  wchar_t name[255];
  m.getFileName(name);
  EXPECT_EQ(std::wstring(name), tcsupport::widen(dir_.file("tracker.prm")));
  wchar_t device[16];
  m.getDevNumber(device);
  EXPECT_EQ(std::wstring(device), L"DEV0042");
  // The level tail layout of the good load is still the one a rewrite uses.
  EXPECT_EQ(m.setLevelXParameters(0.5f, -0.25f), 0);
  EXPECT_EQ(tcsupport::readFile(dir_.file("tracker.prm")), prmtest::render(model));
}

// All outputs start at 42 or another marker. Because a refused call may not write anything, the
// same variable can serve many calls and even be passed twice in one call, and one check at the
// end covers them all.
TEST_F(PrmFiles, NewManagerAnswersNotLoadedAndWritesNothing) {
  CPrmManager m;
  float f[32] = {};
  f[0] = 42.0f;
  int count = 42;
  unsigned int n = 42;
  float value = 42.0f;
  ZORVIN::F_VECTOR2 v2{42.0f, 42.0f};
  ZORVIN::F_VECTOR4 v4{42.0f, 42.0f, 42.0f, 42.0f};
  ZORVIN::POLAR_REF polar{42.0f, 42.0f, 42.0f};
  ZORVIN::CARTESIAN_REF cartesian{42.0f, 42.0f, 42.0f};
  double jog = 42.0;
  bool flag = true;
  wchar_t text[255] = {L'#'};
  // Calls in a braced list run from left to right, so the number printed on a failure is the
  // position of the call in this list.
  const int results[] = {
      m.getDevNumber(text), m.getPRMFileVersionNumber(value), m.getPosCriteria(v2),
      m.getInPos(v2), m.getT2V(value), m.getTrackThreshold(value), m.getTrackerSLimits(v4),
      m.getStsSLimits(v4), m.getMaxPhotoIntensity(v4), m.getPhotoFactor(v2),
      m.getPhotoFactors(v4), m.getHomeAngleOffset(v2, 0), m.setHomeAngleOffset(v2, 0),
      m.getHomeAngles(v2, 0), m.getHomePosition(polar, 0), m.getHomePosition(cartesian, 0),
      m.getCalibrationFactors(f, count), m.getAzCalibrationTable(f, count), m.getAzParam(f),
      m.getAzParamSize(count), m.getElCalibrationTable(f, count), m.getElParam(f),
      m.getElParamSize(count), m.getLevelXParam(f, f), m.getLevelXParamSize(n),
      m.getLevelYParam(f, f), m.getLevelYParamSize(n), m.getLevelLmts(v2),
      m.getResetDistance(f, count), m.getRZTTolerance(f), m.getRZTCompSlopeValues(flag, value, value),
      m.setRZTCompSlopeValues(true, 1.0f, 1.0f), m.getVirtualLLevelOffset(&jog),
      m.getADMDistParam(f, count), m.getADMIntensityParam(f, count), m.getADMRotCoefs(f, count),
      m.getADMLinearParam(value, value), m.getADMLinearCoefs(f), m.getADMTempThreshold(value),
      m.getADMThermRateBK(value), m.getADMMaxWaitTime(value), m.getThermalFactors(value, value),
      m.getIntnBreakpts(value, value), m.admCutoffIntensity(value), m.getADMRefValues(v2),
      m.getADMRefCriteria(v2), m.getADMPiecewisePolyfitSize(count),
      m.getADMPiecewisePolyfitFactors(f, f), m.updateOnePointRZT(f), m.DefaultRZTRecovery(),
      m.updateAdmUserParam(f), m.updateBirdBathCalib(1.0f, 0), m.updateBirdBathCalibTemp(1.0f, 0),
      m.setLevelXParameters(1.0f, 1.0f), m.setLevelYParameters(1.0f, 1.0f),
      m.setKXBirdbathOffset(1.0f)};
  for (std::size_t i = 0; i < sizeof results / sizeof results[0]; ++i) {
    EXPECT_EQ(results[i], ZORVIN::kResultNotLoaded) << "call " << i;
  }
  EXPECT_EQ(f[0], 42.0f);
  EXPECT_EQ(count, 42);
  EXPECT_EQ(n, 42u);
  EXPECT_EQ(value, 42.0f);
  EXPECT_EQ(v2.x, 42.0f);
  EXPECT_EQ(v4.w, 42.0f);
  EXPECT_EQ(polar.first, 42.0f);
  EXPECT_EQ(cartesian.third, 42.0f);
  EXPECT_EQ(jog, 42.0);
  EXPECT_TRUE(flag);
  EXPECT_EQ(text[0], L'#');

  // The accessors from here on do not report an unloaded manager: they answer with a default
  // instead, so callers cannot use them to tell whether a file is loaded.
  EXPECT_EQ(m.getJogOffset(), 0.0f);
  EXPECT_TRUE(m.IsLevelCalibrated());
  ZORVIN::POLAR_REF homes[3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  // The array overload succeeds with three zero positions, although the overloads that select one
  // position answer not loaded. The ones in the array show that it was written.
  EXPECT_EQ(m.getHomePosition(homes, count), 0);
  EXPECT_EQ(count, 3);
  for (const auto& h : homes) EXPECT_EQ(h.first + h.second + h.third, 0.0f);
  EXPECT_EQ(m.getHomePosition(static_cast<ZORVIN::POLAR_REF*>(nullptr), count),
            ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(m.getFileName(text), 0);
  EXPECT_EQ(text[0], L'\0');
}

// Most accessors answer with the null buffer code, while the birdbath and optical reference ones
// use the invalid argument code. Where there are two buffers, one null is enough for refusal.
TEST_F(PrmFiles, NullBuffersAreRefusedWithTheirCodes) {
  CPrmManager m;
  ASSERT_EQ(load(m, PrmModel()), 0);
  int count = 0;
  float f[32];
  EXPECT_EQ(m.getFileName(nullptr), ZORVIN::kResultNullBuffer);
  EXPECT_EQ(m.getCalibrationFactors(nullptr, count), ZORVIN::kResultNullBuffer);
  EXPECT_EQ(m.getAzCalibrationTable(nullptr, count), ZORVIN::kResultNullBuffer);
  EXPECT_EQ(m.getElCalibrationTable(nullptr, count), ZORVIN::kResultNullBuffer);
  EXPECT_EQ(m.getLevelXParam(f, nullptr), ZORVIN::kResultNullBuffer);
  EXPECT_EQ(m.getLevelYParam(nullptr, f), ZORVIN::kResultNullBuffer);
  EXPECT_EQ(m.getVirtualLLevelOffset(nullptr), ZORVIN::kResultNullBuffer);
  EXPECT_EQ(m.getADMDistParam(nullptr, count), ZORVIN::kResultNullBuffer);
  EXPECT_EQ(m.getADMIntensityParam(nullptr, count), ZORVIN::kResultNullBuffer);
  EXPECT_EQ(m.getADMRotCoefs(nullptr, count), ZORVIN::kResultNullBuffer);
  // The null check comes before any complaint about the absent spline data, since no spline file
  // was opened here.
  EXPECT_EQ(m.getADMPiecewisePolyfitFactors(f, nullptr), ZORVIN::kResultNullBuffer);
  EXPECT_EQ(m.getBBCaliParam(nullptr), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(m.getOpticalRefParameters(nullptr), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(m.setOpticalRefParameters(nullptr), ZORVIN::kResultInvalidArgument);
  ZORVIN::F_VECTOR2 v2{};
  // Homes are numbered 0 to 2, so 3 is the first index out of range.
  EXPECT_EQ(m.getHomeAngles(v2, 3), ZORVIN::kResultInvalidArgument);
  // The refused calls that also take a count must leave it unwritten.
  EXPECT_EQ(count, 0);
}

TEST_F(PrmFiles, FileNameThatDoesNotFitTheCallersBufferIsNotCopied) {
  // The caller's buffer holds 255 characters with the terminator: a name of
  // 254 is copied, one of 255 is not. Both stay within the path limit of
  // Windows' narrow file calls.
  const std::size_t folderLength = dir_.file("").size();
  // The name length below is an unsigned subtraction. With a folder shorter than 200 characters at
  // least 51 are left for the name, since 254 - 199 - 4 = 51, so it cannot wrap around.
  ASSERT_LT(folderLength, 200u) << "temporary folder too deep for the case";
  for (const std::size_t length : {std::size_t{254}, std::size_t{255}}) {
    // The padding makes the whole path exactly as long as wanted: a folder part of 40 characters
    // gets 210 letters and the four of ".prm" to reach 254.
    const std::string path = dir_.file(std::string(length - folderLength - 4, 'n') + ".prm");
    ASSERT_EQ(path.size(), length);
    tcsupport::writeFile(path, prmtest::render(PrmModel()));
    CPrmManager m;
    // The load must succeed for both lengths. Only handing the name out is limited, not keeping
    // it.
    ASSERT_EQ(m.OpenFile(tcsupport::widen(path).c_str(), true), 0) << length;
    wchar_t name[255];
    name[0] = L'#';
    if (length < 255) {
      EXPECT_EQ(m.getFileName(name), 0);
      EXPECT_EQ(std::wstring(name), tcsupport::widen(path));
    } else {
      EXPECT_EQ(m.getFileName(name), ZORVIN::kResultFileNameCopyFailed);
      EXPECT_EQ(name[0], L'#');
    }
  }
}

// The setter negates x alone and leaves the order, so (1, 2) reads back as (-1, 2). Writing back a
// value just read therefore flips the sign of x.
TEST_F(PrmFiles, HomeAngleOffsetSetterNegatesTheFirstComponent) {
  CPrmManager m;
  ASSERT_EQ(load(m, PrmModel()), 0);
  EXPECT_EQ(m.setHomeAngleOffset({1.0f, 2.0f}, 0), 0);
  ZORVIN::F_VECTOR2 v{};
  EXPECT_EQ(m.getHomeAngleOffset(v, 0), 0);
  EXPECT_EQ(v.x, -1.0f);
  EXPECT_EQ(v.y, 2.0f);
}

// After Destroy the manager answers like a new one, including true from IsLevelCalibrated, and the
// same object can load again.
TEST_F(PrmFiles, DestroyReturnsToTheUnloadedState) {
  CPrmManager m;
  ASSERT_EQ(load(m, PrmModel()), 0);
  m.SetPsdGainParams(1.0f, 2.0f, 3.0f);
  m.Destroy();
  float value = 0.0f;
  EXPECT_EQ(m.getT2V(value), ZORVIN::kResultNotLoaded);
  int count = 0;
  EXPECT_EQ(m.getAzParamSize(count), ZORVIN::kResultNotLoaded);
  EXPECT_TRUE(m.IsLevelCalibrated());
  ASSERT_EQ(load(m, PrmModel()), 0);
  EXPECT_EQ(m.getAzParamSize(count), 0);
  EXPECT_EQ(count, 5);
}

}  // namespace

// Limits above 10000 in magnitude are raw counts and are divided by the scale. A falling
// calibration also flips their sign, and the result is put in ascending order. For -15000 and
// 12000 with scale 50, rising gives -300 and 240, and falling gives -240 and 300. Otherwise the
// limits are only ordered, as with 9000 and -20000. Exactly 10000 does not exceed the bound, so
// the last case stays unscaled too.
TEST_F(PrmFiles, LevelLimitsInCountsAreScaledInTheCalibrationsDirection) {
  const struct {
    float lo, hi, scale;
    bool rising;
    float expectedLo, expectedHi;
  } cases[] = {
      {20000.0f, -20000.0f, 100.0f, false, -200.0f, 200.0f},
      {20000.0f, -20000.0f, 100.0f, true, -200.0f, 200.0f},
      {-15000.0f, 12000.0f, 50.0f, true, -300.0f, 240.0f},
      {-15000.0f, 12000.0f, 50.0f, false, -240.0f, 300.0f},
      // Both must exceed 10000 to count as raw counts.
      {9000.0f, -20000.0f, 100.0f, false, -20000.0f, 9000.0f},
      {10000.0f, -10500.0f, 100.0f, true, -10500.0f, 10000.0f},
  };
  for (const auto& c : cases) {
    PrmModel model;
    model.levelX.limits[0] = c.lo;
    model.levelX.limits[1] = c.hi;
    model.levelX.limits[2] = c.scale;
    // Reversing only the calibrated side while the raw breakpoints keep their order turns the
    // rising curve into a falling one.
    if (!c.rising) std::reverse(model.levelX.calibrated.begin(), model.levelX.calibrated.end());
    CPrmManager m;
    ASSERT_EQ(load(m, model), 0);
    ZORVIN::F_VECTOR2 limits{};
    EXPECT_EQ(m.getLevelLmts(limits), 0);
    EXPECT_EQ(limits.x, c.expectedLo) << c.lo << " " << c.hi << " " << c.rising;
    EXPECT_EQ(limits.y, c.expectedHi) << c.lo << " " << c.hi << " " << c.rising;
  }
}

// One breakpoint defines no slope and reports uncalibrated, while two are enough. The file itself
// loads in both cases.
TEST_F(PrmFiles, LevelTableOfOneBreakpointIsNotACalibration) {
  for (const std::size_t n : {std::size_t{1}, std::size_t{2}}) {
    PrmModel model;
    // Raw and calibrated values are cut to the same length so that the table stays in matching
    // pairs.
    model.levelX.raw.resize(n);
    model.levelX.calibrated.resize(n);
    CPrmManager m;
    ASSERT_EQ(load(m, model), 0);
    EXPECT_EQ(m.IsLevelCalibrated(), n != 1) << n;
  }
}
