/// @file
/// The photo sensor reading and the birdbath positions.
///
/// CPhotoSensor holds the latest raw reading of the position-sensitive photo
/// sensor (intensity, first position signal, an unused value, second position
/// signal) and the two factors that turn the position signals into offsets.
/// It is plain data and copies by value.
///
/// CBBManager keeps, for a configurable number of birdbaths (home nests of
/// the target), a distance, an elevation angle and an azimuth angle each, with
/// a range test on every index: 241 while no birdbath count is set, 242 for
/// an index outside 0..count-1. Neither class has a lock; the driver
/// serialises its own access.
#ifndef TRACKERCOMP_PHOTO_SENSOR_H
#define TRACKERCOMP_PHOTO_SENSOR_H

#include <memory>

#include "trackercomp/export.h"
#include "trackercomp/records.h"

/// The position-sensitive photo sensor's reading and factor pair.
class TRACKERCOMP_API CPhotoSensor {
 public:
  CPhotoSensor() = default;
  ~CPhotoSensor() = default;
  /// Copies the reading and the factors.
  CPhotoSensor(const CPhotoSensor&) = default;
  /// Copies the reading and the factors.
  CPhotoSensor& operator=(const CPhotoSensor&) = default;

  /// Stores the four raw components.
  void setRawReading(ZORVIN::F_VECTOR4 reading) { rawReading_ = reading; }
  /// The four raw components; true.
  bool getRawReading(ZORVIN::F_VECTOR4& reading) const;
  /// The first raw component.
  bool getIntensity(float& intensity) const;
  /// (factor first · second raw component, factor second · fourth raw
  /// component), in single precision.
  bool getDistance(ZORVIN::F_VECTOR2& offsets) const;
  /// The factor pair getDistance multiplies with.
  void setFactor(ZORVIN::F_VECTOR2 factor) { factor_ = factor; }
  /// The factor pair.
  void getFactor(ZORVIN::F_VECTOR2& factor) { factor = factor_; }

 private:
  ZORVIN::F_VECTOR4 rawReading_ = {0.0f, 0.0f, 0.0f, 0.0f};
  ZORVIN::F_VECTOR2 factor_ = {0.0f, 0.0f};
};

/// Copying is not offered: the manager owns its arrays, and the tracker, which
/// embeds one by value, is itself not copyable.
class TRACKERCOMP_API CBBManager {
 public:
  CBBManager();
  ~CBBManager();

  CBBManager(const CBBManager&) = delete;
  CBBManager& operator=(const CBBManager&) = delete;

  /// Sizes the three arrays for n birdbaths; the same n again keeps the
  /// stored values, another n gives new arrays filled with zero.
  /// 20: n < 1. 10: storage not obtained; the manager then keeps its previous
  /// count, arrays and values.
  int setBBNumber(int n);
  /// The birdbath count.
  int getBBNumber() const { return count_; }

  /// Single values: 241 without arrays, 242 for an index outside 0..count-1.
  /// The angle forms also answer 241 while the count is below 1.
  int setBBDistance(float value, int index);
  /// Birdbath `index`'s distance, mm.
  int getBBDistance(float& value, int index) const;
  /// Birdbath `index`'s azimuth, degrees.
  int setAzAngle(float value, int index);
  /// Birdbath `index`'s azimuth, degrees.
  int getAzAngle(float& value, int index) const;
  /// Birdbath `index`'s elevation, degrees.
  int setElAngle(float value, int index);
  /// Birdbath `index`'s elevation, degrees.
  int getElAngle(float& value, int index);

  /// Ranges: values[k] goes to birdbath k for k = first..last, so `values`
  /// holds at least last + 1 floats. 241 without arrays, 242 for first < 0 or
  /// last > count-1, 0 with no change for first > last, 20 for a null array.
  int setBBDistance(const float* values, int first, int last);
  /// Azimuths of birdbaths first..last.
  int setAzAngle(const float* values, int first, int last);
  /// Elevations of birdbaths first..last.
  int setElAngle(const float* values, int first, int last);

  /// Whole arrays: write count floats into `values`, which holds that many.
  /// getBBDistance sets n to the count. The angle forms first require the
  /// incoming n to lie in 0..count-1 (else 242); getAzAngle then sets n to
  /// the count, getElAngle leaves n as it was. 241 without arrays, 20 for a
  /// null array.
  int getBBDistance(float* values, int& n) const;
  /// All azimuths (see above for n).
  int getAzAngle(float* values, int& n) const;
  /// All elevations (see above for n).
  int getElAngle(float* values, int& n);

 private:
  int count_ = 0;
  std::unique_ptr<float[]> distances_;
  std::unique_ptr<float[]> elevations_;
  std::unique_ptr<float[]> azimuths_;

 public:
  /// Three arrays the manager never allocates; whatever a user places here
  /// is released with the manager.
  std::unique_ptr<float[]> userArray1;
  /// Second user array.
  std::unique_ptr<float[]> userArray2;
  /// Third user array.
  std::unique_ptr<float[]> userArray3;
};

#endif
