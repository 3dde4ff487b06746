// The two-face error of one target: its front-face point minus its
// back-face point, from the corrected readings of both faces.
//
// A back-face reading (A, B) points where the front face reads
// (A - 180, 180 - B); both points are placed in the tracker's frame
// (x, y horizontal, z up, elevation from the horizontal) and the
// difference is resolved along the front point's radial direction, its
// horizontal transverse direction (increasing azimuth) and its vertical
// transverse direction (increasing elevation).
#ifndef TRACKERCOMP_FIELDCHECK_TWO_FACE_H
#define TRACKERCOMP_FIELDCHECK_TWO_FACE_H

#include <cmath>

#include "fieldcheck/internal/correction_chain.h"

namespace ZORVIN {
namespace fieldcheck {

constexpr double kPi = 3.14159265358979323846;

struct TwoFace {
  double components[3] = {};  // radial, horizontal, vertical, mm
  double length = 0.0;        // |front - back|, mm
};

inline TwoFace twoFace(const CorrectedReading& front, const CorrectedReading& back) {
  constexpr double kRad = kPi / 180.0;
  const double aF = front.azimuth * kRad, bF = front.elevation * kRad;
  const double aB = (back.azimuth - 180.0) * kRad, bB = (180.0 - back.elevation) * kRad;
  const double dF = front.distance, dB = back.distance;
  const double f[3] = {dF * std::cos(bF) * std::cos(aF), dF * std::cos(bF) * std::sin(aF),
                       dF * std::sin(bF)};
  const double b[3] = {dB * std::cos(bB) * std::cos(aB), dB * std::cos(bB) * std::sin(aB),
                       dB * std::sin(bB)};
  const double diff[3] = {f[0] - b[0], f[1] - b[1], f[2] - b[2]};
  const double radial[3] = {std::cos(bF) * std::cos(aF), std::cos(bF) * std::sin(aF), std::sin(bF)};
  const double horizontal[3] = {-std::sin(aF), std::cos(aF), 0.0};
  const double vertical[3] = {-std::sin(bF) * std::cos(aF), -std::sin(bF) * std::sin(aF),
                              std::cos(bF)};
  TwoFace out;
  const double* axes[3] = {radial, horizontal, vertical};
  for (int k = 0; k < 3; ++k) {
    out.components[k] = diff[0] * axes[k][0] + diff[1] * axes[k][1] + diff[2] * axes[k][2];
  }
  out.length = std::sqrt(diff[0] * diff[0] + diff[1] * diff[1] + diff[2] * diff[2]);
  return out;
}

}  // namespace fieldcheck
}  // namespace ZORVIN

#endif
