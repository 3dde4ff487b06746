// trackercomp demo: a complete simulated session on the example tracker.
//
// A driver derived from CTracker loads the example PRM, B-spline, landform
// and XML files (working copies of those the session updates), a simulator
// makes raw samples from a known truth, and the samples run through the
// compensation with data collection on and the fly calibration fed. Then a
// birdbath calibration, a volumetric check and new servo and PSD gains are
// persisted into the copies, and the plots are drawn.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <ostream>

#include "params/ini_format.h"
#include "tools/app.h"
#include "tools/errors.h"
#include "tools/files.h"
#include "tools/fly_table.h"
#include "tools/inputs.h"
#include "tools/landform_view.h"
#include "tools/options.h"
#include "tools/planning.h"
#include "tools/plot.h"
#include "tools/prm_document.h"
#include "tools/replay.h"
#include "tools/sample_file.h"
#include "tools/session.h"
#include "tools/simulator.h"
#include "tools/terminal.h"
#include "tools/text.h"
#include "trackercomp/prm_manager.h"

namespace tctools {

namespace {

// Registers a command whose action runs one whole session and leaves its files in an output
// folder. runDemo copies the inputs that will be updated into a staging folder, makes that the
// working folder, opens a tracker on the copies and replays simulated samples through it. The
// replay's results then feed the calibrations, which change both the running tracker and the
// copies. Once the tracker is gone, the summary and plots are made from the kept results and from
// the files read back. The commit comes last, after the summary has been written beside the other
// outputs.
constexpr double kRadToDeg = 57.29577951308;
constexpr double kMsPerHour = 3600000.0;

// Empty paths stand for defaults that runDemo fills in: the context's examples folder, and the
// keyed INI file of whichever examples folder is used.
struct DemoOptions {
  std::string out = "trackercomp-demo";
  std::string examples;
  std::string ini;
  double hours = 3.0;
  std::uint32_t seed = 1;
};

// How a persisted update went, for the summary.
// `file` is the input whose copy the update went to.
void requireOk(int result, const std::string& what, const fs::path& file) {
  if (result != ZORVIN::kResultOk) {
    failIn(displayPath(file), 0,
           what + " could not be written into its copy: " + resultText(result));
  }
}

// Averages the target rows from fromMs to toMs, both ends included. Reference rows are left out,
// as they measure the optical reference and not the target. With no row in the range the result is
// NaN, not zero.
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

// The keyed form of the INI file has a bracketed key at the start of its
// setting lines; the positional form has none, but 24 lines of values that
// each end with a label word. Anything else the library would refuse to
// rewrite, after the whole session: say so before it starts.
bool isKeyedIni(const fs::path& path) {
  const std::vector<std::string> lines = readInputLines(path);
  int labelled = 0;
  for (const std::string& line : lines) {
    const std::vector<std::string> tokens = splitBlanks(line);
    if (tokens.empty()) continue;
    // The first line that opens with a known key settles the form, whatever lines came before it.
    if (tcparams::findIniKey(tokens.front()) != nullptr) return true;
    // A line counts when it starts with a number and ends with a word: '1.5 2.0 gain' counts, '1.5
    // 2.0' and a lone word do not.
    if (tokens.size() >= 2 && !parseNumber(tokens.back()) && parseNumber(tokens.front())) {
      ++labelled;
    }
  }
  if (labelled < tcparams::kPositionalLineCount) {
    failIn(displayPath(path), 0,
           "is neither a keyed INI file (lines starting with a [key]) nor a positional one (24 "
           "lines of values, each ending with its label)");
  }
  return false;
}

int countDifferences(const fs::path& a, const fs::path& b) {
  const PrmDocument x = readPrmDocument(a, std::nullopt);
  const PrmDocument y = readPrmDocument(b, std::nullopt);
  int count = 0;
  for (int n = 1; n <= 53; ++n) {
    for (std::size_t k = 0; k < x.fixed[n].size(); ++k) {
      if (x.fixed[n][k].value != y.fixed[n][k].value) ++count;
    }
  }
  return count;
}

void runDemo(const DemoOptions& options, ToolContext& context) {
  const auto started = std::chrono::steady_clock::now();
  // Absolute: the session runs inside the staging folder, where the
  // library writes its data files.
  const fs::path examplesDir =
      fs::absolute(options.examples.empty() ? context.examplesDir : fs::path(options.examples));
  const ExampleFiles examples = exampleFiles(examplesDir);
  // May stay a relative path: it is read and copied before the session changes the working folder,
  // and afterwards serves only in messages.
  const fs::path iniSource = options.ini.empty() ? examples.keyedIni : fs::path(options.ini);
  const bool keyedIni = isKeyedIni(iniSource);
  requireSeparateOutputs({{"--examples", examples.prm},
                          {"--examples", examples.bspline},
                          {"--examples", examples.landform},
                          {"--examples", examples.flyTable},
                          {"--ini", iniSource}},
                         {}, {{"--out", options.out}});
  OutputDir out(options.out);
  const fs::path prmCopy = out.file(examples.prm.filename().string());
  // The copy gets this name whatever the --ini file is called, because the calls that update it
  // below receive only the folder and no file name.
  const fs::path iniCopy = out.file("svtcker.ini");
  const fs::path tableCopy = out.file(examples.flyTable.filename().string());
  copyInputFile(examples.prm, prmCopy);
  copyInputFile(iniSource, iniCopy);
  copyInputFile(examples.flyTable, tableCopy);

  std::string summary = "trackercomp demo: a simulated session on the example tracker\n";
  // These outlive the block because the summary and the plots need them after the tracker has been
  // destroyed.
  ReplayResult result;
  SimulatedSession session;
  SimulationPlan plan;
  FlyFeed fly;
  TruthModel truth;
  std::string fieldReport;
  {
    // Declared before the tracker and so destroyed after it: the staging folder is still the
    // working folder while the tracker shuts down.
    ScopedCurrentDir inside(out.staging());
    TrackerFileSet files;
    // Only the files the session updates are given as copies; the B-spline and landform files are
    // read from the examples folder itself.
    files.prm = prmCopy;
    files.bspline = examples.bspline;
    files.landform = examples.landform;
    files.flyTable = tableCopy;
    std::unique_ptr<ToolTracker> tracker = openTracker(files);
    ZORVIN::CPrmManager& prm = *tracker->parameters();
    CADMModule& adm = tracker->adm();
    int segments = 0;
    prm.getADMPiecewisePolyfitSize(segments);
    // Zero filled, so a number of up to 15 characters is terminated for the loop below. That loop
    // narrows each character, which suits plain ASCII only.
    wchar_t device[16] = {};
    prm.getDevNumber(device);
    std::string deviceText;
    for (const wchar_t* c = device; *c != L'\0'; ++c) deviceText += static_cast<char>(*c);
    summary += format("  files from %s: %s (device %s), %s (%d segments), %s (%d x %d cells), %s\n",
                      displayPath(examplesDir).c_str(), examples.prm.filename().string().c_str(),
                      deviceText.c_str(), examples.bspline.filename().string().c_str(), segments,
                      examples.landform.filename().string().c_str(), adm.landform->nx,
                      adm.landform->ny, examples.flyTable.filename().string().c_str());

    // The truth: the birdbath sits a little away from where the PRM file
    // says, so that the birdbath calibration has something to find.
    float reset[3] = {};
    int count = 0;
    prm.getResetDistance(reset, count);
    plan = planFor(*tracker, tableCopy, options.hours, 10.0, options.seed, true);
    // Must be set before simulateSession reads the plan. A file value of 150 mm gives a truth of
    // 150.0123 mm; with a value of 50 or less, 160 mm is taken instead.
    plan.birdbathMm = reset[0] > 50.0f ? reset[0] + 0.0123 : 160.0;
    session = simulateSession(plan, truth, chainParametersOf(adm));
    writeOutputFile(out.file("session.tsv"),
                    formatSampleFile(session.samples, "simulated session of trackercomp demo"));
    summary += format(
        "  simulated %.2f h at %g Hz: %zu samples, %d visits to the optical "
        "reference, a fly run of %zu stations from %s\n",
        session.endMs / kMsPerHour, plan.rateHz, session.samples.size(), session.referenceVisits,
        plan.fly.stationsMm.size(), hoursText(session.flyStartMs / kMsPerHour).c_str());

    ReplayOptions replayOptions;
    replayOptions.intervalMs = 1000;
    Progress progress(context.err, context.interactive, "demo", session.samples.size());
    // The callback hands each sample and its compensated distance to the fly calibration during
    // the replay, so the curve is fed without a second pass.
    result = replaySamples(*tracker, session.samples, replayOptions, &progress,
                           [&adm, &fly](const AdmSample& sample, float compensated) {
                             feedFly(adm, sample, compensated, fly);
                           });

    // Fly calibration: the newest curve to the compensation, then both
    // into the table copy.
    adm.AdmFlyUpdate();
    // Zero means success. Going on without it would be pointless, since the summary and the fly
    // plot are read back from this copy.
    if (adm.AdmFlyExit() != 0)
      failIn(displayPath(tableCopy), 0, "the fly calibration wrote nothing");
    adm.AdmFlyDisable(CADMModule::kFlyBothOff);

    // Birdbath calibration: the birdbath's distance as the compensated ADM
    // measured it during the rest.
    float block[24];
    // Taken before either update, so block keeps the old values for the report and as the base of
    // the volumetric check.
    tracker->kinematicBlock(block);
    // The first 2 s of the rest are skipped: a rest beginning at 60000 ms is averaged from 62000
    // ms to its end.
    const double measured =
        meanCompensated(result, session.birdbathStartMs + 2000.0, session.birdbathEndMs);
    // The kinematic entry holds the distance with its sign reversed: 150.0123 mm measured becomes
    // -150.0123.
    const float birdbathValue = static_cast<float>(-measured);
    tracker->UpdateBirdBathCalib(birdbathValue);
    requireOk(prm.updateBirdBathCalib(birdbathValue, 0), "the birdbath calibration", examples.prm);
    fieldReport += format(
        "birdbath calibration: measured %.4f mm (truth %.4f mm); kinematic entry "
        "14 %.6f -> %.6f, written to %s\n",
        measured, plan.birdbathMm, static_cast<double>(block[14]),
        static_cast<double>(birdbathValue), prmCopy.filename().string().c_str());

    // Volumetric check: the simulated check finds the kinematic model a
    // little off and gives its six results (angles in degrees).
    const AngleSample probe{30.0, 10.0, 10000.0f, false};
    // Must come before updateRzt, as it supplies the 'was' angles; the same probe is corrected
    // again after the update.
    const CorrectedAngles beforeCheck = tracker->correctAngles(probe);
    ZORVIN::F_VECTOR2 homeOffset = {};
    prm.getHomeAngleOffset(homeOffset, 0);
    // The order is not that of the block: entries 3, 4, 5, 6, 23, then 2. Entries 3, 6 and 23 are
    // turned from radians into degrees before the small shift, so 0.001 rad gives 0.0572958 +
    // 0.0003 = 0.0575958 degrees. The seventh value is no finding of the check but the current
    // home offset with its sign reversed.
    const float check[7] = {static_cast<float>(block[3] * kRadToDeg + 0.0003),
                            block[4] + 0.002f,
                            block[5] - 0.0015f,
                            static_cast<float>(block[6] * kRadToDeg - 0.0002),
                            static_cast<float>(block[23] * kRadToDeg + 0.00015),
                            block[2] + 0.001f,
                            -homeOffset.x};
    if (tracker->updateRzt(check) != ZORVIN::kResultOk)
      fail("the tracker refused the volumetric check");
    requireOk(prm.updateRzt(check, 7), "the volumetric check", examples.prm);
    const CorrectedAngles afterCheck = tracker->correctAngles(probe);
    fieldReport += format(
        "volumetric check: kinematic entries 2 to 6 and 23 updated, written to "
        "%s; az 30, el 10 deg at 10 m now corrects to az %.6f, el %.6f deg "
        "(was %.6f, %.6f)\n",
        prmCopy.filename().string().c_str(), afterCheck.azimuth, afterCheck.elevation,
        beforeCheck.azimuth, beforeCheck.elevation);

    // New servo gains for the azimuth and new PSD gains, into the PRM file
    // and the INI file. The tracker type tells the library the INI file's
    // form (40: keyed, 30: positional); only the keyed form holds PSD gains.
    ZORVIN::PIDBLK servo = {};
    // Read first, so that only value[0] changes and the rest of the record goes back as it was. A
    // gain of 2.0 becomes 2.1.
    prm.GetSystemParams(&servo, 1);
    servo.value[0] *= 1.05f;
    std::wstring directory = widePath(out.staging());
    requireOk(prm.SetSystemParams(&servo, 1, &directory[0],
                                  keyedIni ? ZORVIN::TRACKER_TYPE_40 : ZORVIN::TRACKER_TYPE_30),
              "the servo gains", iniSource);
    fieldReport += format("servo gains: azimuth servo gain %.6f written to %s and %s (%s form)\n",
                          static_cast<double>(servo.value[0]), prmCopy.filename().string().c_str(),
                          iniCopy.filename().string().c_str(), keyedIni ? "keyed" : "positional");
    if (keyedIni) {
      // Has to precede the update, which receives only the folder and so takes the gains from what
      // was set here.
      prm.SetPsdGainParams(1.0f, 1.02f, 0.99f);
      requireOk(prm.UpdatePsdGainParamsInIniFile(&directory[0]), "the PSD gains", iniSource);
      fieldReport +=
          format("PSD gains: 1.00 1.02 0.99 written to %s\n", iniCopy.filename().string().c_str());
    } else {
      fieldReport += "PSD gains: not written; the positional INI form has no PSD gains\n";
    }
  }

  summary += replaySummary(result);
  // Read from the file and not from the tracker, which is gone by now, so the figures show what
  // was persisted.
  const FlyTableContent table = readFlyTable(tableCopy);
  summary += format(
      "fly calibration: %zu samples with an interferometer distance, %zu stable "
      "points refitted the curve; the table now holds %zu points and a curve of %d "
      "intervals\n",
      fly.samples, fly.fits, table.admDistance.size(), table.curveIntervals);
  std::string curveText;
  for (double x : {1000.0, 10000.0, 30000.0, 50000.0}) {
    double y = 0.0;
    if (evaluateCurve(table, x, y)) {
      // The curve is held against the truth relative to the home distance: errors of 0.05 mm at x
      // and 0.02 mm at home give a truth of +0.0300.
      curveText += format("  %.0f m: %+.4f mm (truth %+.4f)", x / 1000.0, y,
                          flyErrorAt(truth, x) - flyErrorAt(truth, plan.fly.homeMm));
    }
  }
  if (!curveText.empty()) summary += "  fly curve:" + curveText + "\n";
  summary += fieldReport;
  // The differences are counted on the staged copy, but the command shown to the user names the
  // target folder, where the copy belongs after the commit.
  summary += format("PRM copy: %d values differ from %s (trackercomp prm diff %s %s)\n",
                    countDifferences(examples.prm, prmCopy), displayPath(examples.prm).c_str(),
                    displayPath(examples.prm).c_str(),
                    displayPath(out.target() / prmCopy.filename()).c_str());

  // Plots.
  writeOutputFile(out.file("compensated.tsv"), formatCompensated(result));
  renderFigure(thermalFigure(result), pngAndSvg(out.staging(), "thermal"));
  PlotSeries drift = makeSeries("simulated drift (truth)", 0x7f7f7f);
  // Gives 201 points with both ends included; in a 3 h session they are 0.015 h apart and i = 100
  // falls at 1.5 h.
  for (int i = 0; i <= 200; ++i) {
    const double hours = session.endMs / kMsPerHour * i / 200.0;
    drift.x.push_back(hours);
    drift.y.push_back(driftAt(truth, hours));
  }
  renderFigure(trendFigure(result, {drift}), pngAndSvg(out.staging(), "trend"));
  renderFigure(flyFigure(table, "ADM fly calibration of the demo: points and fitted curve"),
               pngAndSvg(out.staging(), "fly"));
  {
    float lowLimit = 0.0f;
    // Loaded again from the examples folder, because the tracker that held its own surface went
    // with the block above.
    const std::unique_ptr<JSplineBLandform> surface = loadLandform(examples.landform, lowLimit);
    renderHeatMap(landformHeatMap(*surface, "Landform of the example tracker", 320, 240),
                  pngAndSvg(out.staging(), "landform"));
  }

  std::size_t dataFiles = 0;
  std::size_t trendFiles = 0;
  for (const auto& entry : fs::directory_iterator(out.staging())) {
    const std::string name = entry.path().filename().string();
    // rfind from position 0 can match only at the start of the name, which makes this a prefix
    // test.
    if (name.rfind("ADMSignalData_", 0) == 0 || name.rfind("ADMReferenceData_", 0) == 0)
      ++dataFiles;
    if (name.rfind("ORTrendCalc_", 0) == 0) ++trendFiles;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::string listing;
  listing += "outputs in " + displayPath(out.target()) + ":\n";
  listing += "  " + prmCopy.filename().string() + ", svtcker.ini, " +
             tableCopy.filename().string() + "   updated copies of the example files\n";
  listing += format(
      "  ADMSignalData_*.dat, ADMReferenceData_*.dat (%zu), ORTrendCalc_*.dat (%zu)   "
      "the library's data-collection files\n",
      dataFiles, trendFiles);
  listing +=
      "  session.tsv      the simulated raw samples (try 'trackercomp adm replay' on them)\n";
  listing += "  compensated.tsv  every sample's raw, thermal and compensated distance and truth\n";
  listing += "  thermal.png trend.png fly.png landform.png (and .svg)   the plots\n";
  listing += "  summary.txt      this summary\n";
  summary += format("finished in %.1f s\n", seconds);
  // Written before the commit so that it belongs to the committed outputs. The console gets the
  // text only after the commit, so a failure before that prints no summary.
  writeOutputFile(out.file("summary.txt"), summary + listing);
  out.commit();
  context.out << summary << listing;
}

}  // namespace

void addDemoCommand(CLI::App& app, ToolContext& context) {
  // Shared, because CLI11 writes the parsed values into it and the callback reads it after this
  // function has returned.
  auto options = std::make_shared<DemoOptions>();
  CLI::App* command =
      app.add_subcommand("demo", "A complete simulated session on the example tracker");
  command->footer(
      "Loads the example tracker's PRM, B-spline, landform and XML files through a driver\n"
      "derived from CTracker, simulates an ADM that warms up, drifts and visits the optical\n"
      "reference, compensates every sample with data collection on, runs a fly calibration,\n"
      "a birdbath calibration and a volumetric check into copies of the files, sets new servo\n"
      "and PSD gains, and draws the plots. Prints a summary; everything goes into --out.");
  command->add_option("-o,--out", options->out, "output folder (created)")
      ->type_name("DIR")
      ->capture_default_str();
  command
      ->add_option("--examples", options->examples,
                   "folder of the example tracker's files (default: the source tree's examples)")
      ->type_name("DIR");
  command
      ->add_option("--ini", options->ini,
                   "tracker INI file, keyed or positional form (default: keyed/svtcker.ini of "
                   "the examples)")
      ->type_name("FILE");
  command->add_option("--hours", options->hours, "length of the simulated session")
      ->check(finiteNumber())
      ->check(CLI::Range(2.5, 12.0))
      ->capture_default_str();
  command->add_option("--seed", options->seed, "seed of the simulated noise")
      ->capture_default_str();
  // Parsing only stores the action; the session starts when the caller runs it. The context is
  // held by reference and must outlive both closures.
  command->callback([options, &context] {
    context.action = [options, &context] { runDemo(*options, context); };
  });
}

}  // namespace tctools
