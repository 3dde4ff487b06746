// A driver of the DLL: derives its tracker from CTracker, overrides a
// virtual operation, reaches the embedded sensor members and uses the other
// exported classes directly. Exits non-zero when anything misbehaves.
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <memory>

#include "trackercomp/trackercomp.h"

namespace {

int gFailures = 0;

// A failed check is counted and the run goes on, so one run reports every failing check it
// reaches.
void check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) ++gFailures;
}

class DriverTracker : public ZORVIN::CTracker {
 public:
  // A fixed value that the check through the base reference can recognise.
  int GetThermalStatus() override { return 7; }
  void setElevationRaw(float angle) { elEncoder.setRawReading(angle); }
  float elevationRaw() const { return elEncoder.getRawReading(); }
  int birdbaths(int n) { return bbManager.setBBNumber(n); }
};

}  // namespace

int main() {
  {
    auto tracker = std::make_unique<DriverTracker>();
    ZORVIN::CTracker& base = *tracker;
    check(base.GetThermalStatus() == 7, "the driver's override is called through the base");
    // The expected name takes 11 wide characters with its terminator, so 16 leave room.
    wchar_t name[16] = {};
    base.getTrackerApiObject(name);
    check(std::wcscmp(name, L"SV-Tracker") == 0, "tracker API object name");
    // Two pairs, hence the count of 2. Halfway between 0 and 36 is 18, and 18 / 3600 = 0.005,
    // which matches the expected 5 - 0.005 = 4.995.
    const float table[] = {0.0f, 0.0f, 10.0f, 36.0f};
    check(base.updateElParam(table, 2) == 0, "elevation table loads");
    check(std::fabs(base.getElCalib(5.0f) - 4.995f) < 1e-5f, "elevation correction");
    tracker->setElevationRaw(12.5f);
    // 12.5 is exact in binary, so the round trip can be compared with ==.
    check(tracker->elevationRaw() == 12.5f, "embedded encoder member");
    check(tracker->birdbaths(3) == 0, "embedded birdbath manager");
    ZORVIN::REALTIME_INFO_STRUCT info;
    check(base.getRealtimeData(info) == 0, "snapshot copy");
    check(std::isfinite(base.EnvCompFactor(760.0f, 20.0f, 50.0f)), "refractive index factor");
  }

  CLevel level;
  const float raw[] = {0.0f, 1.0f, 2.0f, -5.0f, 5.0f, 2.0f};
  const float calibrated[] = {0.0f, 1.0f, 0.0f};
  check(level.setCalTable(raw, calibrated, 3) == 0, "level table loads");
  level.setRawReading(0.5f);
  // A natural cubic spline through (0, 0), (1, 1) and (2, 0) has second derivative -3 at the
  // middle point, giving 0.5 + 0.1875 = 0.6875 at 0.5. Straight-line interpolation would give 0.5
  // and fail.
  check(level.levelCalibration() == 0.6875f, "level spline");

  CBBManager birdbaths;
  check(birdbaths.setBBNumber(2) == 0 && birdbaths.setAzAngle(1.5f, 1) == 0, "birdbath manager");
  // Storage placed by the program and released by the DLL.
  birdbaths.userArray1 = std::make_unique<float[]>(4);

  CPhotoSensor photo;
  photo.setRawReading({7.0f, 2.0f, 9.0f, 4.0f});
  photo.setFactor({0.5f, 0.25f});
  ZORVIN::F_VECTOR2 offsets = {};
  // The && order matters: getDistance must fill offsets before they are compared.
  check(photo.getDistance(offsets) && offsets.x == 1.0f && offsets.y == 1.0f, "photo sensor");

  ZORVIN::CPrmManager prm;
  // This needs a working directory without a file of that name.
  check(prm.OpenFile(L"no such file.prm", true) == ZORVIN::kResultFileOpenFailed,
        "parameter manager reports a missing file");

  CADMModule adm;
  JSplineBLandform landform;
  float maxFirstX = 0.0f;
  landform.Load(L"no such landform.dat", maxFirstX);
  check(adm.getADMDataCollectFlag() == false, "ADM module");

  std::printf("windows consumer: %d failure(s)\n", gFailures);
  // Returns 1 rather than the count, since systems that keep eight bits of the exit status would
  // turn 256 failures into 0.
  return gFailures == 0 ? 0 : 1;
}
