/// @file
/// The layout of the tracker INI file "svtcker.ini" as the parameter
/// manager's rewrites read it, and what they would find in a given text.
///
/// The library never loads the INI file; its rewrites change chosen lines
/// in place and carry every other line through: CPrmManager::ReadNewIniFile
/// (the servo rewrite), CPrmManager::UpdatePsdGainParamsInIniFile (the
/// photo-sensor gain rewrite) and CPrmManager::SetSystemParams, which runs
/// the servo rewrite of the form its tracker type selects. A service program
/// that shows or checks the file reads the same layout here, so it names the
/// lines the rewrites write.
///
/// The file has one of two forms:
/// - keyed (tracker types TRACKER_TYPE_40, _50 and _60): a line whose first
///   word is a bracketed key of the table below holds the key, a blank and
///   the key's values; every other line is free text;
/// - positional (the other tracker types): kIniPositionalLineCount lines of
///   values in a fixed order, each ending with a label word; whatever
///   follows the last of them belongs to no line.
///
/// Value kinds, one letter a value: 'f' a float ("%f"), 'd' a decimal int
/// ("%d"), 'u' an unsigned int ("%u"), 'i' an int read in any base (0x..,
/// 0..) and written as "%d" writes it.
#ifndef TRACKERCOMP_INI_LAYOUT_H
#define TRACKERCOMP_INI_LAYOUT_H

#include <string>
#include <string_view>
#include <vector>

#include "trackercomp/export.h"
#include "trackercomp/load_finding.h"

namespace ZORVIN {

/// The INI file's name in the tracker's folder.
inline constexpr const char* kIniFileName = "svtcker.ini";

/// One key of the keyed form and how each rewrite treats its line.
struct IniKey {
  const char* key;            ///< the bracketed key as it stands in the file, "[Az-Servo]"
  /// The kinds of the values the servo rewrite reads and writes; null: the
  /// servo rewrite carries the line through as free text.
  const char* servoValues;
  /// The same for the photo-sensor gain rewrite.
  const char* psdGainValues;
  /// The PRM line whose values 0..3 the servo rewrite writes in place of the
  /// line's (the gains CPrmManager::SetSystemParams stored); 0: the line's
  /// own values are written back.
  int servoPrmLine;
  /// The photo-sensor gain rewrite writes the gains given to
  /// CPrmManager::SetPsdGainParams in place of the line's values.
  bool psdGain;
  /// The rewrites write a blank after every value, the last one too.
  bool blankAfterEachValue;
};

/// The key of the keyed form's table that `token` is (compared exactly,
/// case included), or null when it is none.
/// The record lives as long as the library.
TRACKERCOMP_API const IniKey* findIniKey(std::string_view token) noexcept;

/// The number of lines of the positional form.
inline constexpr int kIniPositionalLineCount = 24;

/// One line of the positional form.
struct IniPositionalLine {
  /// The kinds of the line's values, each written followed by a blank; the
  /// label word follows them.
  const char* values;
  /// The PRM line whose values 0..3 the servo rewrite writes in place of the
  /// line's; 0: the line is copied.
  int servoPrmLine;
};

/// Positional line `n`, counted from 1 to kIniPositionalLineCount; null for
/// any other n. The record lives as long as the library.
TRACKERCOMP_API const IniPositionalLine* iniPositionalLine(int n) noexcept;

/// Appends what the rewrites' reading of an INI text finds, each finding
/// naming `file` (as the caller wants it shown) and the text's line:
/// - keyed form: a value that is not a number of its kind ("error"; the
///   servo rewrite writes the stored value over a servo line's, any other
///   rewrite leaves that value and the ones after it out), a key given a
///   second time ("error"), a key line with fewer values than the rewrites
///   read ("note");
/// - positional form: a value or label the rewrite cannot read ("error":
///   the rewrite refuses the file; nothing after it is looked at).
///
/// `keyed` chooses the form, as the tracker type does for the rewrites.
/// The text is taken as it is: CPrmManager::CheckIniFile reads the file
/// and also refuses a line longer than the readers take.
/// @return 0 (kResultOk), also when something was found; kResultNoStorage
///   (10) when memory ran out (findings may then be incomplete).
TRACKERCOMP_API int findIniFaults(std::string_view text, bool keyed, const std::string& file,
                                  std::vector<LoadFinding>& findings) noexcept;

}  // namespace ZORVIN

#endif
