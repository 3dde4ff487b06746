// Rewriting the PRM file: the exact text after each update, the sections a
// rewrite copies, and failures that must leave the file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <string>

#include "platform/internal/fault_injection.h"
#include "prm_test_model.h"
#include "support/test_support.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

namespace {

using prmtest::Layout;
using prmtest::PrmModel;
using ZORVIN::CPrmManager;

// Tests describe the wanted file by changing model_ in the same way as the update changes the
// manager, then compare expected() with onDisk() as whole texts. A value that moves without being
// meant to therefore fails the test too.
class PrmRewrite : public ::testing::Test {
 protected:
  // Changes to model_ that belong in the loaded file must come before this call. The layout is
  // kept so that expected() prints in the same one. A failing ASSERT leaves only this helper, not
  // the test that called it.
  void loadModel(const Layout& layout = Layout()) {
    layout_ = layout;
    tcsupport::writeFile(path(), prmtest::render(model_, layout));
    ASSERT_EQ(manager_.OpenFile(widePath().c_str(), layout.levelParamsInFile), 0);
  }
  std::string path() const { return dir_.file("tracker.prm"); }
  std::wstring widePath() const { return tcsupport::widen(path()); }
  std::string onDisk() const { return tcsupport::readFile(path()); }
  // Renders the model as it is at the moment of the call, so the expected changes have to be made
  // first.
  std::string expected() const { return prmtest::render(model_, layout_); }

  tcsupport::TempDir dir_;
  PrmModel model_;
  Layout layout_;
  // Members are destroyed in reverse order, so the manager goes before the directory that holds
  // its file.
  CPrmManager manager_;
};

// Replaces the first occurrence only. A text that is not found is a failure, as otherwise the test
// would go on with an input that lacks its special case.
void replaceOnce(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// The angles a rewrite takes from the kinematic block are converted to
// radians at load and back to degrees when written.
void roundTripAngles(PrmModel& p) {
  p.values[21][0] = prmtest::degrees(prmtest::radians(p.values[21][0]));
  p.values[27][7] = prmtest::degrees(prmtest::radians(p.values[27][7]));
  p.values[27][9] = prmtest::degrees(prmtest::radians(p.values[27][9]));
}

TEST_F(PrmRewrite, UnchangedRewriteReproducesTheNormalisedFile) {
  // Values written with more digits or other blanks than the writer's come
  // back normalised; everything else, the tagged section included, stays.
  std::string text = prmtest::render(model_);
  replaceOnce(text, "\r\n22.000000\t", "\r\n22.0000001\t");
  // Too few digits, a tab followed by blanks, and too many digits: all three have to come back in
  // the writer's form, 13.000000, one tab, 13.015625.
  replaceOnce(text, "\r\n13.000000\t13.015625", "\r\n13.0\t  13.015625000");
  tcsupport::writeFile(path(), text);
  ASSERT_EQ(manager_.OpenFile(widePath().c_str(), true), 0);
  ASSERT_EQ(manager_.setAdmTargetOffset(49.0f), 0);
  roundTripAngles(model_);
  EXPECT_EQ(onDisk(), prmtest::render(model_));
}

// One row of the update table: update calls the manager and returns its result code, and expect
// makes the matching change to the model. Whatever expect leaves alone must be unchanged in the
// file.
struct UpdateCase {
  const char* name;
  std::function<int(CPrmManager&)> update;
  std::function<void(PrmModel&)> expect;  // how the file's values change
};

TEST_F(PrmRewrite, EachUpdateRewritesExactlyItsValues) {
  using prmtest::degrees;
  using prmtest::radians;
  // Each entry has its own value, so one that lands in the wrong place changes the expected text.
  const float rzt[7] = {1, 2, 3, 4, 5, 6, 7};
  const float onePoint[2] = {0.25f, -0.5f};
  float dist[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  float user[4] = {0.5f, 0.25f, 0.125f, 2.0f};
  float optical[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  const UpdateCase cases[] = {
      {"updateRzt", [&](CPrmManager& m) { return m.updateRzt(rzt, 7); },
       [&](PrmModel& p) {
         p.values[21][0] = degrees(radians(1));
         p.values[15][0] = 6;
         p.values[27][4] = 2;
         p.values[27][5] = 3;
         p.values[27][7] = degrees(radians(4));
         p.values[27][9] = degrees(radians(5));
         p.values[13][1] = 7;
       }},
      // Six values (the volumetric check's results without a home offset):
      // nothing is read past them, and line 13 keeps its value.
      {"updateRzt of six", [&](CPrmManager& m) { return m.updateRzt(rzt, 6); },
       [&](PrmModel& p) {
         p.values[21][0] = degrees(radians(1));
         p.values[15][0] = 6;
         p.values[27][4] = 2;
         p.values[27][5] = 3;
         p.values[27][7] = degrees(radians(4));
         p.values[27][9] = degrees(radians(5));
       }},
      {"updateRzt of two", [&](CPrmManager& m) { return m.updateRzt(rzt, 2); },
       [&](PrmModel& p) {
         p.values[21][0] = degrees(radians(1));
         p.values[27][4] = 2;
       }},
      {"updateOnePointRZT", [&](CPrmManager& m) { return m.updateOnePointRZT(onePoint); },
       [&](PrmModel& p) {
         // These are the same two places that entries 3 and 4 of updateRzt fill, with the same
         // conversion.
         p.values[27][7] = degrees(radians(0.25f));
         p.values[27][9] = degrees(radians(-0.5f));
       }},
      {"DefaultRZTRecovery", [](CPrmManager& m) { return m.DefaultRZTRecovery(); },
       [](PrmModel& p) {
         p.values[15][0] = p.values[42][0];
         p.values[21][0] = degrees(radians(p.values[42][1]));
         p.values[27][4] = p.values[42][2];
         p.values[27][5] = p.values[42][3];
         p.values[27][7] = degrees(radians(p.values[42][4]));
         p.values[27][9] = degrees(radians(p.values[42][5]));
       }},
      {"updateADMDistParam", [&](CPrmManager& m) { return m.updateADMDistParam(dist); },
       [&](PrmModel& p) {
         p.values[37][0] = 1;
         p.values[37][1] = 2;
         for (int k = 0; k < 4; ++k) {
           p.values[38][k] = dist[2 + k];
           p.values[39][k] = dist[6 + k];
           p.values[40][k] = dist[10 + k];
         }
       }},
      {"updateAdmUserParam", [&](CPrmManager& m) { return m.updateAdmUserParam(user); },
       [&](PrmModel& p) {
         for (int k = 0; k < 4; ++k) p.values[50][3 - k] = user[k];
       }},
      {"updateBirdBathCalib index 0", [](CPrmManager& m) { return m.updateBirdBathCalib(-2.5f, 0); },
       [](PrmModel& p) { p.values[27][0] = -2.5f; }},
      {"updateBirdBathCalib index 1", [](CPrmManager& m) { return m.updateBirdBathCalib(0.5f, 1); },
       [](PrmModel& p) { p.values[38][4] += 0.5f; }},
      {"updateBirdBathCalib index 2", [](CPrmManager& m) { return m.updateBirdBathCalib(0.25f, 2); },
       [](PrmModel& p) { p.values[38][5] += 0.25f; }},
      {"updateBirdBathCalib index 3", [](CPrmManager& m) { return m.updateBirdBathCalib(0.5f, 3); },
       [](PrmModel&) {}},
      {"updateBirdBathCalibTemp", [](CPrmManager& m) { return m.updateBirdBathCalibTemp(22.5f, 2); },
       [](PrmModel& p) { p.values[52][2] = 22.5f; }},
      {"updateBirdBathCalibTemp index 3",
       [](CPrmManager& m) { return m.updateBirdBathCalibTemp(22.5f, 3); }, [](PrmModel&) {}},
      {"updateBirdBathOffset", [](CPrmManager& m) { return m.updateBirdBathOffset(0.75f); },
       [](PrmModel& p) { p.values[3][2] = 0.75f; }},
      {"setAdmTargetOffset", [](CPrmManager& m) { return m.setAdmTargetOffset(-1.5f); },
       [](PrmModel& p) { p.values[49][0] = -1.5f; }},
      {"setLevelXParameters", [](CPrmManager& m) { return m.setLevelXParameters(3.0f, 4.0f); },
       [](PrmModel& p) {
         // Only a tail of five values has room for this pair. In the three-value pass the renderer
         // leaves it out, so the expected text stays the same although the update reports success.
         p.levelX.parameters[0] = 3.0f;
         p.levelX.parameters[1] = 4.0f;
       }},
      {"setLevelYParameters", [](CPrmManager& m) { return m.setLevelYParameters(-3.0f, 0.0f); },
       [](PrmModel& p) {
         p.levelY.parameters[0] = -3.0f;
         p.levelY.parameters[1] = 0.0f;
       }},
      {"setKXBirdbathOffset", [](CPrmManager& m) { return m.setKXBirdbathOffset(12.0f); },
       [](PrmModel& p) { p.values[28][1] = 12.0f; }},
      {"slope pair at the next rewrite",
       [](CPrmManager& m) {
         // The pair is checked through a rewrite that another update sets off, with values that
         // differ from the 0.5 and -0.25 in the file.
         m.setRZTCompSlopeValues(true, 1.5f, 2.5f);
         return m.setAdmTargetOffset(49.0f);
       },
       [](PrmModel& p) { p.tagged[1] = "[rztslope] 1.500000\t2.500000"; }},
      {"home angle offset once handed out",
       [](CPrmManager& m) {
         m.setHomeAngleOffset({1.0f, 2.0f}, 0);
         ZORVIN::F_VECTOR2 v{};
         m.getHomeAngleOffset(v, 0);
         return m.setAdmTargetOffset(49.0f);
       },
       [](PrmModel& p) { p.values[13][1] = 1.0f; }},
      {"optical reference parameters at the next rewrite",
       [&](CPrmManager& m) {
         m.setOpticalRefParameters(optical);
         return m.setAdmTargetOffset(49.0f);
       },
       [&](PrmModel& p) {
         for (int k = 0; k < 8; ++k) p.values[53][k] = optical[k];
       }},
  };
  // Both layouts of the level tails; each rewrite must read back with the
  // default load, its layout read from the file itself, without a finding
  // of error.
  for (const bool five : {true, false}) {
    Layout layout;
    layout.levelParamsInFile = five;
    for (const UpdateCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (five ? ", five-value tails" : ", three-value tails"));
      // Each case starts from an untouched model, a newly written file and a new manager, so no
      // update carries over into the next case.
      model_ = PrmModel();
      CPrmManager fresh;
      tcsupport::writeFile(path(), prmtest::render(model_, layout));
      ASSERT_EQ(fresh.OpenFile(widePath().c_str(), five), 0);
      EXPECT_EQ(c.update(fresh), ZORVIN::kResultOk);
      // The order matters: the loss on the untouched angles comes first, then the case puts in its
      // own values, already converted where they are angles. The other way round, a new angle
      // would be converted twice.
      roundTripAngles(model_);
      c.expect(model_);
      EXPECT_EQ(onDisk(), prmtest::render(model_, layout));
      CPrmManager back;
      // -1 is neither answer, so the load itself must report the layout, 1 for five-value tails
      // and 0 for three.
      int detected = -1;
      std::vector<ZORVIN::LoadFinding> findings;
      ASSERT_EQ(back.OpenFileWithFindings(widePath().c_str(), detected, findings), 0);
      EXPECT_EQ(detected, five ? 1 : 0);
      EXPECT_FALSE(ZORVIN::hasErrorFinding(findings));
    }
  }
}

TEST_F(PrmRewrite, BirdbathCalibrationMovesTheHomePosition) {
  loadModel();
  ASSERT_EQ(manager_.updateBirdBathCalib(0.5f, 1), 0);
  ZORVIN::POLAR_REF home{};
  manager_.getHomePosition(home, 1);
  const double third =
      static_cast<double>(model_.values[28][1]) - static_cast<double>(model_.values[38][4]) - 0.5;
  EXPECT_EQ(home.third, static_cast<float>(third));
  ASSERT_EQ(manager_.setKXBirdbathOffset(3.0f), 0);
  manager_.getHomePosition(home, 0);
  EXPECT_EQ(home.third, 3.0f);
  float kx = 0.0f;
  manager_.getKXBirdbathOffset(kx);
  EXPECT_EQ(kx, 3.0f);
}

TEST_F(PrmRewrite, ValuesFixedAtLoadDoNotFollowTheUpdates) {
  loadModel();
  // The derived values are read once before the updates, to be compared bit for bit with a second
  // reading after them.
  ZORVIN::F_VECTOR2 reference{};
  float cutoff = 0.0f, coefs[3], reset[3], tolerance[6];
  int count = 0;
  manager_.getADMRefValues(reference);
  manager_.admCutoffIntensity(cutoff);
  manager_.getADMLinearCoefs(coefs);
  manager_.getResetDistance(reset, count);
  manager_.getRZTTolerance(tolerance);

  // The model's values on the lines written here are all positive, so negative ones cannot match
  // them by chance.
  float dist[14] = {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14};
  float user[4] = {-0.5f, -0.25f, -0.125f, -2.0f};
  const float rzt[7] = {1, 2, 3, 4, 5, 6, 7};
  ASSERT_EQ(manager_.updateADMDistParam(dist), 0);
  ASSERT_EQ(manager_.updateAdmUserParam(user), 0);
  ASSERT_EQ(manager_.updateBirdBathCalib(-2.5f, 0), 0);
  ASSERT_EQ(manager_.updateRzt(rzt, 7), 0);
  // The sources changed ...
  float f[24];
  manager_.getADMDistParam(f, count);
  EXPECT_EQ(f[10], -11.0f);
  manager_.getAdmUserParam(f);
  EXPECT_EQ(f[1], -0.25f);
  manager_.getCalibrationFactors(f, count);
  EXPECT_EQ(f[14], -2.5f);
  EXPECT_EQ(f[23], prmtest::radians(5));
  // ... the values derived from them at load did not, although the file now
  // holds new ones (RZT tolerance entries 2 and 4, the reference pair): they
  // stay those of the loaded file until the next load.
  ZORVIN::F_VECTOR2 referenceAfter{};
  float cutoffAfter = 0.0f, coefsAfter[3], resetAfter[3], toleranceAfter[6];
  manager_.getADMRefValues(referenceAfter);
  manager_.admCutoffIntensity(cutoffAfter);
  manager_.getADMLinearCoefs(coefsAfter);
  manager_.getResetDistance(resetAfter, count);
  manager_.getRZTTolerance(toleranceAfter);
  EXPECT_EQ(referenceAfter.x, reference.x);
  EXPECT_EQ(referenceAfter.y, reference.y);
  EXPECT_EQ(cutoffAfter, cutoff);
  EXPECT_TRUE(std::equal(coefs, coefs + 3, coefsAfter));
  EXPECT_TRUE(std::equal(reset, reset + 3, resetAfter));
  EXPECT_TRUE(std::equal(tolerance, tolerance + 6, toleranceAfter));
}

TEST_F(PrmRewrite, ThreeValueLevelTailsStayThreeValues) {
  Layout tails;
  tails.levelParamsInFile = false;
  loadModel(tails);
  // The file has no place for the pair, yet the call succeeds: the manager keeps 7 and 8 and the
  // file must not grow a longer tail.
  ASSERT_EQ(manager_.setLevelXParameters(7.0f, 8.0f), 0);
  roundTripAngles(model_);
  EXPECT_EQ(onDisk(), expected());
  float first = 0.0f, second = 0.0f;
  manager_.getLevelXParameters(first, second);
  EXPECT_EQ(first, 7.0f);
}

TEST_F(PrmRewrite, OtherLayoutsAreRewrittenInTheWritersLayout) {
  Layout joined;
  joined.joined = true;
  joined.crlf = false;
  // A hexadecimal count for the five azimuth pairs. It must be accepted, and come back as a plain
  // 5.
  joined.countText[0] = "0x5";
  tcsupport::writeFile(path(), prmtest::render(model_, joined));
  ASSERT_EQ(manager_.OpenFile(widePath().c_str(), true), 0);
  ASSERT_EQ(manager_.updateBirdBathCalibTemp(21.0f, 0), 0);
  // The tagged section was one line with the rest of the file; it is copied
  // as it stands, without a line end it never had.
  model_.values[52][0] = 21.0f;
  roundTripAngles(model_);
  std::string tagged;
  for (const std::string& line : model_.tagged) tagged += line + " ";
  model_.tagged.clear();
  EXPECT_EQ(onDisk(), prmtest::render(model_) + tagged);
}

TEST_F(PrmRewrite, TaggedSectionLinesAreCopiedWithoutTheBlankLinesBeforeThem) {
  // Blank lines, leading blanks, a slope pair on the line after its tag, a second tag behind that
  // pair, and one very long word.
  model_.tagged = {"", "   [Line 60]  a comment\twith tabs ", "", "[rztslope]",
                   "  0.1 0.2 [other] 5", std::string(150, 'w') + " long words stay whole"};
  // The file has to be written with the lines above before the model takes the expected ones
  // below.
  loadModel();
  ASSERT_EQ(manager_.setAdmTargetOffset(49.0f), 0);
  roundTripAngles(model_);
  // Blanks at the start of a line go, while those inside it and at its end stay. The slope pair is
  // printed anew on one line with its tag, 0.1 becoming 0.100000, and what followed it starts a
  // line of its own.
  model_.tagged = {"[Line 60]  a comment\twith tabs ", "[rztslope] 0.100000\t0.200000",
                   "[other] 5", std::string(150, 'w') + " long words stay whole"};
  EXPECT_EQ(onDisk(), expected());
}

TEST_F(PrmRewrite, FileWithoutSlopeSectionGetsNone) {
  model_.tagged = {"[cte] 1e-5"};
  loadModel();
  // The manager now holds a pair, but a rewrite only renews a slope section that the file already
  // has; it does not add one.
  manager_.setRZTCompSlopeValues(true, 1.0f, 2.0f);
  ASSERT_EQ(manager_.setAdmTargetOffset(49.0f), 0);
  roundTripAngles(model_);
  EXPECT_EQ(onDisk(), expected());
}

TEST_F(PrmRewrite, FileCutShortIsCompletedWithTheValuesTheLoadKept) {
  // The file ends after the level Y table, before its separator: it loads,
  // the missing values keep what the store held (nothing, on a first load,
  // apart from the defaults of the last lines), and the rewrite puts those
  // values into a complete file instead of making values up.
  std::string text = prmtest::render(model_);
  text.erase(text.find(model_.separators[1]));
  tcsupport::writeFile(path(), text);
  ASSERT_EQ(manager_.OpenFile(widePath().c_str(), true), 0);
  ASSERT_EQ(manager_.setAdmTargetOffset(0.0f), 0);

  // The file no longer has a level Y separator, and the completed file is expected to repeat the
  // level X one in its place.
  model_.separators[1] = model_.separators[0];
  for (int n = 42; n <= 53; ++n) std::fill(std::begin(model_.values[n]), std::end(model_.values[n]), 0.0f);
  model_.values[51][0] = 0.03f;
  model_.values[51][1] = 1.0f;
  for (int k = 0; k < 3; ++k) model_.values[52][k] = 80.0f;
  model_.tagged.clear();
  roundTripAngles(model_);
  const std::string completed = prmtest::render(model_);
  EXPECT_EQ(onDisk(), completed);

  // A new manager must load the completed file and write the same text again, so completing it
  // once is enough.
  CPrmManager again;
  ASSERT_EQ(again.OpenFile(widePath().c_str(), true), 0);
  ASSERT_EQ(again.setAdmTargetOffset(0.0f), 0);
  EXPECT_EQ(onDisk(), completed);
}

TEST_F(PrmRewrite, MalformedValueIsWrittenAsTheStoreHoldsIt) {
  loadModel();
  // The text below is the already normalised one, so the lines carried over from it match what the
  // model prints.
  roundTripAngles(model_);
  const std::string normal = expected();
  // Returns the whole line beginning with start, without its line ends; the 2 skips the CR LF in
  // front. The start has to occur in the text.
  auto lineOf = [&normal](const std::string& start) {
    const std::size_t at = normal.find("\r\n" + start) + 2;
    return normal.substr(at, normal.find("\r\n", at) - at);
  };
  // The last value of line 51 stops the reader: it is written as the store
  // holds it, lines 52 and 53 come from the store, and the text from the
  // bad word on is carried into the tagged section, so nothing is lost.
  std::string text = normal;
  replaceOnce(text, "\t51.046875\r\n", "\tx51.046875\r\n");
  // The file changes after the load, so the manager still holds the good 51.046875 and can write
  // it in place of the bad word.
  tcsupport::writeFile(path(), text);
  ASSERT_EQ(manager_.setAdmTargetOffset(49.0f), 0);
  model_.tagged.insert(model_.tagged.begin(),
                       {"x51.046875", lineOf("52.000000\t"), lineOf("53.000000\t")});
  EXPECT_EQ(onDisk(), expected());
}

TEST_F(PrmRewrite, RewriteTakesTheHeaderTextsFromTheFile) {
  loadModel();
  std::string text = onDisk();
  // The device text is changed in the file only. The rewrite must keep it and not restore DEV0042
  // from the load, and the manager must hand out the new text afterwards.
  text.replace(text.find("DEV0042"), 7, "DEV0099");
  tcsupport::writeFile(path(), text);
  ASSERT_EQ(manager_.setAdmTargetOffset(49.0f), 0);
  wchar_t device[16];
  manager_.getDevNumber(device);
  EXPECT_EQ(std::wstring(device), L"DEV0099");
  model_.header[2] = "DEV0099";
  roundTripAngles(model_);
  EXPECT_EQ(onDisk(), expected());
}

TEST_F(PrmRewrite, RefusedArgumentsChangeNothing) {
  loadModel();
  const std::string before = onDisk();
  const float rzt[7] = {1, 2, 3, 4, 5, 6, 7};
  // The two RZT updates answer a null pointer with a different code than the two ADM updates do; a
  // count of 0 is refused like a null pointer.
  EXPECT_EQ(manager_.updateRzt(nullptr, 7), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(manager_.updateRzt(rzt, 0), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(manager_.updateOnePointRZT(nullptr), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(manager_.updateADMDistParam(nullptr), ZORVIN::kResultNullBuffer);
  EXPECT_EQ(manager_.updateAdmUserParam(nullptr), ZORVIN::kResultNullBuffer);
  EXPECT_EQ(onDisk(), before);
  float f[24];
  int count = 0;
  manager_.getCalibrationFactors(f, count);
  EXPECT_EQ(f[2], model_.values[15][0]);
}

// Uses a manager of its own that has never opened a file, so it has no path to write to.
TEST_F(PrmRewrite, UnloadedManagerStoresTheUpdateButWritesNothing) {
  CPrmManager m;
  float dist[14] = {};
  const float rzt[7] = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(m.updateADMDistParam(dist), ZORVIN::kResultNotLoaded);
  EXPECT_EQ(m.updateRzt(rzt, 1), ZORVIN::kResultNotLoaded);
  EXPECT_EQ(m.updateBirdBathOffset(1.0f), ZORVIN::kResultNotLoaded);
  EXPECT_EQ(m.setAdmTargetOffset(2.0f), ZORVIN::kResultNotLoaded);
  // The result says not loaded, yet the value was taken: the error code concerns the file, not the
  // store.
  EXPECT_EQ(m.getAdmTargetOffset(), 2.0f);
  EXPECT_TRUE(dir_.entries().empty());
}

// A rewrite that fails at any step leaves the PRM file byte for byte as it
// was, and no temporary file beside it.
TEST_F(PrmRewrite, FailedReplacementLeavesTheFileAsItWas) {
  loadModel();
  const std::string before = onDisk();
  const tcplat::RewriteStep steps[] = {tcplat::RewriteStep::kCreateTemp,
                                       tcplat::RewriteStep::kWrite,
                                       tcplat::RewriteStep::kShortWrite,
                                       tcplat::RewriteStep::kFlush,
                                       tcplat::RewriteStep::kSync,
                                       tcplat::RewriteStep::kRename};
  const float rzt[7] = {1, 2, 3, 4, 5, 6, 7};
  for (const tcplat::RewriteStep step : steps) {
    SCOPED_TRACE(static_cast<int>(step));
    // The guard lives for one pass of the loop, so each step fails on its own. The caller sees the
    // same result code whichever step it was.
    tcplat::RewriteFaultGuard fault(step);
    EXPECT_EQ(manager_.updateRzt(rzt, 7), ZORVIN::kResultFileOpenFailed);
    EXPECT_EQ(onDisk(), before);
    EXPECT_EQ(dir_.entries(), std::vector<std::string>{"tracker.prm"});
  }
  // The store kept the update; the next rewrite that works writes it.
  ASSERT_EQ(manager_.setAdmTargetOffset(49.0f), 0);
  EXPECT_NE(onDisk(), before);
}

TEST_F(PrmRewrite, MissingOrChangedFileIsNotRewritten) {
  loadModel();
  std::filesystem::remove(path());
  // A rewrite needs the existing file as its source and does not create one from the store, so the
  // directory stays empty.
  EXPECT_EQ(manager_.setAdmTargetOffset(1.0f), ZORVIN::kResultFileOpenFailed);
  EXPECT_TRUE(dir_.entries().empty());

  // A file whose tables no longer read as tables is left alone.
  Layout badCount;
  // Claims 40000 elevation pairs where three follow. The file can be opened, so the result is not
  // loaded rather than open failed, and the empty file below gets the same answer.
  badCount.countText[1] = "40000";
  const std::string changed = prmtest::render(model_, badCount);
  tcsupport::writeFile(path(), changed);
  EXPECT_EQ(manager_.setAdmTargetOffset(1.0f), ZORVIN::kResultNotLoaded);
  EXPECT_EQ(onDisk(), changed);
  tcsupport::writeFile(path(), "");
  EXPECT_EQ(manager_.setAdmTargetOffset(1.0f), ZORVIN::kResultNotLoaded);
  EXPECT_EQ(onDisk(), "");
}

TEST_F(PrmRewrite, RewriteWritesBesideTheFileNotInTheCurrentDirectory) {
  tcsupport::TempDir elsewhere;
  // Declared after the directory it enters, so it is destroyed first, while that directory still
  // exists.
  tcsupport::CurrentDirGuard cwd(elsewhere.path());
  loadModel();
  ASSERT_EQ(manager_.setAdmTargetOffset(5.0f), 0);
  EXPECT_TRUE(elsewhere.entries().empty());
  // No temporary file may remain beside the PRM file after a successful rewrite either.
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{"tracker.prm"});
}

}  // namespace
