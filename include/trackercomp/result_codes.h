/// @file
/// The result codes of the library's C++ API: 0 always means success. Most
/// operations that can fail return one of these as an int, and the records
/// the project adds carry one (LoadStep::result, the field check's status).
/// The instrument's interface fixes other forms for some operations (a
/// bool, 1/0 for the landform surface, 0/-1 for the fly calibration, void
/// with the outcome in a member); docs/conventions.md lists every one, and
/// the C interface's own negative codes and the tool's exit codes.
#ifndef TRACKERCOMP_RESULT_CODES_H
#define TRACKERCOMP_RESULT_CODES_H

namespace ZORVIN {

/// Success.
constexpr int kResultOk = 0;
/// Storage for a table or array could not be obtained.
constexpr int kResultNoStorage = 10;
/// A required pointer is null, or a count is outside what the operation accepts.
constexpr int kResultInvalidArgument = 20;
/// A required input or output buffer is null (some ADM setters: a wrong count).
constexpr int kResultNullBuffer = 25;
/// The encoder calibration table is not loaded, or the caller's count is below 1.
constexpr int kResultEncoderTableNotLoaded = 201;
/// The level calibration table is not loaded.
constexpr int kResultLevelTableNotLoaded = 221;
/// The birdbath arrays do not exist (no birdbath count set).
constexpr int kResultBirdbathArraysMissing = 241;
/// Birdbath index out of range.
constexpr int kResultBirdbathIndexOutOfRange = 242;
/// A parameter file (PRM, INI, ADM B-spline) or a rewrite's temporary file
/// failed to open, or a rewrite could not replace its target.
constexpr int kResultFileOpenFailed = 301;
/// Copying out the parameter file name failed.
constexpr int kResultFileNameCopyFailed = 303;
/// Parameters not loaded; also an empty PRM file, a table count out of range,
/// a table whose storage was not obtained, and a null INI directory.
constexpr int kResultNotLoaded = 304;
/// The ADM B-spline file does not carry the identifier the PRM file names.
constexpr int kResultBSplineIdMismatch = 812;
/// Field check: the survey has no observations, or too few targets measured
/// in both faces.
constexpr int kResultFieldSurveyTooSmall = 401;
/// Field check: the survey's layout cannot separate some of the six values.
constexpr int kResultFieldSurveyInseparable = 402;
/// Field check: the least-squares iteration did not settle.
constexpr int kResultFieldCheckNotConverged = 403;

}  // namespace ZORVIN

#endif
