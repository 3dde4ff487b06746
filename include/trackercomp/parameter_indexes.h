/// @file
/// Names for the int indexes and selectors the parameter manager takes.
///
/// The C++ functions keep their results for any number (a birdbath index
/// outside these names changes nothing and still rewrites the file; a
/// servo selector outside them stores nothing); these names say which
/// numbers address a value, and the C interface refuses the others.
#ifndef TRACKERCOMP_PARAMETER_INDEXES_H
#define TRACKERCOMP_PARAMETER_INDEXES_H

namespace ZORVIN {

/// The index of updateBirdBathCalib, updateBirdBathCalibTemp and the home
/// positions (getHomeAngles, getHomePosition; the home angle offset is one
/// value kept whatever the index).
enum BirdbathIndex : int {
  kBirdbathFirst = 0,   ///< the kinematic block's birdbath entry; home position 0
  kBirdbathSecond = 1,  ///< P(38, 4); home position 1
  kBirdbathThird = 2,   ///< P(38, 5); home position 2
};
/// The number of birdbath indexes.
constexpr int kBirdbathCount = 3;

/// The selector of SetSystemParams and GetSystemParams.
enum ServoSelector : int {
  kServoAzServo = 1,       ///< P(1, 0..3), INI "[Az-Servo]"
  kServoElServo = 2,       ///< P(2, 0..3), INI "[El-Servo]"
  kServoAzTrack = 3,       ///< P(5, 0..3), INI "[Az-Track]"
  kServoElTrack = 4,       ///< P(6, 0..3), INI "[El-Track]"
  kServoExtraBlock1 = 9,   ///< the first four-value set kept in the store only
  kServoExtraBlock2 = 10,  ///< the second four-value set kept in the store only
  kServoExtraValue1 = 11,  ///< the first single value (value 2 of the block), store only
  kServoExtraValue2 = 12,  ///< the second single value (value 2 of the block), store only
};

/// Whether index names a birdbath.
constexpr bool isBirdbathIndex(int index) {
  return index >= kBirdbathFirst && index < kBirdbathCount;
}

/// Whether SetSystemParams stores anything under selector.
constexpr bool isServoSelector(int selector) {
  return (selector >= kServoAzServo && selector <= kServoElTrack) ||
         (selector >= kServoExtraBlock1 && selector <= kServoExtraValue2);
}

/// Whether GetSystemParams hands a block out for selector (the single
/// values are not handed out).
constexpr bool isServoBlockSelector(int selector) {
  return (selector >= kServoAzServo && selector <= kServoElTrack) ||
         selector == kServoExtraBlock1 || selector == kServoExtraBlock2;
}

}  // namespace ZORVIN

#endif
