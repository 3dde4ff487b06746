// Every step of the encoder interpolation and of PolyCalc is rounded on its
// own; a multiply-add fused into one rounding (which compilers form by
// default on some targets) changes the last bit. The inputs were chosen so
// that the fused and the separate forms differ, and the expected values are
// literals worked out with separate rounding: a reference computed here
// would be fused the same way as the code under test.
#include <gtest/gtest.h>

#include "sensor_test_util.h"
#include "trackercomp/encoder.h"
#include "trackercomp/level.h"
#include "trackercomp/result_codes.h"

namespace {

using sensortest::bitsOf;

TEST(SeparateRounding, EncoderInterpolationRoundsProductAndSum) {
  CEncoder encoder;
  const float pairs[] = {0x1p+0f, -0x1.1c8c34p+5f, 0x1.895f8cp+1f, -0x1.84b9e6p+5f};
  ASSERT_EQ(encoder.setCalTable(pairs, 2), ZORVIN::kResultOk);
  const float angle = 0x1.3c19e4p+1f;
  // Fused: 0x1.3db1aap+1 and 0x1.3a821ep+1.
  EXPECT_EQ(bitsOf(encoder.encCalibration(angle)), bitsOf(0x1.3db1a8p+1f));
  EXPECT_EQ(bitsOf(encoder.inverseEncCalibration(angle)), bitsOf(0x1.3a822p+1f));
}

TEST(SeparateRounding, PolyCalcRoundsEveryHornerStep) {
  CLevel level;
  double c[] = {-0x1.bf35c33537899p+0, -0x1.a95f1759c6f76p-1, -0x1.6b7e3f965fc3p+0,
                0x1.365d4b2d2ea24p-1};
  // Fused: -0x1.8c38e067cf7cep+3.
  EXPECT_EQ(bitsOf(level.PolyCalc(-0x1.11a21e4775ebp+1, c, 3)), bitsOf(-0x1.8c38e067cf7ccp+3));
}

}  // namespace
