// The tool's tracker: a driver's tracker loaded through the library's
// start-up sequence, with what the commands need on top (feeding recorded
// samples, the thermal stage, the kinematic block and both angle
// directions).
#ifndef TRACKERCOMP_TOOLS_SESSION_H
#define TRACKERCOMP_TOOLS_SESSION_H

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tools/io/sample_file.h"
#include "trackercomp/trackercomp.h"

namespace tctools {

struct TrackerFileSet {
  std::filesystem::path prm;              // required
  std::filesystem::path bspline;          // optional: empty path
  std::filesystem::path landform;         // optional
  std::filesystem::path flyTable;         // optional; the fly calibration writes into it at exit
  std::filesystem::path flyTableShownAs;  // the name messages give it (a copy's original)
  std::optional<bool> levelParams;        // empty: detected from the PRM file's layout
};

// One raw angle observation: encoder readings in degrees (elevation from
// the horizontal), the distance that goes with it, and the face flag.
struct AngleSample {
  double azimuth;
  double elevation;
  float distance;
  bool face;
};

struct CorrectedAngles {
  double azimuth;    // degrees
  double elevation;  // degrees
  float distance;    // after the kinematic distance term
};

class ToolTracker : public ZORVIN::CTracker {
 public:
  ToolTracker() : ZORVIN::CTracker(0ul) {}
  // The second construction step; false without a parameter manager.
  bool start(int& error) { return CreateTracker(error) && prmManager != nullptr; }
  ZORVIN::CPrmManager* parameters() { return prmManager; }
  CADMModule& adm() { return admModule; }
  // The library's raw-to-corrected chain.
  CorrectedAngles correctAngles(const AngleSample& sample);
  // One recorded sample through the tracker's sample path with its flags
  // (the internal record kept current, as a driver's measurement thread
  // keeps it); every stage of it. The caller's SessionClock, if any,
  // follows the samples.
  ZORVIN::AdmResult feed(const AdmSample& sample);
  int thermalStage() const { return admModule.getThermalStatus(); }
  // Corrected angles (degrees) back to raw ones (the library's inverse).
  int rawAngles(double& elevation, double& azimuth, float distance) {
    return GetRawAngles(elevation, azimuth, distance);
  }
  // The RZT slope pair the kinematic correction uses now.
  void activeSlopes(float* out);
  // The angles (degrees) the azimuth or elevation encoder table covers:
  // its first and last breakpoint. False without a table.
  bool encoderRange(bool azimuth, float& first, float& last);

 protected:
  bool MemAlloc(int* error) override;
};

// Loads the files into a new tracker; fails naming the file that the
// library refused (the optional files too: a named file must load).
std::unique_ptr<ToolTracker> openTracker(const TrackerFileSet& files);

// Fails naming the line where a B-spline file stops being one the library
// uses wholly: an identifier other than `expectedId` (the PRM file's, named
// `prm`; not checked when empty), a segment count it cannot use, a value
// that is no number, too few values.
void checkBSplineFile(const std::filesystem::path& path, const std::string& expectedId,
                      const std::filesystem::path& prm);

// The message of a library result code.
std::string resultText(int code);

}  // namespace tctools

#endif
