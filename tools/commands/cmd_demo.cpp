// trackercomp demo: a complete simulated session on the example tracker.
//
// A driver derived from CTracker loads the example PRM, B-spline, landform
// and XML files (working copies of those the session updates), a simulator
// makes raw samples from a known truth, and the samples run through the
// compensation with data collection on and the fly calibration fed. Then a
// birdbath calibration, a volumetric check solved from a simulated two-face
// survey and new servo and PSD gains are persisted into the copies, and the
// plots and the field check's report are drawn.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <ostream>

#include "tools/commands/app.h"
#include "tools/commands/inputs.h"
#include "tools/commands/options.h"
#include "tools/documents/fly_table.h"
#include "tools/documents/ini_view.h"
#include "tools/documents/landform_view.h"
#include "tools/documents/prm_document.h"
#include "tools/field_check/field_check_view.h"
#include "tools/field_check/field_report.h"
#include "tools/field_check/survey_file.h"
#include "tools/io/files.h"
#include "tools/io/sample_file.h"
#include "tools/io/terminal.h"
#include "tools/plot/plot.h"
#include "tools/session/planning.h"
#include "tools/session/replay.h"
#include "tools/session/session.h"
#include "tools/session/simulator.h"
#include "tools/text/errors.h"
#include "tools/text/text.h"
#include "trackercomp/field_check.h"
#include "trackercomp/kinematic_block.h"
#include "trackercomp/parameter_indexes.h"
#include "trackercomp/prm_format.h"
#include "trackercomp/prm_manager.h"

namespace tctools {

namespace {

constexpr double kMsPerHour = 3600000.0;

struct DemoOptions {
  std::filesystem::path out = "trackercomp-demo";
  std::filesystem::path examples;
  std::filesystem::path ini;
  double hours = 3.0;
  std::uint32_t seed = 1;
  bool force = false;
};

// How a persisted update went, for the summary.
// `file` is the input whose copy the update went to.
void requireOk(int result, const std::string& what, const fs::path& file) {
  if (result != ZORVIN::kResultOk) {
    failIn(displayPath(file), 0,
           what + " could not be written into its copy: " + resultText(result));
  }
}

double meanCompensated(const ReplayResult& result, double fromMs, double toMs) {
  double sum = 0.0;
  std::size_t count = 0;
  for (const ReplayRow& row : result.rows) {
    if (row.reference || row.timeMs < fromMs || row.timeMs > toMs) continue;
    sum += row.compensated;
    ++count;
  }
  return count > 0 ? sum / static_cast<double>(count) : std::nan("");
}

int countDifferences(const fs::path& a, const fs::path& b) {
  const PrmDocument x = readPrmDocument(a, std::nullopt);
  const PrmDocument y = readPrmDocument(b, std::nullopt);
  int count = 0;
  for (int n = ZORVIN::kPrmFirstFixedLine; n <= ZORVIN::kPrmLastFixedLine; ++n) {
    for (std::size_t k = 0; k < x.fixed[n].size(); ++k) {
      if (x.fixed[n][k].value != y.fixed[n][k].value) ++count;
    }
  }
  return count;
}

// What the steps of one demo share: the inputs, the copies the session
// updates, what the session produced, and the summary as it grows.
struct DemoRun {
  DemoRun(const DemoOptions& o, ToolContext& c) : options(o), context(c) {}

  const DemoOptions& options;
  ToolContext& context;
  fs::path examplesDir;
  ExampleFiles examples;
  fs::path iniSource;
  bool keyedIni = false;
  fs::path prmCopy, iniCopy, tableCopy;

  std::string summary = "trackercomp demo: a simulated session on the example tracker\n";
  std::string fieldReport;
  SimulationPlan plan;
  TruthModel truth;
  SimulatedSession session;
  ReplayResult result;
  FlyFeed fly;
};

// Step 1: the inputs, checked before anything runs, and their working copies.
void copyInputs(DemoRun& run, OutputDir& out) {
  run.prmCopy = out.file(run.examples.prm.filename().u8string());
  run.iniCopy = out.file("svtcker.ini");
  run.tableCopy = out.file(run.examples.flyTable.filename().u8string());
  copyInputFile(run.examples.prm, run.prmCopy);
  copyInputFile(run.iniSource, run.iniCopy);
  copyInputFile(run.examples.flyTable, run.tableCopy);
}

// Step 2: a driver's tracker on the copies, and what it loaded.
std::unique_ptr<ToolTracker> openDemoTracker(DemoRun& run) {
  TrackerFileSet files;
  files.prm = run.prmCopy;
  files.bspline = run.examples.bspline;
  files.landform = run.examples.landform;
  files.flyTable = run.tableCopy;
  std::unique_ptr<ToolTracker> tracker = openTracker(files);
  ZORVIN::CPrmManager& prm = *tracker->parameters();
  CADMModule& adm = tracker->adm();
  int segments = 0;
  prm.getADMPiecewisePolyfitSize(segments);
  const ExampleFiles& e = run.examples;
  run.summary +=
      format("  files from %s: %s (device %s), %s (%d segments), %s (%d x %d cells), %s\n",
             displayPath(run.examplesDir).c_str(), e.prm.filename().u8string().c_str(),
             deviceText(prm).c_str(), e.bspline.filename().u8string().c_str(), segments,
             e.landform.filename().u8string().c_str(), adm.landform->nx, adm.landform->ny,
             e.flyTable.filename().u8string().c_str());
  return tracker;
}

// Step 3: the simulated session. The birdbath of the truth sits a little
// away from where the PRM file says, so that the birdbath calibration has
// something to find.
void simulate(DemoRun& run, ToolTracker& tracker, OutputDir& out) {
  float reset[3] = {};
  int count = 0;
  tracker.parameters()->getResetDistance(reset, count);
  run.plan = planFor(tracker, run.tableCopy, run.options.hours, 10.0, run.options.seed, true);
  run.plan.birdbathMm = reset[0] > 50.0f ? reset[0] + 0.0123 : 160.0;
  run.session = simulateSession(run.plan, run.truth, chainParametersOf(tracker.adm()));
  writeOutputFile(out.file("session.tsv"),
                  formatSampleFile(run.session.samples, "simulated session of trackercomp demo"));
  run.summary += format(
      "  simulated %.2f h at %g Hz: %zu samples, %d visits to the optical "
      "reference, a fly run of %zu stations from %s\n",
      run.session.endMs / kMsPerHour, run.plan.rateHz, run.session.samples.size(),
      run.session.referenceVisits, run.plan.fly.stationsMm.size(),
      hoursText(run.session.flyStartMs / kMsPerHour).c_str());
}

// Step 4: every sample through the compensation, the fly calibration fed.
void compensate(DemoRun& run, ToolTracker& tracker) {
  ReplayOptions replayOptions;
  replayOptions.intervalMs = 1000;
  Progress progress(run.context.err, run.context.interactive, "demo", run.session.samples.size());
  CADMModule& adm = tracker.adm();
  FlyFeed& fly = run.fly;
  run.result = replaySamples(tracker, run.session.samples, replayOptions, &progress,
                             [&adm, &fly](const AdmSample& sample, float compensated) {
                               feedFly(adm, sample, compensated, fly);
                             });
}

// Step 5: the newest fly curve to the compensation, then both into the
// table copy.
void finishFlyCalibration(DemoRun& run, CADMModule& adm) {
  adm.AdmFlyUpdate();
  if (adm.AdmFlyExit() != 0) {
    failIn(displayPath(run.tableCopy), 0, "the fly calibration wrote nothing");
  }
  adm.AdmFlyDisable(CADMModule::kFlyBothOff);
}

// Step 6: the birdbath's distance as the compensated ADM measured it during
// the rest.
void birdbathCalibration(DemoRun& run, ToolTracker& tracker, const float* block) {
  const double measured =
      meanCompensated(run.result, run.session.birdbathStartMs + 2000.0, run.session.birdbathEndMs);
  const float birdbathValue = static_cast<float>(-measured);
  tracker.UpdateBirdBathCalib(birdbathValue);
  requireOk(tracker.parameters()->updateBirdBathCalib(birdbathValue, ZORVIN::kBirdbathFirst),
            "the birdbath calibration", run.examples.prm);
  run.fieldReport += format(
      "birdbath calibration: measured %.4f mm (truth %.4f mm); kinematic entry "
      "%d %.6f -> %.6f, written to %s\n",
      measured, run.plan.birdbathMm, ZORVIN::kinematic::kEntryBirdbathCalib,
      static_cast<double>(block[ZORVIN::kinematic::kEntryBirdbathCalib]),
      static_cast<double>(birdbathValue), run.prmCopy.filename().u8string().c_str());
}

// Step 7: the volumetric check as it is done in the field: a two-face
// survey of targets around the tracker, here simulated for a tracker whose
// six values are a little off the file's, solved for those values, which
// then go into the tracker and the PRM copy. The survey and the customer's
// report go into the output folder ('trackercomp field-check solve' takes
// the survey again).
void volumetricCheck(DemoRun& run, ToolTracker& tracker, OutputDir& out) {
  ZORVIN::FieldSurveyPlan plan;
  plan.seed = run.options.seed;
  // A few arcseconds and some hundredths of a millimetre: two-face errors of
  // about a millimetre, well above what the reading noise gives.
  const float misalign[kRztValues] = {0.001f, 0.02f, -0.015f, -0.0015f, 0.001f, 0.01f};
  std::copy(misalign, misalign + kRztValues, plan.misalign);
  const ZORVIN::FieldSurvey survey = ZORVIN::simulateFieldSurvey(tracker, plan);
  if (survey.status != ZORVIN::kResultOk) {
    fail("the two-face survey could not be simulated: " + survey.message);
  }
  writeOutputFile(out.file("survey.tsv"),
                  formatSurveyFile(survey.observations,
                                   {"two-face survey simulated by trackercomp demo",
                                    "truth (updateRzt order): " + rztValuesText(survey.truth)}));
  FieldReport report;
  report.options.angleSigmaArcsec = plan.angleNoiseArcsec;
  report.options.distanceSigmaMm = plan.distanceNoiseMm;
  report.result = ZORVIN::solveFieldCheck(tracker, survey.observations.data(),
                                          survey.observations.size(), report.options);
  const ZORVIN::FieldCheckResult& result = report.result;
  if (result.status != ZORVIN::kResultOk) {
    fail("the volumetric check could not be solved from its survey: " + result.message);
  }
  currentRzt(tracker, report.fileRzt);
  if (tracker.updateRzt(result.rzt) != ZORVIN::kResultOk) {
    fail("the tracker refused the volumetric check");
  }
  // The seventh value is line 13's home offset, kept as the file has it.
  ZORVIN::F_VECTOR2 homeOffset = {};
  tracker.parameters()->getHomeAngleOffset(homeOffset, ZORVIN::kBirdbathFirst);
  float values[kRztValues + 1];
  std::copy(result.rzt, result.rzt + kRztValues, values);
  values[kRztValues] = -homeOffset.x;
  requireOk(tracker.parameters()->updateRzt(values, kRztValues + 1), "the volumetric check",
            run.examples.prm);

  report.device = deviceText(*tracker.parameters());
  report.prm = run.examples.prm.filename().u8string();
  report.bspline = run.examples.bspline.filename().u8string();
  report.survey = "survey.tsv (simulated)";
  report.generated = utcNow();
  report.observations = survey.observations.size();
  report.targets = surveyTargets(result, survey.observations);
  writeOutputFile(out.file("field_check.html"), fieldReportHtml(report));

  run.fieldReport += format(
      "volumetric check: solved from a two-face survey of %zu targets (%zu observations, noise "
      "%g arcsec and %g mm) in %d iterations; kinematic entries 2 to 6 and 23 written to %s\n",
      result.targets.size(), survey.observations.size(), plan.angleNoiseArcsec,
      plan.distanceNoiseMm, result.iterations, run.prmCopy.filename().u8string().c_str());
  for (int k = 0; k < kRztValues; ++k) {
    run.fieldReport += format("  %-8s %s +- %s %-3s (truth %s)\n", rztLabel(k).c_str(),
                              rztNumber(k, result.rzt[k]).c_str(),
                              rztNumber(k, result.uncertainty[k]).c_str(), kRztValueInfo[k].unit,
                              rztNumber(k, survey.truth[k]).c_str());
  }
  run.fieldReport += format("  two-face rms %.4f mm before, %.4f mm after\n",
                            rms(result.twoFaceBeforeMm), rms(result.twoFaceAfterMm));
}

// Step 8: new servo gains for the azimuth and new PSD gains, into the PRM
// file and the INI file. The tracker type tells the library the INI file's
// form (40: keyed, 30: positional); only the keyed form holds PSD gains.
void newGains(DemoRun& run, ZORVIN::CPrmManager& prm, OutputDir& out) {
  ZORVIN::PIDBLK servo = {};
  prm.GetSystemParams(&servo, ZORVIN::kServoAzServo);
  servo.value[0] *= 1.05f;
  std::wstring directory = widePath(out.staging());
  requireOk(prm.SetSystemParams(&servo, ZORVIN::kServoAzServo, &directory[0],
                                run.keyedIni ? ZORVIN::TRACKER_TYPE_40 : ZORVIN::TRACKER_TYPE_30),
            "the servo gains", run.iniSource);
  run.fieldReport +=
      format("servo gains: azimuth servo gain %.6f written to %s and %s (%s form)\n",
             static_cast<double>(servo.value[0]), run.prmCopy.filename().u8string().c_str(),
             run.iniCopy.filename().u8string().c_str(), run.keyedIni ? "keyed" : "positional");
  if (run.keyedIni) {
    prm.SetPsdGainParams(1.0f, 1.02f, 0.99f);
    requireOk(prm.UpdatePsdGainParamsInIniFile(&directory[0]), "the PSD gains", run.iniSource);
    run.fieldReport += format("PSD gains: 1.00 1.02 0.99 written to %s\n",
                              run.iniCopy.filename().u8string().c_str());
  } else {
    run.fieldReport += "PSD gains: not written; the positional INI form has no PSD gains\n";
  }
}

// The fly table as the session left it, against the truth.
void summariseFly(DemoRun& run, const ZORVIN::FlyTable& table) {
  run.summary += format(
      "fly calibration: %zu samples with an interferometer distance, %zu stable "
      "points refitted the curve; the table now holds %zu points and a curve of %d "
      "intervals\n",
      run.fly.samples, run.fly.fits, table.admDistance.size(), table.curveIntervals);
  std::string curveText;
  for (double x : {1000.0, 10000.0, 30000.0, 50000.0}) {
    double y = 0.0;
    if (evaluateCurve(table, x, y)) {
      curveText += format("  %.0f m: %+.4f mm (truth %+.4f)", x / 1000.0, y,
                          flyErrorAt(run.truth, x) - flyErrorAt(run.truth, run.plan.fly.homeMm));
    }
  }
  if (!curveText.empty()) run.summary += "  fly curve:" + curveText + "\n";
}

void drawPlots(const DemoRun& run, const ZORVIN::FlyTable& table, OutputDir& out) {
  writeOutputFile(out.file("compensated.tsv"), formatCompensated(run.result));
  renderFigure(thermalFigure(run.result), pngAndSvg(out.staging(), "thermal"));
  PlotSeries drift = makeSeries("simulated drift (truth)", 0x7f7f7f);
  for (int i = 0; i <= 200; ++i) {
    const double hours = run.session.endMs / kMsPerHour * i / 200.0;
    drift.x.push_back(hours);
    drift.y.push_back(driftAt(run.truth, hours));
  }
  renderFigure(trendFigure(run.result, {drift}), pngAndSvg(out.staging(), "trend"));
  renderFigure(flyFigure(table, "ADM fly calibration of the demo: points and fitted curve"),
               pngAndSvg(out.staging(), "fly"));
  float lowLimit = 0.0f;
  const std::unique_ptr<JSplineBLandform> surface = loadLandform(run.examples.landform, lowLimit);
  renderHeatMap(landformHeatMap(*surface, "Landform of the example tracker", 320, 240),
                pngAndSvg(out.staging(), "landform"));
}

std::string listOutputs(const DemoRun& run, OutputDir& out) {
  std::size_t dataFiles = 0;
  std::size_t trendFiles = 0;
  for (const auto& entry : fs::directory_iterator(out.staging())) {
    const std::string name = entry.path().filename().u8string();
    if (name.rfind("ADMSignalData_", 0) == 0 || name.rfind("ADMReferenceData_", 0) == 0)
      ++dataFiles;
    if (name.rfind("ORTrendCalc_", 0) == 0) ++trendFiles;
  }
  std::string listing;
  listing += "outputs in " + displayPath(out.target()) + ":\n";
  listing += "  " + run.prmCopy.filename().u8string() + ", svtcker.ini, " +
             run.tableCopy.filename().u8string() + "   updated copies of the example files\n";
  listing += format(
      "  ADMSignalData_*.dat, ADMReferenceData_*.dat (%zu), ORTrendCalc_*.dat (%zu)   "
      "the library's data-collection files\n",
      dataFiles, trendFiles);
  listing +=
      "  session.tsv      the simulated raw samples (try 'trackercomp adm replay' on them)\n";
  listing += "  survey.tsv       the simulated two-face survey (try 'trackercomp field-check solve')\n";
  listing += "  field_check.html the volumetric check's report\n";
  listing += "  compensated.tsv  every sample's raw, thermal and compensated distance and truth\n";
  listing += pngPlotsAvailable()
                 ? "  thermal.png trend.png fly.png landform.png (and .svg)   the plots\n"
                 : "  thermal.svg trend.svg fly.svg landform.svg   the plots\n";
  listing += "  summary.txt      this summary\n";
  return listing;
}

void runDemo(const DemoOptions& options, ToolContext& context) {
  const auto started = std::chrono::steady_clock::now();
  DemoRun run(options, context);
  // Absolute, so that the summary names the folder the files came from in
  // full.
  run.examplesDir =
      fs::absolute(options.examples.empty() ? context.examplesDir : fs::path(options.examples));
  run.examples = exampleFiles(run.examplesDir);
  run.iniSource = options.ini.empty() ? run.examples.keyedIni : fs::path(options.ini);
  run.keyedIni = isKeyedIni(run.iniSource);
  requireSeparateOutputs({{"--examples", run.examples.prm},
                          {"--examples", run.examples.bspline},
                          {"--examples", run.examples.landform},
                          {"--examples", run.examples.flyTable},
                          {"--ini", run.iniSource}},
                         {}, {{"--out", options.out}});
  requirePlotting();
  OutputDir out(options.out, options.force);
  copyInputs(run, out);
  {
    std::unique_ptr<ToolTracker> tracker = openDemoTracker(run);
    // The library's data-collection files go into the output folder.
    if (tracker->setDataFileFolder(out.staging().u8string().c_str()) != ZORVIN::kResultOk) {
      fail("the output folder " + displayPath(out.staging()) + " has no UTF-8 name");
    }
    simulate(run, *tracker, out);
    compensate(run, *tracker);
    finishFlyCalibration(run, tracker->adm());
    // Both field procedures start from the block the session ran with.
    float block[ZORVIN::kinematic::kBlockSize];
    tracker->getCalibFactors(block, ZORVIN::kinematic::kBlockSize);
    birdbathCalibration(run, *tracker, block);
    volumetricCheck(run, *tracker, out);
    newGains(run, *tracker->parameters(), out);
  }

  run.summary += replaySummary(run.result);
  const ZORVIN::FlyTable table = readFlyTable(run.tableCopy);
  summariseFly(run, table);
  run.summary += run.fieldReport;
  run.summary += format("PRM copy: %d values differ from %s (trackercomp prm diff %s %s)\n",
                        countDifferences(run.examples.prm, run.prmCopy),
                        displayPath(run.examples.prm).c_str(), displayPath(run.examples.prm).c_str(),
                        displayPath(out.target() / run.prmCopy.filename()).c_str());
  drawPlots(run, table, out);
  const std::string listing = listOutputs(run, out);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  run.summary += format("finished in %.1f s\n", seconds);
  writeOutputFile(out.file("summary.txt"), run.summary + listing);
  out.commit();
  context.out << run.summary << listing;
}

}  // namespace

void addDemoCommand(CLI::App& app, ToolContext& context) {
  auto options = std::make_shared<DemoOptions>();
  CLI::App* command =
      app.add_subcommand("demo", "A complete simulated session on the example tracker");
  command->footer(
      "Loads the example tracker's PRM, B-spline, landform and XML files through a driver\n"
      "derived from CTracker, simulates an ADM that warms up, drifts and visits the optical\n"
      "reference, compensates every sample with data collection on, runs a fly calibration,\n"
      "a birdbath calibration and a volumetric check solved from a simulated two-face survey\n"
      "into copies of the files, sets new servo and PSD gains, and draws the plots and the\n"
      "field check's report. Prints a summary; everything goes into --out.");
  addPathOption(*command, "-o,--out", options->out, "output folder (created)")
      ->type_name("DIR")
      ->capture_default_str();
  command->add_flag("--force", options->force,
                    "Replace what the output folder holds (otherwise it must be empty or new)");
  addPathOption(*command, "--examples", options->examples,
                "folder of the example tracker's files (default: beside the installed program, "
                "else the source tree's)")
      ->type_name("DIR");
  addPathOption(*command, "--ini", options->ini,
                "tracker INI file, keyed or positional form (default: keyed/svtcker.ini of "
                "the examples)")
      ->type_name("FILE");
  command->add_option("--hours", options->hours, "length of the simulated session")
      ->check(finiteNumber())
      ->check(CLI::Range(2.5, 12.0))
      ->capture_default_str();
  command->add_option("--seed", options->seed, "seed of the simulated noise")
      ->capture_default_str();
  command->callback([options, &context] {
    context.action = [options, &context] { runDemo(*options, context); };
  });
}

}  // namespace tctools
