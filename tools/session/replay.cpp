/*
 * Runs ADM samples through a tracker and turns the outcome into counts, error statistics, text
 * rows, a summary and plots. replayStream is the core: for each sample it sets the clock, feeds
 * the tracker, builds a row and sorts it by reference or signal into a ReplayResult; replaySamples
 * adapts a vector to it. The describing and plotting functions read only that result, so they can
 * run after the tracker is gone. Plot rows are thinned to a bounded number, and full rows are kept
 * only on request, so a long stream can be passed on through the hooks instead.
 */
#include "tools/session/replay.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "tools/io/terminal.h"
#include "tools/session/session.h"
#include "tools/text/description.h"
#include "tools/text/text.h"

namespace tctools {

namespace {

constexpr double kMsPerHour = 3600000.0;
// Plots keep between this many and twice as many points per line.
constexpr std::size_t kPlotPoints = 2000;

// The division is done in double: 5400000 ms gives 1.5.
double hoursOf(std::uint32_t ms) { return ms / kMsPerHour; }

// Starts at 1 because the first entry is the stage the replay began in, not a change. Stages 1, 2,
// 0 give two markers.
std::vector<double> stageMarkers(const ReplayResult& result) {
  std::vector<double> markers;
  for (std::size_t i = 1; i < result.stages.size(); ++i) markers.push_back(result.stages[i].hours);
  return markers;
}

// value is called with each kept row and returns its y; the x is the row's time in hours.
template <typename Value>
PlotSeries seriesOf(const ThinnedRows& rows, const std::string& label, unsigned color,
                    Value value) {
  PlotSeries series = makeSeries(label, color);
  for (const ReplayRow& row : rows.rows()) {
    series.x.push_back(hoursOf(row.timeMs));
    series.y.push_back(value(row));
  }
  return series;
}

// "%.6f" as printf writes it, NaN as "nan" whatever its sign bit.
void appendFixed(std::string& text, double value) {
  if (std::isnan(value)) {
    text += "nan";
    return;
  }
  // The largest double has 309 digits before the point; with sign, point and six decimals that is
  // 317 characters, so the conversion always fits and its error code needs no check.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::fixed, 6);
  text.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

void appendUnsigned(std::string& text, unsigned long value) {
  // A 64-bit value has at most 20 digits.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

}  // namespace

// A pair counts whole or not at all, so the raw and compensated figures cover the same samples. A
// single NaN would otherwise spoil the sums for good.
void ErrorSums::add(double raw, double compensated) {
  if (!std::isfinite(raw) || !std::isfinite(compensated)) return;
  ++count_;
  rawSum_ += raw;
  rawSquares_ += raw * raw;
  compSum_ += compensated;
  compSquares_ += compensated * compensated;
  rawMax_ = std::max(rawMax_, std::abs(raw));
  compMax_ = std::max(compMax_, std::abs(compensated));
}

// The rms is taken about zero, not about the mean, so a constant offset shows in it: errors of -1
// and 3 give a mean of 1 and an rms of sqrt(5), about 2.24. With no samples the means and rms keep
// their defaults, which avoids a division by zero.
ErrorStats ErrorSums::stats() const {
  ErrorStats stats;
  stats.count = count_;
  stats.rawMax = rawMax_;
  stats.compMax = compMax_;
  if (count_ > 0) {
    const double n = static_cast<double>(count_);
    stats.rawMean = rawSum_ / n;
    stats.rawRms = std::sqrt(rawSquares_ / n);
    stats.compMean = compSum_ / n;
    stats.compRms = std::sqrt(compSquares_ / n);
  }
  return stats;
}

// At least 1, so that thinning starts with two rows or more and there is a pair to halve.
ThinnedRows::ThinnedRows(std::size_t capacity) : capacity_(std::max<std::size_t>(1, capacity)) {}

// Keeps evenly spaced rows without knowing how many will come. With a capacity of 2, rows 0 to 3
// are stored, then cut to 0 and 2 with stride 2; rows 4 and 6 follow, and the cut leaves 0 and 4
// with stride 4. seen_ counts skipped rows too, which keeps new rows on the same grid as the kept
// ones.
void ThinnedRows::add(const ReplayRow& row) {
  if (seen_++ % stride_ != 0) return;
  rows_.push_back(row);
  if (rows_.size() < 2 * capacity_) return;
  // Keep the rows at even places: those whose index is a multiple of the
  // doubled stride.
  for (std::size_t i = 0; 2 * i < rows_.size(); ++i) rows_[i] = rows_[2 * i];
  rows_.resize((rows_.size() + 1) / 2);
  stride_ *= 2;
}

ReplayResult::ReplayResult() : signalRows(kPlotPoints), truthRows(kPlotPoints) {}

// Rounds to whole seconds before splitting, so 60 never shows: 1.99999 h is 7199.96 s and becomes
// 2:00:00. Hours run on past 24.
std::string hoursText(double hours) {
  const long seconds = static_cast<long>(std::llround(hours * 3600.0));
  return format("%ld:%02ld:%02ld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

ReplayResult replaySamples(ToolTracker& tracker, const std::vector<AdmSample>& samples,
                           const ReplayOptions& options, Progress* progress,
                           const SignalHook& hook) {
  // The lambda holds references to this position and to samples, which is sound because
  // replayStream has finished with it before returning.
  std::size_t next = 0;
  return replayStream(
      tracker,
      [&samples, &next](AdmSample& sample) {
        if (next == samples.size()) return false;
        sample = samples[next++];
        return true;
      },
      options, progress, hook);
}

// Samples must come in time order. The first is fetched ahead of the loop because its time is
// needed to start data collection; an empty source returns an empty result, with the thermal
// setting already applied and no data file opened.
ReplayResult replayStream(ToolTracker& tracker, const SampleSource& next,
                          const ReplayOptions& options, Progress* progress,
                          const SignalHook& hook, const RowHook& rowHook) {
  ReplayResult result;
  CADMModule& adm = tracker.adm();
  ZORVIN::SessionClock clock;
  tracker.setThermalComp(options.thermal);
  AdmSample sample;
  if (!next(sample)) return result;
  if (options.dataCollection) {
    // Set before setDataFile, so that anything it reads from the clock is session time.
    clock.set(sample.timeMs);
    tracker.setDataFile(true, options.intervalMs, options.trendFiles);
  }
  // Differs from the stages 0 to 3, so the first sample always opens the stage list.
  int lastStage = -1;
  std::size_t count = 0;
  do {
    clock.set(sample.timeMs);
    // Feeding the tracker may move both counters. Comparing them afterwards is how the loop learns
    // that a point was taken or that a new fit was made.
    const std::uint32_t indexBefore = adm.trendIndex;
    const std::uint32_t frameBefore = adm.trendFrame;
    const ZORVIN::AdmResult stages = tracker.feed(sample);
    const float compensated = stages.compensated;
    ReplayRow row;
    row.timeMs = sample.timeMs;
    row.reference = sample.reference;
    row.raw = sample.distanceMm;
    row.afterThermal = stages.afterThermal;
    row.compensated = compensated;
    row.intensity = stages.intensity;
    row.temperature = sample.temperatureV;
    row.stage = tracker.thermalStage();
    row.hasTruth = sample.hasTruth;
    row.trueMm = sample.trueMm;
    result.lastTimeMs = sample.timeMs;
    const double hours = hoursOf(sample.timeMs);
    if (row.stage != lastStage) {
      result.stages.push_back({hours, row.stage});
      lastStage = row.stage;
    }
    if (sample.reference) {
      ++result.referenceSamples;
      // A point the trend table took: read it back from its slot.
      if (adm.trendIndex == indexBefore + 1 && indexBefore < adm.trendWindowSize) {
        // Once the table has wrapped, the newest points are in the last window; before that, the
        // frame number picks it.
        const std::uint32_t window =
            adm.trendWrapped ? adm.trendWindows - 1 : adm.trendFrame % adm.trendWindows;
        // Windows lie one after another: with a window size of 10, window 2 and index 3 give slot
        // 23. The test below keeps the slot inside the trend arrays.
        const std::uint32_t slot = window * adm.trendWindowSize + indexBefore;
        if (slot < static_cast<std::uint32_t>(CADMModule::kTrendCapacity)) {
          result.referencePoints.push_back({adm.trendTime[slot], adm.trendError[slot]});
        }
      }
    } else {
      ++result.signalSamples;
      // A new frame counts as a fit only once the table has wrapped. It is looked for on signal
      // samples, so the time recorded is that of the signal sample whose feed moved the frame.
      if (adm.trendFrame != frameBefore && adm.trendWrapped) {
        result.fits.push_back({hours, adm.orTrendCoef0, adm.orTrendCoef1});
      }
      // Reference rows are left out, so the curves drawn from these rows show signal samples only.
      result.signalRows.add(row);
      if (row.hasTruth) {
        result.anyTruth = true;
        result.truthRows.add(row);
        const double raw = row.raw - row.trueMm;
        const double comp = row.compensated - row.trueMm;
        // The groups overlap: a stage 0 sample after the first fit counts in all-signal, stable
        // and fitted, while a stage 3 sample counts in all-signal alone.
        result.errors[kAllSignal].add(raw, comp);
        if (row.stage == 1 || row.stage == 2) result.errors[kWarming].add(raw, comp);
        if (row.stage == 0) result.errors[kStable].add(raw, comp);
        // Relies on the fit list being updated above, so the sample that brings the first fit
        // already counts as fitted.
        if (row.stage == 0 && !result.fits.empty()) result.errors[kStableFitted].add(raw, comp);
      }
      // Called for signal samples only, whereas rowHook gets the reference rows as well.
      if (hook) hook(sample, compensated);
    }
    if (options.keepRows) result.rows.push_back(row);
    if (rowHook) rowHook(row);
    if (progress != nullptr) progress->update(++count);
  } while (next(sample));
  if (options.dataCollection) tracker.setDataFile(false, 0, false);
  return result;
}

// Call it with the distance the tracker gave for this same sample. Reference samples and those
// without an interferometer value are not counted; a sample marked invalid is, since the module
// receives the flag. A return of 0 from AdmFlySet counts as a fit.
void feedFly(CADMModule& module, const AdmSample& sample, float admDistance, FlyFeed& feed) {
  if (sample.reference || !sample.hasIfm) return;
  // Volts as the ADM module scales its counts.
  const float intensity = sample.intensityCounts / 32768.0f * 2.5f;
  ++feed.samples;
  if (module.AdmFlySet(sample.timeMs, sample.homeAgeMs, sample.ifmMm, intensity, admDistance,
                       sample.valid) == 0) {
    ++feed.fits;
  }
}

// Ten columns, which must stay in step with what appendCompensatedRow writes.
const std::string& compensatedHeader() {
  static const std::string header =
      "time_ms\tref\tstage\tintensity_v\traw_mm\tafter_thermal_mm\tcompensated_mm\ttrue_mm\t"
      "error_raw_mm\terror_compensated_mm\n";
  return header;
}

void appendCompensatedRow(std::string& text, const ReplayRow& row) {
  appendUnsigned(text, row.timeMs);
  text += row.reference ? "\t1\t" : "\t0\t";
  appendUnsigned(text, static_cast<unsigned long>(row.stage));
  for (const double value : {static_cast<double>(row.intensity), static_cast<double>(row.raw),
                             static_cast<double>(row.afterThermal),
                             static_cast<double>(row.compensated)}) {
    text += '\t';
    appendFixed(text, value);
  }
  // Three dashes stand for the true distance and both errors, so a row has ten fields either way.
  if (!row.hasTruth) {
    text += "\t-\t-\t-\n";
    return;
  }
  for (const double value : {row.trueMm, row.raw - row.trueMm, row.compensated - row.trueMm}) {
    text += '\t';
    appendFixed(text, value);
  }
  text += '\n';
}

// Gives only the header unless the replay ran with keepRows, as result.rows is filled in no other
// case.
std::string formatCompensated(const ReplayResult& result) {
  std::string text = compensatedHeader();
  for (const ReplayRow& row : result.rows) appendCompensatedRow(text, row);
  return text;
}

// Each value is stored as an Entry and the text lines refer to it, so text and keyed output cannot
// drift apart. The references are held while more entries are added, so Entry must keep its
// children in place.
void describeReplay(Entry& shown, const ReplayResult& result) {
  Entry& signal = shown.integer("signalSamples", static_cast<long long>(result.signalSamples));
  Entry& reference =
      shown.integer("referenceSamples", static_cast<long long>(result.referenceSamples));
  Entry& points =
      shown.integer("referencePoints", static_cast<long long>(result.referencePoints.size()));
  shown.line("samples: %zu signal, %zu reference; %zu reference points taken by the trend table",
             {signal, reference, points});
  Entry& stages = shown.list("stages").separatedBy(",");
  for (const StageChange& change : result.stages) {
    Entry& stage = stages.group();
    stage.piece(" %d from %s",
                {stage.integer("stage", change.stage),
                 stage.number("fromHours", change.hours).shownAs(hoursText(change.hours))});
  }
  // Looks at the last stage only; an earlier spell in stage 3 does not bring up the note.
  const bool thermalOff = !result.stages.empty() && result.stages.back().stage == 3;
  shown.line(thermalOff ? "thermal stages:%s (3: thermal compensation off)" : "thermal stages:%s",
             {stages});
  Entry& fits = shown.integer("trendFits", static_cast<long long>(result.fits.size()));
  if (result.fits.empty()) {
    // The key exists with or without a fit, as null here and as a group below.
    shown.null("lastTrendFit").jsonOnly();
    fits.shownAs("no fit yet");
    shown.line("optical-reference trend: %s (the first one needs 13 visits to the reference)",
               {fits});
  } else {
    const TrendFit& fit = result.fits.back();
    Entry& last = shown.group("lastTrendFit");
    Entry& hours = last.number("hours", fit.hours).shownAs(hoursText(fit.hours));
    Entry& intercept = last.number("interceptMm", fit.coef0);
    Entry& slope = last.number("slopeMmPerHour", fit.coef1);
    shown.line(
        "optical-reference trend: %zu fits; the last at %s: intercept %.6f mm, slope %.6f mm/h",
        {fits, hours, intercept, slope});
  }
  // Without a true distance there are no errors to show.
  if (!result.anyTruth) {
    // Returns early, so anything that should appear without a true distance has to be added above.
    shown.null("errorsMm").jsonOnly();
    return;
  }
  // Both arrays are indexed like result.errors, so their order must follow the error part
  // constants.
  static const char* const keys[kErrorPartCount] = {"allSignal", "warming", "stable",
                                                    "stableTrendFitted"};
  static const char* const names[kErrorPartCount] = {"all signal samples", "warming (stages 1, 2)",
                                                     "stable (stage 0)", "stable, trend fitted"};
  Entry& errors = shown.group("errorsMm");
  shown.line("ADM error against the truth (mm):");
  shown.line(format("  %-24s %8s  %10s %10s  %10s %10s %10s", "", "samples", "raw mean", "raw rms",
                    "comp mean", "comp rms", "comp max"));
  for (int part = 0; part < kErrorPartCount; ++part) {
    const ErrorStats s = result.errors[part].stats();
    if (s.count == 0) {
      errors.null(keys[part]).jsonOnly();
      continue;
    }
    Entry& stats = errors.group(keys[part]);
    // The widths match the heading line above. The name is formatted first and becomes part of the
    // pattern for the numbers, so it must not contain a percent sign.
    shown.line(format("  %-24s", names[part]) + " %8zu  %10.4f %10.4f  %10.4f %10.4f %10.4f",
               {stats.integer("samples", static_cast<long long>(s.count)),
                stats.number("rawMean", s.rawMean), stats.number("rawRms", s.rawRms),
                stats.number("compMean", s.compMean), stats.number("compRms", s.compRms),
                stats.number("compMax", s.compMax)});
  }
}

std::string replaySummary(const ReplayResult& result) {
  Description shown;
  describeReplay(shown, result);
  return shown.text();
}

// Draws two panels, and a third with more height when there is a true distance. The error panel
// uses truthRows, which are thinned apart from signalRows and may fall at other times.
Figure thermalFigure(const ReplayResult& result) {
  Figure figure;
  const bool truth = result.anyTruth;
  figure.height = truth ? 860 : 620;
  const std::vector<double> markers = stageMarkers(result);
  PlotPanel temperature = makePanel("ADM temperature reading", "time (h)", "reading (V)");
  temperature.series.push_back(seriesOf(result.signalRows, "temperature reading", 0xd62728,
                                        [](const ReplayRow& r) { return r.temperature; }));
  temperature.markers = markers;
  temperature.markerLabel = "thermal stage change";
  figure.panels.push_back(temperature);

  PlotPanel correction = makePanel("Thermal compensation applied (raw - after the thermal stage)",
                                   "time (h)", "correction (mm)");
  correction.series.push_back(
      seriesOf(result.signalRows, "thermal correction", 0x1f77b4,
               [](const ReplayRow& r) { return static_cast<double>(r.raw) - r.afterThermal; }));
  correction.markers = markers;
  figure.panels.push_back(correction);

  if (truth) {
    PlotPanel error = makePanel("ADM error against the truth", "time (h)", "error (mm)");
    // Adds the thermal correction back to the final value, leaving the other corrections in. With
    // a true 1000 mm, 999.999 compensated and a correction of 0.006, the error is -0.001 with the
    // thermal term and 0.005 without.
    error.series.push_back(seriesOf(
        result.truthRows, "without the thermal term", 0xff7f0e,
        [](const ReplayRow& r) { return r.compensated + (r.raw - r.afterThermal) - r.trueMm; }));
    error.series.push_back(seriesOf(result.truthRows, "compensated", 0x2ca02c,
                                    [](const ReplayRow& r) { return r.compensated - r.trueMm; }));
    error.markers = markers;
    figure.panels.push_back(error);
  }
  return figure;
}

// Shows the reference points, the last fit and the correction over time; extra series are appended
// after these in the same panel.
Figure trendFigure(const ReplayResult& result, const std::vector<PlotSeries>& extra) {
  Figure figure;
  PlotPanel panel =
      makePanel("Optical-reference error and the fitted trend", "time (h)", "reference error (mm)");
  PlotSeries points = makeSeries("reference points", 0x1f77b4, SeriesStyle::kPoints);
  for (const TrendPoint& p : result.referencePoints) {
    points.x.push_back(p.hours);
    points.y.push_back(p.error);
  }
  panel.series.push_back(points);
  const double end = hoursOf(result.lastTimeMs);
  // The whole session's time, so that the points sit where they were taken.
  if (end > 0.0) panel.xRange = std::make_pair(0.0, end);
  panel.emptyNote = "no optical-reference points in these samples (rows with ref 1)";
  if (!result.fits.empty()) {
    const TrendFit& last = result.fits.back();
    PlotSeries line = makeSeries("last fitted trend line", 0xd62728, SeriesStyle::kLine, 2.0);
    // Two points are enough for a straight line. It is drawn back to hour 0, before the fit was
    // made, to compare it with all the points.
    line.x = {0.0, end};
    line.y = {last.coef0, last.coef0 + last.coef1 * end};
    panel.series.push_back(line);
    // The line in force between fits, as signal samples were corrected.
    PlotSeries applied = makeSeries("trend correction in force", 0x2ca02c);
    // Each fit adds its line from its own time to the next fit's, the last one up to the end. Fits
    // at 1 h and 2 h in a 3 h session give x values 1, 2, 2, 3, so the change of fit shows as a
    // vertical step at 2 h.
    for (std::size_t i = 0; i < result.fits.size(); ++i) {
      const TrendFit& fit = result.fits[i];
      const double until = i + 1 < result.fits.size() ? result.fits[i + 1].hours : end;
      applied.x.push_back(fit.hours);
      applied.y.push_back(fit.coef0 + fit.coef1 * fit.hours);
      applied.x.push_back(until);
      applied.y.push_back(fit.coef0 + fit.coef1 * until);
    }
    panel.series.push_back(applied);
  }
  for (const PlotSeries& series : extra) panel.series.push_back(series);
  figure.panels.push_back(panel);
  return figure;
}

}  // namespace tctools
