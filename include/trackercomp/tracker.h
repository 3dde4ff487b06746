// One laser tracker's compensation state: the class a tracker driver derives
// from.
//
// CTracker embeds the sensor models (two encoders, two level sensors, the
// photo sensor, the birdbath manager), the ADM module and three real-time
// snapshot records, owns the parameter manager, and guards its shared state
// with five re-entrant locks. The driver's own class overrides the virtual
// hooks, keeps the snapshot records current and reads and writes the
// protected members directly, so the order of the data members and of the
// virtual functions below is part of the contract and must not change.
// Reserved blocks are storage that belongs to the derived class; the base
// class only carries, initialises and copies them out with the records.
//
// Lifecycle. Either construct with CTracker(), which initialises at once, or
// with CTracker(unsigned long) followed by CreateTracker. Destroy releases
// the locks and the parameter manager; the destructor calls it. Each lock
// and the parameter manager is created at most once while it exists and
// released exactly once, whatever the order of these calls: a second
// InitTrackerData keeps the locks and the parameter manager it finds, and a
// Destroy or destructor releases only what exists. An operation that takes
// a lock runs unlocked while the locks do not exist (before CreateTracker or
// after Destroy), when no other thread may use the object anyway.
//
// Copying is forbidden: a tracker owns its parameter manager, its sensor
// tables and its locks, and two objects must never share them.
//
// Locks (see each operation for the one it takes; no base operation holds
// two at once):
//   paramLock          calibFactors (every base writer), rztSlopes,
//                      rztSlopesOff, homeOffset, bbResetDistance
//   rawDataLock        realtimeRawInfo, rotationMatrix, translation
//   realtimeLock       realtimeInfo (also the air values GetRefIndex reads),
//                      realtimeInfoInternal, virtualLevelMatrix,
//                      virtualLevelOn, distanceError
//   resetDistanceLock  resetDistance and the air it refers to
//                      (resetTemperature, resetPressure, resetHumidity)
//   auxLock            free for the derived class
// A derived class that writes one of these items, or reads calibFactors or
// rztSlopes while another thread may update them, takes the same lock.
#ifndef TRACKERCOMP_TRACKER_H
#define TRACKERCOMP_TRACKER_H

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

class TRACKERCOMP_API CTracker {
 protected:
  // ---- virtual operations, in the order of the table of virtual functions ----

  // Kinematic correction of a distance, an azimuth and an elevation
  // (radians) in place, with the 24-float block `params` and the tracker's
  // active RZT slopes. Reads the slopes under paramLock; the caller guards
  // `params` (pass calibFactors while holding paramLock).
  virtual void CalibrationProcedure(float* distance, double* azimuth, double* elevation,
                                    float* params, bool face);
  // Sets the initial state; creates the locks and the parameter manager
  // when they do not exist.
  virtual void InitTrackerData();
  // The derived class obtains its own resources here; the base has none.
  virtual bool MemAlloc(int* error);

 public:
  virtual ~CTracker();
  // Runs the most derived InitTrackerData, then returns MemAlloc(&error).
  virtual bool CreateTracker(int& error);
  // Releases the locks and the parameter manager that exist.
  virtual void Destroy();
  // Writes "SV-Tracker" and its terminating zero (11 wide characters).
  virtual void getTrackerApiObject(wchar_t* name);
  virtual void updateRawData(const TCKESSENTIALDATA_STRUCT& data, int mode, bool flag);
  virtual bool IsADMModuleAvailable();
  virtual int GetThermalStatus();
  // Entries 6 and 23 of calibFactors from two angles in degrees (paramLock).
  virtual void UpdateOnePointRZT(const float* values);
  // Entry 14 of calibFactors (paramLock).
  virtual void UpdateBirdBathCalib(float value);
  // The refractive-index factor of the air values in realtimeInfo.
  virtual double GetRefIndex();

 public:
  // Initialises at once: locks ready, parameter manager present.
  CTracker();
  // Constructs the members only; CreateTracker completes the object. The
  // argument is the derived class's.
  explicit CTracker(unsigned long reserved);

  CTracker(const CTracker&) = delete;
  CTracker& operator=(const CTracker&) = delete;

  // ---- snapshot getters: whole-record copies under the record's lock; 0 ----
  int getRealtimeData(REALTIME_INFO_STRUCT& out);
  int getRealtimeDataInternal(REALTIMEINFOINTERNAL& out);
  int getRealtimeRawData(REALTIME_RAWINFO& out);

  // ---- plain accessors and sensor forwarders (no lock) ----
  bool getDataFile();
  // Starts or stops the ADM module's data collection (files in the data
  // folder, by default the current directory, named by the tick count), then
  // records `on`.
  void setDataFile(bool on, unsigned long intervalMs, bool writeTrendFile);
  // The folder for the ADM module's data files (UTF-8; null or empty: the
  // current directory); the module's setDataFileFolder.
  int setDataFileFolder(const char* folder);
  int setPhotoFactor(F_VECTOR2 factor);
  int setPhotoFactors(F_VECTOR4 factors);
  float getAzCalib(float angle);
  float getElCalib(float angle);

  // ---- measurement geometry ----

  // Reciprocal of the air refractive index from pressure (mm of mercury),
  // temperature (degrees Celsius) and relative humidity (percent).
  double EnvCompFactor(float pressure, float temperature, float humidity);
  // Stores the interferometer reset distance (resetDistanceLock); the flag
  // is not used. 0.
  int ResetDistance(float distance, bool flag);
  // The reset distance scaled from the air of setResetDistanceAmbient to the
  // current air; a stored magnitude below 1e-6 comes out unscaled. 0.
  int getResetDistance(double& distance);
  // The air that the stored reset distance refers to (resetDistanceLock).
  void setResetDistanceAmbient(float temperature, float pressure, float humidity);
  // Distance to the second of two points `separation` apart, from one
  // observation of each (angles in degrees, vertical angle from the zenith).
  double CalcLaserDis(RESET_CARTESIAN* const observations, float separation);
  // Raw encoder angles (degrees) to corrected angles in place, in this
  // order: each angle through its encoder table (as a float), minus the home
  // offset (x from the elevation, y from the azimuth), to radians with the
  // model's own factor (kDegToRad = 0.01745329251994), through
  // CalibrationProcedure with the kinematic block and `face` (which also
  // corrects `distance`, mm, in place), back to degrees (57.29577951308).
  // Elevation is measured from the horizontal. `face` only changes the RZT
  // slope term: true multiplies the slope by the elevation B (radians),
  // false by 3.1415926 - B; with both active slopes zero it has no effect.
  // Block and offset are copied under paramLock; the correction runs
  // unlocked. 0.
  int GetCorrectedAngles(double& elevation, double& azimuth, float& distance, bool face);
  // Corrected angles (degrees) back to raw encoder angles in place, by one
  // fixed-point step through the kinematic model (normal face), the home
  // offset and the encoder tables: the inverse of GetCorrectedAngles with
  // `face` false, to the precision of one step. `distance` (mm) is read
  // only. 0.
  int GetRawAngles(double& elevation, double& azimuth, float distance);
  // `matrix` holds nine doubles, row after row (rawDataLock).
  void UpdateRotationMatrix(D_VECTOR3 translation, const double* matrix);
  // 20 unless `matrix` is non-null and `size` is 3; else 0 (realtimeLock).
  int SetVirtualLevelMtx(int size, double* matrix);
  int applyVirtualLevel(bool on);
  void SetCte(double value);
  int setHomeOffset(F_VECTOR2& offset);

  // ---- field compensation updates (in-memory only; the PRM file is the
  // parameter manager's) ----

  // 20 unless `factors` is non-null and `count` is 24; else 0.
  int setCalibFactors(const float* factors, int count);
  // Six field-check results: entry 2 = v[5], 3 = rad(v[0]), 4 = v[1],
  // 5 = v[2], 6 = rad(v[3]), 23 = rad(v[4]). 20 for a null pointer.
  int updateRzt(const float* values);
  // Active and stored slope pair = (above, below); slopes on. 0.
  int setRZTCompSlopeValues(float above, float below);
  // `zero`: active pair (0, 0), slopes off; otherwise the stored pair is
  // restored. 0.
  int resetRZTCompSlopeValues(bool zero);
  // Table loads: 20 for null pointers or a count below 1, else the sensor's
  // result. No lock: the caller serialises them against corrections.
  int updateAzParam(const float* table, int count);
  int updateElParam(const float* table, int count);
  int updateLevelXParam(const float* raw, const float* calibrated, int count);
  int updateLevelYParam(const float* raw, const float* calibrated, int count);
  int resetBBDistance(float value);
  void resetDistanceError();

  // ---- ADM forwarders: no lock of the tracker's own (the module has its own) ----
  void AdmBirdbathCalibSwitch(bool on);
  int disableTrendComp(bool disable);
  int getCurrentTrendWindowSize();
  bool getKX2HomingSwitchOn();
  int initializeORTrendBuffers(double* times, double* lengths, double* temperatures,
                               double* intensities, unsigned int* valid, int count, int frame);
  void loadADM2DCompPrm(wchar_t* path, float& value);
  int setABCInitialOffset(float value);
  int setABCOffset(float value);
  void setADMCutoffIntensity(float value);
  int setADMDistParam(const float* factors, int count);
  void setADMInitDoneFlag(bool done);
  int setADMIntensityParam(const float* factors, int count);
  int setADMLinearParam(float a, float b);
  int setADMMinIntensity(float value);
  void setADMPiecewisePolyfitFactors(int& count, float* breakpoints, float* coefficients);
  // 25 for a null `coefs`; otherwise the module's result (20 unless count is 6).
  int setADMRotCoefs(const float* coefs, int count);
  int setADMThermalParam(float f1, float f2);
  int setThermalFactors(float f1, float f2);
  int setADMWarningIntensity(float value);
  int setAccADMOffset(float value);
  int setIntnBreakpts(float b1, float b2);
  int setMaxWaitTime(float hours);
  int setORTrendComp(bool on);
  void setKX2HomingSwitchOn(bool on);
  int setOpticalRefParameters(float* params);
  int setSMRADMOffset(float value);
  int setTempThreshold(float value);
  int setThermRateBK(float value);
  int setThermalComp(bool on);

 protected:
  // Reserved storage of the derived class, in 32-bit slots.
  struct ReservedBlock12 {
    std::uint32_t slot[12];  // slots 8 and 9 start at zero
  };
  struct ReservedBlock11 {
    std::uint32_t lead;
    float values[4];  // start as (0, 3.0, 0, 0)
    std::uint32_t tail[6];
  };
  struct ReservedBlock38 {
    std::uint32_t slot[37];
    float last;  // 5.0 after InitTrackerData
  };
  struct ReservedBlock8 {
    std::uint32_t slot[8];
  };
  struct ReservedBlock34 {
    std::uint32_t lead[7];  // slot 0 zero, slot 2 the float 0.0001, 3..6 zero
    std::uint32_t middle[16];
    std::int32_t firstInt;
    bool firstFlag;   // false
    bool secondFlag;  // true
    std::int32_t secondInt;
  };

  // ---- data members, in the order of the contract ----
  CEncoder elEncoder;                              // 1
  CEncoder azEncoder;                              // 2
  CLevel levelX;                                   // 3
  CLevel levelY;                                   // 4
  CPhotoSensor photoSensor;                        // 5
  CBBManager bbManager;                            // 6
  bool reservedFlag1 = false;                      // 7
  tcplat::CriticalSection auxLock;                 // 8
  tcplat::CriticalSection paramLock;               // 9
  ReservedBlock12 reservedBlock1 = {};             // 10
  F_VECTOR2 homeOffset = {0.0f, 0.0f};             // 11
  ReservedBlock11 reservedBlock2 = {};             // 12
  F_VECTOR4 photoFactors = {0.0f, 3.0f, 0.0f, 0.0f};  // 13
  float bbResetDistance = 0.0f;                    // 14
  ReservedBlock38 reservedBlock3 = {};             // 15
  tcplat::CriticalSection rawDataLock;             // 16
  tcplat::CriticalSection realtimeLock;            // 17
  tcplat::CriticalSection resetDistanceLock;       // 18
  double virtualLevelMatrix[9] = {};               // 19, row after row
  bool virtualLevelOn = false;                     // 20
  float reservedValue1 = 0.0f;                     // 21, 0.5 after InitTrackerData
  REALTIME_INFO_STRUCT realtimeInfo = {};          // 22
  REALTIME_RAWINFO realtimeRawInfo = {};           // 23
  REALTIMEINFOINTERNAL realtimeInfoInternal = {};  // 24
  float calibFactors[24] = {};                     // 25, angles in radians
  ReservedBlock8 reservedBlock4 = {};              // 26
  double resetDistance = 0.0;                      // 27
  float resetTemperature = 20.0f;                  // 28, degrees Celsius
  float resetPressure = 760.0f;                    // 29, mm of mercury
  float resetHumidity = 50.0f;                     // 30, percent
  // Active slope above the horizontal, active slope at or below it, then the
  // stored pair that resetRZTCompSlopeValues(false) restores.
  float rztSlopes[4] = {};                         // 31
  bool rztSlopesOff = false;                       // 32
  bool distanceError = false;                      // 33
  ReservedBlock34 reservedBlock5 = {};             // 34
  double rotationMatrix[9] = {};                   // 35, row after row
  D_VECTOR3 translation = {0.0, 0.0, 0.0};         // 36
  bool dataFileOn = false;                         // 37
  CADMModule admModule;                            // 38
  CPrmManager* prmManager = nullptr;               // 39, owned; null if not obtained
  bool reservedFlag2 = false;                      // 40
  double cte = 0.0;                                // 41

  // The start-up sequence ("trackercomp/startup.h") reaches the parameter
  // manager and the ADM module.
  friend LoadReport loadTrackerFiles(CTracker& tracker, const TrackerFiles& files);

 private:
  // The defaults that construction itself gives the members.
  void setConstructionDefaults();
};

}  // namespace ZORVIN

#endif
