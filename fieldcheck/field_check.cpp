// The field volumetric check: the six values updateRzt applies, solved by
// weighted least squares from a two-face survey through the tracker's own
// correction chain, with the GUM covariance of the estimate.
//
// Unknowns: the six block entries (3, 4, 5, 6, 23, 2) in the block's units
// (radians, mm), converted to updateRzt's degrees at the end. Residuals: per
// target, the front-face point minus the back-face point (corrected angles
// and distance, the back face mapped by (A - 180, 180 - B)), resolved along
// the target's radial direction and its two transverse directions and each
// component divided by its standard uncertainty. Those come from the reading
// uncertainties: the distance sigma radially, d·|cos B|·sigma horizontally
// (an azimuth reading turns the point about the vertical axis) and d·sigma
// vertically, front and back face added in quadrature.
//
// The Jacobian is taken by central differences through the chain, so a
// driver's own CalibrationProcedure is honoured; the steps are large (the
// model is linear in the six entries) so that the single-precision distance
// does not blur them. Columns are scaled to unit length before a singular
// value decomposition, which both solves each Gauss-Newton step and decides
// what the survey can separate.
#include "trackercomp/field_check.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "fieldcheck/internal/correction_chain.h"
#include "fieldcheck/internal/no_storage.h"
#include "fieldcheck/internal/number_text.h"
#include "fieldcheck/internal/two_face.h"

namespace ZORVIN {

using fieldcheck::kBlockSize;
using fieldcheck::kSixEntries;
using fieldcheck::kSixIsAngle;

namespace {

// The least targets measured in both faces: the three azimuth values are
// seen only through each target's horizontal two-face error, one equation
// per target.
constexpr size_t kMinTargets = 3;
// Central-difference steps in the block's units: the model is linear in the
// six entries, so a large step loses nothing and keeps the float distance's
// rounding (about 2 µm at 25 m) to 1e-4 of the change.
constexpr double kLengthStepMm = 10.0;
constexpr double kAngleStepRad = 1e-4;
// A singular value of the column-scaled Jacobian below this fraction of the
// largest marks a combination the survey cannot separate. The Jacobian is
// exact to about 1e-10 in its angle rows and 1e-4 in its distance rows
// (entry 2 only), while any survey that separates the values sits many
// orders above.
constexpr double kRankTolerance = 1e-7;
// An entry of the null-space projector above this ties its values (a value
// with a share of 1e-3 of its unit column unseen is not separated).
constexpr double kNullShare = 1e-3;
// Converged when every step is below this fraction of its uncertainty: the
// float block and distance leave the last steps jittering at about 1e-3 of
// it, and a hundredth of a standard uncertainty changes nothing that matters.
constexpr double kStepTolerance = 1e-2;
constexpr int kMaxIterations = 20;
// Within about 0.06 degrees of the zenith or nadir the azimuth is not
// defined and the horizontal uncertainty vanishes.
constexpr double kMinCosElevation = 1e-3;
constexpr double kArcsecToRad = 3.14159265358979323846 / (180.0 * 3600.0);

const char* const kValueNames[6] = {
    "entry 3 (rzt[0], the tan B azimuth constant)",
    "entry 4 (rzt[1], the 1/(d cos B) azimuth length)",
    "entry 5 (rzt[2], the 1/d elevation length)",
    "entry 6 (rzt[3], the 1/cos B azimuth constant)",
    "entry 23 (rzt[4], the elevation constant)",
    "entry 2 (rzt[5], the sin B/d elevation and cos B distance length)"};

std::string faceName(bool backFace) { return backFace ? "back face" : "front face"; }

std::string observationName(size_t index, const FieldObservation& o) {
  return "observation " + std::to_string(index + 1) + " (target " + std::to_string(o.target) +
         ", " + faceName(o.backFace) + ")";
}

std::string listNames(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

using fieldcheck::numberText;

struct Pair {
  int target = 0;
  size_t front = 0;
  size_t back = 0;
  fieldcheck::PreparedReading frontReading, backReading;
};

class Solver {
 public:
  Solver(CTracker& tracker, const FieldCheckOptions& options)
      : chain_(tracker),
        angleSigmaRad_(options.angleSigmaArcsec * kArcsecToRad),
        distanceSigma_(options.distanceSigmaMm) {}

  FieldCheckResult run(const FieldObservation* observations, size_t count);

 private:
  // The unknowns (block units) with their covariance, and the steps taken.
  struct Estimate {
    double x[6] = {};
    Eigen::Matrix<double, 6, 6> covariance = Eigen::Matrix<double, 6, 6>::Zero();
    int iterations = 0;
  };

  bool checkInputs(const FieldObservation* observations, size_t count,
                   FieldCheckResult& result) const;
  // Gauss-Newton from the tracker's values to the solution, the covariance
  // taken at the solution.
  bool iterate(Estimate& estimate, FieldCheckResult& result) const;
  void writeResult(const Estimate& estimate, FieldCheckResult& result) const;
  bool pairTargets(const FieldObservation* observations, size_t count, FieldCheckResult& result);
  bool prepareReadings(const FieldObservation* observations, FieldCheckResult& result);
  void blockFor(const double* x, float* block) const;
  // Weighted residuals (3 per target) for the unknowns x (block units).
  void residuals(const double* x, Eigen::VectorXd& r) const;
  void jacobian(const double* x, Eigen::MatrixXd& j) const;
  std::string inseparable(const Eigen::JacobiSVD<Eigen::MatrixXd>& svd) const;
  std::vector<double> twoFaceErrors(const float* block) const;

  fieldcheck::CorrectionChain chain_;
  double angleSigmaRad_;
  double distanceSigma_;
  std::vector<Pair> pairs_;
  // Per target: the standard uncertainties of its radial, horizontal and
  // vertical two-face components, mm.
  std::vector<Eigen::Vector3d> sigmas_;
};

bool Solver::pairTargets(const FieldObservation* observations, size_t count,
                         FieldCheckResult& result) {
  // Targets in the order of their first observation.
  std::map<int, size_t> slotOf;
  constexpr size_t kNone = static_cast<size_t>(-1);
  struct Seen {
    int target;
    size_t front = kNone, back = kNone;
  };
  std::vector<Seen> seen;
  for (size_t i = 0; i < count; ++i) {
    const FieldObservation& o = observations[i];
    auto found = slotOf.find(o.target);
    if (found == slotOf.end()) {
      found = slotOf.emplace(o.target, seen.size()).first;
      seen.push_back(Seen{o.target});
    }
    size_t& slot = o.backFace ? seen[found->second].back : seen[found->second].front;
    if (slot != kNone) {
      result.status = kResultInvalidArgument;
      result.message = observationName(i, o) + ": the target is already measured in the " +
                       faceName(o.backFace) + " by observation " + std::to_string(slot + 1) +
                       "; each target is measured once in each face";
      return false;
    }
    slot = i;
  }
  std::vector<std::string> oneFace;
  for (const Seen& s : seen) {
    if (s.front == kNone || s.back == kNone) {
      oneFace.push_back(std::to_string(s.target) + " (" + faceName(s.back != kNone) + " only)");
      continue;
    }
    Pair p;
    p.target = s.target;
    p.front = s.front;
    p.back = s.back;
    pairs_.push_back(p);
  }
  if (!oneFace.empty()) {
    result.message = std::string(oneFace.size() == 1 ? "target " : "targets ") +
                     listNames(oneFace) + (oneFace.size() == 1 ? " is" : " are") +
                     " measured in one face only and left out";
  }
  if (pairs_.size() < kMinTargets) {
    result.status = kResultFieldSurveyTooSmall;
    result.message = "the survey has " + std::to_string(pairs_.size()) +
                     " targets measured in both faces; the six values need at least " +
                     std::to_string(kMinTargets) + " (the three azimuth values are seen only " +
                     "through each target's horizontal two-face error)" +
                     (result.message.empty() ? "" : "; " + result.message);
    return false;
  }
  return true;
}

bool Solver::prepareReadings(const FieldObservation* observations, FieldCheckResult& result) {
  const float* block = chain_.block();
  for (Pair& p : pairs_) {
    for (const bool back : {false, true}) {
      const size_t index = back ? p.back : p.front;
      const FieldObservation& o = observations[index];
      fieldcheck::PreparedReading& reading = back ? p.backReading : p.frontReading;
      reading = chain_.prepare(o.azimuth, o.elevation, o.distance, o.backFace);
      const fieldcheck::CorrectedReading c = chain_.correct(reading, block);
      std::string why;
      if (!std::isfinite(c.azimuth) || !std::isfinite(c.elevation) || !std::isfinite(c.distance)) {
        why = "the tracker's correction of azimuth " + numberText(o.azimuth) + ", elevation " +
              numberText(o.elevation) + ", distance " + numberText(o.distance) +
              " mm is not finite";
      } else if (!(c.distance > 0.0f)) {
        why = "the corrected distance " + numberText(c.distance) + " mm is not positive";
      } else if (std::fabs(std::cos(c.elevation * fieldcheck::kPi / 180.0)) < kMinCosElevation) {
        why = "elevation " + numberText(o.elevation) + " lies at the zenith or nadir, where the " +
              "azimuth is not defined";
      }
      if (!why.empty()) {
        result.status = kResultInvalidArgument;
        result.message = observationName(index, o) + ": " + why;
        return false;
      }
    }
  }
  // The weights, from the readings as the tracker corrects them now.
  sigmas_.clear();
  for (const Pair& p : pairs_) {
    Eigen::Vector3d variance = Eigen::Vector3d::Zero();
    for (const auto* reading : {&p.frontReading, &p.backReading}) {
      const fieldcheck::CorrectedReading c = chain_.correct(*reading, block);
      const double d = c.distance;
      const double cosB = std::fabs(std::cos(c.elevation * fieldcheck::kPi / 180.0));
      variance +=
          Eigen::Vector3d(distanceSigma_ * distanceSigma_, std::pow(d * cosB * angleSigmaRad_, 2.0),
                          std::pow(d * angleSigmaRad_, 2.0));
    }
    sigmas_.push_back(variance.cwiseSqrt());
  }
  return true;
}

void Solver::blockFor(const double* x, float* block) const {
  std::copy(chain_.block(), chain_.block() + kBlockSize, block);
  for (int i = 0; i < 6; ++i) block[kSixEntries[i]] = static_cast<float>(x[i]);
}

void Solver::residuals(const double* x, Eigen::VectorXd& r) const {
  float block[kBlockSize];
  blockFor(x, block);
  r.resize(static_cast<Eigen::Index>(3 * pairs_.size()));
  for (size_t t = 0; t < pairs_.size(); ++t) {
    const fieldcheck::TwoFace two =
        fieldcheck::twoFace(chain_.correct(pairs_[t].frontReading, block),
                            chain_.correct(pairs_[t].backReading, block));
    for (int k = 0; k < 3; ++k) {
      r(static_cast<Eigen::Index>(3 * t + k)) = two.components[k] / sigmas_[t](k);
    }
  }
}

void Solver::jacobian(const double* x, Eigen::MatrixXd& j) const {
  j.resize(static_cast<Eigen::Index>(3 * pairs_.size()), 6);
  Eigen::VectorXd plus, minus;
  for (int i = 0; i < 6; ++i) {
    const double step = kSixIsAngle[i] ? kAngleStepRad : kLengthStepMm;
    double xp[6], xm[6];
    std::copy(x, x + 6, xp);
    std::copy(x, x + 6, xm);
    // The block holds floats: divide by the step the block actually took.
    xp[i] = static_cast<float>(x[i] + step);
    xm[i] = static_cast<float>(x[i] - step);
    residuals(xp, plus);
    residuals(xm, minus);
    j.col(i) = (plus - minus) / (xp[i] - xm[i]);
  }
}

std::string Solver::inseparable(const Eigen::JacobiSVD<Eigen::MatrixXd>& svd) const {
  const Eigen::VectorXd& s = svd.singularValues();
  const Eigen::MatrixXd& v = svd.matrixV();
  // Values joined by a combination the survey does not see form one group.
  int group[6];
  for (int i = 0; i < 6; ++i) group[i] = i;
  auto root = [&](int i) {
    while (group[i] != i) i = group[i];
    return i;
  };
  // The projector on the null space does not depend on which basis the
  // decomposition picked for it (singular vectors of equal, vanishing
  // singular values mix freely): a value lies in it when its diagonal entry
  // is not negligible, and two values are tied when their entry is not.
  Eigen::MatrixXd nullBasis(6, 0);
  for (int k = 0; k < 6; ++k) {
    if (s(k) > kRankTolerance * s(0)) continue;
    nullBasis.conservativeResize(Eigen::NoChange, nullBasis.cols() + 1);
    nullBasis.col(nullBasis.cols() - 1) = v.col(k);
  }
  const Eigen::MatrixXd projector = nullBasis * nullBasis.transpose();
  bool involved[6] = {};
  for (int i = 0; i < 6; ++i) {
    involved[i] = projector(i, i) > kNullShare;
    for (int k = 0; k < i; ++k) {
      if (std::fabs(projector(i, k)) > kNullShare) group[root(i)] = root(k);
    }
  }
  std::vector<std::string> parts;
  for (int g = 0; g < 6; ++g) {
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
      if (involved[i] && root(i) == g) names.push_back(kValueNames[i]);
    }
    if (names.size() == 1) {
      parts.push_back(names[0] + " is not seen at all");
    } else if (!names.empty()) {
      parts.push_back(listNames(names) + " cannot be told apart");
    }
  }
  std::string out = "the survey cannot separate the six values: ";
  for (size_t i = 0; i < parts.size(); ++i) out += (i > 0 ? "; " : "") + parts[i];
  return out + ". Measure targets at more distances and elevations";
}

std::vector<double> Solver::twoFaceErrors(const float* block) const {
  std::vector<double> out;
  out.reserve(pairs_.size());
  for (const Pair& p : pairs_) {
    out.push_back(fieldcheck::twoFace(chain_.correct(p.frontReading, block),
                                      chain_.correct(p.backReading, block))
                      .length);
  }
  return out;
}

bool Solver::checkInputs(const FieldObservation* observations, size_t count,
                         FieldCheckResult& result) const {
  if (!(angleSigmaRad_ > 0.0) || !std::isfinite(angleSigmaRad_) || !(distanceSigma_ > 0.0) ||
      !std::isfinite(distanceSigma_)) {
    result.status = kResultInvalidArgument;
    result.message = "the reading uncertainties must be positive and finite (angle " +
                     numberText(angleSigmaRad_ / kArcsecToRad) + " arcsec, distance " +
                     numberText(distanceSigma_) + " mm)";
    return false;
  }
  if (count == 0) {
    result.status = kResultFieldSurveyTooSmall;
    result.message = "the survey has no observations";
    return false;
  }
  if (observations == nullptr) {
    result.status = kResultInvalidArgument;
    result.message = "the observations are null but their count is " + std::to_string(count);
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    const FieldObservation& o = observations[i];
    if (!std::isfinite(o.azimuth) || !std::isfinite(o.elevation) || !std::isfinite(o.distance)) {
      result.status = kResultInvalidArgument;
      result.message = observationName(i, o) + ": a reading is not finite (azimuth " +
                       numberText(o.azimuth) + ", elevation " + numberText(o.elevation) +
                       ", distance " + numberText(o.distance) + ")";
      return false;
    }
  }
  return true;
}

bool Solver::iterate(Estimate& estimate, FieldCheckResult& result) const {
  double* x = estimate.x;
  for (int i = 0; i < 6; ++i) x[i] = chain_.block()[kSixEntries[i]];
  Eigen::VectorXd r;
  Eigen::MatrixXd j;
  Eigen::Matrix<double, 6, 6>& covariance = estimate.covariance;
  int& iterations = estimate.iterations;
  bool converged = false;
  double best[6];
  double bestCost = 0.0;
  while (true) {
    residuals(x, r);
    // The float distance and block make the cost a fine staircase near the
    // minimum: a step that no longer lowers it has reached the floor, and
    // the best point so far is the solution.
    const double cost = r.squaredNorm();
    if (iterations > 0 && !(cost < bestCost)) {
      std::copy(best, best + 6, x);
      residuals(x, r);
      converged = true;
    } else {
      std::copy(x, x + 6, best);
      bestCost = cost;
    }
    jacobian(x, j);
    // Unit columns: the decision of what the survey separates must not
    // depend on the units of the six values.
    Eigen::Matrix<double, 6, 1> scale;
    for (int i = 0; i < 6; ++i) {
      const double norm = j.col(i).norm();
      scale(i) = norm > 0.0 && std::isfinite(norm) ? norm : 1.0;
    }
    const Eigen::MatrixXd scaled = j * scale.cwiseInverse().asDiagonal();
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(scaled, Eigen::ComputeThinU | Eigen::ComputeThinV);
    const Eigen::VectorXd& s = svd.singularValues();
    if (!s.allFinite()) {
      result.status = kResultInvalidArgument;
      result.message = "the tracker's correction is not finite near the survey's readings";
      return false;
    }
    if (s(5) <= kRankTolerance * s(0)) {
      result.status = kResultFieldSurveyInseparable;
      result.message = inseparable(svd);
      return false;
    }
    const Eigen::Matrix<double, 6, 6> v = svd.matrixV();
    const Eigen::Matrix<double, 6, 1> inverseS = s.cwiseInverse();
    const Eigen::Matrix<double, 6, 6> scaledCovariance =
        v * inverseS.cwiseAbs2().asDiagonal() * v.transpose();
    covariance =
        scale.cwiseInverse().asDiagonal() * scaledCovariance * scale.cwiseInverse().asDiagonal();
    // The covariance is taken at the solution: one more pass after the last step.
    if (converged || iterations == kMaxIterations) break;
    const Eigen::Matrix<double, 6, 1> step =
        -(scale.cwiseInverse().asDiagonal() *
          (v * (inverseS.asDiagonal() * (svd.matrixU().transpose() * r))));
    converged = true;
    for (int i = 0; i < 6; ++i) {
      x[i] += step(i);
      if (std::fabs(step(i)) > kStepTolerance * std::sqrt(covariance(i, i))) converged = false;
    }
    ++iterations;
  }
  if (!converged) {
    result.status = kResultFieldCheckNotConverged;
    result.message = "the least-squares iteration did not settle in " +
                     std::to_string(kMaxIterations) + " steps";
    return false;
  }
  return true;
}

void Solver::writeResult(const Estimate& estimate, FieldCheckResult& result) const {
  // In updateRzt's units: the angles in degrees, with the model's factor.
  double toValues[6];
  for (int i = 0; i < 6; ++i) {
    toValues[i] = kSixIsAngle[i] ? geometry::kRadToDeg : 1.0;
    result.rzt[i] = static_cast<float>(estimate.x[i] * toValues[i]);
  }
  for (int i = 0; i < 6; ++i) {
    result.uncertainty[i] = std::sqrt(estimate.covariance(i, i)) * toValues[i];
  }
  for (int i = 0; i < 6; ++i) {
    for (int k = 0; k < 6; ++k) {
      const auto& c = estimate.covariance;
      result.correlation[6 * i + k] = i == k ? 1.0 : c(i, k) / std::sqrt(c(i, i) * c(k, k));
    }
  }
  for (const Pair& p : pairs_) result.targets.push_back(p.target);
  result.twoFaceBeforeMm = twoFaceErrors(chain_.block());
  // "After" with the estimate in place exactly as updateRzt puts it.
  float after[kBlockSize];
  std::copy(chain_.block(), chain_.block() + kBlockSize, after);
  fieldcheck::applySix(result.rzt, after);
  result.twoFaceAfterMm = twoFaceErrors(after);
  result.iterations = estimate.iterations;
}

FieldCheckResult Solver::run(const FieldObservation* observations, size_t count) {
  FieldCheckResult result;
  if (!checkInputs(observations, count, result)) return result;
  if (!pairTargets(observations, count, result)) return result;
  if (!prepareReadings(observations, result)) return result;
  // The note of the targets left out, which a success keeps.
  const std::string note = result.message;
  Estimate estimate;
  if (!iterate(estimate, result)) return result;
  writeResult(estimate, result);
  result.status = kResultOk;
  result.message = note;
  return result;
}

}  // namespace

FieldCheckResult solveFieldCheck(CTracker& tracker, const FieldObservation* observations,
                                 size_t count, const FieldCheckOptions& options) {
  return fieldcheck::orNoStorage<FieldCheckResult>([&] {
    Solver solver(tracker, options);
    return solver.run(observations, count);
  });
}

}  // namespace ZORVIN
