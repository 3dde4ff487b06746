/*
 * Checks two classes. CPhotoSensor turns four raw signals and a pair of factors into two offsets
 * and an intensity. CBBManager keeps a distance, an azimuth and an elevation per index in three
 * arrays, which do not exist until setBBNumber succeeds, so that call has to come before values
 * are written or read. The tests cover index and range limits, the differing count rules of the
 * whole-array getters, changes of size, and the state left when storage is refused.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "sensor_test_util.h"
#include "sensors/internal/sensor_storage.h"
#include "trackercomp/photo_sensor.h"
#include "trackercomp/result_codes.h"

namespace {

using sensortest::bitsOf;
using ZORVIN::kResultBirdbathArraysMissing;
using ZORVIN::kResultBirdbathIndexOutOfRange;
using ZORVIN::kResultInvalidArgument;
using ZORVIN::kResultNoStorage;
using ZORVIN::kResultOk;

// The x offset is factor.x times raw.y and the y offset is factor.y times raw.w, while raw.x is
// the intensity. With the numbers below, 0.5·2 = 1 and 0.25·4 = 1; the 7 and the 9 enter neither
// product.
TEST(PhotoSensor, OffsetsAreFactorTimesPositionSignals) {
  CPhotoSensor sensor;
  // Starting from -1 makes the zeros below proof that a fresh sensor writes both offsets.
  ZORVIN::F_VECTOR2 offsets = {-1.0f, -1.0f};
  EXPECT_TRUE(sensor.getDistance(offsets));
  EXPECT_EQ(offsets.x, 0.0f);
  EXPECT_EQ(offsets.y, 0.0f);

  sensor.setRawReading({7.0f, 2.0f, 9.0f, 4.0f});
  sensor.setFactor({0.5f, 0.25f});
  EXPECT_TRUE(sensor.getDistance(offsets));
  EXPECT_EQ(offsets.x, 1.0f);
  EXPECT_EQ(offsets.y, 1.0f);
  float intensity = 0.0f;
  EXPECT_TRUE(sensor.getIntensity(intensity));
  EXPECT_EQ(intensity, 7.0f);

  std::mt19937 random(31337u);
  std::uniform_real_distribution<float> value(-1e3f, 1e3f);
  for (int i = 0; i < 200; ++i) {
    const ZORVIN::F_VECTOR4 raw = {value(random), value(random), value(random), value(random)};
    const ZORVIN::F_VECTOR2 factor = {value(random), value(random)};
    sensor.setRawReading(raw);
    sensor.setFactor(factor);
    ASSERT_TRUE(sensor.getDistance(offsets));
    ASSERT_EQ(bitsOf(offsets.x), bitsOf(factor.x * raw.y));
    ASSERT_EQ(bitsOf(offsets.y), bitsOf(factor.y * raw.w));
  }
}

TEST(PhotoSensor, CopiesCarryReadingAndFactor) {
  CPhotoSensor sensor;
  sensor.setRawReading({1.0f, 2.0f, 3.0f, 4.0f});
  sensor.setFactor({5.0f, 6.0f});
  CPhotoSensor copy;
  // Assigning to an existing object exercises copy assignment, where initialising from sensor
  // would use the copy constructor.
  copy = sensor;
  ZORVIN::F_VECTOR4 raw = {};
  ZORVIN::F_VECTOR2 factor = {};
  EXPECT_TRUE(copy.getRawReading(raw));
  copy.getFactor(factor);
  EXPECT_EQ(raw.z, 3.0f);
  EXPECT_EQ(raw.w, 4.0f);
  EXPECT_EQ(factor.x, 5.0f);
  EXPECT_EQ(factor.y, 6.0f);
}

TEST(Birdbaths, EmptyManagerAnswersArraysMissing) {
  CBBManager manager;
  EXPECT_EQ(manager.getBBNumber(), 0);
  float value = -1.0f;
  float values[4] = {};
  int n = 0;
  EXPECT_EQ(manager.getAzAngle(value, 0), kResultBirdbathArraysMissing);
  EXPECT_EQ(manager.getElAngle(value, 0), kResultBirdbathArraysMissing);
  EXPECT_EQ(manager.getBBDistance(value, 0), kResultBirdbathArraysMissing);
  EXPECT_EQ(manager.setBBDistance(1.0f, 0), kResultBirdbathArraysMissing);
  EXPECT_EQ(manager.setAzAngle(values, 0, 0), kResultBirdbathArraysMissing);
  EXPECT_EQ(manager.setElAngle(values, 1, 0), kResultBirdbathArraysMissing);
  EXPECT_EQ(manager.getBBDistance(values, n), kResultBirdbathArraysMissing);
  EXPECT_EQ(manager.getAzAngle(values, n), kResultBirdbathArraysMissing);
  // Still the starting value, so the failed getters above did not write through their reference.
  EXPECT_EQ(value, -1.0f);
  // A count must be positive; zero is rejected even though an empty manager reports 0.
  EXPECT_EQ(manager.setBBNumber(0), kResultInvalidArgument);
  EXPECT_EQ(manager.setBBNumber(-2), kResultInvalidArgument);
  EXPECT_EQ(manager.getBBNumber(), 0);
}

// The elevation getters are not const members, unlike their neighbours, so
// the tables reach all three through plain functions.
int getDistanceAt(CBBManager& m, float& v, int i) { return m.getBBDistance(v, i); }
int getAzimuthAt(CBBManager& m, float& v, int i) { return m.getAzAngle(v, i); }
int getElevationAt(CBBManager& m, float& v, int i) { return m.getElAngle(v, i); }

// Every single-value operation against every index around the range.
TEST(Birdbaths, SingleValuesCheckTheIndex) {
  using Setter = int (CBBManager::*)(float, int);
  using Getter = int (*)(CBBManager&, float&, int);
  // One row pairs a setter with the getter for the same array. The setter name is overloaded; the
  // declared member-pointer type picks the single-value form.
  struct Family {
    const char* name;
    Setter set;
    Getter get;
  } families[] = {
      {"distance", &CBBManager::setBBDistance, getDistanceAt},
      {"azimuth", &CBBManager::setAzAngle, getAzimuthAt},
      {"elevation", &CBBManager::setElAngle, getElevationAt},
  };
  for (const Family& f : families) {
    CBBManager manager;
    ASSERT_EQ(manager.setBBNumber(3), kResultOk);
    for (int index : {-1, 3, 100}) {
      float value = -7.0f;
      EXPECT_EQ((manager.*f.set)(1.5f, index), kResultBirdbathIndexOutOfRange) << f.name;
      EXPECT_EQ(f.get(manager, value, index), kResultBirdbathIndexOutOfRange) << f.name;
      EXPECT_EQ(value, -7.0f);
    }
    // Writing the three values before reading them back in a second loop catches a setter that
    // lands on a neighbouring index, since index k expects 1.5 + k.
    for (int index = 0; index < 3; ++index) {
      float value = 0.0f;
      ASSERT_EQ(f.get(manager, value, index), kResultOk);
      EXPECT_EQ(value, 0.0f) << "a new array starts at zero";
      EXPECT_EQ((manager.*f.set)(1.5f + index, index), kResultOk) << f.name;
    }
    for (int index = 0; index < 3; ++index) {
      float value = 0.0f;
      EXPECT_EQ(f.get(manager, value, index), kResultOk);
      EXPECT_EQ(value, 1.5f + index) << f.name;
    }
  }
}

TEST(Birdbaths, RangesCopyElementKToBirdbathK) {
  using RangeSetter = int (CBBManager::*)(const float*, int, int);
  using Getter = int (*)(CBBManager&, float&, int);
  const struct {
    RangeSetter set;
    Getter get;
  } families[] = {
      {&CBBManager::setBBDistance, getDistanceAt},
      {&CBBManager::setAzAngle, getAzimuthAt},
      {&CBBManager::setElAngle, getElevationAt},
  };
  const float source[4] = {10.0f, 11.0f, 12.0f, 13.0f};
  for (const auto& f : families) {
    CBBManager manager;
    ASSERT_EQ(manager.setBBNumber(4), kResultOk);
    // Both bounds are inclusive and index the source as well as the manager: 1 to 2 copies
    // source[1] and source[2], giving 11 and 12 and not 10 and 11.
    EXPECT_EQ((manager.*f.set)(source, 1, 2), kResultOk);
    EXPECT_EQ((manager.*f.set)(source, 2, 1), kResultOk);  // empty range: no change
    // An empty range is accepted whatever the pointer, so null passes here but fails below with
    // the range 0 to 3.
    EXPECT_EQ((manager.*f.set)(nullptr, 2, 1), kResultOk);
    EXPECT_EQ((manager.*f.set)(source, -1, 2), kResultBirdbathIndexOutOfRange);
    EXPECT_EQ((manager.*f.set)(source, 0, 4), kResultBirdbathIndexOutOfRange);
    EXPECT_EQ((manager.*f.set)(nullptr, 0, 3), kResultInvalidArgument);
    const float expected[4] = {0.0f, 11.0f, 12.0f, 0.0f};
    for (int k = 0; k < 4; ++k) {
      float value = -1.0f;
      ASSERT_EQ(f.get(manager, value, k), kResultOk);
      EXPECT_EQ(value, expected[k]) << "birdbath " << k;
    }
  }
}

TEST(Birdbaths, WholeArrayGettersFollowTheirCountRules) {
  CBBManager manager;
  ASSERT_EQ(manager.setBBNumber(3), kResultOk);
  const float distances[3] = {1.0f, 2.0f, 3.0f};
  const float azimuths[3] = {10.0f, 20.0f, 30.0f};
  const float elevations[3] = {-1.0f, -2.0f, -3.0f};
  ASSERT_EQ(manager.setBBDistance(distances, 0, 2), kResultOk);
  ASSERT_EQ(manager.setAzAngle(azimuths, 0, 2), kResultOk);
  ASSERT_EQ(manager.setElAngle(elevations, 0, 2), kResultOk);

  float out[3] = {};
  int n = 0;
  ASSERT_EQ(manager.getAzAngle(out, n), kResultOk);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(std::vector<float>(out, out + 3), std::vector<float>(azimuths, azimuths + 3));
  // The azimuth getter takes n as input too: it accepts 0, rejects 3 and -1, and sets n to the
  // number copied. A second call must therefore reset n, which holds 3 after the first.
  n = 3;
  EXPECT_EQ(manager.getAzAngle(out, n), kResultBirdbathIndexOutOfRange);
  n = -1;
  EXPECT_EQ(manager.getAzAngle(out, n), kResultBirdbathIndexOutOfRange);
  n = 0;
  EXPECT_EQ(manager.getAzAngle(nullptr, n), kResultInvalidArgument);

  // The elevation getter also checks the incoming n but leaves it at 1, while still copying three
  // values; the buffer must hold the whole count whatever n says.
  n = 1;
  ASSERT_EQ(manager.getElAngle(out, n), kResultOk);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(std::vector<float>(out, out + 3), std::vector<float>(elevations, elevations + 3));
  n = 3;
  EXPECT_EQ(manager.getElAngle(out, n), kResultBirdbathIndexOutOfRange);

  n = 57;  // the distance getter does not look at the incoming n
  ASSERT_EQ(manager.getBBDistance(out, n), kResultOk);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(std::vector<float>(out, out + 3), std::vector<float>(distances, distances + 3));
  EXPECT_EQ(manager.getBBDistance(nullptr, n), kResultInvalidArgument);
}

TEST(Birdbaths, SameNumberKeepsValuesAnotherReplacesThem) {
  CBBManager manager;
  ASSERT_EQ(manager.setBBNumber(3), kResultOk);
  ASSERT_EQ(manager.setBBDistance(4.5f, 2), kResultOk);
  ASSERT_EQ(manager.setAzAngle(1.25f, 0), kResultOk);
  // Asking for the present count changes nothing, so the stored values survive.
  ASSERT_EQ(manager.setBBNumber(3), kResultOk);
  float value = 0.0f;
  EXPECT_EQ(manager.getBBDistance(value, 2), kResultOk);
  EXPECT_EQ(value, 4.5f);
  EXPECT_EQ(manager.getAzAngle(value, 0), kResultOk);
  EXPECT_EQ(value, 1.25f);

  // A different count brings new zeroed arrays: nothing is carried over, even for indices valid in
  // both sizes.
  ASSERT_EQ(manager.setBBNumber(4), kResultOk);
  EXPECT_EQ(manager.getBBNumber(), 4);
  EXPECT_EQ(manager.getBBDistance(value, 2), kResultOk);
  EXPECT_EQ(value, 0.0f);
  EXPECT_EQ(manager.setElAngle(9.0f, 3), kResultOk);
  ASSERT_EQ(manager.setBBNumber(1), kResultOk);
  EXPECT_EQ(manager.setElAngle(9.0f, 1), kResultBirdbathIndexOutOfRange);
}

// Whichever of the three arrays is refused, the manager keeps the count,
// arrays and values it had, so every index it accepts stays inside them.
TEST(Birdbaths, StorageNotObtainedKeepsThePreviousArrays) {
  for (int refused = 1; refused <= 3; ++refused) {
    CBBManager manager;
    ASSERT_EQ(manager.setBBNumber(5), kResultOk);
    // Index 4 is the last of five and would lie outside two, so reading and writing it after the
    // refusal shows that count and arrays still match.
    ASSERT_EQ(manager.setElAngle(2.5f, 4), kResultOk);
    {
      tcsensors::StorageRefusalGuard refuse(refused);
      EXPECT_EQ(manager.setBBNumber(2), kResultNoStorage) << "array " << refused;
    }
    EXPECT_EQ(manager.getBBNumber(), 5);
    float value = 0.0f;
    EXPECT_EQ(manager.getElAngle(value, 4), kResultOk);
    EXPECT_EQ(value, 2.5f);
    EXPECT_EQ(manager.setBBDistance(1.0f, 4), kResultOk);
    EXPECT_EQ(manager.setAzAngle(1.0f, 4), kResultOk);
  }
  CBBManager empty;
  {
    // The second array is refused after the first was obtained; the manager must still report
    // missing arrays and a count of 0, not a partial set.
    tcsensors::StorageRefusalGuard refuse(2);
    EXPECT_EQ(empty.setBBNumber(3), kResultNoStorage);
  }
  float value = 0.0f;
  EXPECT_EQ(empty.getBBDistance(value, 0), kResultBirdbathArraysMissing);
  EXPECT_EQ(empty.getBBNumber(), 0);
}

// The arrays are owned by unique_ptr members, so destroying the manager frees them; one that was
// not assigned is null.
TEST(Birdbaths, UserArraysAreReleasedWithTheManager) {
  CBBManager manager;
  manager.userArray1 = std::make_unique<float[]>(8);
  manager.userArray3 = std::make_unique<float[]>(2);
  EXPECT_EQ(manager.userArray2, nullptr);
  // The leak checker of the sanitizer build fails the run if these survive.
}

}  // namespace
