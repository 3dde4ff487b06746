// The exported operations of the parameter manager have the exact types the
// driver is compiled against: a changed const-ness or parameter type is a
// different symbol, and the driver would no longer link.
#include <type_traits>

#include "trackercomp/prm_manager.h"

namespace {

using ZORVIN::CARTESIAN_REF;
using ZORVIN::CPrmManager;
using ZORVIN::F_VECTOR2;
using ZORVIN::F_VECTOR4;
using ZORVIN::PIDBLK;
using ZORVIN::POLAR_REF;
using ZORVIN::TRACKER_TYPE;

// Compares the exact pointer-to-member type at compile time, so nothing here runs as a test and a
// mismatch stops the build with the member's name as the message. The commas of a parameter list
// are shielded by its parentheses and do not split the macro argument. It works only for members
// with a single overload, because the address of an overloaded name has no type of its own.
#define EXPECT_SIGNATURE(member, type) \
  static_assert(std::is_same_v<decltype(&CPrmManager::member), type>, #member)

// Loading, updates and file rewrites.
EXPECT_SIGNATURE(OpenFile, int (CPrmManager::*)(const wchar_t*, bool));
EXPECT_SIGNATURE(OpenBSplineFile, int (CPrmManager::*)(const wchar_t*));
// The pointer to const is part of the type. Dropping the const would still suit most callers in
// source form, but it fails here.
EXPECT_SIGNATURE(updateRzt, int (CPrmManager::*)(const float*, int));
EXPECT_SIGNATURE(updateOnePointRZT, int (CPrmManager::*)(const float*));
EXPECT_SIGNATURE(DefaultRZTRecovery, int (CPrmManager::*)());
// This one takes a pointer to non-const, unlike updateRzt. Making the two alike would change the
// type and break the check.
EXPECT_SIGNATURE(updateADMDistParam, int (CPrmManager::*)(float*));
EXPECT_SIGNATURE(updateAdmUserParam, int (CPrmManager::*)(float*));
EXPECT_SIGNATURE(updateBirdBathCalib, int (CPrmManager::*)(float, int));
EXPECT_SIGNATURE(updateBirdBathCalibTemp, int (CPrmManager::*)(float, int));
EXPECT_SIGNATURE(updateBirdBathOffset, int (CPrmManager::*)(float));
EXPECT_SIGNATURE(setAdmTargetOffset, int (CPrmManager::*)(float));
EXPECT_SIGNATURE(setLevelXParameters, int (CPrmManager::*)(float, float));
EXPECT_SIGNATURE(setLevelYParameters, int (CPrmManager::*)(float, float));
EXPECT_SIGNATURE(setKXBirdbathOffset, int (CPrmManager::*)(float));
// The path is a mutable wchar_t pointer here, while OpenFile takes a const one, so a string
// literal cannot be passed to this member directly.
EXPECT_SIGNATURE(ReadNewIniFile, int (CPrmManager::*)(wchar_t*));
EXPECT_SIGNATURE(UpdatePsdGainParamsInIniFile, int (CPrmManager::*)(wchar_t*));
EXPECT_SIGNATURE(SetSystemParams, int (CPrmManager::*)(PIDBLK*, int, wchar_t*, TRACKER_TYPE));
// This returns void, so a caller learns nothing about success from it, in contrast to
// SetSystemParams.
EXPECT_SIGNATURE(GetSystemParams, void (CPrmManager::*)(PIDBLK*, int));
EXPECT_SIGNATURE(SetPsdGainParams, void (CPrmManager::*)(float, float, float));
EXPECT_SIGNATURE(Destroy, void (CPrmManager::*)());

// Accessors.
EXPECT_SIGNATURE(getFileName, int (CPrmManager::*)(wchar_t*));
EXPECT_SIGNATURE(getDevNumber, int (CPrmManager::*)(wchar_t*));
EXPECT_SIGNATURE(getPRMFileVersionNumber, int (CPrmManager::*)(float&));
EXPECT_SIGNATURE(getPosCriteria, int (CPrmManager::*)(F_VECTOR2&));
EXPECT_SIGNATURE(getInPos, int (CPrmManager::*)(F_VECTOR2&));
EXPECT_SIGNATURE(getT2V, int (CPrmManager::*)(float&));
// The trailing const belongs to the pointer-to-member type. Adding it to getT2V above or removing
// it here would each fail the comparison, even though calls would look the same.
EXPECT_SIGNATURE(getTrackThreshold, int (CPrmManager::*)(float&) const);
EXPECT_SIGNATURE(getTrackerSLimits, int (CPrmManager::*)(F_VECTOR4&));
EXPECT_SIGNATURE(getStsSLimits, int (CPrmManager::*)(F_VECTOR4&));
EXPECT_SIGNATURE(getMaxPhotoIntensity, int (CPrmManager::*)(F_VECTOR4&));
EXPECT_SIGNATURE(getPhotoFactor, int (CPrmManager::*)(F_VECTOR2&));
EXPECT_SIGNATURE(getPhotoFactors, int (CPrmManager::*)(F_VECTOR4&));
EXPECT_SIGNATURE(getHomeAngleOffset, int (CPrmManager::*)(F_VECTOR2&, int));
// The setter takes the vector by value and the getter fills a reference. Changing the setter to a
// const reference would be harmless for callers in source form but is a different type.
EXPECT_SIGNATURE(setHomeAngleOffset, int (CPrmManager::*)(F_VECTOR2, int));
EXPECT_SIGNATURE(getHomeAngles, int (CPrmManager::*)(F_VECTOR2&, int));
// getHomePosition is overloaded, so the cast has to pick the overload. The result of the cast has
// the named type by definition, which makes the cast itself the real check: it does not compile
// when no overload matches. A noexcept overload would still convert here, whereas the macro above
// would reject it.
static_assert(std::is_same_v<decltype(static_cast<int (CPrmManager::*)(POLAR_REF&, int)>(
                                 &CPrmManager::getHomePosition)),
                             int (CPrmManager::*)(POLAR_REF&, int)>);
static_assert(std::is_same_v<decltype(static_cast<int (CPrmManager::*)(CARTESIAN_REF&, int)>(
                                 &CPrmManager::getHomePosition)),
                             int (CPrmManager::*)(CARTESIAN_REF&, int)>);
// This overload takes a pointer to an array and returns the number of positions through the int
// reference. In the two overloads above the int is passed by value and selects one position.
static_assert(std::is_same_v<decltype(static_cast<int (CPrmManager::*)(POLAR_REF*, int&)>(
                                 &CPrmManager::getHomePosition)),
                             int (CPrmManager::*)(POLAR_REF*, int&)>);
EXPECT_SIGNATURE(getCalibrationFactors, int (CPrmManager::*)(float*, int&));
EXPECT_SIGNATURE(getAzCalibrationTable, int (CPrmManager::*)(float*, int&));
EXPECT_SIGNATURE(getAzParam, int (CPrmManager::*)(float*) const);
EXPECT_SIGNATURE(getAzParamSize, int (CPrmManager::*)(int&) const);
EXPECT_SIGNATURE(getElCalibrationTable, int (CPrmManager::*)(float*, int&));
EXPECT_SIGNATURE(getElParam, int (CPrmManager::*)(float*) const);
EXPECT_SIGNATURE(getElParamSize, int (CPrmManager::*)(int&) const);
EXPECT_SIGNATURE(getLevelXParam, int (CPrmManager::*)(float*, float*) const);
// The level sizes are unsigned while the azimuth and elevation sizes are int. A non-const
// reference does not convert between them, so callers need a variable of the matching type.
EXPECT_SIGNATURE(getLevelXParamSize, int (CPrmManager::*)(unsigned int&) const);
EXPECT_SIGNATURE(getLevelXParameters, void (CPrmManager::*)(float&, float&));
EXPECT_SIGNATURE(getLevelYParam, int (CPrmManager::*)(float*, float*) const);
EXPECT_SIGNATURE(getLevelYParamSize, int (CPrmManager::*)(unsigned int&) const);
EXPECT_SIGNATURE(getLevelYParameters, void (CPrmManager::*)(float&, float&));
EXPECT_SIGNATURE(getLevelLmts, int (CPrmManager::*)(F_VECTOR2&));
EXPECT_SIGNATURE(IsLevelCalibrated, bool (CPrmManager::*)());
EXPECT_SIGNATURE(getResetDistance, int (CPrmManager::*)(float*, int&) const);
EXPECT_SIGNATURE(getRZTTolerance, int (CPrmManager::*)(float*) const);
EXPECT_SIGNATURE(getRZTCompSlopeValues, int (CPrmManager::*)(bool&, float&, float&));
EXPECT_SIGNATURE(setRZTCompSlopeValues, int (CPrmManager::*)(bool, float, float));
// The value itself is returned, in double, so there is no result code to tell an unloaded manager
// from a real zero.
EXPECT_SIGNATURE(getCTE, double (CPrmManager::*)() const);
EXPECT_SIGNATURE(getJogOffset, float (CPrmManager::*)() const);
EXPECT_SIGNATURE(getVirtualLLevelOffset, int (CPrmManager::*)(double*));
EXPECT_SIGNATURE(getKXBirdbathOffset, int (CPrmManager::*)(float&));
EXPECT_SIGNATURE(getADMDistParam, int (CPrmManager::*)(float*, int&));
EXPECT_SIGNATURE(getADMIntensityParam, int (CPrmManager::*)(float*, int&));
EXPECT_SIGNATURE(getADMRotCoefs, int (CPrmManager::*)(float*, int&));
EXPECT_SIGNATURE(getADMLinearParam, int (CPrmManager::*)(float&, float&));
EXPECT_SIGNATURE(getADMLinearCoefs, int (CPrmManager::*)(float*) const);
EXPECT_SIGNATURE(getADMTempThreshold, int (CPrmManager::*)(float&));
// Returned by value like getJogOffset, but from a non-const member, so it cannot be called through
// a const manager.
EXPECT_SIGNATURE(getABCInitialOffset, float (CPrmManager::*)());
EXPECT_SIGNATURE(getAdmUserParam, int (CPrmManager::*)(float*));
EXPECT_SIGNATURE(getADMThermRateBK, int (CPrmManager::*)(float&));
EXPECT_SIGNATURE(getADMMaxWaitTime, int (CPrmManager::*)(float&));
EXPECT_SIGNATURE(getThermalFactors, int (CPrmManager::*)(float&, float&));
EXPECT_SIGNATURE(getADMJogOffset, int (CPrmManager::*)(F_VECTOR2&) const);
EXPECT_SIGNATURE(getAdmTargetOffset, float (CPrmManager::*)());
EXPECT_SIGNATURE(getIntnBreakpts, int (CPrmManager::*)(float&, float&));
EXPECT_SIGNATURE(admCutoffIntensity, int (CPrmManager::*)(float&) const);
EXPECT_SIGNATURE(getADMRefValues, int (CPrmManager::*)(F_VECTOR2&));
EXPECT_SIGNATURE(getADMRefCriteria, int (CPrmManager::*)(F_VECTOR2&));
EXPECT_SIGNATURE(getBBCaliParam, int (CPrmManager::*)(float*));
EXPECT_SIGNATURE(getOpticalRefParameters, int (CPrmManager::*)(float*));
EXPECT_SIGNATURE(setOpticalRefParameters, int (CPrmManager::*)(float*));
EXPECT_SIGNATURE(getBirdbathCalibUpdateFlag, int (CPrmManager::*)());
EXPECT_SIGNATURE(setBirdbathCalibUpdateFlag, int (CPrmManager::*)(bool));
EXPECT_SIGNATURE(getADMPiecewisePolyfitSize, int (CPrmManager::*)(int&));
EXPECT_SIGNATURE(getADMPiecewisePolyfitFactors, int (CPrmManager::*)(float*, float*));
EXPECT_SIGNATURE(isADMSplineFilePresent, bool (CPrmManager::*)());

#undef EXPECT_SIGNATURE

// The selector values of the tracker types are part of the interface.
static_assert(ZORVIN::TRACKER_TYPE_1 == 1 && ZORVIN::TRACKER_TYPE_10 == 10 &&
              ZORVIN::TRACKER_TYPE_20 == 20 && ZORVIN::TRACKER_TYPE_30 == 30 &&
              ZORVIN::TRACKER_TYPE_40 == 40 && ZORVIN::TRACKER_TYPE_50 == 50 &&
              ZORVIN::TRACKER_TYPE_60 == 60);
// This is only a lower bound: added members pass, and neither the exact size nor the order of the
// fields is checked.
static_assert(sizeof(PIDBLK) >= 4 * sizeof(float));

}  // namespace
