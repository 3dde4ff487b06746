// Field compensation updates: the kinematic block, RZT results, slopes and
// the sensor tables.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/tracker/tracker_probe.h"
#include "trackercomp/result_codes.h"

namespace {

using trackertest::ProbeTracker;

// Drives the tracker's update calls and then looks straight at the members that ProbeTracker
// exposes, to see which entries changed and which did not. The block tests start from 24 distinct
// values of 100 and up, so a result written to the wrong entry, or a neighbour overwritten, shows
// up. Refused arguments are followed by a check that the stored block is as it was. The sensor
// tests load a table into one sensor of a pair and read both.
void fillDistinct(float* block) {
  for (int i = 0; i < 24; ++i) block[i] = 100.0f + static_cast<float>(i);
}

// The product is formed in double and rounded to float once. The expected entries are compared
// exactly, so another order of rounding could miss by a bit.
float degToRad(float degrees) { return static_cast<float>(degrees * 0.01745329251994); }

TEST(TrackerFieldUpdates, CalibFactorsGoInAndOutAsExactlyTwentyFourValues) {
  ProbeTracker tracker;
  float block[24];
  fillDistinct(block);
  ASSERT_EQ(tracker.setCalibFactors(block, 24), ZORVIN::kResultOk);
  EXPECT_EQ(std::memcmp(tracker.calibFactors, block, sizeof block), 0);

  // Zeros differ from each entry of the stored block, so even a partial copy by one of the refused
  // calls would show in the memcmp.
  float other[24] = {};
  EXPECT_EQ(tracker.setCalibFactors(other, 23), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(tracker.setCalibFactors(other, 25), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(tracker.setCalibFactors(nullptr, 24), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(std::memcmp(tracker.calibFactors, block, sizeof block), 0);

  // One element longer than the block: the call with 25 stays inside the array, and out[24] still
  // being zero at the end shows that exactly 24 values were written.
  float out[25] = {};
  EXPECT_EQ(tracker.getCalibFactors(out, 23), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(tracker.getCalibFactors(out, 25), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(tracker.getCalibFactors(nullptr, 24), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(out[0], 0.0f);
  ASSERT_EQ(tracker.getCalibFactors(out, 24), ZORVIN::kResultOk);
  EXPECT_EQ(std::memcmp(out, block, sizeof block), 0);
  EXPECT_EQ(out[24], 0.0f);

  ZORVIN::F_VECTOR2 offset = {0.25f, -1.5f};
  ASSERT_EQ(tracker.setHomeOffset(offset), ZORVIN::kResultOk);
  ZORVIN::F_VECTOR2 back = {0.0f, 0.0f};
  ASSERT_EQ(tracker.getHomeOffset(back), ZORVIN::kResultOk);
  EXPECT_EQ(back.x, 0.25f);
  EXPECT_EQ(back.y, -1.5f);
}

TEST(TrackerFieldUpdates, UpdateRztMapsTheSixResultsIntoTheBlock) {
  ProbeTracker tracker;
  float block[24];
  fillDistinct(block);
  tracker.setCalibFactors(block, 24);
  // Six different inputs make the mapping readable from the result: inputs 0, 3 and 4 are degrees
  // and land as radians in entries 3, 6 and 23, while inputs 1, 2 and 5 go unconverted to entries
  // 4, 5 and 2.
  const float values[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(tracker.updateRzt(values), ZORVIN::kResultOk);

  float expected[24];
  fillDistinct(expected);
  expected[2] = 6.0f;
  expected[3] = degToRad(1.0f);
  expected[4] = 2.0f;
  expected[5] = 3.0f;
  expected[6] = degToRad(4.0f);
  expected[23] = degToRad(5.0f);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(tracker.calibFactors[i], expected[i]) << "entry " << i;
  // Literal values check the conversion independently of degToRad: 1, 4 and 5 degrees in radians.
  EXPECT_NEAR(tracker.calibFactors[3], 0.0174533f, 1e-7);
  EXPECT_NEAR(tracker.calibFactors[6], 0.0698132f, 1e-7);
  EXPECT_NEAR(tracker.calibFactors[23], 0.0872665f, 1e-7);

  EXPECT_EQ(tracker.updateRzt(nullptr), ZORVIN::kResultInvalidArgument);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(tracker.calibFactors[i], expected[i]);
}

TEST(TrackerFieldUpdates, OnePointRztAndBirdbathCalibration) {
  ProbeTracker tracker;
  float block[24];
  fillDistinct(block);
  tracker.setCalibFactors(block, 24);

  const float onePoint[2] = {4, 5};
  tracker.UpdateOnePointRZT(onePoint);
  ProbeTracker reference;
  // The one-point pair takes places 3 and 4 of the six. The zeros also overwrite entries 2 to 5 of
  // the reference, so only entries 6 and 23 can be compared with it.
  const float six[6] = {0, 0, 0, 4, 5, 0};
  reference.updateRzt(six);
  EXPECT_EQ(tracker.calibFactors[6], reference.calibFactors[6]);
  EXPECT_EQ(tracker.calibFactors[23], reference.calibFactors[23]);

  tracker.UpdateBirdBathCalib(-7.25f);
  EXPECT_EQ(tracker.calibFactors[14], -7.25f);
  // The remaining entries must still hold the original block. An update that passed zeros for the
  // four missing results would be caught at entries 2 to 5.
  for (int i = 0; i < 24; ++i) {
    if (i == 6 || i == 23 || i == 14) continue;
    EXPECT_EQ(tracker.calibFactors[i], block[i]) << "entry " << i;
  }
  tracker.UpdateOnePointRZT(nullptr);  // ignored
  EXPECT_EQ(tracker.calibFactors[6], reference.calibFactors[6]);
}

TEST(TrackerFieldUpdates, RztSlopesSwitchBetweenOnAndOff) {
  ProbeTracker tracker;
  for (float s : tracker.rztSlopes) EXPECT_EQ(s, 0.0f);
  EXPECT_FALSE(tracker.rztSlopesOff);

  EXPECT_EQ(tracker.setRZTCompSlopeValues(1.5f, -2.5f), ZORVIN::kResultOk);
  // The first two slots are the slopes in force, the last two a stored copy of them.
  const float on[4] = {1.5f, -2.5f, 1.5f, -2.5f};
  EXPECT_EQ(std::memcmp(tracker.rztSlopes, on, sizeof on), 0);
  EXPECT_FALSE(tracker.rztSlopesOff);

  // Switching off clears the pair in force and keeps the copy, which is what lets the later call
  // with false bring 1.5 and -2.5 back without being given them.
  EXPECT_EQ(tracker.resetRZTCompSlopeValues(true), ZORVIN::kResultOk);
  const float off[4] = {0.0f, 0.0f, 1.5f, -2.5f};
  EXPECT_EQ(std::memcmp(tracker.rztSlopes, off, sizeof off), 0);
  EXPECT_TRUE(tracker.rztSlopesOff);

  EXPECT_EQ(tracker.resetRZTCompSlopeValues(false), ZORVIN::kResultOk);
  EXPECT_EQ(std::memcmp(tracker.rztSlopes, on, sizeof on), 0);
  EXPECT_FALSE(tracker.rztSlopesOff);

  // Setting while off switches them on again.
  tracker.resetRZTCompSlopeValues(true);
  tracker.setRZTCompSlopeValues(0.5f, 0.25f);
  EXPECT_FALSE(tracker.rztSlopesOff);
  // Slot 0 checks the pair in force and slot 3 the copy, so a set that renewed just one of them
  // fails.
  EXPECT_EQ(tracker.rztSlopes[0], 0.5f);
  EXPECT_EQ(tracker.rztSlopes[3], 0.25f);
}

TEST(TrackerFieldUpdates, TableUpdatesCheckTheirArgumentsAndReachTheRightSensor) {
  ProbeTracker tracker;
  // Pairs of angle in degrees and error in arcseconds, so the count passed is 2, not 4.
  const float encoderTable[] = {0.0f, 0.0f, 10.0f, 36.0f};
  EXPECT_EQ(tracker.updateAzParam(nullptr, 2), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(tracker.updateAzParam(encoderTable, 0), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(tracker.updateElParam(nullptr, 2), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(tracker.updateElParam(encoderTable, -1), ZORVIN::kResultInvalidArgument);

  // Only the elevation encoder gets the table.
  ASSERT_EQ(tracker.updateElParam(encoderTable, 2), ZORVIN::kResultOk);
  // Halfway between the pairs the error is 18 arcseconds, 18 / 3600 = 0.005 degree, and it is
  // subtracted: 5 - 0.005 = 4.995. At 10 degrees the full 36 arcseconds give 9.99.
  EXPECT_FLOAT_EQ(tracker.getElCalib(5.0f), 4.995f);
  EXPECT_EQ(tracker.getAzCalib(5.0f), 5.0f);
  ASSERT_EQ(tracker.updateAzParam(encoderTable, 2), ZORVIN::kResultOk);
  EXPECT_FLOAT_EQ(tracker.getAzCalib(10.0f), 9.99f);

  const float raw[] = {0.0f, 1.0f, 2.0f, -5.0f, 5.0f, 2.0f};
  // The expected 0.6875 is the value at 0.5 of a natural cubic spline through (0, 0), (1, 1) and
  // (2, 0): its second derivative at the middle point is -3, which adds 0.1875 to the straight
  // line's 0.5. Straight-line interpolation would give 0.5, the same as having no table.
  const float calibrated[] = {0.0f, 1.0f, 0.0f};
  EXPECT_EQ(tracker.updateLevelXParam(raw, nullptr, 3), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(tracker.updateLevelXParam(nullptr, calibrated, 3), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(tracker.updateLevelXParam(raw, calibrated, 0), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(tracker.updateLevelYParam(raw, nullptr, 3), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(tracker.updateLevelYParam(raw, calibrated, 0), ZORVIN::kResultInvalidArgument);

  ASSERT_EQ(tracker.updateLevelYParam(raw, calibrated, 3), ZORVIN::kResultOk);
  // Both levels get the same reading while only Y has a table, so a table that reached the wrong
  // sensor would change X's result.
  tracker.levelY.setRawReading(0.5f);
  tracker.levelX.setRawReading(0.5f);
  EXPECT_FLOAT_EQ(tracker.levelY.levelCalibration(), 0.6875f);
  EXPECT_EQ(tracker.levelX.levelCalibration(), 0.5f);  // no table: passes through
  ASSERT_EQ(tracker.updateLevelXParam(raw, calibrated, 3), ZORVIN::kResultOk);
  EXPECT_FLOAT_EQ(tracker.levelX.levelCalibration(), 0.6875f);
}

TEST(TrackerFieldUpdates, BirdbathResetDistanceAndDistanceError) {
  ProbeTracker tracker;
  EXPECT_EQ(tracker.resetBBDistance(1234.5f), ZORVIN::kResultOk);
  EXPECT_EQ(tracker.bbResetDistance, 1234.5f);
  // Set by hand first, so that the reset has something to clear.
  tracker.distanceError = true;
  tracker.resetDistanceError();
  EXPECT_FALSE(tracker.distanceError);
}

}  // namespace
