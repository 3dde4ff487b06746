/// @file
/// One laser tracker's compensation state: the class a tracker driver derives
/// from.
///
/// CTracker embeds the sensor models (two encoders, two level sensors, the
/// photo sensor, the birdbath manager), the ADM module and three real-time
/// snapshot records, owns the parameter manager, and guards its shared state
/// with five re-entrant locks. The driver's own class overrides the virtual
/// hooks, keeps the snapshot records current and reads and writes the
/// protected members directly, so the order of the data members and of the
/// virtual functions below is part of the contract and must not change.
/// Reserved blocks are storage that belongs to the derived class; the base
/// class only carries, initialises and copies them out with the records.
///
/// Lifecycle. Either construct with CTracker(), which initialises at once, or
/// with CTracker(unsigned long) followed by CreateTracker. Destroy releases
/// the locks and the parameter manager; the destructor calls it. Each lock
/// and the parameter manager is created at most once while it exists and
/// released exactly once, whatever the order of these calls: a second
/// InitTrackerData keeps the locks and the parameter manager it finds, and a
/// Destroy or destructor releases only what exists. An operation that takes
/// a lock runs unlocked while the locks do not exist (before CreateTracker or
/// after Destroy), when no other thread may use the object anyway.
///
/// Copying is forbidden: a tracker owns its parameter manager, its sensor
/// tables and its locks, and two objects must never share them.
///
/// Locks (see each operation for the one it takes; no base operation holds
/// two at once):
///   paramLock          calibFactors (every base writer), rztSlopes,
///                      rztSlopesOff, homeOffset, bbResetDistance, and the
///                      two encoders (azEncoder, elEncoder: their tables and
///                      the last reading each keeps)
///   rawDataLock        realtimeRawInfo, rotationMatrix, translation
///   realtimeLock       realtimeInfo (also the air values GetRefIndex reads),
///                      realtimeInfoInternal, virtualLevelMatrix,
///                      virtualLevelOn, distanceError
///   resetDistanceLock  resetDistance and the air it refers to
///                      (resetTemperature, resetPressure, resetHumidity)
///   auxLock            free for the derived class
/// A derived class that writes one of these items, or reads calibFactors or
/// rztSlopes while another thread may update them, takes the same lock; so
/// does one that calls an encoder's encCalibration or inverseEncCalibration
/// itself, since each call stores the encoder's last reading.
/// GetCorrectedAngles, GetRawAngles, getAzCalib and getElCalib may run on
/// several threads at once on one tracker, also while a table loads
/// (updateAzParam, updateElParam).
#ifndef TRACKERCOMP_TRACKER_H
#define TRACKERCOMP_TRACKER_H

#include <cstddef>
#include <cstdint>

#include "trackercomp/adm_module.h"
#include "trackercomp/critical_section.h"
#include "trackercomp/encoder.h"
#include "trackercomp/export.h"
#include "trackercomp/level.h"
#include "trackercomp/photo_sensor.h"
#include "trackercomp/records.h"

namespace ZORVIN {

class CPrmManager;
class CTracker;
struct TrackerFiles;
struct LoadReport;
TRACKERCOMP_API LoadReport loadTrackerFiles(CTracker& tracker, const TrackerFiles& files);

/// One tracker's compensation state, the class a driver derives from (see the file comment: lifecycle, member order, locks).
class TRACKERCOMP_API CTracker {
 protected:
  // ---- virtual operations, in the order of the table of virtual functions ----

  /// Kinematic correction of a distance, an azimuth and an elevation
  /// (radians) in place, with the 24-float block `params` and the tracker's
  /// active RZT slopes. Reads the slopes under paramLock; the caller guards
  /// `params` (pass calibFactors while holding paramLock).
  virtual void CalibrationProcedure(float* distance, double* azimuth, double* elevation,
                                    float* params, bool face);
  /// Sets the initial state; creates the locks and the parameter manager
  /// when they do not exist.
  virtual void InitTrackerData();
  /// The derived class obtains its own resources here; the base has none.
  virtual bool MemAlloc(int* error);

 public:
  virtual ~CTracker();
  /// Runs the most derived InitTrackerData, then returns MemAlloc(&error).
  virtual bool CreateTracker(int& error);
  /// Releases the locks and the parameter manager that exist.
  virtual void Destroy();
  /// Writes "SV-Tracker" and its terminating zero (11 wide characters).
  virtual void getTrackerApiObject(wchar_t* name);
  /// The derived class's entry for its essential raw data; the base does nothing. `mode` and `flag` are the derived class's own: the library neither reads nor passes them.
  virtual void updateRawData(const TCKESSENTIALDATA_STRUCT& data, int mode, bool flag);
  /// True in the base; a derived class may report its hardware.
  virtual bool IsADMModuleAvailable();
  /// The ADM module's thermal stage (0 stable, 1 and 2 warming, 3 off).
  virtual int GetThermalStatus();
  /// Entries 6 and 23 of calibFactors from two angles in degrees (paramLock).
  virtual void UpdateOnePointRZT(const float* values);
  /// Entry 14 of calibFactors (paramLock).
  virtual void UpdateBirdBathCalib(float value);
  /// The refractive-index factor of the air values in realtimeInfo.
  virtual double GetRefIndex();

 public:
  /// Initialises at once: locks ready, parameter manager present.
  CTracker();
  /// Constructs the members only; CreateTracker completes the object. The
  /// argument is the derived class's.
  explicit CTracker(unsigned long reserved);

  CTracker(const CTracker&) = delete;
  CTracker& operator=(const CTracker&) = delete;

  // ---- snapshot getters: whole-record copies under the record's lock; 0 ----
  /// Copies realtimeInfo out under realtimeLock; 0.
  int getRealtimeData(REALTIME_INFO_STRUCT& out);
  /// Copies realtimeInfoInternal out under realtimeLock; 0.
  int getRealtimeDataInternal(REALTIMEINFOINTERNAL& out);
  /// Copies realtimeRawInfo out under rawDataLock; 0.
  int getRealtimeRawData(REALTIME_RAWINFO& out);

  // ---- snapshot setters: whole-record replacements under the record's lock,
  // as a driver keeps its snapshots current; 0 ----
  /// Replaces realtimeInfo under realtimeLock; 0.
  int setRealtimeData(const REALTIME_INFO_STRUCT& record);
  /// Replaces realtimeInfoInternal under realtimeLock; 0.
  int setRealtimeDataInternal(const REALTIMEINFOINTERNAL& record);
  /// Replaces realtimeRawInfo under rawDataLock; 0.
  int setRealtimeRawData(const REALTIME_RAWINFO& record);
  /// The air values of realtimeInfo that GetRefIndex reads (degrees Celsius,
  /// mm of mercury, percent), the rest of the record as it is (realtimeLock); 0.
  int setAirValues(float temperature, float pressure, float humidity);

  // ---- plain accessors and sensor forwarders (no lock) ----
  /// Whether setDataFile last switched data collection on.
  bool getDataFile();
  /// Starts or stops the ADM module's data collection (files in the data
  /// folder, by default the current directory, named by the tick count), then
  /// records `on`.
  void setDataFile(bool on, unsigned long intervalMs, bool writeTrendFile);
  /// The folder for the ADM module's data files (UTF-8; null or empty: the
  /// current directory); the module's setDataFileFolder.
  int setDataFileFolder(const char* folder);
  /// The photo sensor's factor pair; 0.
  int setPhotoFactor(F_VECTOR2 factor);
  /// The four photo factors; 0.
  int setPhotoFactors(F_VECTOR4 factors);
  /// An azimuth (degrees) through the azimuth encoder table (paramLock,
  /// which guards the encoder's last reading).
  float getAzCalib(float angle);
  /// An elevation (degrees) through the elevation encoder table (paramLock).
  float getElCalib(float angle);

  // ---- measurement geometry ----

  /// Reciprocal of the air refractive index from pressure (mm of mercury),
  /// temperature (degrees Celsius) and relative humidity (percent).
  double EnvCompFactor(float pressure, float temperature, float humidity);
  /// Stores the interferometer reset distance (resetDistanceLock); the flag
  /// is not used. 0.
  int ResetDistance(float distance, bool flag);
  /// The reset distance scaled from the air of setResetDistanceAmbient to the
  /// current air; a stored magnitude below 1e-6 comes out unscaled. 0.
  int getResetDistance(double& distance);
  /// The air that the stored reset distance refers to (resetDistanceLock).
  void setResetDistanceAmbient(float temperature, float pressure, float humidity);
  /// Distance to the second of two points `separation` apart, from one
  /// observation of each (angles in degrees, vertical angle from the zenith).
  double CalcLaserDis(RESET_CARTESIAN* const observations, float separation);
  /// Raw encoder angles (degrees) to corrected angles in place, in this
  /// order: each angle through its encoder table (as a float), minus the home
  /// offset (x from the elevation, y from the azimuth), to radians with the
  /// model's own factor (kDegToRad = 0.01745329251994), through
  /// CalibrationProcedure with the kinematic block and `face` (which also
  /// corrects `distance`, mm, in place), back to degrees (57.29577951308).
  /// Elevation is measured from the horizontal. `face` only changes the RZT
  /// slope term: true multiplies the slope by the elevation B (radians),
  /// false by 3.1415926 - B; with both active slopes zero it has no effect.
  /// The encoder step and the copy of the block and offset run under one
  /// hold of paramLock; the correction runs unlocked, so several threads may
  /// correct angles on one tracker at once. 0.
  int GetCorrectedAngles(double& elevation, double& azimuth, float& distance, bool face);
  /// Corrected angles (degrees) back to raw encoder angles in place, by one
  /// fixed-point step through the kinematic model (normal face), the home
  /// offset and the encoder tables: the inverse of GetCorrectedAngles with
  /// `face` false, to the precision of one step. `distance` (mm) is read
  /// only. Block and offset are copied, and the encoder step runs, under
  /// paramLock (two holds); safe on several threads at once. 0.
  int GetRawAngles(double& elevation, double& azimuth, float distance);
  /// `matrix` holds nine doubles, row after row (rawDataLock).
  void UpdateRotationMatrix(D_VECTOR3 translation, const double* matrix);
  /// 20 unless `matrix` is non-null and `size` is 3; else 0 (realtimeLock).
  int SetVirtualLevelMtx(int size, double* matrix);
  /// Switches the virtual level on or off (realtimeLock); 0.
  int applyVirtualLevel(bool on);
  /// The coefficient of thermal expansion the derived class reads as `cte` (per kelvin).
  void SetCte(double value);
  /// The home offset in degrees (x: elevation, y: azimuth), subtracted by GetCorrectedAngles and added back by GetRawAngles (paramLock); 0.
  int setHomeOffset(F_VECTOR2& offset);
  /// Copies the home offset out (paramLock); 0.
  int getHomeOffset(F_VECTOR2& offset);

  // ---- field compensation updates (in-memory only; the PRM file is the
  // parameter manager's) ----

  /// 20 unless `factors` is non-null and `count` is 24; else 0.
  int setCalibFactors(const float* factors, int count);
  /// Copies the kinematic block out (paramLock): 20 unless `factors` is
  /// non-null and `count` is 24; else 0.
  int getCalibFactors(float* factors, int count);
  /// Six field-check results: entry 2 = v[5], 3 = rad(v[0]), 4 = v[1],
  /// 5 = v[2], 6 = rad(v[3]), 23 = rad(v[4]). 20 for a null pointer.
  int updateRzt(const float* values);
  /// Active and stored slope pair = (above, below); slopes on. 0.
  int setRZTCompSlopeValues(float above, float below);
  /// `zero`: active pair (0, 0), slopes off; otherwise the stored pair is
  /// restored. 0.
  int resetRZTCompSlopeValues(bool zero);
  /// Table loads: 20 for null pointers or a count below 1, else the sensor's
  /// result. The encoder tables load under paramLock, so an angle correction
  /// on another thread uses the old table or the new one whole; the level
  /// tables take no lock, and the caller serialises them against level
  /// corrections.
  int updateAzParam(const float* table, int count);
  /// Loads the elevation encoder table (paramLock): `count` pairs (angle in degrees, error in arcseconds).
  int updateElParam(const float* table, int count);
  /// Loads the level X table: `raw` holds count breakpoints, two limits and a scale; `calibrated` count values.
  int updateLevelXParam(const float* raw, const float* calibrated, int count);
  /// As updateLevelXParam, for level Y.
  int updateLevelYParam(const float* raw, const float* calibrated, int count);
  /// The birdbath reset distance, mm (paramLock); 0.
  int resetBBDistance(float value);
  /// Clears distanceError (realtimeLock).
  void resetDistanceError();

  // ---- the ADM sample path ----

  /// processAdm flag: the library's clock follows each sample's time stamp
  /// while the call runs (a SessionClock, "trackercomp/clock.h"), so that
  /// data-collection intervals and file names come from the samples, as a
  /// replay of a recorded session needs; the clock in force before is back
  /// when the call ends. The clock is the process's: one session at a time.
  static constexpr std::uint32_t kAdmDriveClock = 1u;

  /// `count` samples through the ADM module in order, as a driver's
  /// measurement thread feeds them: for each, the clock (kAdmDriveClock),
  /// the module's setRawData under one hold of its admLock, which also
  /// gives every stage into `results[i]` (CADMModule::processAdmSample), then the ADM block of
  /// realtimeInfoInternal (slots 1 to 12) under realtimeLock. The two locks
  /// are never held together. 0; 25 when `samples` or `results` is null
  /// and `count` is not 0; 20 for a flag other than kAdmDriveClock or
  /// arrays that overlap. Nothing is processed on a refusal.
  int processAdm(const AdmSample* samples, std::size_t count, AdmResult* results,
                 std::uint32_t flags);

  // ---- ADM forwarders: no lock of the tracker's own (the module has its own) ----
  /// The ADM module's AdmBirdbathCalibSwitch.
  void AdmBirdbathCalibSwitch(bool on);
  /// The ADM module's disableTrendComp.
  int disableTrendComp(bool disable);
  /// The ADM module's getCurrentTrendWindowSize.
  int getCurrentTrendWindowSize();
  /// The ADM module's getKX2HomingSwitchOn.
  bool getKX2HomingSwitchOn();
  /// The ADM module's initializeORTrendBuffers (arrays of `count` values, caller's); 0.
  int initializeORTrendBuffers(double* times, double* lengths, double* temperatures,
                               double* intensities, unsigned int* valid, int count, int frame);
  /// Loads the landform file (the module's load2DCompPrm); `value` receives the mapping intensity low limit (V). Success shows as CADMModule::landformLoaded == 1.
  void loadADM2DCompPrm(wchar_t* path, float& value);
  /// The ADM module's setABCInitialOffset (mm).
  int setABCInitialOffset(float value);
  /// The ADM module's setABCOffset (mm).
  int setABCOffset(float value);
  /// The ADM module's setADMCutoffIntensity (V).
  void setADMCutoffIntensity(float value);
  /// The ADM module's setDistFactors (14 values).
  int setADMDistParam(const float* factors, int count);
  /// Kept for the driver's interface; no effect.
  void setADMInitDoneFlag(bool done);
  /// The ADM module's setIntnFactors (12 values).
  int setADMIntensityParam(const float* factors, int count);
  /// The ADM module's setLinearFactors; 0.
  int setADMLinearParam(float a, float b);
  /// The ADM module's setMinIntensity (V); 0.
  int setADMMinIntensity(float value);
  /// The ADM module's setADMPiecewisePolyfitFactors (`count` is read, not written); its result is not passed on.
  void setADMPiecewisePolyfitFactors(int& count, float* breakpoints, float* coefficients);
  /// 25 for a null `coefs`; otherwise the module's result (20 unless count is 6).
  int setADMRotCoefs(const float* coefs, int count);
  /// The ADM module's setThermalFactors (warming, stable); 0. The one to use.
  int setADMThermalParam(float f1, float f2);
  /// The same as setADMThermalParam (kept for the driver's interface).
  int setThermalFactors(float f1, float f2);
  /// The ADM module's setWarningIntensity (V); 0.
  int setADMWarningIntensity(float value);
  /// The ADM module's setAccADMOffset (mm); 0.
  int setAccADMOffset(float value);
  /// The ADM module's setIntnBreakpts (V); 0.
  int setIntnBreakpts(float b1, float b2);
  /// The ADM module's setMaxWaitTime; 0.
  int setMaxWaitTime(float hours);
  /// The ADM module's setORTrendComp; 0.
  int setORTrendComp(bool on);
  /// The ADM module's setKX2HomingSwitchOn.
  void setKX2HomingSwitchOn(bool on);
  /// The ADM module's setOpticalRefParameters (eight values).
  int setOpticalRefParameters(float* params);
  /// The ADM module's setSMROffset (mm); 0.
  int setSMRADMOffset(float value);
  /// The ADM module's setTempThreshold (V); 0.
  int setTempThreshold(float value);
  /// The ADM module's setThermRateBK (V); 0.
  int setThermRateBK(float value);
  /// The ADM module's setThermalComp; 0.
  int setThermalComp(bool on);

 protected:
  /// Reserved storage of the derived class, in 32-bit slots.
  struct ReservedBlock12 {
    std::uint32_t slot[12];  ///< slots 8 and 9 start at zero
  };
  /// Reserved storage of the derived class (11 slots).
  struct ReservedBlock11 {
    /// The derived class's.
    std::uint32_t lead;
    float values[4];  ///< start as (0, 3.0, 0, 0)
    /// The derived class's.
    std::uint32_t tail[6];
  };
  /// Reserved storage of the derived class (38 slots).
  struct ReservedBlock38 {
    /// The derived class's.
    std::uint32_t slot[37];
    float last;  ///< 5.0 after InitTrackerData
  };
  /// Reserved storage of the derived class (8 slots).
  struct ReservedBlock8 {
    /// The derived class's.
    std::uint32_t slot[8];
  };
  /// Reserved storage of the derived class (34 slots).
  struct ReservedBlock34 {
    std::uint32_t lead[7];  ///< slot 0 zero, slot 2 the float 0.0001, 3..6 zero
    /// The derived class's.
    std::uint32_t middle[16];
    /// The derived class's (starts at 0).
    std::int32_t firstInt;
    bool firstFlag;   ///< false
    bool secondFlag;  ///< true
    /// The derived class's (starts at 0).
    std::int32_t secondInt;
  };

  // ---- data members, in the order of the contract ----
  CEncoder elEncoder;                              ///< 1: elevation encoder table
  CEncoder azEncoder;                              ///< 2: azimuth encoder table
  CLevel levelX;                                   ///< 3: level sensor X
  CLevel levelY;                                   ///< 4: level sensor Y
  CPhotoSensor photoSensor;                        ///< 5: photo sensor
  CBBManager bbManager;                            ///< 6: birdbath positions
  bool reservedFlag1 = false;                      ///< 7: the derived class's flag
  tcplat::CriticalSection auxLock;                 ///< 8: free for the derived class
  tcplat::CriticalSection paramLock;               ///< 9: guards the kinematic state (see the locks above)
  ReservedBlock12 reservedBlock1 = {};             ///< 10: the derived class's storage
  F_VECTOR2 homeOffset = {0.0f, 0.0f};             ///< 11: home offset, degrees (x elevation, y azimuth)
  ReservedBlock11 reservedBlock2 = {};             ///< 12: the derived class's storage
  F_VECTOR4 photoFactors = {0.0f, 3.0f, 0.0f, 0.0f};  ///< 13: photo factors
  float bbResetDistance = 0.0f;                    ///< 14: birdbath reset distance, mm
  ReservedBlock38 reservedBlock3 = {};             ///< 15: the derived class's storage
  tcplat::CriticalSection rawDataLock;             ///< 16: guards realtimeRawInfo and the rotation
  tcplat::CriticalSection realtimeLock;            ///< 17: guards the real-time records
  tcplat::CriticalSection resetDistanceLock;       ///< 18: guards the reset distance
  double virtualLevelMatrix[9] = {};               ///< 19: virtual-level matrix, row after row
  bool virtualLevelOn = false;                     ///< 20: the virtual level is applied
  float reservedValue1 = 0.0f;                     ///< 21: the derived class's value, 0.5 after InitTrackerData
  REALTIME_INFO_STRUCT realtimeInfo = {};          ///< 22: real-time measurement record (the driver writes it under realtimeLock)
  REALTIME_RAWINFO realtimeRawInfo = {};           ///< 23: raw-reading record (rawDataLock)
  REALTIMEINFOINTERNAL realtimeInfoInternal = {};  ///< 24: internal record, with the ADM block (realtimeLock)
  float calibFactors[24] = {};                     ///< 25: kinematic block, angles in radians (paramLock)
  ReservedBlock8 reservedBlock4 = {};              ///< 26: the derived class's storage
  double resetDistance = 0.0;                      ///< 27: interferometer reset distance, mm
  float resetTemperature = 20.0f;                  ///< 28: air temperature of the reset distance, degrees Celsius
  float resetPressure = 760.0f;                    ///< 29: air pressure of the reset distance, mm of mercury
  float resetHumidity = 50.0f;                     ///< 30: humidity of the reset distance, percent
  /// Active slope above the horizontal, active slope at or below it, then the
  /// stored pair that resetRZTCompSlopeValues(false) restores.
  float rztSlopes[4] = {};                         ///< 31: RZT slopes (see above)
  bool rztSlopesOff = false;                       ///< 32: the RZT slopes are off
  bool distanceError = false;                      ///< 33: distance error flag (realtimeLock)
  ReservedBlock34 reservedBlock5 = {};             ///< 34: the derived class's storage
  double rotationMatrix[9] = {};                   ///< 35: rotation matrix, row after row (rawDataLock)
  D_VECTOR3 translation = {0.0, 0.0, 0.0};         ///< 36: translation (rawDataLock)
  bool dataFileOn = false;                         ///< 37: data collection is on
  CADMModule admModule;                            ///< 38: the ADM module (its own lock)
  CPrmManager* prmManager = nullptr;               ///< 39: the parameter manager, owned; null if not obtained
  bool reservedFlag2 = false;                      ///< 40: the derived class's flag
  double cte = 0.0;                                ///< 41: coefficient of thermal expansion, per kelvin (SetCte)

  /// The start-up sequence ("trackercomp/startup.h") reaches the parameter
  /// manager and the ADM module.
  friend LoadReport loadTrackerFiles(CTracker& tracker, const TrackerFiles& files);

 private:
  /// The defaults that construction itself gives the members.
  void setConstructionDefaults();
};

}  // namespace ZORVIN

#endif
