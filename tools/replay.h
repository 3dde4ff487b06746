// Replaying ADM samples through a tracker, and what the replay shows.
//
// Shared by `adm replay` (recorded or simulated files) and the demo: the
// samples go through the tracker's ADM module one by one with the library's
// clock following their time stamps; every sample's intermediate values,
// the thermal stage, the reference points the trend table took and every
// trend fit are recorded for the summary, the compensated-distance file
// and the plots.
#ifndef TRACKERCOMP_TOOLS_REPLAY_H
#define TRACKERCOMP_TOOLS_REPLAY_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/plot.h"
#include "tools/sample_file.h"

class CADMModule;

namespace tctools {

class ToolTracker;
class Progress;

struct ReplayRow {
  std::uint32_t timeMs = 0;
  bool reference = false;
  float raw = 0.0f;
  float afterThermal = 0.0f;
  float compensated = 0.0f;
  float intensity = 0.0f;  // volts
  float temperature = 0.0f;
  int stage = 3;
  bool hasTruth = false;
  double trueMm = 0.0;
};

struct TrendPoint {
  double hours;
  double error;
};

struct TrendFit {
  double hours;  // time of the window close that made it
  double coef0;
  double coef1;
};

struct StageChange {
  double hours;
  int stage;
};

struct ReplayResult {
  std::vector<ReplayRow> rows;
  std::vector<TrendPoint> referencePoints;
  std::vector<TrendFit> fits;
  std::vector<StageChange> stages;
  std::size_t signalSamples = 0;
  std::size_t referenceSamples = 0;
};

struct ReplayOptions {
  bool dataCollection = true;    // write the data-collection files (the data folder)
  unsigned long intervalMs = 0;  // least time between signal-file rows
  bool trendFiles = true;        // and a trend file at every fit
  bool thermal = true;           // thermal compensation on
};

// Called after each signal sample with the sample and its compensated distance.
using SignalHook = std::function<void(const AdmSample&, float compensated)>;

ReplayResult replaySamples(ToolTracker& tracker, const std::vector<AdmSample>& samples,
                           const ReplayOptions& options, Progress* progress,
                           const SignalHook& hook = SignalHook());

// The fly calibration's share of a replay: signal samples that carry an
// interferometer distance go to AdmFlySet with the compensated distance.
struct FlyFeed {
  std::size_t samples = 0;  // handed to the calibration
  std::size_t fits = 0;     // completed a stable point and refitted the curve
};
void feedFly(CADMModule& module, const AdmSample& sample, float admDistance, FlyFeed& feed);

// The compensated-distance file: one row per sample.
std::string formatCompensated(const ReplayResult& result);

struct ErrorStats {
  std::size_t count = 0;
  double rawMean = 0.0, rawRms = 0.0, rawMax = 0.0;
  double compMean = 0.0, compRms = 0.0, compMax = 0.0;
};

// ADM error against the truth of signal samples whose row passes `select`.
ErrorStats errorStats(const ReplayResult& result,
                      const std::function<bool(const ReplayRow&)>& select);

// A readable summary of stages, trend and (with truth) errors.
std::string replaySummary(const ReplayResult& result);

// Thermal compensation over time: temperature, the thermal correction and,
// with truth, the error before and after compensation.
Figure thermalFigure(const ReplayResult& result);
// Optical-reference points with the fitted trend line (and the correction in force).
Figure trendFigure(const ReplayResult& result, const std::vector<PlotSeries>& extra = {});

std::string hoursText(double hours);

}  // namespace tctools

#endif
