// CADMModule: processing of one ADM sample, the read-outs and the
// data-collection files.
//
// A sample is processed entirely under admLock, taken once: no allocation,
// and file output only while data collection is on. The data files are
// tab-separated text with CR LF line ends in the data folder (by default
// the current directory).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>

#include "adm/internal/adm_reading.h"
#include "adm/internal/data_file.h"
#include "platform/platform.h"
#include "trackercomp/adm_module.h"
#include "trackercomp/result_codes.h"

namespace {

constexpr char kDataHeader[] =
    "TimeStamp\tRef_Flag\tADMTemp1(V)\tADMIntensity(V)\tADMRawData(mm)\tAfterThermal(mm)\t"
    "After2D(mm)\tAfterTrend(mm)\tAfterLinear(mm)\tAfterRTOffset(mm)\tFinalDistance(mm)\t"
    "ORCoef0\tORCoef1\tRTOffset(mm)\n";

// Creates a data file named by the tick count in the data folder and writes
// its header; null when it cannot be created (its rows are skipped).
CADMModule::DataFile createDataFile(const std::wstring& folder, const char* nameFormat,
                                    std::uint32_t tick) {
  CADMModule::DataFile file = tcadm::openDataFile(folder, nameFormat, tick);
  tcplat::printfCrLf(file.get(), "%s", kDataHeader);
  return file;
}

}  // namespace

int CADMModule::setRawData(const ZORVIN::ADM_RAWINFO* raw, int useAcc, bool refFlag, unsigned char source) {
  if (raw == nullptr) return ZORVIN::kResultNullBuffer;
  tcplat::ScopedLock guard(admLock);
  rawInfo = *raw;
  useAccOffset = useAcc;
  processSample(refFlag, source);
  return ZORVIN::kResultOk;
}

namespace {

// The ADM block of the tracker's internal record; the caller holds admLock.
void copyInternalBlock(const CADMModule& m, ZORVIN::REALTIMEINFOINTERNAL& out) {
  out.rawIntensity = m.snapRawIntensity;
  out.intensity = m.snapIntensity;
  out.rawDistance = m.snapRawDistance;
  out.afterThermal = m.snapAfterThermal;
  out.afterOffset = m.snapAfterOffset;
  out.afterLinear = m.snapAfterLinear;
  out.finalDistance = m.snapFinal;
  out.temperature1 = m.snapTemperature1;
  out.aux3 = m.snapAux3;
  out.aux5 = m.snapAux5;
  out.thermalRate = m.thermalRate;
  out.rtOffset = m.abcOffset;
}

// The stages of the sample just processed; the caller holds admLock.
void copyStages(const CADMModule& m, const ZORVIN::AdmSample& sample, ZORVIN::AdmResult& out) {
  constexpr float kNotPassed = std::numeric_limits<float>::quiet_NaN();
  const CADMModule::DataRow& row = m.dataRow;
  out.timeMs = sample.raw.timeStamp;
  out.ref = sample.ref != 0 ? 1 : 0;
  out.stage = m.getThermalStatus();
  out.intensity = m.snapIntensity;
  out.temperature = m.snapTemperature1;
  out.raw = m.snapRawDistance;
  out.afterThermal = m.snapAfterThermal;
  out.after2D = row.after2D;
  out.afterOffset = m.snapAfterOffset;
  out.afterTrend = row.afterTrend;
  // A reference sample with a number ends at the trend table; one without
  // goes down the signal path (processSample).
  const bool endedAtTrend = sample.ref != 0 && !std::isnan(row.after2D);
  out.afterLinear = endedAtTrend ? kNotPassed : m.snapAfterLinear;
  out.compensated = m.admDistance;
  out.rtOffset = m.abcOffset;
  out.orCoef0 = static_cast<float>(m.orTrendCoef0);
  out.orCoef1 = static_cast<float>(m.orTrendCoef1);
  switch (tcadm::classifyAdmReading(m.admDistance, m.admIntensity, m.warningIntensity)) {
    case tcadm::AdmReading::kHardwareFail:
      out.flags = ZORVIN::kAdmHwFail;
      break;
    case tcadm::AdmReading::kBelowWarning:
      out.flags = ZORVIN::kAdmBelowWarning | ZORVIN::kAdmNoReading;
      break;
    case tcadm::AdmReading::kValid:
      out.flags = 0;
      break;
  }
}

}  // namespace

int CADMModule::processAdmSample(const ZORVIN::AdmSample& sample, ZORVIN::AdmResult& stages,
                                 ZORVIN::REALTIMEINFOINTERNAL& internal) {
  tcplat::ScopedLock guard(admLock);
  rawInfo = sample.raw;
  useAccOffset = sample.useAcc;
  processSample(sample.ref != 0, sample.source);
  copyStages(*this, sample, stages);
  copyInternalBlock(*this, internal);
  return ZORVIN::kResultOk;
}

void CADMModule::UpdateADMInfoWithOpticalTrend(bool refFlag, unsigned char source) {
  tcplat::ScopedLock guard(admLock);
  processSample(refFlag, source);
}

namespace {

// One sample on its way through the terms: every stage computed once, in
// order. The snapshot members, the info record and the data-file row are
// filled from it; the stages a reference sample does not pass (offset after
// the trend, linear term, birdbath and thermal-switch offsets) leave the
// row's columns as the last signal sample set them.
struct SampleStages {
  float intensity = 0.0f;  // volts
  float rawDistance = 0.0f;
  float afterThermal = 0.0f;
  float after2D = 0.0f;
  float afterOffset = 0.0f;  // fixed target offset (signal), or the 2D result (reference)
  float afterTrend = 0.0f;
  float afterLinear = 0.0f;
  float finalDistance = 0.0f;
};

// The inputs in their units, where the terms read them (the thermal term
// reads the temperature, rate and time from the module); counts / 32768 *
// 2.5 gives volts.
SampleStages takeInputs(CADMModule& m) {
  const ZORVIN::ADM_RAWINFO& raw = m.rawInfo;
  SampleStages s;
  s.intensity = raw.intensityCounts / m.adcFullScale * m.adcReference;
  s.rawDistance = raw.distance;
  m.snapIntensity = s.intensity;
  m.admInfo.intensity = s.intensity;
  m.snapRawIntensity = raw.intensityCounts;
  m.snapTemperature1 = raw.temperature1;
  m.admInfo.temperature1 = raw.temperature1;
  m.snapAux3 = raw.aux3;
  m.admInfo.aux3 = raw.aux3;
  m.snapAux4 = raw.aux4Counts / m.adcFullScale * m.adcReference;
  m.admInfo.aux4 = m.snapAux4;
  m.snapAux5 = raw.aux5Counts / m.adcFullScale * m.aux5Scale;
  m.admInfo.aux5 = m.snapAux5;
  m.thermalRate = raw.thermalRateCounts / m.adcFullScale * m.adcReference;
  m.elapsedHours = static_cast<float>(raw.timeStamp) / m.secondsPerHour / m.msPerSecond;
  m.snapRawDistance = s.rawDistance;
  return s;
}

// The columns both kinds of sample set.
void fillCommonColumns(CADMModule& m, const SampleStages& s) {
  CADMModule::DataRow& row = m.dataRow;
  row.timeStamp = m.rawInfo.timeStamp;
  row.temperature = m.rawInfo.temperature1;
  row.intensity = s.intensity;
  row.rawDistance = s.rawDistance;
  row.afterThermal = s.afterThermal;
  row.after2D = s.after2D;
  row.afterTrend = s.afterTrend;
  row.orCoef0 = static_cast<float>(m.orTrendCoef0);
  row.orCoef1 = static_cast<float>(m.orTrendCoef1);
}

}  // namespace

void CADMModule::processSample(bool refFlag, unsigned char source) {
  SampleStages s = takeInputs(*this);

  s.afterThermal = thermalComp ? thermalTerm(s.rawDistance) : s.rawDistance;
  snapAfterThermal = s.afterThermal;

  s.after2D = s.afterThermal;
  if (landformLoaded == 1 && landform) {
    double point[3] = {static_cast<double>(s.intensity), static_cast<double>(s.afterThermal), 0.0};
    if (landform->Zxy(point) == 1) s.after2D = s.afterThermal - static_cast<float>(point[2]);
  }

  if (refFlag) {
    s.afterOffset = s.after2D;
    snapAfterOffset = s.afterOffset;
    // A reference sample without a number has nothing to give the trend: it
    // goes down the signal path from the trend window on, without the offset.
    if (!std::isnan(s.after2D)) {
      s.afterTrend = referenceSample(s.after2D, s.intensity, source);
      s.finalDistance = s.afterTrend;
      fillCommonColumns(*this, s);
      admDistance = s.finalDistance;
      snapFinal = s.finalDistance;
      admIntensity = s.intensity;
      // Written under the lock: a concurrent switch-off may close the file.
      if (dataCollect && referenceDataFile) writeDataRow(referenceDataFile.get(), true);
      return;
    }
  } else {
    s.afterOffset = s.after2D - (useAccOffset != 0 ? accADMOffset : smrOffset);
    snapAfterOffset = s.afterOffset;
  }

  if (!trendAccumulating) {
    admInfo.distance = s.afterOffset;
    offerOrCloseWindow(admInfo, elapsedHours);
  }

  if (kx2HomingSwitchOn) kx2HomingSwitchOn = false;
  // The beam has left the reference: the next visit starts its own count and
  // its own average.
  refSampleCount = 0;
  refSum = 0.0;
  refSumCount = 0;

  s.afterTrend = s.afterOffset;
  if (trendValid && !trendDisabled) {
    s.afterTrend = static_cast<float>(static_cast<double>(s.afterOffset) -
                                      (static_cast<double>(elapsedHours) * orTrendCoef1 + orTrendCoef0));
  }

  s.afterLinear = s.afterTrend - (linearA * s.afterTrend + linearB);
  snapAfterLinear = s.afterLinear;

  float r = s.afterLinear;
  if (birdbathCalibSwitch) {
    dataRow.rtOffset = abcOffset;
    r = s.afterLinear - (abcOffset - abcInitialOffset);
  }

  // Switching thermal compensation on must not make the distance jump: the
  // switching sample keeps the last thermal-off result and later samples
  // carry the same offset. Before any thermal-off result exists there is
  // nothing to keep.
  if (!thermalCompWasOn && !thermalComp) {
    lastDistanceThermalOff = r;
    thermalOffResultSeen = true;
  } else if (!thermalCompWasOn && thermalComp) {
    thermalSwitchOffset = thermalOffResultSeen ? r - lastDistanceThermalOff : 0.0f;
    r = r - thermalSwitchOffset;
  } else if (thermalCompWasOn && thermalComp) {
    r = r - thermalSwitchOffset;
  }
  s.finalDistance = r;
  thermalCompWasOn = thermalComp;

  fillCommonColumns(*this, s);
  dataRow.afterLinear = s.afterLinear;
  // The column is called AfterRTOffset but has always held the distance
  // before the RT (birdbath) offset, that is after the linear term; the
  // files keep their columns as readers know them. RTOffset carries the
  // offset itself and FinalDistance the result after it.
  dataRow.afterRTOffset = s.afterLinear;
  dataRow.finalDistance = s.finalDistance;
  admDistance = s.finalDistance;
  snapFinal = s.finalDistance;
  admIntensity = s.intensity;

  if (dataCollect) {
    // Unsigned difference: survives the wrap of the 32-bit tick count.
    if (tcplat::tickCount() - lastSignalWriteTick > dataCollectInterval) {
      if (signalDataFile) writeDataRow(signalDataFile.get(), refFlag);
      lastSignalWriteTick = tcplat::tickCount();
    }
  }
}

void CADMModule::writeDataRow(std::FILE* file, bool refFlag) {
  const DataRow& row = dataRow;
  tcplat::printfCrLf(file, "%d\t%d\t%f\t%f\t%f\t%f\t%f\t%f\t%f\t%f\t%f\t%f\t%f\t%f\n",
                         static_cast<int>(row.timeStamp), refFlag ? 1 : 0, row.temperature, row.intensity,
                         row.rawDistance, row.afterThermal, row.after2D, row.afterTrend, row.afterLinear,
                         row.afterRTOffset, row.finalDistance, row.orCoef0, row.orCoef1, row.rtOffset);
}

bool CADMModule::getADMInfo(ZORVIN::ADM_INFO& out) {
  float intensity, distance, temperature, aux3, aux4, aux5, warning;
  {
    tcplat::ScopedLock guard(admLock);
    intensity = admIntensity;
    distance = admDistance;
    temperature = snapTemperature1;
    aux3 = snapAux3;
    aux4 = snapAux4;
    aux5 = snapAux5;
    warning = warningIntensity;
  }
  out.intensity = intensity;
  out.temperature1 = temperature;
  out.aux3 = aux3;
  out.aux4 = aux4;
  out.aux5 = aux5;
  out.distance = distance;
  const tcadm::AdmReading reading = tcadm::classifyAdmReading(distance, intensity, warning);
  out.hwFail = reading == tcadm::AdmReading::kHardwareFail;
  out.belowWarning = reading == tcadm::AdmReading::kBelowWarning;
  out.noReading = reading == tcadm::AdmReading::kBelowWarning;
  return true;
}

bool CADMModule::getADMInfoInternal(ZORVIN::REALTIMEINFOINTERNAL& out) {
  tcplat::ScopedLock guard(admLock);
  copyInternalBlock(*this, out);
  return true;
}

float CADMModule::getADMDistance() {
  tcplat::ScopedLock guard(admLock);
  return admDistance;
}

float CADMModule::getADMIntensity() {
  tcplat::ScopedLock guard(admLock);
  return admIntensity;
}

void CADMModule::setADMDataCollectFlag(bool on, unsigned long intervalMs, bool writeTrendFile) {
  tcplat::ScopedLock guard(admLock);
  if (on) {
    const std::uint32_t tick = tcplat::tickCount();
    lastSignalWriteTick = tick;
    closeDataFiles();
    signalDataFile = createDataFile(dataFolder, "ADMSignalData_%d.dat", tick);
    referenceDataFile = createDataFile(dataFolder, "ADMReferenceData_%d.dat", tick);
    dataCollectInterval =
        static_cast<std::uint32_t>(std::min<unsigned long long>(intervalMs, UINT32_MAX));
  } else {
    closeDataFiles();
  }
  dataCollect = on;
  trendFileOn = writeTrendFile;
}

int CADMModule::setDataFileFolder(const char* folder) {
  try {
    std::wstring wide;
    if (folder != nullptr && !tcplat::utf8ToWide(folder, wide)) return ZORVIN::kResultInvalidArgument;
    tcplat::ScopedLock guard(admLock);
    dataFolder.swap(wide);
    return ZORVIN::kResultOk;
  } catch (const std::bad_alloc&) {
    return ZORVIN::kResultNoStorage;
  }
}

bool CADMModule::getADMDataCollectFlag() {
  tcplat::ScopedLock guard(admLock);
  return dataCollect;
}

void CADMModule::closeDataFiles() {
  signalDataFile.reset();
  referenceDataFile.reset();
}
