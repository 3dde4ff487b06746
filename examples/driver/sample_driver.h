// A tracker driver in miniature: the class a driver derives from CTracker,
// and the start-up and loading sequence that brings one tracker from its
// parameter files to compensated measurements.
//
// SampleTracker is built the two-step way (CTracker(unsigned long), then
// CreateTracker), loads the PRM file and pushes its values on to the
// tracker, the sensors and the ADM module, loads the ADM B-spline file, the
// landform surface and the fly-calibration table, and then corrects raw
// angle and ADM samples the way a driver's measurement thread does. The
// tools reuse it to run the library on real parameter files.
#ifndef TRACKERCOMP_EXAMPLES_DRIVER_SAMPLE_DRIVER_H
#define TRACKERCOMP_EXAMPLES_DRIVER_SAMPLE_DRIVER_H

#include <string>
#include <vector>

#include "trackercomp/trackercomp.h"

namespace sampledriver {

// The files of one tracker. Empty paths are skipped; only the PRM file is
// required.
struct TrackerFiles {
  std::string prm;
  bool levelParamsInFile = false;
  std::string bspline;
  std::string landform;
  // The fly calibration writes its points and curve back into this file at
  // shut-down: pass a working copy, not a file to keep unchanged.
  std::string flyTable;
};

// What one loading step did: its name, the library's result code and
// whether the sequence can go on without it.
struct LoadStep {
  std::string name;
  int result;
  bool ok;
};

struct LoadReport {
  std::vector<LoadStep> steps;
  bool ok = true;  // every required step succeeded
};

// One raw angle observation: encoder readings in degrees (elevation from
// the horizontal), the distance that goes with it, and the face.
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

class SampleTracker : public ZORVIN::CTracker {
 public:
  SampleTracker();

  // The second construction step. False when the tracker has no parameter
  // manager (its storage was not obtained) or the derived allocation failed.
  bool start(int& error);

  // The loading sequence; the report lists every step in order.
  LoadReport load(const TrackerFiles& files);

  // Encoder tables, home offset and kinematic model, the driver's
  // raw-to-corrected chain.
  CorrectedAngles correctAngles(const AngleSample& sample);

  // One ADM signal sample through the module; returns the compensated
  // distance (mm).
  float processAdmSample(const ZORVIN::ADM_RAWINFO& raw);

  // The air values of the real-time record, written as the driver keeps
  // them current: under the lock its getter takes.
  void setAir(float temperature, float pressure, float humidity);

  ZORVIN::CPrmManager* parameters() { return prmManager; }
  CADMModule& adm() { return admModule; }

 protected:
  bool MemAlloc(int* error) override;

 private:
  // Pushes the values of a loaded PRM file on; appends its steps.
  void pushParameters(LoadReport& report);
};

// Wide form of a native path, as the library's file operations take it.
std::wstring widePath(const std::string& path);

}  // namespace sampledriver

#endif
