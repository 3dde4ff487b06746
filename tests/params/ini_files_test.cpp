// Rewriting the tracker INI file: every key of the keyed form under both
// keyed rewrites, the positional form, and SetSystemParams for each
// selector and tracker type.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/internal/fault_injection.h"
#include "platform/platform.h"
#include "prm_test_model.h"
#include "support/test_support.h"
#include "trackercomp/ini_layout.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

namespace {

using ZORVIN::CPrmManager;
using ZORVIN::PIDBLK;
using ZORVIN::TRACKER_TYPE;

// Values printed as the keyed form's "%f" conversions, separated by blanks.
std::string f(std::initializer_list<double> values, bool blankAfterEach = false) {
  std::string out;
  for (const double v : values) {
    // By default a blank stands between values, so f({1, 2}) gives "1.000000 2.000000". With
    // blankAfterEach the last value gets one too, and a label can be appended directly, as in "...
    // 2.046875 L2".
    if (!out.empty() && !blankAfterEach) out += ' ';
    out += prmtest::format("%f", v);
    if (blankAfterEach) out += ' ';
  }
  return out;
}

std::string crlf(const std::string& lf) { return tcplat::toCrLf(lf); }

// Gives a test its own directory with a rendered PRM file and a manager that has loaded it. No INI
// file is written here: a test writes its own, or relies on there being none.
class IniFiles : public ::testing::Test {
 protected:
  // The PRM file must exist before the load. If the load fails, the fatal assertion keeps the test
  // body from running against an empty manager.
  void SetUp() override {
    tcsupport::writeFile(prmPath(), prmtest::render(model_));
    ASSERT_EQ(manager_.OpenFile(tcsupport::widen(prmPath()).c_str(), true), 0);
  }
  std::string prmPath() const { return dir_.file("tracker.prm"); }
  std::string iniPath() const { return dir_.file("svtcker.ini"); }
  // Returns a temporary string, so dir().data() is valid just within the expression that makes the
  // call. Keep a named wstring if the pointer has to live longer.
  std::wstring dir() const { return tcsupport::widen(dir_.path()); }
  std::string ini() const { return tcsupport::readFile(iniPath()); }
  void writeIni(const std::string& text) { tcsupport::writeFile(iniPath(), text); }

  tcsupport::TempDir dir_;
  // Steps of 1/64 are exact in a float and need six decimals at most, so "%f" prints them without
  // rounding: 1 + 3/64 is 1.046875.
  prmtest::PrmModel model_;  // P(n, k) = n + k / 64
  CPrmManager manager_;
};

// One key line as it stands in the file and as the two keyed rewrites are expected to leave it.
struct KeyCase {
  const char* key;
  const char* values;     // as the file holds them
  std::string servo;      // the line after ReadNewIniFile
  std::string psdGain;    // after UpdatePsdGainParamsInIniFile ("" : as servo)
};

std::vector<KeyCase> everyKey() {
  const std::string p1 = f({1, 1.015625, 1.03125, 1.046875});
  const std::string p2 = f({2, 2.015625, 2.03125, 2.046875});
  const std::string p5 = f({5, 5.015625, 5.03125, 5.046875});
  const std::string p6 = f({6, 6.015625, 6.03125, 6.046875});
  const std::string four = f({1, 2, 3, 4});
  const std::string two = f({1, 2});
  const std::string five = f({1, 2, 3, 4, 5});
  // The distance keys are expected with a blank after the last value as well, so these lines end
  // in a blank before the line end.
  const std::string seven = f({1, 2, 3, 4, 5, 6, 7}, true);
  const std::string eight = f({1, 2, 3, 4, 5, 6, 7, 8}, true);
  // A value that a rewrite reads comes back reprinted, while text it does not read stays as
  // written. So [distance01] ends in "7.000000 8", its eighth value being kept text, and [tl] has
  // just its fourth value reprinted. In [dist-lim] the -1 returns as 4294967295, the same 32 bits
  // taken as unsigned, and the -2 after it is kept.
  std::vector<KeyCase> cases = {
      {"[id]", "1 2 3", "1 2 3", ""},
      {"[psdGain]", "1  2 3", "1  2 3", f({0.5, 0.25, 0.125})},
      {"[El-Servo]", "1 2 3 4", p2, four},
      {"[Az-Servo]", "1 2 3 4", p1, four},
      {"[TgEl-Servo]", "1 2 3 4", four, ""},
      {"[TgAz-Servo]", "1 2 3 4", four, ""},
      {"[El-Track]", "1 2 3 4", p6, four},
      {"[Az-Track]", "1 2 3 4", p5, four},
      {"[TgEl-Track]", "1 2 3 4", four, ""},
      {"[TgAz-Track]", "1 2 3 4", four, ""},
      {"[damper]", "1 2 3 4", four, ""},
      {"[idx_const]", "1 2 3 4", f({1, 2, 3}) + " 4", ""},
      // The two rewrites read different variants; what one of them does not
      // read is kept after the values it does.
      {"[track_info]", "1 2 3 4 5 6 7 8 9", f({1, 2, 3, 4, 5, 6, 7, 8, 9}), two + " 3 4 5 6 7 8 9"},
      {"[weather-info]", "1 2 3 4 5 6 7", f({1, 2, 3, 4, 5, 6, 7}), four + " 5 6 7"},
      {"[distance_az0]", "1 2 3 4 5 6 7", seven, ""},
      {"[distance_az1]", "1 2 3 4 5 6 7 8", eight, ""},
      {"[distance_el0]", "1 2 3 4 5 6 7", seven, ""},
      {"[distance_el1]", "1 2 3 4 5 6 7 8", eight, ""},
      {"[distance00]", "1 2 3 4 5 6 7", seven, ""},
      {"[distance01]", "1 2 3 4 5 6 7 8", seven + "8", ""},
      {"[Cam-Cal]", "1 2 3 4", four, ""},
      {"[dist-lim]", "1.5 -1 -2", "1.500000 4294967295 -2", ""},
      {"[tcomp_coeff]", "1 2 3 4", "1 2 3 4", four},
      {"[pcomp_coeff]", "1   2 3 4", "1   2 3 4", four},
      {"[tl]", "1 2 3 4 5 6", "1 2 3 " + f({4}) + " 5 6", ""},
  };
  for (const char* key : {"[tach-gain]", "[tach-gainTRACK]", "[tach-gainSERVO]", "[tach-gainIDLE]",
                          "[tach-gainFCAM]", "[tach-gainXXCAM]", "[tach-gainCAM]", "[AQB-offset]",
                          "[Path-Error-Zone]"}) {
    cases.push_back({key, "1 2", two, ""});
  }
  for (const char* key : {"[El-Cam]", "[Az-Cam]", "[El-FCam]", "[Az-FCam]"}) {
    cases.push_back({key, "1 2 3 4 5", five, ""});
  }
  for (const char* key :
       {"[temp-init]", "[temp-offset]", "[shafttemp-offset]", "[laserlambda]", "[admqcal]"}) {
    // The exponent form shows that the value is parsed and printed again: 1e1 becomes 10.000000,
    // where a plain copy would leave 1e1.
    cases.push_back({key, "1e1", f({10}), ""});
  }
  for (const char* key :
       {"[debug]", "[levelfix]", "[teleyeled]", "[oldadmcal]", "[oldteleye]", "[dualidx]",
        "[oldsearch]", "[admintthreshold]", "[LaserFactor]", "[x4adm]", "[noadvtrack]",
        "[autostart]", "[kx2cam-ledmV]", "[kx2cam-exposure-time]", "[kx2cam-analog-gain]",
        "[autoref_mode]", "[autoref_time]", "[autoref_interval]"}) {
    // The plus sign plays the same part for whole numbers: +12 is read as an integer and printed
    // as 12.
    cases.push_back({key, "+12", "12", ""});
  }
  // A new key belongs in this table with its result for both rewrites; an empty last field means
  // that the gain rewrite gives the same line as the servo rewrite.
  return cases;
}

TEST_F(IniFiles, KeyedRewritesTreatEveryKeyAsTheirTableSays) {
  // These gains show up in the second half of the test alone. The servo rewrite must leave the
  // [psdGain] line as it is, down to its double blank.
  manager_.SetPsdGainParams(0.5f, 0.25f, 0.125f);
  // The empty line and the indentation before the unknown key are expected to vanish, while blanks
  // further inside both lines survive.
  std::string input = "; comment  with   blanks\n\n   [unknown-key] 1   2\n";
  std::string servo = "; comment  with   blanks\n[unknown-key] 1   2\n";
  std::string psdGain = servo;
  for (const KeyCase& c : everyKey()) {
    // Three blanks separate key and values here, and one is expected afterwards, so the gap after
    // a key is normalised even where the values are kept as text.
    input += std::string(c.key) + "   " + c.values + "\n";
    servo += std::string(c.key) + " " + c.servo + "\n";
    psdGain += std::string(c.key) + " " + (c.psdGain.empty() ? c.servo : c.psdGain) + "\n";
  }
  writeIni(input);
  // Despite its name this call rewrites the file on disk, which is why the result is checked by
  // reading the file back.
  ASSERT_EQ(manager_.ReadNewIniFile(dir().data()), 0);
  EXPECT_EQ(ini(), crlf(servo));

  // The first rewrite has already changed the file, so the original text is put back to give the
  // second rewrite the same input.
  writeIni(input);
  ASSERT_EQ(manager_.UpdatePsdGainParamsInIniFile(dir().data()), 0);
  EXPECT_EQ(ini(), crlf(psdGain));
}

TEST_F(IniFiles, FreeTextKeepsItsWordsAndLosesTheBlanksBeforeIt) {
  // A line is taken as a first word, one blank and the rest. That closes the gap in "indented
  // words", and "lone" gains a blank although nothing follows it. A last line without a line end
  // stays without one.
  writeIni("first line\r\n\r\n  \tindented   words\r\nlone\r\nlast without line end");
  ASSERT_EQ(manager_.ReadNewIniFile(dir().data()), 0);
  EXPECT_EQ(ini(), "first line\r\nindented words\r\nlone \r\nlast without line end");
}

TEST_F(IniFiles, KeyLinesWithMissingValuesAreNotFilledIn) {
  // [damper] keeps its two values and is not padded to four. The servo keys differ, because their
  // values come from the PRM file: [Az-Servo] receives all four although it had none, and on
  // [El-Track] the unreadable x stays behind the gains. [debug] keeps its word.
  writeIni("[damper] 1 2\n[Az-Servo]\n[debug] on\n[El-Track] x\n");
  ASSERT_EQ(manager_.ReadNewIniFile(dir().data()), 0);
  EXPECT_EQ(ini(), crlf("[damper] " + f({1, 2}) + "\n[Az-Servo] " +
                        f({1, 1.015625, 1.03125, 1.046875}) + "\n[debug] on\n[El-Track] " +
                        f({6, 6.015625, 6.03125, 6.046875}) + " x\n"));
}

TEST_F(IniFiles, GainRewriteAppendsTheGainLineWhenTheFileHasNone) {
  manager_.SetPsdGainParams(1.5f, 2.5f, 3.5f);
  // With no line end after the last line, the rewrite has to add one first; otherwise the new
  // [psdGain] line would run on from the comment.
  writeIni("[id] 1 2 3\r\n; no line end at the end");
  ASSERT_EQ(manager_.UpdatePsdGainParamsInIniFile(dir().data()), 0);
  EXPECT_EQ(ini(), "[id] 1 2 3\r\n; no line end at the end\r\n[psdGain] " + f({1.5, 2.5, 3.5}) +
                       "\r\n");
  // Now it has one: replaced in place, nothing appended.
  manager_.SetPsdGainParams(0.0f, 0.0f, 1.0f);
  // The key appended by the first call must be found again here, or the file would collect another
  // gain line with each update.
  ASSERT_EQ(manager_.UpdatePsdGainParamsInIniFile(dir().data()), 0);
  EXPECT_EQ(ini(), "[id] 1 2 3\r\n; no line end at the end\r\n[psdGain] " + f({0, 0, 1}) + "\r\n");
}

// 24 lines of values and labels; lines 2, 3, 6 and 7 take the servo gains.
std::vector<std::string> positionalLines() {
  // The leading zero is deliberate: 010 is octal for 8, so the rewrite must print 8 here.
  std::vector<std::string> lines = {"1 2 3 4 010 ID"};
  for (int n = 2; n <= 10; ++n) lines.push_back(f({1, 2, 3, 4}) + " L" + std::to_string(n));
  // The 5 here and the 14 on the next line have no decimals because they are expected to come back
  // as whole numbers behind the floats.
  lines.push_back(f({1, 2, 3, 4}) + " 5 L11");
  lines.push_back(f({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}) + " 14 L12");
  lines.push_back(f({1, 2, 3, 4, 5, 6, 7}) + " L13");
  lines.push_back(f({1, 2}) + " L14");
  lines.push_back(f({1}) + " L15");
  for (int count : {7, 8, 7, 8, 7, 7}) {
    std::string values;
    for (int i = 1; i <= count; ++i) values += prmtest::format("%f", i) + " ";
    lines.push_back(values + "L" + std::to_string(lines.size() + 1));
  }
  // Hexadecimal input for a whole number: 0x10 must come back as 16.
  lines.push_back("0x10 -3 L22");
  lines.push_back(f({1}) + " L23");
  // 4000000000 exceeds the largest signed 32-bit value, 2147483647, so it survives only if this
  // field is read and printed as unsigned.
  lines.push_back(f({2.5}) + " 4000000000 -5 L24");
  return lines;
}

std::string joinLines(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  // The last line gets the end too, so text appended to the result starts on a new line.
  for (const std::string& line : lines) text += line + end;
  return text;
}

TEST_F(IniFiles, PositionalRewriteReplacesTheServoLinesAndCopiesTheRest) {
  std::vector<std::string> lines = positionalLines();
  const std::string trailer = "; after line 24\r\n\r\nFIRMWARE 1.2\n";
  // The input has bare LF ends, while the expected file has CR LF throughout.
  writeIni(joinLines(lines, "\n") + trailer);
  PIDBLK block{{0.0f, 0.0f, 0.0f, 0.0f}};
  // Selector 7 replaces none of the four gain blocks, so the zeros passed here must not appear;
  // the gain lines take the values loaded from the PRM file.
  ASSERT_EQ(manager_.SetSystemParams(&block, 7, dir().data(), ZORVIN::TRACKER_TYPE_1), 0);

  lines[0] = "1 2 3 4 8 ID";  // "%i" read the octal count
  lines[1] = f({2, 2.015625, 2.03125, 2.046875}, true) + "L2";
  lines[2] = f({1, 1.015625, 1.03125, 1.046875}, true) + "L3";
  lines[5] = f({6, 6.015625, 6.03125, 6.046875}, true) + "L6";
  lines[6] = f({5, 5.015625, 5.03125, 5.046875}, true) + "L7";
  lines[21] = "16 -3 L22";
  // Each line ends with exactly one line end; the rest follows unchanged.
  const std::string expected = joinLines(lines, "\r\n") + trailer;
  EXPECT_EQ(ini(), crlf(expected));
  // A second rewrite without a change reproduces the file.
  ASSERT_EQ(manager_.SetSystemParams(&block, 7, dir().data(), ZORVIN::TRACKER_TYPE_1), 0);
  EXPECT_EQ(ini(), crlf(expected));
}

TEST_F(IniFiles, PositionalRewriteRefusesAFileThatIsNotPositional) {
  const std::string keyed = "[id] 1 2 3\r\n[Az-Servo] 1 2 3 4\r\n";
  writeIni(keyed);
  PIDBLK block{{9.0f, 8.0f, 7.0f, 6.0f}};
  // Type 20 selects the positional form, which the keyed text does not fit. The result is the
  // open-failed code although the file exists and can be opened.
  EXPECT_EQ(manager_.SetSystemParams(&block, 1, dir().data(), ZORVIN::TRACKER_TYPE_20),
            ZORVIN::kResultFileOpenFailed);
  EXPECT_EQ(ini(), keyed);
  // A positional file cut short is refused as well.
  std::vector<std::string> lines = positionalLines();
  // Twenty of the 24 lines remain, including all four gain lines. The file must still be refused
  // before anything is written, not rewritten as far as it goes.
  lines.resize(20);
  const std::string cut = joinLines(lines, "\r\n");
  writeIni(cut);
  EXPECT_EQ(manager_.SetSystemParams(&block, 1, dir().data(), ZORVIN::TRACKER_TYPE_20),
            ZORVIN::kResultFileOpenFailed);
  EXPECT_EQ(ini(), cut);
}

struct SelectorCase {
  int selector;
  const char* keyedLine;  // the keyed line that changes ("" : none)
  int positionalLine;     // the positional line that changes (0 : none)
  int prmLine;            // the PRM line whose values 0..3 change (0 : none)
};

// Runs each selector against each type. The files start out holding the manager's loaded gains in
// already normalised text, so any difference afterwards comes from the selected block.
TEST_F(IniFiles, SetSystemParamsChangesTheSelectedBlockInTheFormOfTheTrackerType) {
  const SelectorCase selectors[] = {{1, "[Az-Servo]", 3, 1}, {2, "[El-Servo]", 2, 2},
                                    {3, "[Az-Track]", 7, 5}, {4, "[El-Track]", 6, 6},
                                    {7, "", 0, 0},           {9, "", 0, 0},
                                    {11, "", 0, 0}};
  // The cast value 35 checks a type outside the three keyed ones that is not passed by name; it is
  // expected to use the positional form.
  const TRACKER_TYPE types[] = {ZORVIN::TRACKER_TYPE_1,  ZORVIN::TRACKER_TYPE_10,
                                ZORVIN::TRACKER_TYPE_20, ZORVIN::TRACKER_TYPE_30,
                                ZORVIN::TRACKER_TYPE_40, ZORVIN::TRACKER_TYPE_50,
                                ZORVIN::TRACKER_TYPE_60, static_cast<TRACKER_TYPE>(35)};
  const std::string block = f({9, 8, 7, 6});
  for (const TRACKER_TYPE type : types) {
    const bool keyedForm = type == 40 || type == 50 || type == 60;
    for (const SelectorCase& s : selectors) {
      SCOPED_TRACE("type " + std::to_string(type) + " selector " + std::to_string(s.selector));
      // A new manager is needed for each round, since a block set for one selector stays stored
      // and would show up in the next round's files.
      CPrmManager m;
      // The end of a round changes model_ into the expected result, so it is reset before the PRM
      // file is rendered again.
      model_ = prmtest::PrmModel();
      tcsupport::writeFile(prmPath(), prmtest::render(model_));
      ASSERT_EQ(m.OpenFile(tcsupport::widen(prmPath()).c_str(), true), 0);

      std::string keyed;
      for (const char* key : {"[Az-Servo]", "[El-Servo]", "[Az-Track]", "[El-Track]"}) {
        const int line = key[1] == 'A' ? (key[4] == 'S' ? 1 : 5) : (key[4] == 'S' ? 2 : 6);
        keyed += std::string(key) + " " +
                 f({line + 0.0, line + 1 / 64.0, line + 2 / 64.0, line + 3 / 64.0}) + "\r\n";
      }
      std::vector<std::string> positional = positionalLines();
      positional[0] = "1 2 3 4 8 ID";
      positional[21] = "16 -3 L22";
      for (int n : {2, 3, 6, 7}) {
        const int line = n == 2 ? 2 : n == 3 ? 1 : n == 6 ? 6 : 5;
        positional[n - 1] =
            f({line + 0.0, line + 1 / 64.0, line + 2 / 64.0, line + 3 / 64.0}, true) + "L" +
            std::to_string(n);
      }
      writeIni(keyedForm ? keyed : joinLines(positional, "\r\n"));

      PIDBLK values{{9.0f, 8.0f, 7.0f, 6.0f}};
      ASSERT_EQ(m.SetSystemParams(&values, s.selector, dir().data(), type), 0);

      std::string expectedIni;
      if (keyedForm) {
        expectedIni = keyed;
        if (*s.keyedLine != '\0') {
          const std::size_t at = expectedIni.find(s.keyedLine);
          const std::size_t end = expectedIni.find("\r\n", at);
          // Replaces from the key up to, but not including, the line end, leaving the neighbouring
          // lines untouched.
          expectedIni.replace(at, end - at, std::string(s.keyedLine) + " " + block);
        }
      } else {
        if (s.positionalLine != 0) {
          positional[s.positionalLine - 1] =
              f({9, 8, 7, 6}, true) + "L" + std::to_string(s.positionalLine);
        }
        expectedIni = joinLines(positional, "\r\n");
      }
      EXPECT_EQ(ini(), expectedIni);
      // Both files read back: the INI file as its rewrites read it, the PRM
      // file with the default load, its layout read from the file.
      std::vector<ZORVIN::LoadFinding> findings;
      EXPECT_EQ(m.CheckIniFile(dir().data(), type, findings), 0);
      EXPECT_FALSE(ZORVIN::hasErrorFinding(findings));
      CPrmManager back;
      int layout = -1;
      // The layout goes in as -1, which leaves the choice to the file, and must come back as 1.
      EXPECT_EQ(back.OpenFileWithFindings(tcsupport::widen(prmPath()).c_str(), layout, findings),
                0);
      EXPECT_EQ(layout, 1);
      EXPECT_FALSE(ZORVIN::hasErrorFinding(findings));
      if (s.prmLine != 0) {
        const float v[4] = {9, 8, 7, 6};
        std::copy(v, v + 4, model_.values[s.prmLine]);
      }
      // Only the servo values may differ from an unchanged rewrite.
      for (int k : {7, 9}) {
        // The PRM file is compared byte for byte. These angles pass through radians and back,
        // which can alter the last digits of a float, so the expected values take the same trip.
        model_.values[27][k] = prmtest::degrees(prmtest::radians(model_.values[27][k]));
      }
      model_.values[21][0] = prmtest::degrees(prmtest::radians(model_.values[21][0]));
      EXPECT_EQ(tcsupport::readFile(prmPath()), prmtest::render(model_));
    }
  }
}

TEST_F(IniFiles, GetSystemParamsHandsOutTheStoredBlocks) {
  // The -1 values match nothing in the PRM model, so a call that fills nothing in would be
  // noticed.
  PIDBLK block{{-1.0f, -1.0f, -1.0f, -1.0f}};
  manager_.GetSystemParams(&block, 1);
  EXPECT_EQ(block.value[0], 1.0f);
  EXPECT_EQ(block.value[3], 1.046875f);
  manager_.GetSystemParams(&block, 4);
  EXPECT_EQ(block.value[1], 6.015625f);

  // SetSystemParams also rewrites the INI file, so one must exist for the calls below to return 0.
  writeIni("[id] 1 2 3\r\n");
  PIDBLK nine{{1.0f, 2.0f, 3.0f, 4.0f}};
  PIDBLK twelve{{0.0f, 0.0f, 5.0f, 0.0f}};
  ASSERT_EQ(manager_.SetSystemParams(&nine, 9, dir().data(), ZORVIN::TRACKER_TYPE_40), 0);
  // Selector 12 is accepted when setting, but the loop below shows that getting it hands nothing
  // out.
  ASSERT_EQ(manager_.SetSystemParams(&twelve, 12, dir().data(), ZORVIN::TRACKER_TYPE_40), 0);
  manager_.GetSystemParams(&block, 9);
  EXPECT_EQ(block.value[0], 1.0f);
  EXPECT_EQ(block.value[3], 4.0f);
  PIDBLK untouched{{-1.0f, -1.0f, -1.0f, -1.0f}};
  for (int selector : {5, 8, 11, 12}) {
    // For these selectors the caller's block must stay as it was, so a caller cannot tell from the
    // block alone that nothing was delivered.
    manager_.GetSystemParams(&untouched, selector);
    EXPECT_EQ(untouched.value[2], -1.0f) << selector;
  }
  // There is nothing to compare here; the call has to return without touching the null pointer.
  manager_.GetSystemParams(nullptr, 1);
}

TEST_F(IniFiles, FailedPrmRewriteStillRewritesTheIniFileAndIsReported) {
  writeIni("[El-Servo] 1 2 3 4\r\n");
  const std::string prmBefore = tcsupport::readFile(prmPath());
  PIDBLK block{{9.0f, 8.0f, 7.0f, 6.0f}};
  {
    // The fault hits the first rewrite only. That this is the PRM file, with the INI file
    // following, shows in the checks below: the first is unchanged and the second has the new
    // gains.
    tcplat::RewriteFaultGuard firstRewriteFails(tcplat::RewriteStep::kRename, 1);
    EXPECT_EQ(manager_.SetSystemParams(&block, 2, dir().data(), ZORVIN::TRACKER_TYPE_50),
              ZORVIN::kResultFileOpenFailed);
  }
  EXPECT_EQ(tcsupport::readFile(prmPath()), prmBefore);
  EXPECT_EQ(ini(), "[El-Servo] " + f({9, 8, 7, 6}) + "\r\n");
  // The directory listing proves that the failed rename left no temporary file behind.
  EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"svtcker.ini", "tracker.prm"}));
}

TEST_F(IniFiles, FailedIniRewriteLeavesTheFileAsItWas) {
  // Whole numbers make a rewrite visible: one that went through would print 1 as 1.000000 on the
  // [El-Servo] line.
  const std::string before = "[psdGain] 1 2 3\r\n[El-Servo] 1 2 3 4\r\n";
  writeIni(before);
  for (const auto step : {tcplat::RewriteStep::kCreateTemp, tcplat::RewriteStep::kShortWrite,
                          tcplat::RewriteStep::kRename}) {
    tcplat::RewriteFaultGuard fault(step);
    EXPECT_EQ(manager_.UpdatePsdGainParamsInIniFile(dir().data()), ZORVIN::kResultFileOpenFailed);
    EXPECT_EQ(ini(), before);
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"svtcker.ini", "tracker.prm"}));
  }
}

TEST_F(IniFiles, DirectoryArgumentAndPath) {
  // A null directory gives the not-loaded code even though this manager has a PRM file loaded.
  EXPECT_EQ(manager_.ReadNewIniFile(nullptr), ZORVIN::kResultNotLoaded);
  EXPECT_EQ(manager_.UpdatePsdGainParamsInIniFile(nullptr), ZORVIN::kResultNotLoaded);
  PIDBLK block{{9.0f, 8.0f, 7.0f, 6.0f}};
  // The call is refused for its directory, but it has stored the block by then. The last part of
  // this test depends on that, so this call must stay ahead of it.
  EXPECT_EQ(manager_.SetSystemParams(&block, 1, nullptr, ZORVIN::TRACKER_TYPE_40),
            ZORVIN::kResultNotLoaded);
  EXPECT_EQ(manager_.SetSystemParams(nullptr, 1, dir().data(), ZORVIN::TRACKER_TYPE_40),
            ZORVIN::kResultInvalidArgument);
  // No INI file there.
  EXPECT_EQ(manager_.ReadNewIniFile(dir().data()), ZORVIN::kResultFileOpenFailed);

  // The directory with or without its trailing separator names the same file.
  writeIni("[Az-Servo] 0 0 0 0\r\n");
  std::wstring withSeparator = dir() + static_cast<wchar_t>(tcplat::kPathSeparator);
  ASSERT_EQ(manager_.ReadNewIniFile(withSeparator.data()), 0);
  // (the block stored by the refused call above)
  EXPECT_EQ(ini(), "[Az-Servo] " + f({9, 8, 7, 6}) + "\r\n");
  EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"svtcker.ini", "tracker.prm"}));

  // A lone surrogate is not valid text. Whether it can be converted depends on the platform, so
  // the result is checked just where the conversion fails.
  wchar_t unpaired[] = {static_cast<wchar_t>(0xD800), L'\0'};
  std::string narrow;
  if (!tcplat::narrowPath(unpaired, narrow)) {
    EXPECT_EQ(manager_.ReadNewIniFile(unpaired), ZORVIN::kResultFileOpenFailed);
  }
}

TEST_F(IniFiles, UnloadedManagerStoresTheBlockButRewritesNothing) {
  CPrmManager unloaded;
  const std::string before = "[El-Servo] 1 2 3 4\r\n";
  writeIni(before);
  PIDBLK block{{9.0f, 8.0f, 7.0f, 6.0f}};
  // The not-loaded result covers the files alone: the block is kept in memory, and GetSystemParams
  // returns it below.
  EXPECT_EQ(unloaded.SetSystemParams(&block, 2, dir().data(), ZORVIN::TRACKER_TYPE_40),
            ZORVIN::kResultNotLoaded);
  EXPECT_EQ(ini(), before);
  PIDBLK out{{0.0f, 0.0f, 0.0f, 0.0f}};
  unloaded.GetSystemParams(&out, 2);
  EXPECT_EQ(out.value[0], 9.0f);
  // The servo rewrite alone would write the store's zeros over the gains too.
  EXPECT_EQ(unloaded.ReadNewIniFile(dir().data()), ZORVIN::kResultNotLoaded);
  EXPECT_EQ(ini(), before);
}

}  // namespace

namespace {

// What the rewrites' reading of an INI file finds, at the file's lines: a
// value of the wrong kind, a key line short of values, a positional file
// cut short. The example files find nothing.
TEST(IniFindings, EachFaultAtItsLine) {
  const std::string examples = TRACKERCOMP_EXAMPLES_DIR;
  // One edit to an example file and the single finding it must cause. Values are counted from 0 in
  // the messages, lines from 1.
  struct Case {
    const char* name;
    const char* file;
    const char* from;
    const char* to;
    bool cut;  // keep the text before `from` only
    const char* kind;
    // A 0 means that the line is not compared, as for the [debug] case.
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"keyed letter", "keyed", "[El-Servo] 0.920000", "[El-Servo] 0.92OOOO", false, "error", 4,
       "[El-Servo] value 0: '0.92OOOO' is not a number"},
      {"keyed short line", "keyed", "[Az-Servo] 0.850000 0.012000 2.400000 0.000500",
       "[Az-Servo] 0.850000", false, "note", 5, "[Az-Servo] has 1 of its 4 values"},
      {"keyed integer", "keyed", "[debug] 0", "[debug] 0.5", false, "error", 0,
       "[debug] value 0: '0.5' is not a whole number"},
      {"positional letter", "positional", "0.012000", "0.0I2000", false, "error", 3,
       "positional line 3 value 1: '0.0I2000' is not a number"},
      {"positional cut short", "positional", "EL_SERVO", "", true, "error", 2,
       "the file ends before the label of positional line 2"},
      {"keyed nan", "keyed", "[El-Servo] 0.920000", "[El-Servo] nan", false, "error", 4,
       "[El-Servo] value 0: 'nan' is not a finite number"},
      {"positional infinity", "positional", "0.012000", "-inf", false, "error", 3,
       "positional line 3 value 1: '-inf' is not a finite number"},
      {"keyed key given twice", "keyed", "[El-Servo] 0.920000",
       "[psdGain] 2.0 2.0 2.0\n[El-Servo] 0.920000", false, "error", 4,
       "[psdGain] is given a second time (first at line 3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tcsupport::TempDir dir;
    std::string text = tcsupport::readFile(examples + "/" + c.file + "/svtcker.ini");
    // No PRM file is loaded into this manager; the check has to work without one.
    CPrmManager manager;
    std::wstring folder = tcsupport::widen(dir.path());
    const TRACKER_TYPE type = std::string(c.file) == "keyed" ? ZORVIN::TRACKER_TYPE_40
                                                             : ZORVIN::TRACKER_TYPE_10;
    std::vector<ZORVIN::LoadFinding> clean;
    tcsupport::writeFile(dir.file("svtcker.ini"), text);
    // The unedited example must pass first, so that a finding after the edit can be put down to
    // the edit.
    ASSERT_EQ(manager.CheckIniFile(folder.c_str(), type, clean), 0);
    // The streamed message is evaluated on failure only, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(clean.empty()) << clean.front().message;
    const std::size_t at = text.find(c.from);
    // Stops the case if the example file no longer contains the text to be edited, since the
    // position is used for the edit below.
    ASSERT_NE(at, std::string::npos);
    text = c.cut ? text.substr(0, at) : text.replace(at, std::string(c.from).size(), c.to);
    tcsupport::writeFile(dir.file("svtcker.ini"), text);
    std::vector<ZORVIN::LoadFinding> findings;
    // The return value stays 0 for a faulty file; the fault is reported through the findings
    // alone.
    ASSERT_EQ(manager.CheckIniFile(folder.c_str(), type, findings), 0);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, c.kind);
    if (c.line > 0) {
      EXPECT_EQ(findings[0].line, c.line);
    }
    EXPECT_NE(findings[0].message.find(c.message), std::string::npos) << findings[0].message;
    EXPECT_EQ(findings[0].file, dir.file("svtcker.ini"));
  }
}

// The layout as a program outside the library reads it: lines are counted
// from 1 as in the file, a number outside them names no line instead of
// reading past the table, and a key is one whole word, case included.
TEST(IniLayout, LinesAndKeysNameOnlyWhatTheFileHas) {
  EXPECT_EQ(ZORVIN::iniPositionalLine(0), nullptr);
  EXPECT_EQ(ZORVIN::iniPositionalLine(-1), nullptr);
  EXPECT_EQ(ZORVIN::iniPositionalLine(ZORVIN::kIniPositionalLineCount + 1), nullptr);
  ASSERT_NE(ZORVIN::iniPositionalLine(1), nullptr);
  // One letter per value before the label: five whole numbers, as on the first line built by
  // positionalLines().
  EXPECT_STREQ(ZORVIN::iniPositionalLine(1)->values, "iiiii");
  ASSERT_NE(ZORVIN::iniPositionalLine(ZORVIN::kIniPositionalLineCount), nullptr);
  // The last line holds a float, an unsigned and a signed number, matching 2.5, 4000000000 and -5
  // in positionalLines().
  EXPECT_STREQ(ZORVIN::iniPositionalLine(ZORVIN::kIniPositionalLineCount)->values, "fui");
  // Wrong case, a missing bracket, no brackets, a trailing blank and an empty word: a near match
  // must not be accepted as the key.
  for (const char* notAKey : {"[az-servo]", "[Az-Servo", "Az-Servo", "[Az-Servo] ", ""}) {
    EXPECT_EQ(ZORVIN::findIniKey(notAKey), nullptr) << notAKey;
  }
  ASSERT_NE(ZORVIN::findIniKey("[Az-Servo]"), nullptr);
  EXPECT_STREQ(ZORVIN::findIniKey("[Az-Servo]")->key, "[Az-Servo]");
}

}  // namespace
