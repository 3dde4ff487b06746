// sample_driver: runs one tracker from its parameter files to compensated
// measurements and prints what each step gave.
//
//   sample_driver [EXAMPLES_DIR] [--work-dir DIR] [--prm FILE] [--bspline FILE]
//                 [--landform FILE] [--fly-table FILE] [--level-params]
//
// EXAMPLES_DIR supplies the defaults: "example.prm", the ADM B-spline file
// (the file whose name contains "bspline"), "landform.dat" and
// "adm_parameter_table.xml". The fly calibration rewrites its table at
// shut-down, so the driver works on a copy of it in the work directory
// (default: the current directory). Exit status 0 when the tracker started
// and the PRM file loaded.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "examples/driver/sample_driver.h"

namespace fs = std::filesystem;

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string existing(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) ? path.string() : std::string();
}

std::string findBSplineFile(const fs::path& dir) {
  std::error_code error;
  if (!fs::is_directory(dir, error)) return {};
  std::string found;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    if (!entry.is_regular_file(error)) continue;
    const std::string name = entry.path().filename().string();
    if (lower(name).find("bspline") != std::string::npos && (found.empty() || name < fs::path(found).filename().string())) {
      found = entry.path().string();
    }
  }
  return found;
}

int usage() {
  std::fprintf(stderr,
               "usage: sample_driver [EXAMPLES_DIR] [--work-dir DIR] [--prm FILE] [--bspline FILE]\n"
               "                     [--landform FILE] [--fly-table FILE] [--level-params]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path examples = ".";
  fs::path workDir = ".";
  sampledriver::TrackerFiles files;
  bool prmGiven = false, bsplineGiven = false, landformGiven = false, flyGiven = false;
  std::string workDirText;
  struct Option {
    const char* name;
    std::string* value;
    bool* given;
  };
  const Option options[] = {{"--work-dir", &workDirText, nullptr},
                            {"--prm", &files.prm, &prmGiven},
                            {"--bspline", &files.bspline, &bsplineGiven},
                            {"--landform", &files.landform, &landformGiven},
                            {"--fly-table", &files.flyTable, &flyGiven}};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const Option* option = nullptr;
    for (const Option& candidate : options) {
      if (arg == candidate.name) option = &candidate;
    }
    if (option != nullptr) {
      if (i + 1 >= argc) return usage();
      *option->value = argv[++i];
      if (option->given != nullptr) *option->given = true;
    } else if (arg == "--level-params") {
      files.levelParamsInFile = true;
    } else if (!arg.empty() && arg[0] != '-') {
      examples = arg;
    } else {
      return usage();
    }
  }
  if (!workDirText.empty()) workDir = workDirText;
  if (!prmGiven) files.prm = (examples / "example.prm").string();
  if (!bsplineGiven) files.bspline = findBSplineFile(examples);
  if (!landformGiven) files.landform = existing(examples / "landform.dat");
  if (!flyGiven) files.flyTable = existing(examples / "adm_parameter_table.xml");

  // Work on a copy of the fly table: AdmFlyExit saves into it.
  std::error_code error;
  fs::create_directories(workDir, error);
  if (!files.flyTable.empty()) {
    const fs::path copy = workDir / fs::path(files.flyTable).filename();
    if (fs::equivalent(copy, files.flyTable, error) ||
        fs::copy_file(files.flyTable, copy, fs::copy_options::overwrite_existing, error)) {
      files.flyTable = copy.string();
    } else {
      std::printf("fly calibration table: cannot copy into %s, skipped\n", workDir.string().c_str());
      files.flyTable.clear();
    }
  }

  sampledriver::SampleTracker tracker;
  int startError = 0;
  if (!tracker.start(startError)) {
    std::printf("tracker did not start (error %d)\n", startError);
    return 1;
  }
  wchar_t apiName[11];
  tracker.getTrackerApiObject(apiName);
  std::printf("tracker %ls started\n", apiName);

  const sampledriver::LoadReport report = tracker.load(files);
  for (const sampledriver::LoadStep& step : report.steps) {
    std::printf("  %-28s %s (%d)\n", step.name.c_str(), step.ok ? "ok" : "FAILED", step.result);
  }
  if (!report.ok) {
    std::printf("loading failed\n");
    return 1;
  }
  std::printf("parameters loaded: landform %s, mapping low limit %.3f V\n",
              tracker.adm().landformLoaded == 1 ? "on" : "off",
              tracker.adm().get2DMappingIntensityLowLimit());

  // Air of the workshop; the reset distance refers to the standard air.
  tracker.setAir(21.5f, 745.0f, 40.0f);
  std::printf("refractive-index factor %.14f\n", tracker.GetRefIndex());
  tracker.ResetDistance(1500.0f, false);
  double reset = 0.0;
  tracker.getResetDistance(reset);
  std::printf("reset distance 1500 mm at standard air is %.6f mm now\n", reset);

  const sampledriver::AngleSample angles[] = {
      {30.0, 10.0, 2500.0f, true},
      {-120.0, -5.0, 6000.0f, true},
      {210.0, 170.0, 4200.0f, false},
      {45.5, 60.25, 1200.0f, true},
  };
  std::printf("angles: raw az, el (deg) -> corrected az, el (deg), distance (mm)\n");
  for (const auto& sample : angles) {
    const sampledriver::CorrectedAngles out = tracker.correctAngles(sample);
    double rawElevation = out.elevation;
    double rawAzimuth = out.azimuth;
    tracker.GetRawAngles(rawElevation, rawAzimuth, sample.distance);
    std::printf("  %10.5f %10.5f -> %12.7f %12.7f %12.4f  (back to raw: %.5f %.5f)\n",
                sample.azimuth, sample.elevation, out.azimuth, out.elevation,
                static_cast<double>(out.distance), rawAzimuth, rawElevation);
  }

  std::printf("ADM: raw distance (mm), intensity (V) -> compensated distance (mm)\n");
  for (int i = 0; i < 5; ++i) {
    ZORVIN::ADM_RAWINFO raw = {};
    const float volts = 1.2f - 0.15f * static_cast<float>(i);
    raw.intensityCounts = volts / 2.5f * 32768.0f;
    raw.temperature1 = 1.05f;
    raw.distance = 2500.0f + 750.0f * static_cast<float>(i);
    raw.timeStamp = 400000u + 1000u * static_cast<unsigned>(i);
    const float distance = tracker.processAdmSample(raw);
    ZORVIN::ADM_INFO info = {};
    tracker.adm().getADMInfo(info);
    std::printf("  %10.3f %6.3f -> %12.4f%s\n", static_cast<double>(raw.distance),
                static_cast<double>(volts), static_cast<double>(distance),
                info.noReading ? " (below warning intensity)" : "");
  }

  ZORVIN::REALTIMEINFOINTERNAL internal;
  tracker.getRealtimeDataInternal(internal);
  std::printf("last ADM sample in the real-time record: final %.4f mm, intensity %.3f V\n",
              static_cast<double>(internal.finalDistance), static_cast<double>(internal.intensity));
  std::printf("thermal stage %d\n", tracker.GetThermalStatus());

  if (!files.flyTable.empty()) {
    std::printf("fly calibration table saved: %s\n", tracker.adm().AdmFlyExit() == 0 ? "yes" : "no");
  }
  tracker.Destroy();
  return 0;
}
