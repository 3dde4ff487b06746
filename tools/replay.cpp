/*
 * Feeds recorded ADM samples through a tracker one at a time and turns the outcome into a table,
 * error figures, a text summary and plots. replaySamples does the feeding and fills a
 * ReplayResult; the formatting, statistics and figure functions afterwards only read that result,
 * so they can run in any order. Reference samples supply the trend points, while signal samples
 * supply the fits, the errors and the thermal plots. Times are kept in milliseconds per row but in
 * hours for stages, points, fits and plot axes.
 */
#include "tools/replay.h"

#include <algorithm>
#include <cmath>

#include "tools/session.h"
#include "tools/terminal.h"
#include "tools/text.h"

namespace tctools {

namespace {

constexpr double kMsPerHour = 3600000.0;
// Plots keep at most about this many points per line.
constexpr std::size_t kPlotPoints = 3000;

double hoursOf(std::uint32_t ms) { return ms / kMsPerHour; }

// Skips entry 0, which is the stage found at the first sample and not a change during the session.
std::vector<double> stageMarkers(const ReplayResult& result) {
  std::vector<double> markers;
  for (std::size_t i = 1; i < result.stages.size(); ++i) markers.push_back(result.stages[i].hours);
  return markers;
}

// Signal rows, thinned to the plot's resolution.
template <typename Value>
PlotSeries signalSeries(const ReplayResult& result, const std::string& label, unsigned color,
                        Value value, bool needTruth) {
  PlotSeries series = makeSeries(label, color);
  std::vector<const ReplayRow*> rows;
  for (const ReplayRow& row : result.rows) {
    if (row.reference || (needTruth && !row.hasTruth)) continue;
    rows.push_back(&row);
  }
  // Rounds the division up so the plot never exceeds the limit: 7000 rows give 9999 / 3000 = 3, so
  // every third row is kept, 2334 points. Up to 3000 rows the stride is 1 and nothing is dropped.
  // A short spike between kept rows does not show.
  const std::size_t stride =
      std::max<std::size_t>(1, (rows.size() + kPlotPoints - 1) / kPlotPoints);
  for (std::size_t i = 0; i < rows.size(); i += stride) {
    series.x.push_back(hoursOf(rows[i]->timeMs));
    series.y.push_back(value(*rows[i]));
  }
  return series;
}

}  // namespace

// Rounds to whole seconds before splitting, so a value just below a full minute carries over
// properly: 1.99999 h is 7199.964 s, which becomes 7200 and prints 2:00:00, not 1:59:60. Hours are
// not wrapped at 24.
std::string hoursText(double hours) {
  const long seconds = static_cast<long>(std::llround(hours * 3600.0));
  return format("%ld:%02ld:%02ld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

ReplayResult replaySamples(ToolTracker& tracker, const std::vector<AdmSample>& samples,
                           const ReplayOptions& options, Progress* progress,
                           const SignalHook& hook) {
  ReplayResult result;
  result.rows.reserve(samples.size());
  CADMModule& adm = tracker.adm();
  ReplayClock clock;
  tracker.setThermalComp(options.thermal);
  // The clock must stand at the first sample's time before collection is switched on, so that
  // anything timed during the opening uses session time. With no samples there is no such time,
  // and collection is not started.
  if (options.dataCollection && !samples.empty()) {
    clock.set(samples.front().timeMs);
    tracker.setDataFile(true, options.intervalMs, options.trendFiles);
  }
  // No stage used here is -1, so the first sample records its stage and the list starts with the
  // initial one.
  int lastStage = -1;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const AdmSample& sample = samples[i];
    clock.set(sample.timeMs);
    // Feeding the sample can move the trend table's index and frame. These copies from before the
    // call are what later show whether this sample added a point or closed a window.
    const std::uint32_t indexBefore = adm.trendIndex;
    const std::uint32_t frameBefore = adm.trendFrame;
    const float compensated = tracker.feed(sample);
    // Read straight after the feed, so the intermediate values belong to this sample and not to
    // the next.
    ZORVIN::REALTIMEINFOINTERNAL internal = {};
    tracker.getRealtimeDataInternal(internal);
    ReplayRow row;
    row.timeMs = sample.timeMs;
    row.reference = sample.reference;
    row.raw = sample.distanceMm;
    row.afterThermal = internal.afterThermal;
    row.compensated = compensated;
    row.intensity = internal.intensity;
    row.temperature = sample.temperatureV;
    row.stage = tracker.thermalStage();
    row.hasTruth = sample.hasTruth;
    row.trueMm = sample.trueMm;
    result.rows.push_back(row);
    const double hours = hoursOf(sample.timeMs);
    if (row.stage != lastStage) {
      result.stages.push_back({hours, row.stage});
      lastStage = row.stage;
    }
    if (sample.reference) {
      ++result.referenceSamples;
      // A point the trend table took: read it back from its slot.
      if (adm.trendIndex == indexBefore + 1 && indexBefore < adm.trendWindowSize) {
        // Once the table has wrapped, the newest point is in the last window; before that, the
        // frame number picks the window. For example, with 4 windows of 10 points and index 3
        // before the feed, frame 2 gives slot 2 * 10 + 3 = 23, and a wrapped table gives 33.
        const std::uint32_t window =
            adm.trendWrapped ? adm.trendWindows - 1 : adm.trendFrame % adm.trendWindows;
        const std::uint32_t slot = window * adm.trendWindowSize + indexBefore;
        // Keeps the read inside the trend arrays if the window settings would point past their
        // capacity.
        if (slot < static_cast<std::uint32_t>(CADMModule::kTrendCapacity)) {
          result.referencePoints.push_back({adm.trendTime[slot], adm.trendError[slot]});
        }
      }
    } else {
      ++result.signalSamples;
      // A frame change during a signal sample marks a window close. It counts as a fit only when
      // the table has wrapped, so earlier closes leave no entry. The coefficients are copied now
      // because a later fit replaces them.
      if (adm.trendFrame != frameBefore && adm.trendWrapped) {
        result.fits.push_back({hours, adm.orTrendCoef0, adm.orTrendCoef1});
      }
      if (hook) hook(sample, compensated);
    }
    if (progress != nullptr) progress->update(i + 1);
  }
  if (options.dataCollection) tracker.setDataFile(false, 0, false);
  return result;
}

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

// Each row has ten tab-separated columns. Without truth the last three hold "-", so the column
// count stays the same for a reader that splits on tabs.
std::string formatCompensated(const ReplayResult& result) {
  std::string text =
      "time_ms\tref\tstage\tintensity_v\traw_mm\tafter_thermal_mm\tcompensated_mm\ttrue_mm\t"
      "error_raw_mm\terror_compensated_mm\n";
  for (const ReplayRow& row : result.rows) {
    text += format("%u\t%d\t%d\t%.6f\t%.6f\t%.6f\t%.6f\t", row.timeMs, row.reference ? 1 : 0,
                   row.stage, static_cast<double>(row.intensity), static_cast<double>(row.raw),
                   static_cast<double>(row.afterThermal), static_cast<double>(row.compensated));
    if (row.hasTruth) {
      text += format("%.6f\t%.6f\t%.6f\n", row.trueMm, row.raw - row.trueMm,
                     row.compensated - row.trueMm);
    } else {
      text += "-\t-\t-\n";
    }
  }
  return text;
}

// Means keep the sign, while the maxima are of absolute values. Errors of +0.03 and -0.01 give
// mean 0.01, rms about 0.0224 and max 0.03. If no row passes, everything stays 0.
ErrorStats errorStats(const ReplayResult& result,
                      const std::function<bool(const ReplayRow&)>& select) {
  ErrorStats stats;
  double rawSum = 0.0, rawSquares = 0.0, compSum = 0.0, compSquares = 0.0;
  for (const ReplayRow& row : result.rows) {
    if (row.reference || !row.hasTruth || !select(row)) continue;
    const double raw = row.raw - row.trueMm;
    const double comp = row.compensated - row.trueMm;
    // One non-finite error drops the row from both sets, so the raw and compensated figures cover
    // the same rows and can be compared.
    if (!std::isfinite(raw) || !std::isfinite(comp)) continue;
    ++stats.count;
    rawSum += raw;
    rawSquares += raw * raw;
    compSum += comp;
    compSquares += comp * comp;
    stats.rawMax = std::max(stats.rawMax, std::abs(raw));
    stats.compMax = std::max(stats.compMax, std::abs(comp));
  }
  if (stats.count > 0) {
    const double n = static_cast<double>(stats.count);
    stats.rawMean = rawSum / n;
    stats.rawRms = std::sqrt(rawSquares / n);
    stats.compMean = compSum / n;
    stats.compRms = std::sqrt(compSquares / n);
  }
  return stats;
}

std::string replaySummary(const ReplayResult& result) {
  std::string text;
  text +=
      format("samples: %zu signal, %zu reference; %zu reference points taken by the trend table\n",
             result.signalSamples, result.referenceSamples, result.referencePoints.size());
  text += "thermal stages:";
  for (std::size_t i = 0; i < result.stages.size(); ++i) {
    text += format("%s %d from %s", i > 0 ? "," : "", result.stages[i].stage,
                   hoursText(result.stages[i].hours).c_str());
  }
  if (!result.stages.empty() && result.stages.back().stage == 3) {
    text += " (3: thermal compensation off)";
  }
  text += "\n";
  if (result.fits.empty()) {
    text +=
        "optical-reference trend: no fit yet (the first one needs 13 visits to the reference)\n";
  } else {
    const TrendFit& last = result.fits.back();
    text += format(
        "optical-reference trend: %zu fits; the last at %s: intercept %.6f mm, slope "
        "%.6f mm/h\n",
        result.fits.size(), hoursText(last.hours).c_str(), last.coef0, last.coef1);
  }
  const bool anyTruth = std::any_of(result.rows.begin(), result.rows.end(),
                                    [](const ReplayRow& r) { return r.hasTruth && !r.reference; });
  if (!anyTruth) return text;
  // With no fit, the huge start time lets no row pass the "trend fitted" test, so that part comes
  // out empty and is left out of the table.
  const double firstFit = result.fits.empty() ? 1e300 : result.fits.front().hours;
  struct Part {
    const char* name;
    std::function<bool(const ReplayRow&)> select;
  };
  // The parts overlap: a stage 0 row counts under "all", under "stable" and, from the first fit
  // on, under "trend fitted". Stage 3 rows appear only under "all".
  const Part parts[] = {
      {"all signal samples", [](const ReplayRow&) { return true; }},
      {"warming (stages 1, 2)", [](const ReplayRow& r) { return r.stage == 1 || r.stage == 2; }},
      {"stable (stage 0)", [](const ReplayRow& r) { return r.stage == 0; }},
      {"stable, trend fitted",
       [firstFit](const ReplayRow& r) { return r.stage == 0 && hoursOf(r.timeMs) >= firstFit; }},
  };
  text += "ADM error against the truth (mm):\n";
  text += format("  %-24s %8s  %10s %10s  %10s %10s %10s\n", "", "samples", "raw mean", "raw rms",
                 "comp mean", "comp rms", "comp max");
  for (const Part& part : parts) {
    const ErrorStats s = errorStats(result, part.select);
    if (s.count == 0) continue;
    text += format("  %-24s %8zu  %10.4f %10.4f  %10.4f %10.4f %10.4f\n", part.name, s.count,
                   s.rawMean, s.rawRms, s.compMean, s.compRms, s.compMax);
  }
  return text;
}

// The error panel and the extra height appear only if some signal row has truth. All panels share
// the same stage markers, so changes line up in time.
Figure thermalFigure(const ReplayResult& result) {
  Figure figure;
  const bool truth = std::any_of(result.rows.begin(), result.rows.end(),
                                 [](const ReplayRow& r) { return r.hasTruth && !r.reference; });
  figure.height = truth ? 860 : 620;
  const std::vector<double> markers = stageMarkers(result);
  PlotPanel temperature = makePanel("ADM temperature reading", "time (h)", "reading (V)");
  temperature.series.push_back(signalSeries(
      result, "temperature reading", 0xd62728, [](const ReplayRow& r) { return r.temperature; },
      false));
  temperature.markers = markers;
  temperature.markerLabel = "thermal stage change";
  figure.panels.push_back(temperature);

  PlotPanel correction = makePanel("Thermal compensation applied (raw - after the thermal stage)",
                                   "time (h)", "correction (mm)");
  correction.series.push_back(signalSeries(
      result, "thermal correction", 0x1f77b4,
      [](const ReplayRow& r) { return static_cast<double>(r.raw) - r.afterThermal; }, false));
  correction.markers = markers;
  figure.panels.push_back(correction);

  if (truth) {
    PlotPanel error = makePanel("ADM error against the truth", "time (h)", "error (mm)");
    // Adds the removed thermal amount back to the compensated distance, so the other corrections
    // stay in and this is not the raw error. With raw 1000.020, after thermal 1000.005,
    // compensated 1000.001 and truth 1000.000, it shows 0.016; the compensated curve shows 0.001
    // and the raw error would be 0.020.
    error.series.push_back(signalSeries(
        result, "without the thermal term", 0xff7f0e,
        [](const ReplayRow& r) { return r.compensated + (r.raw - r.afterThermal) - r.trueMm; },
        true));
    error.series.push_back(signalSeries(
        result, "compensated", 0x2ca02c,
        [](const ReplayRow& r) { return r.compensated - r.trueMm; }, true));
    error.markers = markers;
    figure.panels.push_back(error);
  }
  return figure;
}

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
  // Taken from the last row, which relies on the rows being in time order. It stays 0 without
  // rows, and the axis range is then left unset.
  double end = 0.0;
  if (!result.rows.empty()) end = hoursOf(result.rows.back().timeMs);
  // The whole session's time, so that the points sit where they were taken.
  if (end > 0.0) panel.xRange = std::make_pair(0.0, end);
  panel.emptyNote = "no optical-reference points in these samples (rows with ref 1)";
  if (!result.fits.empty()) {
    const TrendFit& last = result.fits.back();
    PlotSeries line = makeSeries("last fitted trend line", 0xd62728, SeriesStyle::kLine, 2.0);
    // Two points are enough for a straight line. It is drawn from hour 0 although the fit was made
    // later: intercept 0.002 and slope 0.001 over 8 h end at 0.010.
    line.x = {0.0, end};
    line.y = {last.coef0, last.coef0 + last.coef1 * end};
    panel.series.push_back(line);
    // The line in force between fits, as signal samples were corrected.
    PlotSeries applied = makeSeries("trend correction in force", 0x2ca02c);
    // Each fit holds from its own time until the next one, the last until the session ends. Fits
    // at 2 h (0.010, slope 0.001) and 3 h (0.014, slope 0) give the points (2, 0.012), (3, 0.013),
    // (3, 0.014), so the switch shows as a vertical step.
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
  // The caller's series are added even when there is no fit, after the figure's own.
  for (const PlotSeries& series : extra) panel.series.push_back(series);
  figure.panels.push_back(panel);
  return figure;
}

}  // namespace tctools
