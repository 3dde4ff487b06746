// sample_driver: a tracker driver in miniature, on the public API only.
//
//   sample_driver [EXAMPLES_DIR] [--work-dir DIR] [--prm FILE] [--bspline FILE]
//                 [--landform FILE] [--fly-table FILE | --no-fly-table]
//                 [--level-params yes|no] [--samples FILE --out FILE [--data-dir DIR]]
//
// It derives its tracker from ZORVIN::CTracker, starts it the two-step way,
// loads the files with loadTrackerFiles (the PRM file's level-table layout is
// read from the file unless --level-params names it), corrects a few raw
// angle observations and ADM samples and prints every result.
//
// With --samples it replays a recorded (or simulated) session instead: the
// samples go through the tracker's sample path in one batch with the
// library's clock following their time stamps, the data-collection files go
// to --data-dir (default: the work directory), and the compensated distance
// of every sample is written to --out, one "time_ms<TAB>compensated_mm" line
// each.
//
// EXAMPLES_DIR supplies the defaults: "example.prm", "example_bspline.dat",
// "landform.dat" and "adm_parameter_table.xml". The fly calibration rewrites
// its table at shut-down, so the driver works on a copy of it in the work
// directory (default: the current directory). Exit status 0 when every
// loading step succeeded.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "trackercomp/trackercomp.h"

namespace fs = std::filesystem;

namespace {

// The driver's tracker. A real driver keeps its own buffers and threads
// here; this one only feeds samples (processAdm keeps the internal
// real-time record current; setAirValues sets the air).
class SampleTracker : public ZORVIN::CTracker {
 public:
  SampleTracker() : ZORVIN::CTracker(0ul) {}

  CADMModule& adm() { return admModule; }

 protected:
  bool MemAlloc(int* error) override {
    if (error != nullptr) *error = ZORVIN::kResultOk;
    return true;
  }
};

// ---- the session file: tab-separated, a header naming the columns ----------

bool readSamples(const std::string& path, std::vector<ZORVIN::AdmSample>& samples) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::map<std::string, std::size_t> column;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (column.empty()) {
      for (std::size_t i = 0; i < fields.size(); ++i) column[fields[i]] = i;
      continue;
    }
    // A column the file lacks reads as 0.
    auto value = [&](const char* name) {
      const auto it = column.find(name);
      return it == column.end() || it->second >= fields.size()
                 ? 0.0
                 : std::strtod(fields[it->second].c_str(), nullptr);
    };
    ZORVIN::AdmSample s = {};
    s.raw.timeStamp = static_cast<std::uint32_t>(value("time_ms"));
    s.raw.intensityCounts = static_cast<float>(value("intensity_counts"));
    s.raw.temperature1 = static_cast<float>(value("temperature_v"));
    s.raw.thermalRateCounts = static_cast<float>(value("thermal_rate_counts"));
    s.raw.aux3 = static_cast<float>(value("aux3"));
    s.raw.aux4Counts = static_cast<float>(value("aux4_counts"));
    s.raw.aux5Counts = static_cast<float>(value("aux5_counts"));
    s.raw.distance = static_cast<float>(value("distance_mm"));
    s.ref = value("ref") != 0.0 ? 1 : 0;
    s.useAcc = value("use_acc") != 0.0 ? 1 : 0;
    s.source = static_cast<std::uint8_t>(value("source"));
    samples.push_back(s);
  }
  return !column.empty();
}

int replay(SampleTracker& tracker, const std::string& samplesPath, const std::string& outPath,
           const fs::path& dataDir) {
  std::vector<ZORVIN::AdmSample> samples;
  if (!readSamples(samplesPath, samples) || samples.empty()) {
    std::printf("%s: no samples\n", samplesPath.c_str());
    return 1;
  }
  std::FILE* out = std::fopen(outPath.c_str(), "wb");
  if (out == nullptr) {
    std::printf("%s: cannot be written\n", outPath.c_str());
    return 1;
  }
  if (tracker.setDataFileFolder(dataDir.u8string().c_str()) != ZORVIN::kResultOk) {
    std::printf("%s: not a usable folder name\n", dataDir.string().c_str());
  }
  std::vector<ZORVIN::AdmResult> results(samples.size());
  {
    // The library's clock follows the session: data files are named and
    // their rows spaced by the samples' time stamps, not by the replay's
    // speed. The system's clock is back when `clock` goes.
    ZORVIN::SessionClock clock;
    clock.set(samples.front().raw.timeStamp);
    tracker.setDataFile(true, 0, true);
    tracker.processAdm(samples.data(), samples.size(), results.data(),
                       ZORVIN::CTracker::kAdmDriveClock);
    tracker.setDataFile(false, 0, false);
  }
  for (const ZORVIN::AdmResult& r : results) {
    std::fprintf(out, "%u\t%.6f\n", r.timeMs, static_cast<double>(r.compensated));
  }
  const bool written = std::fclose(out) == 0;
  std::printf("replayed %zu samples into %s\n", samples.size(), outPath.c_str());
  return written ? 0 : 1;
}

void demonstrate(SampleTracker& tracker) {
  // Air of the workshop; the reset distance refers to the standard air.
  tracker.setAirValues(21.5f, 745.0f, 40.0f);
  std::printf("refractive-index factor %.14f\n", tracker.GetRefIndex());
  tracker.ResetDistance(1500.0f, false);
  double reset = 0.0;
  tracker.getResetDistance(reset);
  std::printf("reset distance 1500 mm at standard air is %.6f mm now\n", reset);

  struct AngleSample {
    double azimuth, elevation;  // raw encoder angles, degrees (elevation from the horizontal)
    float distance;             // mm
    bool face;
  };
  const AngleSample angles[] = {
      {30.0, 10.0, 2500.0f, true},
      {-120.0, -5.0, 6000.0f, true},
      {210.0, 45.0, 4200.0f, false},
      {45.5, 60.25, 1200.0f, true},
  };
  std::printf("angles: raw az, el (deg), distance (mm), face -> corrected az, el (deg), distance (mm)\n");
  for (const AngleSample& a : angles) {
    double elevation = a.elevation;
    double azimuth = a.azimuth;
    float distance = a.distance;
    tracker.GetCorrectedAngles(elevation, azimuth, distance, a.face);
    double rawElevation = elevation;
    double rawAzimuth = azimuth;
    tracker.GetRawAngles(rawElevation, rawAzimuth, a.distance);
    std::printf("  %.5f %.5f %.1f %d -> %.10f %.10f %.6f  (back to raw: %.5f %.5f)\n", a.azimuth,
                a.elevation, static_cast<double>(a.distance), a.face ? 1 : 0, azimuth, elevation,
                static_cast<double>(distance), rawAzimuth, rawElevation);
  }

  std::printf("ADM: raw distance (mm), intensity (V) -> compensated distance (mm)\n");
  for (int i = 0; i < 5; ++i) {
    ZORVIN::AdmSample sample = {};
    const float volts = 1.2f - 0.15f * static_cast<float>(i);
    sample.raw.intensityCounts = volts / 2.5f * 32768.0f;
    sample.raw.temperature1 = 1.05f;
    sample.raw.distance = 2500.0f + 750.0f * static_cast<float>(i);
    sample.raw.timeStamp = 400000u + 1000u * static_cast<unsigned>(i);
    ZORVIN::AdmResult result;
    tracker.processAdm(&sample, 1, &result, 0);
    std::printf("  %10.3f %6.3f -> %12.4f%s\n", static_cast<double>(sample.raw.distance),
                static_cast<double>(volts), static_cast<double>(result.compensated),
                (result.flags & ZORVIN::kAdmNoReading) != 0 ? " (below warning intensity)" : "");
  }
  ZORVIN::REALTIMEINFOINTERNAL internal;
  tracker.getRealtimeDataInternal(internal);
  std::printf("last ADM sample in the real-time record: final %.4f mm, intensity %.3f V\n",
              static_cast<double>(internal.finalDistance), static_cast<double>(internal.intensity));
  std::printf("thermal stage %d\n", tracker.GetThermalStatus());
}

std::string existing(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) ? path.u8string() : std::string();
}

int usage() {
  std::fprintf(stderr,
               "usage: sample_driver [EXAMPLES_DIR] [--work-dir DIR] [--prm FILE] [--bspline FILE]\n"
               "                     [--landform FILE] [--fly-table FILE | --no-fly-table]\n"
               "                     [--level-params yes|no] [--samples FILE --out FILE [--data-dir DIR]]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> option;
  std::string examplesText = ".";
  bool noFlyTable = false;
  const char* const names[] = {"--work-dir", "--prm",          "--bspline", "--landform",
                               "--fly-table", "--level-params", "--samples", "--out",
                               "--data-dir"};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    bool known = false;
    for (const char* name : names) known = known || arg == name;
    if (known) {
      if (i + 1 >= argc) return usage();
      option[arg] = argv[++i];
    } else if (arg == "--no-fly-table") {
      noFlyTable = true;
    } else if (!arg.empty() && arg[0] != '-') {
      examplesText = arg;
    } else {
      return usage();
    }
  }
  const fs::path examples = examplesText;
  const fs::path workDir = option.count("--work-dir") ? option["--work-dir"] : ".";
  auto file = [&](const char* name, const char* fallback) {
    return option.count(name) ? option[name] : existing(examples / fallback);
  };

  ZORVIN::TrackerFiles files;
  files.prm = option.count("--prm") ? option["--prm"] : (examples / "example.prm").u8string();
  files.bspline = file("--bspline", "example_bspline.dat");
  files.landform = file("--landform", "landform.dat");
  if (!noFlyTable) files.flyTable = file("--fly-table", "adm_parameter_table.xml");
  if (option.count("--level-params")) files.levelParams = option["--level-params"] == "yes" ? 1 : 0;

  // Work on a copy of the fly table: AdmFlyExit saves into it.
  std::error_code error;
  fs::create_directories(workDir, error);
  if (!files.flyTable.empty()) {
    const fs::path copy = workDir / fs::u8path(files.flyTable).filename();
    if (fs::equivalent(copy, fs::u8path(files.flyTable), error) ||
        fs::copy_file(fs::u8path(files.flyTable), copy, fs::copy_options::overwrite_existing,
                      error)) {
      files.flyTable = copy.u8string();
    } else {
      std::printf("fly calibration table: cannot copy into %s, skipped\n", workDir.string().c_str());
      files.flyTable.clear();
    }
  }

  SampleTracker tracker;
  int startError = 0;
  if (!tracker.CreateTracker(startError)) {
    std::printf("tracker did not start (error %d)\n", startError);
    return 1;
  }
  wchar_t apiName[11];
  tracker.getTrackerApiObject(apiName);
  std::printf("tracker %ls started\n", apiName);

  const ZORVIN::LoadReport report = ZORVIN::loadTrackerFiles(tracker, files);
  for (const ZORVIN::LoadStep& step : report.steps) {
    std::printf("  %-40s %s (%d)\n", step.name.c_str(), step.ok ? "ok" : "FAILED", step.result);
  }
  if (!report.ok) {
    std::printf("loading failed\n");
    return 1;
  }
  std::printf("parameters loaded: landform %s, mapping low limit %.3f V\n",
              tracker.adm().landformLoaded == 1 ? "on" : "off",
              tracker.adm().get2DMappingIntensityLowLimit());

  int status = 0;
  if (option.count("--samples")) {
    if (!option.count("--out")) return usage();
    const fs::path dataDir = option.count("--data-dir") ? fs::u8path(option["--data-dir"]) : workDir;
    fs::create_directories(dataDir, error);
    status = replay(tracker, option["--samples"], option["--out"], dataDir);
  } else {
    demonstrate(tracker);
  }

  // Shut-down: the fly calibration saves its table, then the tracker lets go.
  if (!files.flyTable.empty()) {
    std::printf("fly calibration table saved: %s\n", tracker.adm().AdmFlyExit() == 0 ? "yes" : "no");
  }
  tracker.Destroy();
  return status;
}
