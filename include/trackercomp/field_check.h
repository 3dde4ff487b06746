/// @file
/// The field volumetric check: the six values updateRzt applies (kinematic
/// entries 3, 4, 5, 6, 23 and 2) found from a two-face survey, with their
/// standard uncertainties and correlations.
///
/// The survey. Each target is measured once in the front face and once in
/// the back face. A back-face pointing turns the azimuth by 180 degrees and
/// takes the elevation over the top: a target whose front-face corrected
/// angles are (A, B) reads corrected (A + 180, 180 - B) in the back face,
/// elevation measured from the horizontal. Each of the six values moves the
/// two faces' points in opposite directions, so a survey at several
/// distances and elevations separates them.
///
/// The face flag. FieldObservation::backFace is passed unchanged as the
/// `face` argument of CTracker::GetCorrectedAngles: false for the front face
/// (the face GetRawAngles inverts), true for the back face. With that flag
/// the RZT slope term multiplies the slope by pi - B in the front face and by
/// the raw back-face elevation, which is again pi - B of the same target, in
/// the back face: the slope acts on both faces of a target alike.
///
/// solveFieldCheck runs each observation through the tracker's own
/// correction chain (encoder tables, home offset, CalibrationProcedure with
/// the kinematic block and the face flag, a derived override included) with
/// trial values in place of the six, and finds by weighted least squares the
/// values that make every target's two points coincide. It changes nothing
/// on the tracker: not the block, not the slopes, not the encoders' last
/// readings. Put the estimate in place with tracker.updateRzt(result.rzt),
/// and persist it with CPrmManager::updateRzt (the home offset value as the
/// seventh). docs/field-check.md gives the procedure and the uncertainty
/// method.
///
/// Thread safety: the block, slopes and home offset are read under
/// paramLock; the encoder tables are copied without a lock (table loads are
/// the caller's to serialise, as for GetCorrectedAngles).
#ifndef TRACKERCOMP_FIELD_CHECK_H
#define TRACKERCOMP_FIELD_CHECK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "trackercomp/export.h"
#include "trackercomp/result_codes.h"
#include "trackercomp/tracker.h"

namespace ZORVIN {

/// One reading of one target in one face.
struct FieldObservation {
  int target;        ///< the target's number; each target is measured in both faces
  bool backFace;     ///< false: front face, true: back face (GetCorrectedAngles' `face`)
  double azimuth;    ///< raw encoder azimuth, degrees (as GetCorrectedAngles takes it)
  double elevation;  ///< raw encoder elevation, degrees from the horizontal (a back face lies beyond 90)
  float distance;    ///< mm, the distance before the kinematic correction (as GetCorrectedAngles takes it)
};

/// The standard uncertainties of the readings, which weight the fit and
/// give the stated uncertainties.
struct FieldCheckOptions {
  double angleSigmaArcsec = 1.0;   ///< standard uncertainty of one angle reading
  double distanceSigmaMm = 0.005;  ///< standard uncertainty of one distance reading
};

/// What solveFieldCheck found (or why it refused).
struct FieldCheckResult {
  int status = -1;               ///< 0 solved; otherwise a result code, and `message` says why
  std::string message;           ///< names what the survey lacks, or the observation refused
  /// The estimate, as updateRzt's values[0..5]: entry 3 (deg), 4 (mm),
  /// 5 (mm), 6 (deg), 23 (deg), 2 (mm). Absolute values.
  float rzt[6] = {};
  double uncertainty[6] = {};    ///< standard uncertainties (k = 1) of rzt, same units
  double correlation[36] = {};   ///< correlation matrix of rzt, row after row
  std::vector<int> targets;      ///< the targets used, in the order of the two vectors below
  std::vector<double> twoFaceBeforeMm;  ///< each target's two-face error, mm, with the tracker's block
  std::vector<double> twoFaceAfterMm;   ///< the same with the estimate in place
  int iterations = 0;            ///< Gauss-Newton steps taken
};

/// Solves the six values from `count` observations (see the file comment).
/// On a refusal `status` and `message` say why and the numbers stay zero; a
/// target measured in one face only is left out and named in `message` of
/// an otherwise successful result. Nothing throws: storage that cannot be
/// obtained gives kResultNoStorage.
TRACKERCOMP_API FieldCheckResult solveFieldCheck(CTracker& tracker, const FieldObservation* observations,
                                                 size_t count, const FieldCheckOptions& options = {});

/// A simulated survey: how many targets, the noise and the misalignment.
struct FieldSurveyPlan {
  int targets = 24;                 ///< targets, each measured in both faces
  uint32_t seed = 1;                ///< the noise generator's seed
  double angleNoiseArcsec = 1.0;    ///< standard deviation of the simulated angle noise
  double distanceNoiseMm = 0.005;   ///< of the simulated distance noise
  float misalign[6] = {};           ///< added to the tracker's six values (updateRzt order and units)
};

/// The simulated readings and the values they were made with.
struct FieldSurvey {
  int status = -1;                  ///< 0 made; otherwise a result code, and `message` says why
  std::string message;              ///< why the plan was refused
  std::vector<FieldObservation> observations;  ///< front then back face of each target in turn
  float truth[6] = {};              ///< the simulated tracker's six values, absolute, updateRzt order
};

/// The two-face survey a tracker whose six values are the given tracker's
/// plus plan.misalign would read: targets spread over distances of about
/// 2 to 25 m, elevations -20 to +45 degrees and all azimuths; the raw
/// readings found by inverting that tracker's correction chain, then noise
/// added (the same survey on every platform for one seed). The tracker
/// passed in is left as it was. Refused plans (no targets or more than
/// 100000, negative or non-finite noise or misalignment) give
/// kResultInvalidArgument, a lack of storage kResultNoStorage.
TRACKERCOMP_API FieldSurvey simulateFieldSurvey(CTracker& tracker, const FieldSurveyPlan& plan);

}  // namespace ZORVIN

#endif
