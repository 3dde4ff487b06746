/// @file
/// Calibration model of one angle encoder.
///
/// The encoder's error is known at breakpoint angles (a table of pairs: angle
/// in degrees, error in arcseconds, angles ascending). encCalibration removes
/// the linearly interpolated error from a raw angle; inverseEncCalibration
/// adds it back, looking the error up at the angle it is given (it is not
/// iterated, so it undoes encCalibration exactly only where the error is
/// constant between neighbouring breakpoints). Outside the table an angle
/// passes unchanged; without a table both operations pass the angle through
/// and leave the stored reading alone.
///
/// The object also carries the latest raw reading and corrected value for the
/// driver, so every correction writes to it. It has no lock: calls on one
/// encoder run one at a time. The tracker's two encoders are guarded by its
/// paramLock, which every tracker operation that uses them takes.
///
/// Copying is not offered: the object owns its table and the tracker, which
/// embeds two of them by value, is itself not copyable.
#ifndef TRACKERCOMP_ENCODER_H
#define TRACKERCOMP_ENCODER_H

#include <memory>

#include "trackercomp/export.h"

/// One angle encoder's calibration table (see the file comment).
class TRACKERCOMP_API CEncoder {
 public:
  CEncoder();
  ~CEncoder();

  CEncoder(const CEncoder&) = delete;
  CEncoder& operator=(const CEncoder&) = delete;

  /// Loads `count` pairs (2·count floats) as the whole new table.
  /// 20: table null or count < 1, nothing changed. 10: storage not obtained;
  /// the object is then without a table and passes angles through.
  int setCalTable(const float* table, int count);

  /// Copies the pairs into `table`, which holds 2·count floats of the loaded
  /// table, and sets `count` to the number of pairs. 201: no table, or the
  /// incoming count is below 1. 20: table null.
  int getCalTable(float* table, int& count);

  /// Raw angle (degrees) minus the interpolated error; also stored as the
  /// reading when a table exists.
  float encCalibration(float angle);
  /// The inverse lookup: angle plus the error interpolated at `angle`.
  float inverseEncCalibration(float angle);

  /// The number of pairs loaded (0 without a table): the size getCalTable
  /// needs, 2·count floats.
  int getCalTableSize() const { return table_ != nullptr ? count_ : 0; }

  /// The raw reading the driver stored, degrees.
  float getRawReading() const { return rawReading_; }
  /// Stores a raw reading, degrees.
  void setRawReading(float value) { rawReading_ = value; }
  /// The last calibrated reading, degrees.
  float getReading() const { return reading_; }

  /// Kept for the driver's interface; the encoder has no further factors.
  bool getFactors(float* factors, int& count);
  /// Kept for the driver's interface; true, nothing stored.
  bool setFactors(const float* factors, int count);

 private:
  /// Subtracts the interpolated error, or adds it when `inverse`.
  float applyTable(float angle, bool inverse);

  float rawReading_ = 0.0f;
  float reading_ = 0.0f;
  /// Pairs (breakpoint angle, error), 2·count_ floats; null when not loaded.
  std::unique_ptr<float[]> table_;
  int count_ = 0;
  /// Error units per angle unit: arcseconds per degree. Fixed.
  float scale_ = 3600.0f;
};

#endif
