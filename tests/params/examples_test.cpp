// The example parameter files load, belong together, and come back byte for
// byte from rewrites that change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/test_support.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"
#include "trackercomp/tracker.h"

namespace {

using ZORVIN::CPrmManager;

// Gives a narrow path, as the file helpers take; callers widen it for the manager.
std::string example(const std::string& name) {
  return std::string(TRACKERCOMP_EXAMPLES_DIR) + "/" + name;
}

class ExampleFiles : public ::testing::Test {
 protected:
  // Works on copies: rewrites must not touch the examples themselves.
  void SetUp() override {
    tcsupport::writeFile(prm(), tcsupport::readFile(example("example.prm")));
    ASSERT_EQ(manager_.OpenFile(tcsupport::widen(prm()).c_str(), true), 0);
  }
  std::string prm() const { return dir_.file("example.prm"); }
  std::wstring dir() const { return tcsupport::widen(dir_.path()); }

  tcsupport::TempDir dir_;
  CPrmManager manager_;
};

// The counts and values pinned here are those of the example itself, so editing the example means
// editing this test too.
TEST_F(ExampleFiles, PrmFileIsCompleteAndPlausible) {
  int count = 0;
  manager_.getAzParamSize(count);
  EXPECT_EQ(count, 37);
  manager_.getElParamSize(count);
  EXPECT_EQ(count, 29);
  unsigned int n = 0;
  manager_.getLevelXParamSize(n);
  EXPECT_EQ(n, 11u);
  manager_.getLevelYParamSize(n);
  EXPECT_EQ(n, 9u);
  float first = 0.0f, second = 0.0f;
  manager_.getLevelYParameters(first, second);
  EXPECT_EQ(first, -0.0008f);
  bool flag = false;
  manager_.getRZTCompSlopeValues(flag, first, second);
  EXPECT_TRUE(flag);
  // The comparison is exact in double: a coefficient that had passed through float would not equal
  // this literal.
  EXPECT_EQ(manager_.getCTE(), 0.0000115);
  float reset[3];
  manager_.getResetDistance(reset, count);
  EXPECT_GT(reset[0], 0.0f);
  // The distance term's breakpoints lie inside the 0 to 60 m range.
  float dist[14];
  // Distances are in millimetres, so the 60 m limit reads 60000.
  manager_.getADMDistParam(dist, count);
  EXPECT_GT(dist[0], 0.0f);
  EXPECT_LT(dist[1], 60000.0f);
  float bb[6];
  manager_.getBBCaliParam(bb);
  EXPECT_EQ(bb[0], 20.5f);  // a temperature inside the accepted range
  EXPECT_EQ(bb[1], 0.0011f);
}

// A driver's tracker with the example's kinematic block and RZT slopes.
class KinematicTracker : public ZORVIN::CTracker {
 public:
  // Corrections in arcseconds of an azimuth and an elevation in degrees.
  void correction(double azimuth, double elevation, float distance, bool face, double& dAz,
                  double& dEl) {
    // CalibrationProcedure changes the angles in place, in radians. The difference from the input
    // is turned back into degrees and multiplied by 3600, so a shift of 0.01 degrees comes out as
    // 36 arcseconds. The calibration factors must have been set on the tracker beforehand.
    const double radian = 3.14159265358979323846 / 180.0;
    double a = azimuth * radian;
    double e = elevation * radian;
    CalibrationProcedure(&distance, &a, &e, calibFactors, face);
    dAz = (a / radian - azimuth) * 3600.0;
    dEl = (e / radian - elevation) * 3600.0;
  }
};

TEST_F(ExampleFiles, KinematicBlockCorrectsByArcsecondsToArcminutes) {
  // The buffer holds up to 24 factors; the getter reports in count how many it handed out, and
  // that count goes on to the tracker.
  float factors[24];
  int count = 0;
  ASSERT_EQ(manager_.getCalibrationFactors(factors, count), 0);
  bool slopesOn = false;
  float above = 0.0f, below = 0.0f;
  ASSERT_EQ(manager_.getRZTCompSlopeValues(slopesOn, above, below), 0);
  // The tracker has no PRM file of its own here: factors and slopes are copied over from the
  // manager by hand, so both setters must run before the first correction.
  KinematicTracker tracker;
  ASSERT_EQ(tracker.setCalibFactors(factors, count), 0);
  ASSERT_EQ(tracker.setRZTCompSlopeValues(above, below), 0);

  double largest = 0.0;
  // Six azimuths, six elevations, three distances and both faces make 216 poses. The limit of 180
  // arcseconds is three arcminutes.
  for (const double azimuth : {-150.0, 0.0, 30.0, 95.0, 200.0, 330.0}) {
    for (const double elevation : {-45.0, -10.0, 5.0, 30.0, 60.0, 75.0}) {
      for (const float distance : {1500.0f, 8000.0f, 40000.0f}) {
        for (const bool face : {true, false}) {
          double dAz = 0.0, dEl = 0.0;
          tracker.correction(azimuth, elevation, distance, face, dAz, dEl);
          // A few arcminutes at most; an example that corrects by degrees
          // teaches every tool and test the wrong scale.
          EXPECT_LT(std::fabs(dAz), 180.0) << azimuth << " " << elevation << " " << distance;
          EXPECT_LT(std::fabs(dEl), 180.0) << azimuth << " " << elevation << " " << distance;
          // Keeps the largest correction of either axis over all poses, so that a block of zeros
          // can't satisfy the upper limits unnoticed.
          largest = std::fmax(largest, std::fmax(std::fabs(dAz), std::fabs(dEl)));
        }
      }
    }
  }
  EXPECT_GT(largest, 1.0);  // the block does correct something
}

// A result of 0 already proves that the identifier matches the example PRM file. Six segments take
// seven breakpoints, and the first and last must span the full range from 0 to 60000 mm.
TEST_F(ExampleFiles, BSplineFileBelongsToThePrmFile) {
  ASSERT_EQ(manager_.OpenBSplineFile(tcsupport::widen(example("example_bspline.dat")).c_str()), 0);
  int count = 0;
  manager_.getADMPiecewisePolyfitSize(count);
  ASSERT_EQ(count, 6);
  float breakpoints[7], coefficients[24];
  manager_.getADMPiecewisePolyfitFactors(breakpoints, coefficients);
  EXPECT_EQ(breakpoints[0], 0.0f);
  EXPECT_EQ(breakpoints[6], 60000.0f);
}

TEST_F(ExampleFiles, RewritesWithoutChangesReproduceEveryExample) {
  const std::string prmBefore = tcsupport::readFile(prm());
  // Storing the offset it already has still rewrites the PRM file, so this checks the whole path
  // from parsing to printing.
  ASSERT_EQ(manager_.setAdmTargetOffset(manager_.getAdmTargetOffset()), 0);
  EXPECT_EQ(tcsupport::readFile(prm()), prmBefore);

  const std::string ini = dir_.file("svtcker.ini");
  const std::string keyed = tcsupport::readFile(example("keyed/svtcker.ini"));
  tcsupport::writeFile(ini, keyed);
  // The temporary wide string lives until the end of the full expression, so the pointer stays
  // valid for the call.
  ASSERT_EQ(manager_.ReadNewIniFile(dir().data()), 0);
  EXPECT_EQ(tcsupport::readFile(ini), keyed);
  // These must equal the gains in the keyed example, since the rewrite puts the stored gains on
  // that line. Change one and the other has to follow.
  manager_.SetPsdGainParams(1.0f, 1.05f, 0.98f);
  ASSERT_EQ(manager_.UpdatePsdGainParamsInIniFile(dir().data()), 0);
  EXPECT_EQ(tcsupport::readFile(ini), keyed);

  const std::string positional = tcsupport::readFile(example("positional/svtcker.ini"));
  tcsupport::writeFile(ini, positional);
  // Selector 7 touches no servo block, so the zeros reach neither file, while tracker type 10
  // picks the positional form. The call rewrites the PRM file as well, hence the last check.
  ZORVIN::PIDBLK nothing{{0.0f, 0.0f, 0.0f, 0.0f}};
  ASSERT_EQ(manager_.SetSystemParams(&nothing, 7, dir().data(), ZORVIN::TRACKER_TYPE_10), 0);
  EXPECT_EQ(tcsupport::readFile(ini), positional);
  EXPECT_EQ(tcsupport::readFile(prm()), prmBefore);
}

}  // namespace
