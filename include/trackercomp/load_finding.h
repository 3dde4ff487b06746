/// @file
/// What a reader of the library found in a file: one record for every
/// reader (the PRM file, both INI forms, the B-spline file, the landform
/// file and the XML ADM parameter table), shown by the tool's check commands
/// and returned by the start-up (trackercomp/startup.h).
///
/// A load keeps its lenient result (a repaired value is loaded as repaired);
/// the findings say what it did on the way, with the file's own line numbers.
#ifndef TRACKERCOMP_LOAD_FINDING_H
#define TRACKERCOMP_LOAD_FINDING_H

#include <string>
#include <vector>

namespace ZORVIN {

/// One thing a reader found, at one line of one file.
struct LoadFinding {
  std::string file;     ///< the file as it was named to the reader (UTF-8)
  int line = 0;         ///< 1-based line of the file; 0 when no line applies
  /// "error": a value that could not be read, a file that ends early,
  /// content refused; "repair": a value replaced by the reader's rule;
  /// "note": worth knowing, nothing wrong.
  std::string kind;
  std::string message;  ///< what was found, naming the item and the value
};

/// LoadFinding::kind of a value that could not be read or refused content.
inline constexpr const char* kFindingError = "error";
/// LoadFinding::kind of a value the reader replaced by its rule.
inline constexpr const char* kFindingRepair = "repair";
/// LoadFinding::kind of something worth knowing, nothing wrong.
inline constexpr const char* kFindingNote = "note";

/// True when any finding is an "error".
inline bool hasErrorFinding(const std::vector<LoadFinding>& findings) {
  for (const LoadFinding& finding : findings) {
    if (finding.kind == kFindingError) return true;
  }
  return false;
}

}  // namespace ZORVIN

#endif
