// Replaying ADM samples through a tracker, and what the replay shows.
//
// Shared by `adm replay` (recorded or simulated files) and the demo: the
// samples go through the tracker's ADM module one by one with the library's
// clock following their time stamps. Each sample's intermediate values go
// to a row hook (the compensated-distance file is written from it) and,
// when asked, into a list of every row; the summary and the plots come
// from what is kept as the rows pass: running error sums, the thermal
// stages, the reference points the trend table took, the trend fits and
// an evenly thinned selection of rows of bounded size. A replay of a
// week's log thus needs no more memory than one of an hour.
#ifndef TRACKERCOMP_TOOLS_REPLAY_H
#define TRACKERCOMP_TOOLS_REPLAY_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/io/sample_file.h"
#include "tools/plot/plot.h"

class CADMModule;

namespace tctools {

class Entry;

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

struct ErrorStats {
  std::size_t count = 0;
  double rawMean = 0.0, rawRms = 0.0, rawMax = 0.0;
  double compMean = 0.0, compRms = 0.0, compMax = 0.0;
};

// Error statistics summed one row at a time (non-finite errors left out).
class ErrorSums {
 public:
  void add(double raw, double compensated);
  ErrorStats stats() const;

 private:
  std::size_t count_ = 0;
  double rawSum_ = 0.0, rawSquares_ = 0.0, compSum_ = 0.0, compSquares_ = 0.0;
  double rawMax_ = 0.0, compMax_ = 0.0;
};

// Every `stride`-th row of a stream, the stride doubling whenever the rows
// kept reach twice `capacity`: between `capacity` and twice as many rows,
// evenly spread over the whole stream, whatever its length.
class ThinnedRows {
 public:
  explicit ThinnedRows(std::size_t capacity);
  void add(const ReplayRow& row);
  const std::vector<ReplayRow>& rows() const { return rows_; }

 private:
  std::size_t capacity_;
  std::size_t stride_ = 1;
  std::size_t seen_ = 0;
  std::vector<ReplayRow> rows_;
};

// The parts of the session the summary gives error statistics for.
enum ErrorPart { kAllSignal, kWarming, kStable, kStableFitted, kErrorPartCount };

struct ReplayResult {
  ReplayResult();
  std::vector<ReplayRow> rows;  // every row, with ReplayOptions::keepRows
  std::vector<TrendPoint> referencePoints;
  std::vector<TrendFit> fits;
  std::vector<StageChange> stages;
  std::size_t signalSamples = 0;
  std::size_t referenceSamples = 0;
  std::uint32_t lastTimeMs = 0;
  bool anyTruth = false;              // a signal sample carries the true distance
  ErrorSums errors[kErrorPartCount];  // against the truth, signal samples
  ThinnedRows signalRows;             // for the plots
  ThinnedRows truthRows;              // signal rows with the truth
};

struct ReplayOptions {
  bool dataCollection = true;    // write the data-collection files (the data folder)
  unsigned long intervalMs = 0;  // least time between signal-file rows
  bool trendFiles = true;        // and a trend file at every fit
  bool thermal = true;           // thermal compensation on
  bool keepRows = true;          // keep every row in ReplayResult::rows
};

// Called after each signal sample with the sample and its compensated distance.
using SignalHook = std::function<void(const AdmSample&, float compensated)>;
// Called with each row, in sample order.
using RowHook = std::function<void(const ReplayRow&)>;
// The next sample into the argument; false after the last.
using SampleSource = std::function<bool(AdmSample&)>;

ReplayResult replaySamples(ToolTracker& tracker, const std::vector<AdmSample>& samples,
                           const ReplayOptions& options, Progress* progress,
                           const SignalHook& hook = SignalHook());
// The same for samples read one at a time.
ReplayResult replayStream(ToolTracker& tracker, const SampleSource& next,
                          const ReplayOptions& options, Progress* progress,
                          const SignalHook& hook = SignalHook(),
                          const RowHook& rowHook = RowHook());

// The fly calibration's share of a replay: signal samples that carry an
// interferometer distance go to AdmFlySet with the compensated distance.
struct FlyFeed {
  std::size_t samples = 0;  // handed to the calibration
  std::size_t fits = 0;     // completed a stable point and refitted the curve
};
void feedFly(CADMModule& module, const AdmSample& sample, float admDistance, FlyFeed& feed);

// The compensated-distance file: one row per sample (the kept rows).
std::string formatCompensated(const ReplayResult& result);
// Its header line, and one row appended to `text`.
const std::string& compensatedHeader();
void appendCompensatedRow(std::string& text, const ReplayRow& row);

// The replay's samples, stages, trend and (with truth) errors, as members
// and lines of `shown`.
void describeReplay(Entry& shown, const ReplayResult& result);
// Their text alone.
std::string replaySummary(const ReplayResult& result);

// Thermal compensation over time: temperature, the thermal correction and,
// with truth, the error before and after compensation.
Figure thermalFigure(const ReplayResult& result);
// Optical-reference points with the fitted trend line (and the correction in force).
Figure trendFigure(const ReplayResult& result, const std::vector<PlotSeries>& extra = {});

std::string hoursText(double hours);

}  // namespace tctools

#endif
