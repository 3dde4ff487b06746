/// @file
/// The ADM module: turns the absolute distance meter's raw samples into
/// compensated distances.
///
/// Each sample passes, under the module's one lock, through the thermal
/// warm-up term, the two-dimensional landform surface, the fixed target
/// offset, the optical-reference trend line, the linear term, the birdbath
/// (ABC) offset and the thermal-switch continuity offset; reference samples
/// (beam on the optical reference) feed the trend table instead. Optional
/// tab-separated data-collection files record the stages.
///
/// Units: distances in mm, intensities and the temperature reading in volts
/// (ADC counts / 32768 * 2.5), sample time stamps in ms, thermal and trend
/// times in hours. The terms compute in single precision unless a comment
/// says double; the order of every operation is fixed.
///
/// Threads: the module has no threads. admLock (re-entrant) is held for the
/// whole processing of a sample and by every setter, getter and term, so a
/// sample never sees half an update. The hot path, setRawData, takes it once,
/// allocates nothing and does no I/O unless data collection is on.
///
/// The members are public and in their documented order; the driver and the
/// tracker read them directly.
#ifndef TRACKERCOMP_ADM_MODULE_H
#define TRACKERCOMP_ADM_MODULE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "trackercomp/critical_section.h"
#include "trackercomp/export.h"
#include "trackercomp/fly_curve.h"
#include "trackercomp/landform.h"
#include "trackercomp/load_finding.h"
#include "trackercomp/records.h"

namespace ZORVIN {

/// One raw ADM sample as the driver hands it in.
struct ADM_RAWINFO {
  std::uint32_t word0;      ///< copied, not interpreted
  float intensityCounts;    ///< ADC counts, 32768 = 2.5 V
  float temperature1;       ///< volts
  float aux3;               ///< passed through unscaled
  float aux4Counts;         ///< ADC counts, scaled to volts
  float aux5Counts;         ///< ADC counts, scaled to a full scale of 50
  float distance;           ///< uncompensated, mm
  std::uint32_t timeStamp;  ///< ms
  float thermalRateCounts;  ///< ADC counts, scaled to volts
};

/// The ADM result as the module reports it; also the working record the trend
/// reads (temperature1 and distance).
struct ADM_INFO {
  std::uint32_t word0;  ///< not written by the library
  std::uint32_t word1;  ///< not written by the library
  float intensity;      ///< volts
  float temperature1;   ///< volts
  /// Third auxiliary reading, as received.
  float aux3;
  float aux4;           ///< volts
  float aux5;           ///< scaled to 50
  float distance;       ///< mm
  std::uint64_t word8;  ///< not written by the library
  bool belowWarning;    ///< intensity at or below the warning intensity
  bool noReading;       ///< set together with belowWarning
  bool hwFail;          ///< distance zero while the intensity is above the warning level
};

/// One ADM sample with the flags setRawData takes with it.
struct AdmSample {
  ADM_RAWINFO raw;           ///< raw.timeStamp is the sample's time, ms
  std::int32_t useAcc;       ///< nonzero: the accumulated offset instead of the SMR offset
  std::uint8_t ref;          ///< nonzero: a sample on the optical reference
  std::uint8_t source;       ///< the source code (5 changes the reference path)
  std::uint8_t padding[2];   ///< unused
};

static_assert(sizeof(ADM_RAWINFO) == 9 * 4, "nine 32-bit fields");
static_assert(sizeof(AdmSample) == 11 * 4, "the raw record and two 32-bit words");
static_assert(offsetof(ADM_INFO, word8) == 8 * 4, "64-bit word after eight 32-bit fields");

}  // namespace ZORVIN

class CAdmFlyCompensation;
class CAdmFlyCalibration;
class CAdmParameterTable;

/// The ADM module: raw ADM samples to compensated distances (see the file comment for the order of the terms and the lock).
class TRACKERCOMP_API CADMModule {
 public:
  /// Points of the optical-reference trend table: 13 windows of 50.
  static constexpr int kTrendCapacity = 650;
  /// Coefficients of the intensity term (three cubics), the rotation term and
  /// the distance term (two breakpoints, three cubics).
  static constexpr int kIntensityFactorCount = 12;
  /// Coefficients of the rotation term.
  static constexpr int kRotationCoefCount = 6;
  /// Values of the distance term: two breakpoints, then three cubics.
  static constexpr int kDistanceFactorCount = 14;

  /// Closes a data file when its handle goes.
  struct FileCloser {
    /// Closes `file` (null: nothing).
    void operator()(std::FILE* file) const {
      if (file != nullptr) std::fclose(file);
    }
  };
  /// An open data-collection or trend file, closed with its owner.
  using DataFile = std::unique_ptr<std::FILE, FileCloser>;

  /// The values of the last row of the data-collection files.
  struct DataRow {
    /// Sample time stamp, ms.
    std::uint32_t timeStamp = 0;
    /// Temperature reading, V.
    float temperature = 0.0f;
    /// Intensity, V.
    float intensity = 0.0f;
    /// Uncompensated distance, mm.
    float rawDistance = 0.0f;
    /// After the thermal term, mm.
    float afterThermal = 0.0f;
    /// After the landform surface, mm.
    float after2D = 0.0f;
    /// After the optical-reference trend, mm.
    float afterTrend = 0.0f;
    /// After the linear term, mm.
    float afterLinear = 0.0f;
    /// After the birdbath (ABC) offset, mm.
    float afterRTOffset = 0.0f;
    /// The compensated distance, mm.
    float finalDistance = 0.0f;
    /// Trend line intercept, mm.
    float orCoef0 = 0.0f;
    /// Trend line slope, mm per hour.
    float orCoef1 = 0.0f;
    /// Optical-reference real-time offset, mm.
    float rtOffset = 0.0f;
  };

  CADMModule();
  ~CADMModule();
  CADMModule(const CADMModule&) = delete;
  CADMModule& operator=(const CADMModule&) = delete;

  // ---- parameters (results: 0 success, 20/25 as documented) -------------------
  /// Fixed target (SMR) offset subtracted from signal samples, mm.
  void setSMROffset(float offset);
  /// The target (SMR) offset, mm.
  float getSMROffset();
  /// Accumulated offset, subtracted instead of the SMR offset when setRawData's useAcc is 1, mm.
  void setAccADMOffset(float offset);
  /// Exactly 12 values (three cubics in intensity); 25 otherwise or when null.
  int setIntnFactors(const float* factors, int count);
  /// The two intensity breakpoints (V) between the intensity term's cubics.
  void setIntnBreakpts(float breakpoint1, float breakpoint2);
  /// Intensity (V) at or below which a sample is flagged belowWarning and noReading.
  void setWarningIntensity(float volts);
  /// Least usable intensity, V.
  void setMinIntensity(float volts);
  /// Sets both the minimum and the warning intensity.
  void setADMCutoffIntensity(float volts);
  /// Exactly 6 values; 20 otherwise or when null.
  int setRotCoefs(float* coefs, int count);
  /// Exactly 14 values (two breakpoints, three cubics); 20 otherwise or when null.
  int setDistFactors(const float* factors, int count);
  /// Writes the 14 distance factors; 20 when out is null.
  int getDistFactors(float* out, int& count) const;
  /// Thermal compensation on or off; switching on keeps the distance continuous.
  void setThermalComp(bool on);
  /// The two thermal factors (warming, stable) of the thermal term.
  void setThermalFactors(float warming, float stable);
  /// Reference temperature reading of the thermal term, V.
  void setTempThreshold(float volts);
  /// Thermal-rate breakpoint that ends the warm-up stage, V.
  void setThermRateBK(float volts);
  /// Longest warm-up before the stable stage is taken, hours.
  void setMaxWaitTime(float hours);
  /// The thermal stage (0 stable, 1 and 2 warming, 3 off).
  int getThermalCompStage();
  /// The thermal stage, as getThermalCompStage.
  int getThermalStatus() const;
  /// n segments: n + 1 breakpoints and 4n coefficients. 20 when n < 1 or a
  /// pointer is null, 10 when storage is not obtained; nothing changes then.
  int setADMPiecewisePolyfitFactors(int n, float* breakpoints, float* coefs);
  /// Linear term d' = a + b * d (a in mm).
  void setLinearFactors(float a, float b);
  /// The linear term's a and b; 0.
  int getLinearFactors(float& a, float& b);
  /// Birdbath (ABC) offset added to signal samples, mm; 0.
  int setABCOffset(float offset);
  /// Birdbath offset the PRM file holds, restored when the birdbath switch is off, mm; 0.
  int setABCInitialOffset(float offset);
  /// Birdbath temperature offset, mm (stored); 0.
  int setBBTOffset(float offset);
  /// Applies (true, the default) or leaves out the birdbath offset.
  void AdmBirdbathCalibSwitch(bool on);
  /// Tells the thermal term that the PRM values are in; without it the term ignores them.
  void SetParamsLoadedFromPRMFileFlag(bool loaded);
  /// Homing switch flag of the tracker model (stored).
  void setKX2HomingSwitchOn(bool on);
  /// The homing switch flag.
  bool getKX2HomingSwitchOn();
  void setADMInitFlag(bool);   ///< no effect
  bool getADMInitiFlag();      ///< always false
  /// Lowest intensity (V) at which the landform surface applies.
  float get2DMappingIntensityLowLimit();
  /// Loads the landform file; on success the mapping intensity low limit
  /// becomes the largest intensity at which a grid row begins. lowLimit is
  /// 0.15 unless the load succeeds.
  void load2DCompPrm(wchar_t* path, float& lowLimit);
  /// Loads as load2DCompPrm does and says whether this load took the file:
  /// 1, or 0 with an "error" finding appended that names the line and the
  /// value where the file stops being a landform. A failed load over a
  /// loaded surface leaves landformLoaded as load2DCompPrm does; only the
  /// result tells.
  int load2DCompPrmWithFindings(wchar_t* path, float& lowLimit,
                                std::vector<ZORVIN::LoadFinding>& findings);

  // ---- compensation terms (each returns the compensated distance) --------------
  /// Thermal warm-up term for the current sample (reads snapTemperature1,
  /// thermalRate, rawInfo.timeStamp, elapsedHours) and its stage machine.
  float getThermalComp(float d);
  /// Intensity term: `d` (mm) corrected for `intensity` (V).
  float getIntnComp(float d, float intensity);
  /// Rotation term of `d` (mm) at `intensity` (V).
  float getRotComp(float d, float intensity) const;
  /// Distance term of `d` (mm).
  float getDistComp(float d) const;
  /// Piecewise-polynomial (B-spline file) term of `d` (mm).
  float getADMPiecewisePolyfitComp(float d) const;
  /// Linear term of `d` (mm).
  float getLinearComp(float d);
  /// Birdbath offset applied to `d` (mm).
  float getABCComp(float d);

  // ---- intensity tests -----------------------------------------------------------
  /// True for a distance of (nearly) zero at an intensity above the warning intensity.
  bool IsHWFail(float distance, float intensity) const;
  /// True for an intensity below the minimum intensity.
  bool IsNoReading(float intensity) const;
  /// True for an intensity below the warning intensity.
  bool IsWarning(float intensity) const;

  // ---- sample processing and read-out ------------------------------------------
  /// 25 when raw is null (nothing changes), else 0.
  int setRawData(const ZORVIN::ADM_RAWINFO* raw, int useAcc, bool refFlag, unsigned char source);
  /// setRawData for `sample` with its flags, and under the same hold of
  /// admLock every stage of it into `stages` and the ADM block of
  /// `internal` (slots 1 to 12, as getADMInfoInternal fills them; the
  /// other slots are not touched): CTracker::processAdm's one lock per
  /// sample. 0.
  int processAdmSample(const ZORVIN::AdmSample& sample, ZORVIN::AdmResult& stages,
                       ZORVIN::REALTIMEINFOINTERNAL& internal);
  /// Processes the sample held in rawInfo.
  void UpdateADMInfoWithOpticalTrend(bool refFlag, unsigned char source);
  /// Copies the last result out under admLock; true.
  bool getADMInfo(ZORVIN::ADM_INFO& out);
  /// Fills the ADM block of the tracker's internal record (caller holds its realtimeLock); true.
  bool getADMInfoInternal(ZORVIN::REALTIMEINFOINTERNAL& out);
  /// The last compensated distance, mm.
  float getADMDistance();
  /// The last intensity, V.
  float getADMIntensity();
  /// Starts (a new pair of files "ADMSignalData_<tick>.dat" and
  /// "ADMReferenceData_<tick>.dat" in the data folder, closing an
  /// earlier pair) or stops data collection. writeTrendFile asks for an
  /// "ORTrendCalc_<tick>.dat" file at every trend fit while collection is on.
  void setADMDataCollectFlag(bool on, unsigned long intervalMs, bool writeTrendFile);
  /// Whether data collection is on.
  bool getADMDataCollectFlag();
  /// The folder for the data-collection and trend files opened from now on
  /// (UTF-8; null or empty: the process's current directory, the default).
  /// The folder must exist; files that cannot be created are skipped. 0; 20
  /// when the text is not UTF-8; 10 when storage is not obtained. Nothing
  /// changes on failure.
  int setDataFileFolder(const char* folder);

  // ---- optical-reference trend -----------------------------------------------
  /// Eight parameters p0 .. p7; 20 when null.
  int setOpticalRefParameters(float* p);
  /// The optical reference's current length, mm.
  void getOpticalRefRealTimeLength(float& value);
  /// The optical reference's real-time offset, mm.
  void getOpticalRefRealTimeOffset(float& value);
  /// The trend line's intercept, mm.
  void getOpticalRefTrendCoef0(float& value);
  /// The trend line's slope, mm per hour.
  void getOpticalRefTrendCoef1(float& value);
  /// Applies the optical-reference trend (true, the default) or not.
  void setORTrendComp(bool on);
  /// Suspends (true) or resumes the trend correction; 0.
  int disableTrendComp(bool disable);
  /// Points in the trend window being filled.
  int getCurrentTrendWindowSize();
  /// Offers a reference point (trendAccumulating) or closes the window and,
  /// once 13 windows exist, refits the trend line.
  void correctORLwithORETrend(ZORVIN::ADM_INFO info, double hours);
  /// Restores the table from stored points (at most the first 650 are used)
  /// and fits at once. Does nothing when count > 0 and an array is null.
  void initializeORTrendBuffers(double* times, double* lengths, double* temperatures,
                                double* intensities, unsigned int* valid, int count, int frame);

  // ---- fly calibration (results 0 success, -1 failure) ------------------------
  /// AdmFlyDisable's modes: the sides switched off; the modes from 10 on also
  /// keep that state in the table when the fly calibration exits. Any other
  /// number switches both off without keeping it, as kFlyBothOff does.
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
  /// Loads the XML ADM parameter table and sets up the fly objects (AdmFlyExit saves into the same file): 0, or -1.
  int AdmFlyInit(wchar_t* path);
  /// Loads as AdmFlyInit does, with the same result, and appends to
  /// `findings` why the fly calibration cannot run on the table: "error"
  /// for a table that does not load (with TinyXML's line, or one nested
  /// deeper than 32 levels or larger than 16 MiB, refused before it is
  /// parsed), a missing AdmFlyCalibration or AdmFlyCompensation element, a
  /// missing setting, or a setting or list value that is not a number, each
  /// with its line; "error" too when the calibration refuses the settings
  /// for another reason (too few seeds or knots, a window larger than its
  /// buffer).
  int AdmFlyInitWithFindings(wchar_t* path, std::vector<ZORVIN::LoadFinding>& findings);
  /// One fly sample (times in ms, distances in mm, intensity in V): 0 when it closed a stable point, -1 otherwise ("not a point": the normal answer for most samples, not an error).
  int AdmFlySet(double elapsedMs, double homeAgeMs, double ifmDistance, double intensity,
                double admDistance, bool valid);
  /// Hands the calibration's latest fit (AdmFlySet refits at each stable point) to the
  /// compensation, which holds it for AdmFlyExit to save; no operation of the library
  /// applies the curve to distances. 0, or -1 when there is no valid fit.
  int AdmFlyUpdate();
  /// Drops the collected points (waits for a running collection): 0, or -1.
  int AdmFlyPurge();
  /// Switches calibration and compensation off or on (mode: see the constants above).
  void AdmFlyDisable(int mode);
  /// Writes the points and the curve into the table and saves it: 0, or -1. The destructor runs it again.
  int AdmFlyExit();
  /// Copies the calibration's collected points into `points`, in the order
  /// they were last taken (flyPointsLock). A result code, as every addition
  /// (not the 0 / -1 of the members above): 0; 304 while the calibration is
  /// not initialised (no table loaded, or its settings refused); 10 when
  /// the copy's storage is not obtained. `points` changes only on success.
  int AdmFlyPoints(std::vector<FlyPoint>& points);
  /// Copies the calibration's latest fit into `curve` (flyPointsLock): 0;
  /// 304 when there is no valid fit (not initialised, no stable point yet);
  /// 10 when the copy's storage is not obtained. `curve` changes only on
  /// success.
  int AdmFlyCurve(FlyCurve& curve);

  // ---- state, in layout order ------------------------------------------------------
  /// Held for a whole sample and by every setter and getter (re-entrant).
  mutable tcplat::CriticalSection admLock;
  /// Last intensity, V.
  float admIntensity = 0.0f;
  /// Last compensated distance, mm.
  float admDistance = 0.0f;
  /// Last sample's intensity, ADC counts.
  float snapRawIntensity = 0.0f;
  /// Last sample's intensity, V.
  float snapIntensity = 0.0f;
  /// Last sample's raw distance, mm.
  float snapRawDistance = 0.0f;
  /// Last sample after the thermal term, mm.
  float snapAfterThermal = 0.0f;
  /// Last sample after the target offset, mm.
  float snapAfterOffset = 0.0f;
  /// Last sample after the linear term, mm.
  float snapAfterLinear = 0.0f;
  /// Last compensated distance, mm.
  float snapFinal = 0.0f;
  /// Last temperature reading, V.
  float snapTemperature1 = 0.0f;
  /// Last third auxiliary reading, as received.
  float snapAux3 = 0.0f;
  /// Last fifth auxiliary reading, scaled to 50.
  float snapAux5 = 0.0f;
  /// Last fourth auxiliary reading, V.
  float snapAux4 = 0.0f;
  /// Target (SMR) offset, mm.
  float smrOffset = 0.0f;
  /// Accumulated offset, mm.
  float accADMOffset = 0.0f;
  /// 1: the last sample used the accumulated offset.
  int useAccOffset = 0;
  /// Intensity term: three cubics.
  float intnFactors[kIntensityFactorCount] = {};
  /// Warning intensity, V.
  float warningIntensity = 0.15f;
  /// Least usable intensity, V.
  float minIntensity = 0.15f;
  /// First intensity breakpoint, V.
  float intnBreakpt1 = 0.0f;
  /// Second intensity breakpoint, V.
  float intnBreakpt2 = 0.0f;
  /// Lowest intensity the landform applies at, V.
  float mappingIntensityLowLimit = 0.15f;
  /// Rotation term coefficients.
  float rotCoefs[kRotationCoefCount] = {};
  /// Distance term: two breakpoints, three cubics.
  float distFactors[kDistanceFactorCount] = {};
  /// The thermal rate has settled.
  bool thermalStable = false;
  /// Last thermal rate reading, V.
  float thermalRate = 0.0f;
  /// Samples since the rate settled.
  int rateSettled = 0;
  /// Longest warm-up, hours.
  float maxWaitTime = 0.0f;
  /// Thermal-rate breakpoint, V.
  float thermRateBK = 0.03f;
  /// Reference temperature reading, V.
  float tempThreshold = 1.0f;
  /// Thermal factor while warming.
  float thermalFactor1 = 0.0f;
  /// Thermal factor when stable.
  float thermalFactor2 = 0.0f;
  /// Thermal stage: 0 stable, 1 and 2 warming, 3 off.
  int thermalStage = 3;
  /// The last sample's time stamp in hours (timeStamp / 3600 / 1000): the time since
  /// the ADM was switched on, which is what the stamp must count.
  float elapsedHours = 0.0f;
  /// When stage 1 began, hours.
  float stageOneTime = 0.0f;
  /// 1: thermalOffset holds the stage change's offset.
  int thermalOffsetSet = 0;
  /// Offset that keeps the distance continuous at a stage change, mm.
  float thermalOffset = 0.0f;
  /// Seconds per hour, as the thermal term divides.
  float secondsPerHour = 3600.0f;
  /// Milliseconds per second, as the thermal term divides.
  float msPerSecond = 1000.0f;
  /// Warm-up time, ms.
  std::uint32_t warmUpTime = 310000;
  /// Linear term a, mm.
  float linearA = 0.0f;
  /// Linear term b.
  float linearB = 0.0f;
  /// ADC counts of the full scale.
  float adcFullScale = 32768.0f;
  /// ADC reference voltage, V.
  float adcReference = 2.5f;
  /// Full scale of the fifth auxiliary reading.
  float aux5Scale = 50.0f;
  /// The sample being processed.
  ZORVIN::ADM_RAWINFO rawInfo = {};
  /// The last result.
  ZORVIN::ADM_INFO admInfo = {};
  /// Birdbath offset of the PRM file, mm.
  float abcInitialOffset = 0.0f;
  /// Birdbath offset applied, mm.
  float abcOffset = 0.0f;
  /// Birdbath temperature offset, mm.
  float bbtOffset = 0.0f;
  /// The birdbath offset is applied.
  bool birdbathCalibSwitch = true;
  /// SetParamsLoadedFromPRMFileFlag's value.
  bool paramsLoadedFromPRM = false;
  /// The thermal term has taken the loaded values.
  bool paramsLoadedSeen = false;
  /// Trend line slope, mm per hour.
  double orTrendCoef1 = 0.0;
  /// Trend line intercept, mm.
  double orTrendCoef0 = 0.0;
  /// Last distance computed with thermal compensation off, mm.
  float lastDistanceThermalOff = 0.0f;
  /// Continuity offset taken when thermal compensation was switched on, mm.
  float thermalSwitchOffset = 0.0f;
  /// Thermal compensation was on for the previous sample.
  bool thermalCompWasOn = false;
  /// setORTrendComp's value.
  bool orTrendComp = true;
  /// setThermalComp's value.
  bool thermalComp = false;
  /// Fly calibration objects (null when their creation failed).
  std::unique_ptr<CAdmFlyCompensation> flyCompensation;
  /// The fly calibration (collects points, fits the curve).
  std::unique_ptr<CAdmFlyCalibration> flyCalibration;
  /// The landform surface.
  std::unique_ptr<JSplineBLandform> landform;
  /// The XML ADM parameter table.
  std::unique_ptr<CAdmParameterTable> flyParameterTable;
  /// 1 once a landform file loaded.
  int landformLoaded = 0;
  /// "ADMReferenceData_<tick>.dat" while collecting.
  DataFile referenceDataFile;
  /// The current "ORTrendCalc_<tick>.dat".
  DataFile trendFile;
  /// "ADMSignalData_<tick>.dat" while collecting.
  DataFile signalDataFile;
  /// Clock tick of the last signal-file row, ms.
  std::uint32_t lastSignalWriteTick = 0;
  /// Data collection is on.
  bool dataCollect = false;
  /// A trend file is written at every fit.
  bool trendFileOn = false;
  /// Segments of the piecewise polynomial.
  int pwSegments = 0;
  std::unique_ptr<float[]> pwBreakpoints;  ///< pwSegments + 1
  std::unique_ptr<float[]> pwCoefs;        ///< 4 * pwSegments
  /// A reference window is being filled.
  bool trendAccumulating = true;
  /// Homing switch flag.
  bool kx2HomingSwitchOn = false;
  /// Reference samples of the current visit.
  int refSampleCount = 0;
  /// Sum of the current visit's reference distances, mm.
  double refSum = 0.0;
  /// Distances in refSum.
  int refSumCount = 0;
  /// Least time between signal-file rows, ms.
  std::uint32_t dataCollectInterval = 0;
  /// The optical-reference parameters as set.
  float orParams[8] = {};
  /// Working copy of the optical-reference parameters p0 .. p7.
  float orLength = 0.0f;        ///< p0, nominal length, mm
  float orTemperature = 0.0f;   ///< p1, reference temperature reading, V
  float orThermalCoef = 0.0f;   ///< p2, thermal coefficient, per V
  float orParam3 = 0.0f;        ///< p3 .. p6 stored only
  /// p4, stored only.
  float orParam4 = 0.0f;
  /// p5, stored only.
  float orParam5 = 0.0f;
  /// p6, stored only.
  float orParam6 = 0.0f;
  float orOffset = 0.0f;        ///< p7, real-time offset, mm
  float orSign = 1.0f;          ///< +1 when p0 > 0, else -1
  /// Trend table: slot s is window s / trendWindowSize, position s mod it.
  std::uint32_t trendValidFlags[kTrendCapacity] = {};
  /// All 13 windows are full (the oldest is dropped from now on).
  bool trendWrapped = false;
  /// Windows closed so far.
  std::uint32_t trendFrame = 0;
  /// Position in the window being filled.
  std::uint32_t trendIndex = 0;
  /// Points per window.
  std::uint32_t trendWindowSize = 50;
  /// Windows in the table.
  std::uint32_t trendWindows = 13;
  /// Reference length of each point, mm.
  double trendLength[kTrendCapacity] = {};
  /// Time of each point, hours.
  double trendTime[kTrendCapacity] = {};
  /// Temperature reading of each point, V.
  double trendTemperature[kTrendCapacity] = {};
  /// Length error of each point, mm.
  double trendError[kTrendCapacity] = {};
  /// A trend line has been fitted.
  bool trendValid = false;
  /// disableTrendComp's value.
  bool trendDisabled = false;
  /// The values of the last data-file row.
  DataRow dataRow;
  /// A signal sample has recorded lastDistanceThermalOff; until then switching
  /// thermal compensation on takes no continuity offset.
  bool thermalOffResultSeen = false;
  /// Scratch (time, error) pairs for the trend fit, so that a window close
  /// inside sample processing does not allocate.
  double trendFitPairs[2 * kTrendCapacity] = {};

  /// Orders fly point collection against purging; the fly members never take
  /// admLock.
  tcplat::CriticalSection flyPointsLock;

  /// Wide form of the data-file folder; empty: the current directory.
  std::wstring dataFolder;

 private:
  int loadLandform(wchar_t* path, float& lowLimit, std::vector<ZORVIN::LoadFinding>* findings);
  int flyInit(wchar_t* path, std::vector<ZORVIN::LoadFinding>* findings);
  /// Unlocked forms; callers hold admLock.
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
