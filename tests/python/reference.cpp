// The C++ API's results for the Python tests to compare with, bit for bit.
//
// Each command reads its inputs from a binary file of native numbers and
// writes its outputs the same way, so that nothing is lost to printing:
//
//   reference adm PRM BSPLINE LANDFORM SAMPLES OUT
//       the sample file replayed as `trackercomp adm replay` replays it
//       (thermal compensation on, the library's clock following the time
//       stamps); per sample: intensity, after-thermal, after-offset,
//       after-linear and final distance, birdbath offset (float32), thermal
//       stage (int32)
//   reference landform FILE IN OUT     IN: (x, y) float64 pairs; OUT: z float64, NaN off the grid
//   reference angles PRM IN OUT        IN: (az, el, distance) float64 triples; OUT: the
//       corrected (az, el) and the raw (az, el) of the inverse, float64
//   reference air IN OUT               IN: (pressure, temperature, humidity) float32 triples;
//       OUT: EnvCompFactor float64
//   reference fieldcheck PRM SURVEY OUT  a simulated two-face survey of the tracker (24
//       targets, seed 5, a misalignment of every value) written to SURVEY as the tool
//       writes it, and its solve: rzt float32[6], uncertainty float64[6], correlation
//       float64[36], then per target int32 target, int32 0, float64 before, float64 after
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tools/documents/landform_view.h"
#include "tools/field_check/survey_file.h"
#include "tools/io/sample_file.h"
#include "tools/session/session.h"
#include "trackercomp/landform.h"

namespace {

template <typename T>
std::vector<T> readAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<T> values(bytes.size() / sizeof(T));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
  return values;
}

void writeAll(const char* path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

struct AdmRow {
  float intensity, afterThermal, afterOffset, afterLinear, finalDistance, rtOffset;
  std::int32_t stage;
};

int adm(char** argv) {
  tctools::TrackerFileSet files;
  files.prm = argv[2];
  files.bspline = argv[3];
  files.landform = argv[4];
  const tctools::SampleFile input = tctools::readSampleFile(argv[5]);
  std::unique_ptr<tctools::ToolTracker> tracker = tctools::openTracker(files);
  tracker->setThermalComp(true);
  ZORVIN::SessionClock clock;
  std::vector<AdmRow> rows;
  for (const tctools::AdmSample& sample : input.samples) {
    clock.set(sample.timeMs);
    const float distance = tracker->feed(sample).compensated;
    ZORVIN::REALTIMEINFOINTERNAL internal = {};
    tracker->getRealtimeDataInternal(internal);
    rows.push_back({internal.intensity, internal.afterThermal, internal.afterOffset,
                    internal.afterLinear, distance, internal.rtOffset, tracker->thermalStage()});
  }
  writeAll(argv[6], rows.data(), rows.size() * sizeof(AdmRow));
  return 0;
}

int landform(char** argv) {
  float lowLimit = 0.0f;
  const std::unique_ptr<JSplineBLandform> loaded = tctools::loadLandform(argv[2], lowLimit);
  const JSplineBLandform& surface = *loaded;
  const std::vector<double> points = readAll<double>(argv[3]);
  std::vector<double> z(points.size() / 2);
  for (std::size_t i = 0; i < z.size(); ++i) {
    double p[3] = {points[2 * i], points[2 * i + 1], 0.0};
    z[i] = surface.Zxy(p) == 1 ? p[2] : std::numeric_limits<double>::quiet_NaN();
  }
  writeAll(argv[4], z.data(), z.size() * sizeof(double));
  return 0;
}

int angles(char** argv) {
  tctools::TrackerFileSet files;
  files.prm = argv[2];
  std::unique_ptr<tctools::ToolTracker> tracker = tctools::openTracker(files);
  const std::vector<double> in = readAll<double>(argv[3]);
  std::vector<double> out;
  for (std::size_t i = 0; i + 2 < in.size(); i += 3) {
    const float distance = static_cast<float>(in[i + 2]);
    const tctools::CorrectedAngles corrected =
        tracker->correctAngles({in[i], in[i + 1], distance, false});
    double elevation = in[i + 1];
    double azimuth = in[i];
    tracker->rawAngles(elevation, azimuth, distance);
    out.insert(out.end(), {corrected.azimuth, corrected.elevation, azimuth, elevation});
  }
  writeAll(argv[4], out.data(), out.size() * sizeof(double));
  return 0;
}

int air(char** argv) {
  tctools::ToolTracker tracker;
  int error = 0;
  if (!tracker.start(error)) return 1;
  const std::vector<float> in = readAll<float>(argv[2]);
  std::vector<double> out;
  for (std::size_t i = 0; i + 2 < in.size(); i += 3) {
    out.push_back(tracker.EnvCompFactor(in[i], in[i + 1], in[i + 2]));
  }
  writeAll(argv[3], out.data(), out.size() * sizeof(double));
  return 0;
}

int fieldcheck(char** argv) {
  tctools::TrackerFileSet files;
  files.prm = argv[2];
  std::unique_ptr<tctools::ToolTracker> tracker = tctools::openTracker(files);
  ZORVIN::FieldSurveyPlan plan;
  plan.seed = 5;
  const float misalign[6] = {0.001f, 0.02f, -0.015f, -0.0008f, 0.0012f, 0.01f};
  std::memcpy(plan.misalign, misalign, sizeof misalign);
  const ZORVIN::FieldSurvey survey = ZORVIN::simulateFieldSurvey(*tracker, plan);
  if (survey.status != 0) return 1;
  const std::string text = tctools::formatSurveyFile(survey.observations, {});
  writeAll(argv[3], text.data(), text.size());
  const ZORVIN::FieldCheckResult r = ZORVIN::solveFieldCheck(
      *tracker, survey.observations.data(), survey.observations.size());
  if (r.status != 0) return 1;
  std::string out(reinterpret_cast<const char*>(r.rzt), sizeof r.rzt);
  out.append(reinterpret_cast<const char*>(r.uncertainty), sizeof r.uncertainty);
  out.append(reinterpret_cast<const char*>(r.correlation), sizeof r.correlation);
  for (std::size_t t = 0; t < r.targets.size(); ++t) {
    const std::int32_t head[2] = {r.targets[t], 0};
    out.append(reinterpret_cast<const char*>(head), sizeof head);
    out.append(reinterpret_cast<const char*>(&r.twoFaceBeforeMm[t]), sizeof(double));
    out.append(reinterpret_cast<const char*>(&r.twoFaceAfterMm[t]), sizeof(double));
  }
  writeAll(argv[4], out.data(), out.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "adm" && argc == 7) return adm(argv);
  if (command == "landform" && argc == 5) return landform(argv);
  if (command == "angles" && argc == 5) return angles(argv);
  if (command == "air" && argc == 4) return air(argv);
  if (command == "fieldcheck" && argc == 5) return fieldcheck(argv);
  std::fprintf(stderr,
               "usage: reference adm|landform|angles|air|fieldcheck ARGUMENTS (see the source)\n");
  return 2;
}
