// The two forms of the tracker INI file "svtcker.ini".
//
// Keyed form: a line whose first token is a bracketed key holds the key, a
// blank and the key's values; every other line is free text. One table
// lists every key with the conversions of its values for each of the two
// keyed rewrites (the servo rewrite and the photo-sensor gain rewrite) and
// what each rewrite writes there.
//
// Positional form: 24 lines of values in a fixed order, each ending with a
// label word; whatever follows line 24 belongs to no line.
#ifndef TRACKERCOMP_PARAMS_INI_FORMAT_H
#define TRACKERCOMP_PARAMS_INI_FORMAT_H

#include <string>
#include <string_view>
#include <vector>

#include "trackercomp/load_finding.h"

namespace tcparams {

constexpr const char* kIniFileName = "svtcker.ini";

// Value kinds of a conversion list: 'f' "%f", 'd' "%d", 'u' "%u", 'i' "%i"
// (read in any base; printed as "%d" prints it).
// A null list: the rewrite treats the key's lines as free text.
struct IniKey {
  const char* key;
  const char* servoValues;    // ReadNewIniFile
  const char* psdGainValues;  // UpdatePsdGainParamsInIniFile
  // PRM line whose values 0..3 the servo rewrite writes instead of the
  // file's (0: the file's values are kept).
  int servoPrmLine;
  // The photo-sensor gain rewrite writes the stored gains.
  bool psdGain;
  // Every value is followed by a blank, the last one too.
  bool blankAfterEachValue;
};

// The key of the table, or null when the token is no key.
const IniKey* findIniKey(std::string_view token);

// Positional line n (1..24): its value kinds ('i', 'f', 'u'), each value
// written followed by a blank; and the PRM line whose values 0..3 the line
// takes (0: copied).
struct PositionalLine {
  const char* values;
  int servoPrmLine;
};

constexpr int kPositionalLineCount = 24;
const PositionalLine& positionalLine(int n);

// What the rewrites' reading of an INI text finds, each naming `file` and
// its line: keyed form, a value that is not a number of the kind the
// rewrites read ("error"; the servo rewrite writes the store's value over a
// servo line's, any other rewrite leaves it and the values after it out)
// and a key line with fewer values than the rewrites read ("note");
// positional form, a value or label the rewrite cannot read ("error": it
// refuses the file).
void findIniFaults(std::string_view text, bool keyed, const std::string& file,
                   std::vector<ZORVIN::LoadFinding>& findings);

}  // namespace tcparams

#endif
