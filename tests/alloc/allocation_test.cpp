// The hot paths allocate nothing: one ADM sample (data collection off), a
// landform evaluation, an encoder and a level correction, the kinematic
// correction. This program replaces the global allocation functions with
// counting ones (which is why it is a test program of its own) and counts
// what each path asks for after its set-up.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#if defined(_WIN32)
#include <malloc.h>
#endif
#include <new>
#include <random>
#include <string>
#include <vector>

// GCC sees the library's operator new inlined at a call site and this file's
// free() in the replaced delete, and warns of a mismatch that the replacement
// itself makes correct (both sides are this file's malloc and free).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include "platform/platform.h"
#include "support/landform_grids.h"
#include "support/test_support.h"
#include "tracker/tracker_probe.h"
#include "trackercomp/adm_module.h"
#include "trackercomp/bspline_file.h"
#include "trackercomp/encoder.h"
#include "trackercomp/field_check.h"
#include "trackercomp/fly_table.h"
#include "trackercomp/ini_layout.h"
#include "trackercomp/landform.h"
#include "trackercomp/level.h"
#include "trackercomp/prm_document.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

namespace {

std::atomic<long> gAllocations{0};
// While set, every allocation is refused (see RefuseAllStorage).
std::atomic<bool> gRefusing{false};

void* counted(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (gRefusing.load(std::memory_order_relaxed)) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* countedAligned(std::size_t size, std::align_val_t align) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (gRefusing.load(std::memory_order_relaxed)) return nullptr;
  const std::size_t alignment = static_cast<std::size_t>(align);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
#if defined(_WIN32)
  // The Windows C runtime has no aligned_alloc; its aligned blocks need
  // _aligned_free.
  return _aligned_malloc(rounded == 0 ? alignment : rounded, alignment);
#else
  return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
#endif
}

void freeAligned(void* p) {
#if defined(_WIN32)
  _aligned_free(p);
#else
  std::free(p);
#endif
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = counted(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = counted(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new(std::size_t size, std::align_val_t align) {
  if (void* p = countedAligned(size, align)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
  if (void* p = countedAligned(size, align)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return countedAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return countedAligned(size, align);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { freeAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { freeAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { freeAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { freeAligned(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { freeAligned(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { freeAligned(p); }

namespace {

// Allocations made while it lives.
class AllocationCount {
 public:
  AllocationCount() : start_(gAllocations.load()) {}
  long count() const { return gAllocations.load() - start_; }

 private:
  long start_;
};

// Refuses every allocation while it lives: the throwing forms of operator
// new throw std::bad_alloc, the non-throwing ones return null. Tests record
// results in plain variables meanwhile and check them afterwards, since a
// failing check itself allocates.
class RefuseAllStorage {
 public:
  RefuseAllStorage() { gRefusing.store(true); }
  ~RefuseAllStorage() { gRefusing.store(false); }
  RefuseAllStorage(const RefuseAllStorage&) = delete;
  RefuseAllStorage& operator=(const RefuseAllStorage&) = delete;
};

TEST(CountingAllocator, SeesAllocations) {
  AllocationCount during;
  std::vector<int> v(10);
  EXPECT_EQ(during.count(), 1);
  auto* nothrow = new (std::nothrow) double[4];
  delete[] nothrow;
  EXPECT_EQ(during.count(), 2);
}

std::wstring landformFile(const tcsupport::TempDir& dir, tcgrids::Shape shape, int n) {
  const std::string path = dir.file(std::string(tcgrids::shapeName(shape)) + ".dat");
  tcsupport::writeFile(path, tcgrids::landformText(tcgrids::makeGrid(shape, n, n, 5u)));
  return tcsupport::widen(path);
}

struct LandformCase {
  tcgrids::Shape shape;
  int n;
};

const LandformCase kLandforms[] = {{tcgrids::Shape::kRectangular, 10},
                                   {tcgrids::Shape::kCurvilinear, 40},
                                   {tcgrids::Shape::kJittered, 12}};

// Signal samples on and off the grid and reference samples enough to close
// trend windows, with thermal compensation on and a fitted trend.
TEST(HotPathAllocations, AdmSampleAllocatesNothing) {
  tcsupport::TempDir dir;
  for (const LandformCase& c : kLandforms) {
    CADMModule module;
    std::wstring path = landformFile(dir, c.shape, c.n);
    float lowLimit = 0.0f;
    module.load2DCompPrm(&path[0], lowLimit);
    ASSERT_EQ(module.landformLoaded, 1);
    module.SetParamsLoadedFromPRMFileFlag(true);
    module.setThermalFactors(0.004f, 0.002f);
    module.setThermalComp(true);
    module.setLinearFactors(1e-6f, 0.001f);
    float reference[8] = {1000.0f, 1.0f, 0.001f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    module.setOpticalRefParameters(reference);
    std::vector<double> times(CADMModule::kTrendCapacity), lengths(times.size(), 1000.0),
        temperatures(times.size(), 1.0), intensities(times.size(), 1.2);
    std::vector<unsigned int> valid(times.size(), 1u);
    for (std::size_t k = 0; k < times.size(); ++k) times[k] = 0.01 * static_cast<double>(k);
    module.initializeORTrendBuffers(times.data(), lengths.data(), temperatures.data(), intensities.data(),
                                    valid.data(), static_cast<int>(times.size()), 13);
    ASSERT_FALSE(module.getADMDataCollectFlag());

    std::mt19937 random(3u);
    std::uniform_real_distribution<float> counts(0.0f, 40000.0f);
    std::uniform_real_distribution<float> distance(-1000.0f, 61000.0f);
    const std::uint32_t framesBefore = module.trendFrame;
    AllocationCount during;
    for (std::uint32_t k = 0; k < 3000; ++k) {
      ZORVIN::ADM_RAWINFO raw{};
      raw.intensityCounts = counts(random);
      raw.temperature1 = 1.05f;
      raw.distance = (k / 500) % 2 == 0 ? distance(random) : 1000.2f;
      raw.timeStamp = 300000u + 100u * k;
      // Every other block of 500 samples is on the optical reference: each
      // such visit stores points and closes trend windows.
      const bool onReference = (k / 500) % 2 == 1;
      ASSERT_EQ(module.setRawData(&raw, 0, onReference, 0), 0);
    }
    EXPECT_EQ(during.count(), 0) << tcgrids::shapeName(c.shape);
    EXPECT_NE(module.trendFrame, framesBefore);  // the visits did close windows
  }
}

TEST(HotPathAllocations, LandformEvaluationAllocatesNothing) {
  tcsupport::TempDir dir;
  for (const LandformCase& c : kLandforms) {
    JSplineBLandform surface;
    float maxFirstX = 0.0f;
    ASSERT_EQ(surface.Load(landformFile(dir, c.shape, c.n).c_str(), maxFirstX), 1);
    ASSERT_EQ(surface.SetKnot(), 1);
    std::mt19937 random(4u);
    std::uniform_real_distribution<double> x(0.0, 2.7);
    std::uniform_real_distribution<double> y(-1000.0, 61000.0);
    AllocationCount during;
    int found = 0;
    for (int k = 0; k < 5000; ++k) {
      double p[3] = {x(random), y(random), 0.0};
      found += surface.Zxy(p);
    }
    EXPECT_EQ(during.count(), 0) << tcgrids::shapeName(c.shape);
    EXPECT_GT(found, 0);
  }
}

TEST(HotPathAllocations, SensorCorrectionsAllocateNothing) {
  std::vector<float> table;
  for (int k = 0; k < 1000; ++k) {
    table.push_back(0.36f * static_cast<float>(k));
    table.push_back(static_cast<float>(k % 17) - 8.0f);
  }
  CEncoder encoder;
  ASSERT_EQ(encoder.setCalTable(table.data(), 1000), 0);
  std::vector<float> raw;
  std::vector<float> calibrated;
  for (int k = 0; k < 200; ++k) {
    raw.push_back(-100.0f + static_cast<float>(k));
    calibrated.push_back(static_cast<float>(k % 5));
  }
  raw.insert(raw.end(), {-200.0f, 200.0f, 40.0f});
  CLevel level;
  ASSERT_EQ(level.setCalTable(raw.data(), calibrated.data(), 200), 0);

  AllocationCount during;
  float sum = 0.0f;
  for (int k = 0; k < 4000; ++k) {
    sum += encoder.encCalibration(-1.0f + 0.1f * static_cast<float>(k));
    level.setRawReading(-120.0f + 0.06f * static_cast<float>(k));
    sum += level.levelCalibration();
  }
  EXPECT_EQ(during.count(), 0);
  EXPECT_TRUE(sum == sum);
}

TEST(HotPathAllocations, KinematicCorrectionAllocatesNothing) {
  trackertest::ProbeTracker tracker;
  tracker.setNeutralBlock();
  float block[24];
  for (int k = 0; k < 24; ++k) block[k] = 1e-5f * static_cast<float>(k + 1);
  block[19] = 1.0f;
  block[20] = 1.0f;
  ASSERT_EQ(tracker.setCalibFactors(block, 24), 0);
  AllocationCount during;
  for (int k = 0; k < 1000; ++k) {
    float distance = 1000.0f + static_cast<float>(k);
    double azimuth = 0.001 * k;
    double elevation = 0.5 - 0.0005 * k;
    tracker.CalibrationProcedure(&distance, &azimuth, &elevation, tracker.calibFactors, k % 2 == 0);
  }
  EXPECT_EQ(during.count(), 0);
}

// ---- refused storage: the entry points that read or write files report
// their failure codes and leave things as a failed operation does ----------

std::string example(const std::string& name) { return std::string(TRACKERCOMP_EXAMPLES_DIR) + "/" + name; }

TEST(RefusedStorage, ParameterFilesReportTheirCodesAndStayAsTheyWere) {
  tcsupport::TempDir dir;
  const std::string prm = dir.file("example.prm");
  const std::string ini = dir.file("svtcker.ini");
  tcsupport::writeFile(prm, tcsupport::readFile(example("example.prm")));
  tcsupport::writeFile(dir.file("example_bspline.dat"), tcsupport::readFile(example("example_bspline.dat")));
  tcsupport::writeFile(ini, tcsupport::readFile(example("keyed/svtcker.ini")));
  const std::string prmBefore = tcsupport::readFile(prm);
  const std::string iniBefore = tcsupport::readFile(ini);
  const std::wstring prmPath = tcsupport::widen(prm);
  const std::wstring bsplinePath = tcsupport::widen(dir.file("example_bspline.dat"));
  std::wstring directory = tcsupport::widen(dir.path());

  ZORVIN::CPrmManager manager;
  ASSERT_EQ(manager.OpenFile(prmPath.c_str(), true), 0);
  ASSERT_EQ(manager.OpenBSplineFile(bsplinePath.c_str()), 0);
  int segmentsBefore = 0;
  ASSERT_EQ(manager.getADMPiecewisePolyfitSize(segmentsBefore), 0);
  ASSERT_GT(segmentsBefore, 0);

  int open = -1, bspline = -1, keyedIni = -1, psdGain = -1, prmRewrite = -1, devNumber = -1;
  wchar_t device[16] = {};
  {
    RefuseAllStorage refused;
    open = manager.OpenFile(prmPath.c_str(), false);
    bspline = manager.OpenBSplineFile(bsplinePath.c_str());
    keyedIni = manager.ReadNewIniFile(&directory[0]);
    psdGain = manager.UpdatePsdGainParamsInIniFile(&directory[0]);
    prmRewrite = manager.DefaultRZTRecovery();
    devNumber = manager.getDevNumber(device);
  }
  EXPECT_EQ(open, ZORVIN::kResultNoStorage);
  EXPECT_EQ(bspline, ZORVIN::kResultNoStorage);
  EXPECT_EQ(keyedIni, ZORVIN::kResultFileOpenFailed);
  EXPECT_EQ(psdGain, ZORVIN::kResultFileOpenFailed);
  EXPECT_EQ(prmRewrite, ZORVIN::kResultFileOpenFailed);
  EXPECT_EQ(devNumber, ZORVIN::kResultOk);
  EXPECT_NE(device[0], L'\0');
  EXPECT_EQ(tcsupport::readFile(prm), prmBefore);
  EXPECT_EQ(tcsupport::readFile(ini), iniBefore);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"example.prm", "example_bspline.dat", "svtcker.ini"}));
  // The manager still holds the file it had: a rewrite now succeeds.
  int segments = 0;
  EXPECT_EQ(manager.getADMPiecewisePolyfitSize(segments), 0);
  EXPECT_EQ(segments, segmentsBefore);
  EXPECT_EQ(manager.DefaultRZTRecovery(), 0);
}

TEST(RefusedStorage, AdmFilesReportFailureAndSamplesGoOn) {
  tcsupport::TempDir dir;
  tcsupport::CurrentDirGuard inDir(dir.path());
  std::wstring landform = landformFile(dir, tcgrids::Shape::kRectangular, 10);
  tcsupport::writeFile(dir.file("fly_table.xml"),
                       tcsupport::readFile(std::string(TRACKERCOMP_TEST_DATA_DIR) + "/admfly/fly_table.xml"));
  const std::string tableBefore = tcsupport::readFile(dir.file("fly_table.xml"));
  std::wstring table = tcsupport::widen(dir.file("fly_table.xml"));
  static std::atomic<std::uint32_t> tick{1000};
  tcplat::setTickSourceForTesting([] { return tick.fetch_add(1); });

  CADMModule module;
  float lowLimit = 0.0f;
  module.load2DCompPrm(&landform[0], lowLimit);
  ASSERT_EQ(module.landformLoaded, 1);
  const float loadedLimit = module.get2DMappingIntensityLowLimit();
  ASSERT_EQ(module.AdmFlyInit(&table[0]), 0);
  // Collection started before the refusal keeps writing its rows.
  module.setADMDataCollectFlag(true, 0, false);

  JSplineBLandform surface;
  int surfaceLoad = -1, flyInit = 0, flyExit = 0, samples = 0;
  float refusedLimit = 0.0f;
  {
    RefuseAllStorage refused;
    surfaceLoad = surface.Load(landform.c_str(), refusedLimit);
    module.load2DCompPrm(&landform[0], refusedLimit);
    flyInit = module.AdmFlyInit(&table[0]);
    flyExit = module.AdmFlyExit();
    for (std::uint32_t k = 0; k < 20; ++k) {
      ZORVIN::ADM_RAWINFO raw{};
      raw.intensityCounts = 16384.0f;
      raw.distance = 1000.0f + static_cast<float>(k);
      raw.timeStamp = 1000u * k;
      samples += module.setRawData(&raw, 0, false, 0) == 0 ? 1 : 0;
    }
    // A new pair of files cannot be made; the samples still are processed.
    module.setADMDataCollectFlag(true, 0, true);
    ZORVIN::ADM_RAWINFO raw{};
    raw.intensityCounts = 16384.0f;
    samples += module.setRawData(&raw, 0, false, 0) == 0 ? 1 : 0;
  }
  module.setADMDataCollectFlag(false, 0, false);
  tcplat::setTickSourceForTesting(nullptr);

  EXPECT_EQ(surfaceLoad, 0);
  EXPECT_EQ(refusedLimit, 0.15f);
  EXPECT_EQ(module.landformLoaded, 1);
  EXPECT_EQ(module.get2DMappingIntensityLowLimit(), loadedLimit);
  EXPECT_EQ(flyInit, -1);
  EXPECT_EQ(flyExit, -1);
  EXPECT_EQ(tcsupport::readFile(dir.file("fly_table.xml")), tableBefore);
  EXPECT_EQ(samples, 21);
  // The one pair of data files, its signal file with the header and a CR LF
  // row for every sample fed while storage was refused.
  std::vector<std::string> signalFiles;
  for (const std::string& name : dir.entries()) {
    if (name.rfind("ADMSignalData_", 0) == 0) signalFiles.push_back(name);
  }
  ASSERT_EQ(signalFiles.size(), 1u);
  const std::string rows = tcsupport::readFile(dir.file(signalFiles[0]));
  std::size_t lines = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (rows[k] == '\n') {
      ++lines;
      EXPECT_TRUE(k > 0 && rows[k - 1] == '\r');
    }
  }
  EXPECT_EQ(lines, 21u);
  EXPECT_EQ(rows.compare(0, 10, "TimeStamp\t"), 0);
}

// The field check without storage says so instead of throwing out of the
// library, and a plan that cannot be made likewise.
// The readers a service program calls answer for refused storage with the
// code, not an exception out of the library.
TEST(RefusedStorage, TheFileReadersForServiceProgramsReportNoStorage) {
  const std::string prm = tcsupport::readFile(example("example.prm"));
  const std::string ini = tcsupport::readFile(example("keyed/svtcker.ini"));
  const std::string bspline = tcsupport::readFile(example("example_bspline.dat"));
  const std::string table =
      tcsupport::readFile(std::string(TRACKERCOMP_TEST_DATA_DIR) + "/admfly/fly_table.xml");
  std::vector<ZORVIN::LoadFinding> findings, conflicts;
  ZORVIN::PrmDocument document;
  ZORVIN::BSplineSegments segments;
  ZORVIN::FlyTable flyTable;
  // The names are made before storage is refused (a long one is no short string).
  const std::string prmName = "example.prm", iniName = "svtcker.ini",
                    bsplineName = "example_bspline.dat", tableName = "fly_table.xml";
  int results[5] = {-1, -1, -1, -1, -1};
  {
    RefuseAllStorage refused;
    results[0] = ZORVIN::readPrmDocument(prm, prmName, -1, document);
    results[1] = ZORVIN::findIniFaults(ini, true, iniName, findings);
    results[2] = ZORVIN::readBSplineText(bspline, nullptr, bsplineName, &findings, segments);
    results[3] = ZORVIN::readFlyTable(table, tableName, flyTable, findings);
    results[4] = ZORVIN::findFlyTableFaults(table, tableName, findings, conflicts);
  }
  for (int result : results) EXPECT_EQ(result, ZORVIN::kResultNoStorage);
  EXPECT_EQ(ZORVIN::readFlyTable(table, tableName, flyTable, findings), ZORVIN::kResultOk);
}

TEST(RefusedStorage, TheFieldCheckAndItsSimulationReportNoStorage) {
  ZORVIN::CTracker tracker;
  float block[24] = {};
  block[19] = block[20] = 1.0f;
  tracker.setCalibFactors(block, 24);
  const ZORVIN::FieldSurvey survey = ZORVIN::simulateFieldSurvey(tracker, {});
  ASSERT_EQ(survey.status, 0);
  int solved = -1, simulated = -1;
  {
    RefuseAllStorage refused;
    solved = ZORVIN::solveFieldCheck(tracker, survey.observations.data(),
                                     survey.observations.size())
                 .status;
    simulated = ZORVIN::simulateFieldSurvey(tracker, {}).status;
  }
  EXPECT_EQ(solved, ZORVIN::kResultNoStorage);
  EXPECT_EQ(simulated, ZORVIN::kResultNoStorage);
}

}  // namespace
