// Every reader and writer of the library in a process whose locale writes
// and reads a decimal comma, as a driver's setlocale(LC_ALL, "") makes it on
// a German system: the files written must hold the bytes, and the values
// read must hold the bits, that the same calls give in the "C" locale.
//
// On Linux the locale comes from the build's own compiled de_DE.UTF-8
// (TRACKERCOMP_TEST_LOCALE_DIR, through LOCPATH and LC_ALL); on Windows it is
// the runtime's "German".
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "admfly/adm_parameter_table.h"
#include "platform/platform.h"
#include "support/test_support.h"
#include "trackercomp/trackercomp.h"
#include "trackercomp/trackercomp_c.h"

namespace {

namespace fs = std::filesystem;

// Sets the process's locale to one with a decimal comma, or back to "C".
bool useCommaLocale() {
#if defined(_WIN32)
  if (std::setlocale(LC_ALL, "German") == nullptr) return false;
#else
  setenv("LOCPATH", TRACKERCOMP_TEST_LOCALE_DIR, 1);
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  if (std::setlocale(LC_ALL, "") == nullptr) return false;
#endif
  return std::strcmp(std::localeconv()->decimal_point, ",") == 0;
}

void useCLocale() { std::setlocale(LC_ALL, "C"); }

// What one run leaves: every file of its folder and every value it read,
// each value by its bits, so that -0 and NaN compare too.
struct Outcome {
  std::map<std::string, std::string> files;
  std::vector<std::string> values;
  std::vector<std::string> results;

  void value(const std::string& what, double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    values.push_back(what + " " + std::to_string(bits));
  }
  void values32(const std::string& what, const float* v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) value(what + "[" + std::to_string(i) + "]", v[i]);
  }
  void result(const std::string& what, long code) {
    results.push_back(what + " " + std::to_string(code));
  }
  // A copy of a file at this point of the run (a rewrite replaces it later).
  void snapshot(const std::string& name, const fs::path& file) {
    files[name] = tcsupport::readFile(file.string());
  }
};

void copyExamples(const fs::path& dir) {
  const fs::path examples = TRACKERCOMP_EXAMPLES_DIR;
  for (const char* name :
       {"example.prm", "example_bspline.dat", "landform.dat", "adm_parameter_table.xml"}) {
    fs::copy_file(examples / name, dir / name);
  }
  for (const char* form : {"keyed", "positional"}) {
    fs::create_directory(dir / form);
    fs::copy_file(examples / form / "svtcker.ini", dir / form / "svtcker.ini");
    fs::copy_file(examples / "example.prm", dir / form / "example.prm");
  }
}

// Every value a parameter manager hands out.
void readPrm(Outcome& out, const std::string& what, const tc_prm* prm) {
  for (int32_t item = TC_PRM_KINEMATIC; item <= TC_PRM_ADM_JOG_OFFSET; ++item) {
    float values[4096];
    std::size_t count = 0;
    if (tc_prm_get(prm, item, values, 4096, &count) != TC_OK) continue;
    out.values32(what + " item " + std::to_string(item), values, count);
  }
  double cte = 0.0;
  out.result(what + " cte", tc_prm_cte(prm, &cte));
  out.value(what + " cte", cte);
}

// The PRM file read, rewritten twice (the second rewrite reads what the
// first one wrote) and read again, with its B-spline file.
void parameterFiles(Outcome& out, const fs::path& dir) {
  const std::string prmPath = (dir / "example.prm").string();
  tc_prm* prm = nullptr;
  out.result("open", tc_prm_open(prmPath.c_str(), TC_LEVEL_PARAMS_AUTO, &prm));
  if (prm == nullptr) return;
  out.result("bspline", tc_prm_open_bspline(prm, (dir / "example_bspline.dat").string().c_str()));
  readPrm(out, "loaded", prm);
  out.result("rewrite 1", tc_prm_update_birdbath_calib(prm, 1234.5678f, 0));
  out.snapshot("example.prm after one rewrite", dir / "example.prm");
  const float rzt[6] = {0.001f, -0.25f, 0.5f, 0.002f, -0.003f, 7.125f};
  out.result("rewrite 2", tc_prm_update_rzt(prm, rzt, 6));
  tc_prm_free(prm);
  prm = nullptr;
  out.result("reopen", tc_prm_open(prmPath.c_str(), TC_LEVEL_PARAMS_AUTO, &prm));
  if (prm == nullptr) return;
  readPrm(out, "reloaded", prm);
  tc_prm_free(prm);
}

// Both INI forms rewritten through their PRM files, the keyed one read back.
void iniFiles(Outcome& out, const fs::path& dir) {
  const struct {
    const char* form;
    int32_t selector;
    int32_t trackerType;
    float block[4];
  } forms[] = {{"keyed", 1, ZORVIN::TRACKER_TYPE_40, {0.5f, 1.5f, 2.25f, 1e-3f}},
               {"positional", 2, ZORVIN::TRACKER_TYPE_10, {3.0f, -4.5f, 0.0625f, 100.0f}}};
  for (const auto& f : forms) {
    const std::string folder = (dir / f.form).string();
    tc_prm* prm = nullptr;
    out.result(f.form, tc_prm_open((dir / f.form / "example.prm").string().c_str(),
                                   TC_LEVEL_PARAMS_AUTO, &prm));
    if (prm == nullptr) continue;
    out.result(f.form, tc_prm_set_psd_gain_params(prm, 1.25f, 0.333333f, 1e-4f));
    out.result(f.form, tc_prm_update_psd_gain_in_ini_file(prm, folder.c_str()));
    out.result(f.form,
               tc_prm_set_system_params(prm, f.block, f.selector, folder.c_str(), f.trackerType));
    out.result(f.form, tc_prm_read_new_ini_file(prm, folder.c_str()));
    for (int32_t selector = 0; selector < 4; ++selector) {
      float block[4] = {0, 0, 0, 0};
      out.result(f.form, tc_prm_get_system_params(prm, selector, block));
      out.values32(std::string(f.form) + " servo " + std::to_string(selector), block, 4);
    }
    tc_prm_free(prm);
  }
}

void landform(Outcome& out, const fs::path& dir) {
  tc_landform* surface = nullptr;
  out.result("landform", tc_landform_load((dir / "landform.dat").string().c_str(), &surface));
  if (surface == nullptr) return;
  int32_t nx = 0;
  int32_t ny = 0;
  tc_landform_shape(surface, &nx, &ny);
  std::vector<double> x(static_cast<std::size_t>((nx + 1) * (ny + 1)));
  std::vector<double> y(x.size());
  std::vector<double> coefficients(static_cast<std::size_t>((nx + 3) * (ny + 3)));
  out.result("grid", tc_landform_grid(surface, x.data(), y.data(), x.size()));
  out.result("coefficients",
             tc_landform_coefficients(surface, coefficients.data(), coefficients.size()));
  for (std::size_t i = 0; i < x.size(); ++i) out.value("grid", x[i]), out.value("grid", y[i]);
  for (double c : coefficients) out.value("coefficient", c);
  out.result("landform write",
             tc_landform_write(surface, (dir / "landform_written.dat").string().c_str()));
  tc_landform_free(surface);
}

// The table's numbers as the fly calibration reads them.
void xmlTable(Outcome& out, const fs::path& dir) {
  CAdmParameterTable table;
  out.result("table", table.Load((dir / "adm_parameter_table.xml").string().c_str()));
  for (const char* path :
       {"\\AdmParameterTable\\AdmFlyCalibration\\PointsSet\\IfmDistance",
        "\\AdmParameterTable\\AdmFlyCalibration\\PointsSet\\AdmDistance",
        "\\AdmParameterTable\\AdmFlyCalibration\\PointsSet\\RelativeError",
        "\\AdmParameterTable\\AdmFlyCalibration\\StablePoint\\StableRange",
        "\\AdmParameterTable\\AdmFlyCalibration\\SplineBCurveFittingRE\\ParameterK",
        "\\AdmParameterTable\\AdmFlyCompensation\\SplineBCurveFitting\\ParameterYi"}) {
    std::vector<double> values;
    ParseList(table.GetText(path), values);
    for (double v : values) out.value(path, v);
  }
  int disable = -1;
  out.result("disable",
             table.GetIntAttribute("\\AdmParameterTable\\AdmFlyCompensation", "disable", &disable));
  out.result("disable value", disable);
}

// A clock that advances by a fixed step at every reading: the same calls
// give the same data-file names and rows in every run.
std::uint32_t gTick = 0;
std::uint32_t steppingTick() { return gTick += 7u; }

// Data collection with reference visits, long enough for a trend file.
void dataFiles(Outcome& out) {
  CADMModule adm;
  float optical[8] = {1000.0f, 1.0f, 0.0f, 0, 0, 0, 0, 0};
  adm.setOpticalRefParameters(optical);
  adm.setADMDataCollectFlag(true, 0, true);
  ZORVIN::ADM_RAWINFO raw = {};
  for (int visit = 0; visit < 13; ++visit) {
    const std::uint32_t ms = 1000000u * static_cast<std::uint32_t>(visit + 1);
    raw.distance = 1000.0f + 0.001f * static_cast<float>(visit);
    raw.intensityCounts = 16384.0f;
    raw.temperature1 = 1.25f;
    raw.timeStamp = ms;
    for (int k = 0; k < 11; ++k) adm.setRawData(&raw, 0, true, 5);
    raw.distance = 5000.125f;
    raw.timeStamp = ms + 10;
    adm.setRawData(&raw, 0, false, 0);
  }
  out.value("adm distance", adm.getADMDistance());
  adm.setADMDataCollectFlag(false, 0, false);
}

// The fly calibration reads the table, fits its points and saves it.
void flyCalibration(Outcome& out, const fs::path& dir) {
  CADMModule adm;
  std::wstring table = (dir / "adm_parameter_table.xml").wstring();
  out.result("AdmFlyInit", adm.AdmFlyInit(&table[0]));
  double timeMs = 8000000.0;  // past the table's warm-up
  for (double ifm : {1000.0, 5000.0, 9000.0, 13000.0, 17000.0}) {
    for (int i = 0; i < 15; ++i) {
      adm.AdmFlySet(timeMs, 0.0, ifm, 1.0, ifm + 0.4 + ifm * 1e-5, true);
      timeMs += 100.0;
    }
  }
  out.result("AdmFlyUpdate", adm.AdmFlyUpdate());
  out.result("AdmFlyExit", adm.AdmFlyExit());
}

// The start-up of a whole tracker and a compensated distance from it.
void startUp(Outcome& out, const fs::path& dir) {
  tc_tracker* tracker = nullptr;
  out.result("create", tc_tracker_create(nullptr, &tracker, nullptr));
  if (tracker == nullptr) return;
  tc_load_step steps[8];
  std::size_t count = 0;
  out.result("load", tc_tracker_load(tracker, (dir / "example.prm").string().c_str(),
                                     (dir / "example_bspline.dat").string().c_str(),
                                     (dir / "landform.dat").string().c_str(),
                                     (dir / "adm_parameter_table.xml").string().c_str(),
                                     TC_LEVEL_PARAMS_AUTO, steps, 8, &count));
  float factors[24] = {};
  out.result("calib factors", tc_tracker_get_calib_factors(tracker, factors));
  out.values32("calib factors", factors, 24);
  tc_tracker_free(tracker);
}

Outcome runEverything() {
  tcsupport::TempDir scratch;
  const fs::path dir = scratch.path();
  copyExamples(dir);
  Outcome out;
  startUp(out, dir);
  parameterFiles(out, dir);
  iniFiles(out, dir);
  landform(out, dir);
  xmlTable(out, dir);
  {
    tcsupport::CurrentDirGuard cd(scratch.path());  // the data files go there
    gTick = 100000u;
    tcplat::setTickSourceForTesting(&steppingTick);
    dataFiles(out);
    tcplat::setTickSourceForTesting(nullptr);
  }
  flyCalibration(out, dir);
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      out.snapshot(fs::relative(entry.path(), dir).generic_string(), entry.path());
    }
  }
  return out;
}

TEST(DecimalCommaLocale, EveryFileAndValueIsTheCLocalesOne) {
  useCLocale();
  const Outcome reference = runEverything();
  // The run must reach every kind of file, or the comparison proves little.
  for (const char* name :
       {"example.prm after one rewrite", "example.prm", "keyed/svtcker.ini",
        "positional/svtcker.ini", "landform_written.dat", "adm_parameter_table.xml"}) {
    EXPECT_EQ(reference.files.count(name), 1u) << name;
  }
  int dataFiles = 0;
  for (const auto& [name, bytes] : reference.files) {
    if (name.rfind("ADMSignalData_", 0) == 0 || name.rfind("ADMReferenceData_", 0) == 0 ||
        name.rfind("ORTrendCalc_", 0) == 0) {
      ++dataFiles;
      EXPECT_NE(bytes.find('.'), std::string::npos) << name;
    }
  }
  EXPECT_EQ(dataFiles, 3);

  ASSERT_TRUE(useCommaLocale()) << "no decimal-comma locale (the build makes one from Debian's "
                                   "locales package, which scripts/setup installs)";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  ASSERT_STREQ(probe, "0,5");  // the C library itself now writes commas
  const Outcome comma = runEverything();
  useCLocale();

  EXPECT_EQ(comma.results, reference.results);
  EXPECT_EQ(comma.values, reference.values);
  for (const auto& [name, bytes] : reference.files) {
    const auto found = comma.files.find(name);
    ASSERT_NE(found, comma.files.end()) << name;
    EXPECT_EQ(found->second, bytes) << name;
  }
  EXPECT_EQ(comma.files.size(), reference.files.size());
}

}  // namespace
