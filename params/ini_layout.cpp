// The INI file's key table and positional lines, the one description that
// both rewrites, the fault finder and the tool read.
#include "trackercomp/ini_layout.h"

#include "params/prm_fields.h"

namespace ZORVIN {

namespace {

// The PRM lines of the four servo blocks.
constexpr int kAzServo = tcparams::kAzimuthServoGains.line;
// These come from the same slots that the PRM field table uses for the gains, so the INI rewrites
// and the PRM code cannot disagree about the line. None may be 0, because 0 in the tables below
// means that the file's own values stay.
constexpr int kElServo = tcparams::kElevationServoGains.line;
constexpr int kAzTrack = tcparams::kAzimuthTrackGains.line;
constexpr int kElTrack = tcparams::kElevationTrackGains.line;

// One letter stands for one value, so the length of a string is the number of values on the line:
// "ff" means two "%f" values. Changing a shared string changes each row that uses it, so a key
// that gains a value needs another string.
constexpr const char* kF1 = "f";
constexpr const char* kF2 = "ff";
// The rows that name a PRM line all use this list, because the servo rewrite takes exactly values
// 0 to 3 from that line. A longer list on such a row would ask for values beyond those four.
constexpr const char* kF4 = "ffff";
constexpr const char* kF5 = "fffff";
constexpr const char* kF7 = "fffffff";
constexpr const char* kF8 = "ffffffff";
constexpr const char* kF9 = "fffffffff";
// Decimal only, unlike the "i" of the positional lines: "010" reads as 10 here but as 8 with "i",
// and "0x10" stops after the 0 here but gives 16 there.
constexpr const char* kD1 = "d";

// The servo rewrite and the gain rewrite read a different number of values
// for "[track_info]" and "[weather-info]": a tracker's file carries one of
// the two variants, and only the matching rewrite is used on it.
const IniKey kKeys[] = {
    {"[id]", "ddd", "ddd", 0, false, false},
    {"[psdGain]", nullptr, "fff", 0, true, false},
    {"[El-Servo]", kF4, kF4, kElServo, false, false},
    {"[Az-Servo]", kF4, kF4, kAzServo, false, false},
    {"[TgEl-Servo]", kF4, kF4, 0, false, false},
    {"[TgAz-Servo]", kF4, kF4, 0, false, false},
    {"[El-Track]", kF4, kF4, kElTrack, false, false},
    {"[Az-Track]", kF4, kF4, kAzTrack, false, false},
    {"[TgEl-Track]", kF4, kF4, 0, false, false},
    {"[TgAz-Track]", kF4, kF4, 0, false, false},
    {"[damper]", kF4, kF4, 0, false, false},
    {"[idx_const]", "fffd", "fffd", 0, false, false},
    {"[track_info]", kF9, kF2, 0, false, false},
    {"[weather-info]", kF7, kF4, 0, false, false},
    {"[distance_az0]", kF7, kF7, 0, false, true},
    {"[distance_az1]", kF8, kF8, 0, false, true},
    {"[distance_el0]", kF7, kF7, 0, false, true},
    {"[distance_el1]", kF8, kF8, 0, false, true},
    {"[distance00]", kF7, kF7, 0, false, true},
    {"[distance01]", kF7, kF7, 0, false, true},
    {"[tach-gain]", kF2, kF2, 0, false, false},
    {"[tach-gainTRACK]", kF2, kF2, 0, false, false},
    {"[tach-gainSERVO]", kF2, kF2, 0, false, false},
    {"[tach-gainIDLE]", kF2, kF2, 0, false, false},
    {"[tach-gainFCAM]", kF2, kF2, 0, false, false},
    {"[tach-gainXXCAM]", kF2, kF2, 0, false, false},
    {"[tach-gainCAM]", kF2, kF2, 0, false, false},
    {"[AQB-offset]", kF2, kF2, 0, false, false},
    {"[Path-Error-Zone]", kF2, kF2, 0, false, false},
    {"[El-Cam]", kF5, kF5, 0, false, false},
    {"[Az-Cam]", kF5, kF5, 0, false, false},
    {"[El-FCam]", kF5, kF5, 0, false, false},
    {"[Az-FCam]", kF5, kF5, 0, false, false},
    {"[Cam-Cal]", kF4, kF4, 0, false, false},
    {"[dist-lim]", "fud", "fud", 0, false, false},
    {"[temp-init]", kF1, kF1, 0, false, false},
    {"[temp-offset]", kF1, kF1, 0, false, false},
    {"[shafttemp-offset]", kF1, kF1, 0, false, false},
    {"[laserlambda]", kF1, kF1, 0, false, false},
    {"[admqcal]", kF1, kF1, 0, false, false},
    {"[tcomp_coeff]", nullptr, kF4, 0, false, false},
    {"[pcomp_coeff]", nullptr, kF4, 0, false, false},
    {"[tl]", "dddfdd", "dddfdd", 0, false, false},
    {"[debug]", kD1, kD1, 0, false, false},
    {"[levelfix]", kD1, kD1, 0, false, false},
    {"[teleyeled]", kD1, kD1, 0, false, false},
    {"[oldadmcal]", kD1, kD1, 0, false, false},
    {"[oldteleye]", kD1, kD1, 0, false, false},
    {"[dualidx]", kD1, kD1, 0, false, false},
    {"[oldsearch]", kD1, kD1, 0, false, false},
    {"[admintthreshold]", kD1, kD1, 0, false, false},
    {"[LaserFactor]", kD1, kD1, 0, false, false},
    {"[x4adm]", kD1, kD1, 0, false, false},
    {"[noadvtrack]", kD1, kD1, 0, false, false},
    {"[autostart]", kD1, kD1, 0, false, false},
    {"[kx2cam-ledmV]", kD1, kD1, 0, false, false},
    {"[kx2cam-exposure-time]", kD1, kD1, 0, false, false},
    {"[kx2cam-analog-gain]", kD1, kD1, 0, false, false},
    {"[autoref_mode]", kD1, kD1, 0, false, false},
    {"[autoref_time]", kD1, kD1, 0, false, false},
    {"[autoref_interval]", kD1, kD1, 0, false, false},
};

// Lines 2, 3, 6 and 7 carry the elevation and azimuth servo and track gains.
const IniPositionalLine kPositionalLines[kIniPositionalLineCount] = {
    /* 1 */ {"iiiii", 0},
    /* 2 */ {kF4, kElServo},
    /* 3 */ {kF4, kAzServo},
    /* 4 */ {kF4, 0},
    /* 5 */ {kF4, 0},
    /* 6 */ {kF4, kElTrack},
    /* 7 */ {kF4, kAzTrack},
    /* 8 */ {kF4, 0},
    /* 9 */ {kF4, 0},
    /* 10 */ {kF4, 0},
    /* 11 */ {"ffffi", 0},
    /* 12 */ {"fffffffffffffi", 0},
    /* 13 */ {kF7, 0},
    /* 14 */ {kF2, 0},
    /* 15 */ {kF1, 0},
    /* 16 */ {kF7, 0},
    /* 17 */ {kF8, 0},
    /* 18 */ {kF7, 0},
    /* 19 */ {kF8, 0},
    /* 20 */ {kF7, 0},
    /* 21 */ {kF7, 0},
    /* 22 */ {"ii", 0},
    /* 23 */ {kF1, 0},
    /* 24 */ {"fui", 0},
};

}  // namespace

// Compares whole tokens, brackets and case included, so "[tach-gain]" does not match
// "[tach-gainTRACK]" and the order of the rows does not matter. A key that is found can still have
// a null list for one of the rewrites, as "[psdGain]" has for the servo rewrite, so a caller must
// test the list as well as the returned pointer. The pointer refers to the static table and stays
// valid.
const IniKey* findIniKey(std::string_view token) noexcept {
  for (const IniKey& key : kKeys) {
    if (token == key.key) return &key;
  }
  return nullptr;
}

const IniPositionalLine* iniPositionalLine(int n) noexcept {
  if (n < 1 || n > kIniPositionalLineCount) return nullptr;
  return &kPositionalLines[n - 1];
}

}  // namespace ZORVIN
