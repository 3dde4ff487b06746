// The ADM module: turns the absolute distance meter's raw samples into
// compensated distances.
//
// Each sample passes, under the module's one lock, through the thermal
// warm-up term, the two-dimensional landform surface, the fixed target
// offset, the optical-reference trend line, the linear term, the birdbath
// (ABC) offset and the thermal-switch continuity offset; reference samples
// (beam on the optical reference) feed the trend table instead. Optional
// tab-separated data-collection files record the stages.
//
// Units: distances in mm, intensities and the temperature reading in volts
// (ADC counts / 32768 * 2.5), sample time stamps in ms, thermal and trend
// times in hours. The terms compute in single precision unless a comment
// says double; the order of every operation is fixed.
//
// Threads: the module has no threads. admLock (re-entrant) is held for the
// whole processing of a sample and by every setter, getter and term, so a
// sample never sees half an update. The hot path, setRawData, takes it once,
// allocates nothing and does no I/O unless data collection is on.
//
// The members are public and in their documented order; the driver and the
// tracker read them directly.
#ifndef TRACKERCOMP_ADM_MODULE_H
#define TRACKERCOMP_ADM_MODULE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "trackercomp/critical_section.h"
#include "trackercomp/export.h"
#include "trackercomp/landform.h"
#include "trackercomp/records.h"

namespace ZORVIN {

// One raw ADM sample as the driver hands it in.
struct ADM_RAWINFO {
  std::uint32_t word0;      // copied, not interpreted
  float intensityCounts;    // ADC counts, 32768 = 2.5 V
  float temperature1;       // volts
  float aux3;               // passed through unscaled
  float aux4Counts;         // ADC counts, scaled to volts
  float aux5Counts;         // ADC counts, scaled to a full scale of 50
  float distance;           // uncompensated, mm
  std::uint32_t timeStamp;  // ms
  float thermalRateCounts;  // ADC counts, scaled to volts
};

// The ADM result as the module reports it; also the working record the trend
// reads (temperature1 and distance).
struct ADM_INFO {
  std::uint32_t word0;  // not written by the library
  std::uint32_t word1;  // not written by the library
  float intensity;      // volts
  float temperature1;   // volts
  float aux3;
  float aux4;           // volts
  float aux5;           // scaled to 50
  float distance;       // mm
  std::uint64_t word8;  // not written by the library
  bool belowWarning;    // intensity at or below the warning intensity
  bool noReading;       // set together with belowWarning
  bool hwFail;          // distance zero while the intensity is above the warning level
};

static_assert(sizeof(ADM_RAWINFO) == 9 * 4, "nine 32-bit fields");
static_assert(offsetof(ADM_INFO, word8) == 8 * 4, "64-bit word after eight 32-bit fields");

}  // namespace ZORVIN

class CAdmFlyCompensation;
class CAdmFlyCalibration;
class CAdmParameterTable;

class TRACKERCOMP_API CADMModule {
 public:
  // Points of the optical-reference trend table: 13 windows of 50.
  static constexpr int kTrendCapacity = 650;
  // Coefficients of the intensity term (three cubics), the rotation term and
  // the distance term (two breakpoints, three cubics).
  static constexpr int kIntensityFactorCount = 12;
  static constexpr int kRotationCoefCount = 6;
  static constexpr int kDistanceFactorCount = 14;

  struct FileCloser {
    void operator()(std::FILE* file) const {
      if (file != nullptr) std::fclose(file);
    }
  };
  using DataFile = std::unique_ptr<std::FILE, FileCloser>;

  // The values of the last row of the data-collection files.
  struct DataRow {
    std::uint32_t timeStamp = 0;
    float temperature = 0.0f;
    float intensity = 0.0f;
    float rawDistance = 0.0f;
    float afterThermal = 0.0f;
    float after2D = 0.0f;
    float afterTrend = 0.0f;
    float afterLinear = 0.0f;
    float afterRTOffset = 0.0f;
    float finalDistance = 0.0f;
    float orCoef0 = 0.0f;
    float orCoef1 = 0.0f;
    float rtOffset = 0.0f;
  };

  CADMModule();
  ~CADMModule();
  CADMModule(const CADMModule&) = delete;
  CADMModule& operator=(const CADMModule&) = delete;

  // ---- parameters (results: 0 success, 20/25 as documented) -------------------
  void setSMROffset(float offset);
  float getSMROffset();
  void setAccADMOffset(float offset);
  // Exactly 12 values (three cubics in intensity); 25 otherwise or when null.
  int setIntnFactors(const float* factors, int count);
  void setIntnBreakpts(float breakpoint1, float breakpoint2);
  void setWarningIntensity(float volts);
  void setMinIntensity(float volts);
  // Sets both the minimum and the warning intensity.
  void setADMCutoffIntensity(float volts);
  // Exactly 6 values; 20 otherwise or when null.
  int setRotCoefs(float* coefs, int count);
  // Exactly 14 values (two breakpoints, three cubics); 20 otherwise or when null.
  int setDistFactors(const float* factors, int count);
  // Writes the 14 distance factors; 20 when out is null.
  int getDistFactors(float* out, int& count) const;
  void setThermalComp(bool on);
  void setThermalFactors(float warming, float stable);
  void setTempThreshold(float volts);
  void setThermRateBK(float volts);
  void setMaxWaitTime(float hours);
  int getThermalCompStage();
  int getThermalStatus() const;
  // n segments: n + 1 breakpoints and 4n coefficients. 20 when n < 1 or a
  // pointer is null, 10 when storage is not obtained; nothing changes then.
  int setADMPiecewisePolyfitFactors(int n, float* breakpoints, float* coefs);
  void setLinearFactors(float a, float b);
  int getLinearFactors(float& a, float& b);
  int setABCOffset(float offset);
  int setABCInitialOffset(float offset);
  int setBBTOffset(float offset);
  void AdmBirdbathCalibSwitch(bool on);
  void SetParamsLoadedFromPRMFileFlag(bool loaded);
  void setKX2HomingSwitchOn(bool on);
  bool getKX2HomingSwitchOn();
  void setADMInitFlag(bool);   // no effect
  bool getADMInitiFlag();      // always false
  float get2DMappingIntensityLowLimit();
  // Loads the landform file; on success the mapping intensity low limit
  // becomes the largest intensity at which a grid row begins. lowLimit is
  // 0.15 unless the load succeeds.
  void load2DCompPrm(wchar_t* path, float& lowLimit);

  // ---- compensation terms (each returns the compensated distance) --------------
  // Thermal warm-up term for the current sample (reads snapTemperature1,
  // thermalRate, rawInfo.timeStamp, elapsedHours) and its stage machine.
  float getThermalComp(float d);
  float getIntnComp(float d, float intensity);
  float getRotComp(float d, float intensity) const;
  float getDistComp(float d) const;
  float getADMPiecewisePolyfitComp(float d) const;
  float getLinearComp(float d);
  float getABCComp(float d);

  // ---- intensity tests -----------------------------------------------------------
  bool IsHWFail(float distance, float intensity) const;
  bool IsNoReading(float intensity) const;
  bool IsWarning(float intensity) const;

  // ---- sample processing and read-out ------------------------------------------
  // 25 when raw is null (nothing changes), else 0.
  int setRawData(const ZORVIN::ADM_RAWINFO* raw, int useAcc, bool refFlag, unsigned char source);
  // Processes the sample held in rawInfo.
  void UpdateADMInfoWithOpticalTrend(bool refFlag, unsigned char source);
  bool getADMInfo(ZORVIN::ADM_INFO& out);
  bool getADMInfoInternal(ZORVIN::REALTIMEINFOINTERNAL& out);
  float getADMDistance();
  float getADMIntensity();
  // Starts (a new pair of files "ADMSignalData_<tick>.dat" and
  // "ADMReferenceData_<tick>.dat" in the data folder, closing an
  // earlier pair) or stops data collection. writeTrendFile asks for an
  // "ORTrendCalc_<tick>.dat" file at every trend fit while collection is on.
  void setADMDataCollectFlag(bool on, unsigned long intervalMs, bool writeTrendFile);
  bool getADMDataCollectFlag();
  // The folder for the data-collection and trend files opened from now on
  // (UTF-8; null or empty: the process's current directory, the default).
  // The folder must exist; files that cannot be created are skipped. 0; 20
  // when the text is not UTF-8; 10 when storage is not obtained. Nothing
  // changes on failure.
  int setDataFileFolder(const char* folder);

  // ---- optical-reference trend -----------------------------------------------
  // Eight parameters p0 .. p7; 20 when null.
  int setOpticalRefParameters(float* p);
  void getOpticalRefRealTimeLength(float& value);
  void getOpticalRefRealTimeOffset(float& value);
  void getOpticalRefTrendCoef0(float& value);
  void getOpticalRefTrendCoef1(float& value);
  void setORTrendComp(bool on);
  int disableTrendComp(bool disable);
  int getCurrentTrendWindowSize();
  // Offers a reference point (trendAccumulating) or closes the window and,
  // once 13 windows exist, refits the trend line.
  void correctORLwithORETrend(ZORVIN::ADM_INFO info, double hours);
  // Restores the table from stored points (at most the first 650 are used)
  // and fits at once. Does nothing when count > 0 and an array is null.
  void initializeORTrendBuffers(double* times, double* lengths, double* temperatures,
                                double* intensities, unsigned int* valid, int count, int frame);

  // ---- fly calibration (results 0 success, -1 failure) ------------------------
  // AdmFlyDisable's modes: the sides switched off; the modes from 10 on also
  // keep that state in the table when the fly calibration exits. Any other
  // number switches both off without keeping it, as kFlyBothOff does.
  enum FlyDisableMode : int {
    kFlyBothOn = 0,
    kFlyCalibrationOff = 1,
    kFlyCompensationOff = 2,
    kFlyBothOff = 3,
    kFlyBothOnKept = 10,
    kFlyCalibrationOffKept = 11,
    kFlyCompensationOffKept = 12,
    kFlyBothOffKept = 13,
  };
  int AdmFlyInit(wchar_t* path);
  int AdmFlySet(double elapsedMs, double homeAgeMs, double ifmDistance, double intensity,
                double admDistance, bool valid);
  int AdmFlyUpdate();
  int AdmFlyPurge();
  void AdmFlyDisable(int mode);
  int AdmFlyExit();

  // ---- state, in layout order ------------------------------------------------------
  mutable tcplat::CriticalSection admLock;
  float admIntensity = 0.0f;
  float admDistance = 0.0f;
  float snapRawIntensity = 0.0f;
  float snapIntensity = 0.0f;
  float snapRawDistance = 0.0f;
  float snapAfterThermal = 0.0f;
  float snapAfterOffset = 0.0f;
  float snapAfterLinear = 0.0f;
  float snapFinal = 0.0f;
  float snapTemperature1 = 0.0f;
  float snapAux3 = 0.0f;
  float snapAux5 = 0.0f;
  float snapAux4 = 0.0f;
  float smrOffset = 0.0f;
  float accADMOffset = 0.0f;
  int useAccOffset = 0;
  float intnFactors[kIntensityFactorCount] = {};
  float warningIntensity = 0.15f;
  float minIntensity = 0.15f;
  float intnBreakpt1 = 0.0f;
  float intnBreakpt2 = 0.0f;
  float mappingIntensityLowLimit = 0.15f;
  float rotCoefs[kRotationCoefCount] = {};
  float distFactors[kDistanceFactorCount] = {};
  bool thermalStable = false;
  float thermalRate = 0.0f;
  int rateSettled = 0;
  float maxWaitTime = 0.0f;
  float thermRateBK = 0.03f;
  float tempThreshold = 1.0f;
  float thermalFactor1 = 0.0f;
  float thermalFactor2 = 0.0f;
  int thermalStage = 3;
  float elapsedHours = 0.0f;
  float stageOneTime = 0.0f;
  int thermalOffsetSet = 0;
  float thermalOffset = 0.0f;
  float secondsPerHour = 3600.0f;
  float msPerSecond = 1000.0f;
  std::uint32_t warmUpTime = 310000;
  float linearA = 0.0f;
  float linearB = 0.0f;
  float adcFullScale = 32768.0f;
  float adcReference = 2.5f;
  float aux5Scale = 50.0f;
  ZORVIN::ADM_RAWINFO rawInfo = {};
  ZORVIN::ADM_INFO admInfo = {};
  float abcInitialOffset = 0.0f;
  float abcOffset = 0.0f;
  float bbtOffset = 0.0f;
  bool birdbathCalibSwitch = true;
  bool paramsLoadedFromPRM = false;
  bool paramsLoadedSeen = false;
  double orTrendCoef1 = 0.0;
  double orTrendCoef0 = 0.0;
  float lastDistanceThermalOff = 0.0f;
  float thermalSwitchOffset = 0.0f;
  bool thermalCompWasOn = false;
  bool orTrendComp = true;
  bool thermalComp = false;
  // Fly calibration objects (null when their creation failed).
  std::unique_ptr<CAdmFlyCompensation> flyCompensation;
  std::unique_ptr<CAdmFlyCalibration> flyCalibration;
  std::unique_ptr<JSplineBLandform> landform;
  std::unique_ptr<CAdmParameterTable> flyParameterTable;
  int landformLoaded = 0;
  DataFile referenceDataFile;
  DataFile trendFile;
  DataFile signalDataFile;
  std::uint32_t lastSignalWriteTick = 0;
  bool dataCollect = false;
  bool trendFileOn = false;
  int pwSegments = 0;
  std::unique_ptr<float[]> pwBreakpoints;  // pwSegments + 1
  std::unique_ptr<float[]> pwCoefs;        // 4 * pwSegments
  bool trendAccumulating = true;
  bool kx2HomingSwitchOn = false;
  int refSampleCount = 0;
  double refSum = 0.0;
  int refSumCount = 0;
  std::uint32_t dataCollectInterval = 0;
  float orParams[8] = {};
  // Working copy of the optical-reference parameters p0 .. p7.
  float orLength = 0.0f;        // p0, nominal length, mm
  float orTemperature = 0.0f;   // p1, reference temperature reading, V
  float orThermalCoef = 0.0f;   // p2, thermal coefficient, per V
  float orParam3 = 0.0f;        // p3 .. p6 stored only
  float orParam4 = 0.0f;
  float orParam5 = 0.0f;
  float orParam6 = 0.0f;
  float orOffset = 0.0f;        // p7, real-time offset, mm
  float orSign = 1.0f;          // +1 when p0 > 0, else -1
  // Trend table: slot s is window s / trendWindowSize, position s mod it.
  std::uint32_t trendValidFlags[kTrendCapacity] = {};
  bool trendWrapped = false;
  std::uint32_t trendFrame = 0;
  std::uint32_t trendIndex = 0;
  std::uint32_t trendWindowSize = 50;
  std::uint32_t trendWindows = 13;
  double trendLength[kTrendCapacity] = {};
  double trendTime[kTrendCapacity] = {};
  double trendTemperature[kTrendCapacity] = {};
  double trendError[kTrendCapacity] = {};
  bool trendValid = false;
  bool trendDisabled = false;
  DataRow dataRow;
  // A signal sample has recorded lastDistanceThermalOff; until then switching
  // thermal compensation on takes no continuity offset.
  bool thermalOffResultSeen = false;
  // Scratch (time, error) pairs for the trend fit, so that a window close
  // inside sample processing does not allocate.
  double trendFitPairs[2 * kTrendCapacity] = {};

  // Orders fly point collection against purging; the fly members never take
  // admLock.
  tcplat::CriticalSection flyPointsLock;

  // Wide form of the data-file folder; empty: the current directory.
  std::wstring dataFolder;

 private:
  // Unlocked forms; callers hold admLock.
  void processSample(bool refFlag, unsigned char source);
  float thermalTerm(float d);
  float intensityTerm(float d, float intensity) const;
  float rotationTerm(float d, float intensity) const;
  float distanceTerm(float d) const;
  float piecewiseTerm(float x) const;
  float referenceSample(float d, float intensity, unsigned char source);
  void offerOrCloseWindow(const ZORVIN::ADM_INFO& info, double hours);
  int fitTrendTable(double* coefficients);
  void dropOldestTrendWindow();
  void writeDataRow(std::FILE* file, bool refFlag);
  void closeDataFiles();
};

#endif
