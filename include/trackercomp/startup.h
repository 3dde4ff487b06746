/// @file
/// Start-up in one call: a tracker's parameter files loaded and every value
/// pushed on to the tracker, its sensors and its ADM module.
///
/// loadTrackerFiles runs, in this order (each step is one entry of the
/// report, named as below):
///  1. "level-table layout ..." (only when TrackerFiles::levelParams is -1):
///     detectLevelParamsInFile on the PRM file; a file that does not show its
///     layout is read without level parameter pairs.
///  2. "PRM file": CPrmManager::OpenFileWithFindings, which reads the file
///     once (the layout of step 1 from the same bytes). The sequence stops
///     here when it fails.
///  3. "ADM B-spline file": CPrmManager::OpenBSplineFileWithFindings (when
///     named).
///  4. The PRM values, getter then setter: "kinematic block"
///     (setCalibFactors), "azimuth encoder table", "elevation encoder table"
///     (when the file has them), "level X table", "level Y table" (when not
///     empty), the CTE (SetCte, no step), "photo factor", "photo factors",
///     "home offset", "RZT slopes" (set only when the file carries them),
///     "birdbath reset distance", then the ADM module's "ADM distance term",
///     "ADM intensity term", "ADM rotation term", "ADM linear term",
///     "ADM thermal factors" (setADMThermalParam), "ADM reference
///     temperature", "ADM thermal rate breakpoint", "ADM maximum wait",
///     "ADM intensity breakpoints", "ADM cutoff intensity", the ABC initial
///     offset and the SMR offset (no step), "ADM optical reference", and
///     "ADM piecewise polynomial" (from the B-spline file, when it has
///     segments).
///  5. "PRM values loaded": CADMModule::SetParamsLoadedFromPRMFileFlag(true).
///     Without it the thermal term ignores the file's values.
///  6. "thermal compensation on": setThermalComp(true), as the instrument
///     runs. A driver that wants it off switches it off afterwards.
///  7. "landform surface": CADMModule::load2DCompPrmWithFindings (when
///     named). Lenient, the step follows the module's state (a file refused
///     over a loaded surface leaves it loaded); strict, it fails when this
///     load did not take the file: 304 for its content, 301 when it did not
///     open.
///  8. "fly calibration table": CADMModule::AdmFlyInitWithFindings (when
///     named). The fly
///     calibration writes its points and curve back into this file at
///     AdmFlyExit: name a working copy, not a file to keep unchanged.
///
/// The steps that read a file carry their reader's findings (file, line,
/// kind, message; see "trackercomp/load_finding.h"). With
/// TrackerFiles::strict (the default) a step whose findings hold an "error"
/// fails with its reader's result kept (which may be 0): a malformed or
/// missing value in the PRM file's fixed lines or tables (a file ending
/// after line 51 is accepted with a note), a B-spline file cut short or
/// holding a non-number, a landform the module did not take, an XML table
/// the fly calibration cannot run on. A refused PRM file ends the sequence
/// as a failed load does; the manager has nevertheless taken it.
///
/// Call it once, after construction (CTracker() or CreateTracker) and before
/// any sample is fed; it takes none of the tracker's locks for longer than
/// one setter and must not run beside another thread using the tracker.
#ifndef TRACKERCOMP_STARTUP_H
#define TRACKERCOMP_STARTUP_H

#include <string>
#include <vector>

#include "trackercomp/export.h"
#include "trackercomp/load_finding.h"
#include "trackercomp/tracker.h"

namespace ZORVIN {

/// The files of one tracker. Paths are UTF-8; an empty path is skipped;
/// only the PRM file is required.
struct TrackerFiles {
  std::string prm;       ///< PRM parameter file (required)
  std::string bspline;   ///< ADM B-spline file whose identifier the PRM file names
  std::string landform;  ///< landform (intensity-distance surface) file
  std::string flyTable;  ///< XML ADM parameter table; rewritten by AdmFlyExit
  /// 1 (or any positive value): the PRM file's level tails carry the level
  /// parameter pairs; 0: they do not; -1 (or any negative value): read it
  /// from the file (detectLevelParamsInFile).
  int levelParams = -1;
  /// true: a step whose findings hold an "error" fails (LoadStep::ok false)
  /// even where the reader's lenient load succeeded; false: the steps keep
  /// the readers' results, and the findings are filled all the same.
  bool strict = true;
};

/// What one step of the start-up did.
struct LoadStep {
  std::string name;  ///< the step, as listed in this header
  int result;        ///< the library's result code (0 success; -1 from AdmFlyInit)
  /// the step succeeded: its result is 0 and, strict, no finding is an error
  bool ok;
  /// What the step's reader found in its file, in file order (empty for
  /// the steps that read no file, and for a file that loaded cleanly).
  std::vector<LoadFinding> findings;
};

/// Every step of one start-up, in order.
struct LoadReport {
  std::vector<LoadStep> steps;  ///< in the order they ran
  bool ok = true;               ///< every step succeeded
};

/// Loads a tracker's files and pushes every value on (see the sequence at
/// the top of this header).
///
/// @param tracker A constructed tracker whose parameter manager exists
///   (otherwise the report holds one failed step "parameter manager",
///   result kResultNoStorage).
/// @param files The files; read only, nothing of them is kept.
/// @return The report: LoadReport::ok is false when any step failed. A
///   failed PRM file ends the sequence; any other failure is reported and
///   the sequence goes on. Paths that are not UTF-8 fail their step with
///   kResultInvalidArgument. Nothing throws; without storage for the report
///   itself it may come back shorter, with ok false.
TRACKERCOMP_API LoadReport loadTrackerFiles(CTracker& tracker, const TrackerFiles& files);

}  // namespace ZORVIN

#endif
