// A simulated ADM session: raw samples made from a known truth.
//
// The truth is the target's true distance along a planned path (holds at
// measuring positions, visits to the optical reference, a fly-calibration
// run with rests at stations). The raw ADM reading adds what a real ADM
// adds: a thermal error that follows the warm-up of its temperature reading
// (a steep slope while warming, a gentle one once stable), the landform
// surface's intensity- and distance-dependent error, the fixed target
// offset, a slow drift that the optical reference sees, the linear and
// birdbath terms, a distance-dependent error that only the fly calibration
// learns, and noise. The compensation terms come from the loaded
// parameter files (ChainParameters), so that compensating the raw samples
// with the same files gives back the truth up to the noise, the unmodelled
// fly error and the thermal model's own mismatch.
#ifndef TRACKERCOMP_TOOLS_SIMULATOR_H
#define TRACKERCOMP_TOOLS_SIMULATOR_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/io/sample_file.h"

class JSplineBLandform;
class CADMModule;

namespace tctools {

// The compensation the raw samples are made for: the values the ADM module
// holds after the parameter files were loaded.
struct ChainParameters {
  float tempThreshold = 1.0f;   // Tr, volts
  float thermalWarming = 0.0f;  // F1, mm per volt
  float thermalStable = 0.0f;   // F2, mm per volt
  float thermRateBK = 0.03f;    // volts
  float smrOffset = 0.0f;
  float linearA = 0.0f;
  float linearB = 0.0f;
  float abcOffset = 0.0f;
  float abcInitialOffset = 0.0f;
  bool birdbathSwitch = true;
  float opticalRef[8] = {};  // p0 .. p7
  float opticalSign = 1.0f;
  const JSplineBLandform* landform = nullptr;  // null: no surface
};

ChainParameters chainParametersOf(const CADMModule& module);

// The physical errors of the simulated ADM.
struct TruthModel {
  double temperatureStart = 0.5;  // × Tr at power-on
  double temperatureEnd = 1.0;    // × Tr when fully warm
  double warmUpMinutes = 40.0;    // time constant of the warm-up
  double stableFraction = 0.8;  // × Tr where the error slope changes (the module's stability test)
  double driftMmPerHour = 0.004;
  double driftSettleMm = 0.003;  // extra drift that settles within the first hour
  // The distance-dependent error that only the fly calibration learns: a
  // slow wave along the beam with a shorter ripple on top.
  double flyWaveMm = 0.006;
  double flyWavePeriodMm = 50000.0;
  double flyRippleMm = 0.0015;
  double flyRipplePeriodMm = 17000.0;
  double distanceNoiseMm = 0.0012;
  double intensityNoise = 0.01;  // relative
  double ifmNoiseMm = 0.0002;
};

struct FlyRunPlan {
  bool enabled = true;
  double startMs = 7500000.0;      // after the table's warm-up time
  double homeMm = 160.0;           // the home window of the fly calibration
  std::vector<double> stationsMm;  // rests in this order
  double restSeconds = 6.0;
  double speedMmPerSecond = 1500.0;
};

struct SimulationPlan {
  double hours = 3.0;
  double rateHz = 10.0;
  std::uint32_t seed = 1;
  double referenceEveryMinutes = 6.0;
  double referenceDwellSeconds = 15.0;
  std::vector<double> measureMm;  // positions visited outside the fly run
  double holdSeconds = 60.0;
  FlyRunPlan fly;
  // A rest in the birdbath at the end (0: none), for a birdbath calibration.
  double birdbathMm = 0.0;
  double birdbathRestSeconds = 20.0;
};

// Where the simulated samples came from, for the demo's summary.
struct SimulatedSession {
  std::vector<AdmSample> samples;  // kept by the first form of simulateSession only
  std::size_t sampleCount = 0;
  double endMs = 0.0;
  double flyStartMs = -1.0;
  double flyEndMs = -1.0;
  int referenceVisits = 0;
  double birdbathStartMs = -1.0;  // the target rests in the birdbath from here
  double birdbathEndMs = -1.0;
};

// The temperature reading (volts) at time t (hours).
double temperatureAt(const TruthModel& truth, const ChainParameters& chain, double hours);
// The ADM's drift (mm) at time t (hours).
double driftAt(const TruthModel& truth, double hours);
// The error only the fly calibration corrects, at a true distance.
double flyErrorAt(const TruthModel& truth, double distanceMm);
// The thermal error the raw reading carries at a temperature reading.
double thermalErrorAt(const TruthModel& truth, const ChainParameters& chain, double temperature);

// A plan that keeps the target and the intensities on the landform grid
// when there is one (distances inside its range), with a fly run of
// stations between minMm and maxMm every intervalMm, starting at startMs.
SimulationPlan defaultPlan(const ChainParameters& chain, double flyStartMs, double minMm,
                           double maxMm, double intervalMm);

// The session with its samples.
SimulatedSession simulateSession(const SimulationPlan& plan, const TruthModel& truth,
                                 const ChainParameters& chain);
// The same with each sample handed to `sink` as it is made and none kept,
// in constant memory however long the session. A null sink makes no samples
// and gives the session's timing alone (its end, the fly run's and the
// birdbath's times, the sample count stays 0), in a fraction of the time.
using SampleSink = std::function<void(const AdmSample&)>;
SimulatedSession simulateSession(const SimulationPlan& plan, const TruthModel& truth,
                                 const ChainParameters& chain, const SampleSink* sink);

}  // namespace tctools

#endif
