// trackercomp fly fit: an offline ADM fly calibration.
#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>

#include "tools/commands/app.h"
#include "tools/commands/options.h"
#include "tools/documents/fly_table.h"
#include "tools/io/files.h"
#include "tools/io/sample_file.h"
#include "tools/plot/plot.h"
#include "tools/session/replay.h"
#include "tools/session/session.h"
#include "tools/text/description.h"
#include "tools/text/errors.h"
#include "tools/text/text.h"
#include "trackercomp/adm_module.h"

namespace tctools {

namespace {

// The options are bound to the command line by addFlyCommands and read by flyFit only after
// parsing is complete. An empty path means the option was not given, which flyFit tests for --prm.
// The file options that depend on --prm are checked in the command's callback, so flyFit can rely
// on them being consistent.
struct FitOptions {
  std::filesystem::path xml;
  std::filesystem::path samples;
  std::filesystem::path out;
  // When set, the target is xml and out is not read. The parser refuses both together and the
  // callback refuses neither, so flyFit sees exactly one way to name the target.
  bool inPlace = false;
  std::filesystem::path prm;
  std::filesystem::path bspline;
  std::filesystem::path landform;
  std::string level = "auto";
  std::filesystem::path png;
  std::filesystem::path svg;
  bool json = false;
};

// Runs the calibration on a temporary copy of the table and replaces the target at the very end.
// The order is checks, copy, feeding the samples, judging the result, reading the saved table
// back, plots, commit, report. Each failure exit stands before the commit, so a new check that can
// fail belongs before it too.
void flyFit(const FitOptions& options, ToolContext& context) {
  const fs::path target = options.inPlace ? fs::path(options.xml) : fs::path(options.out);
  const std::vector<fs::path> plots = plotTargets(options.png, options.svg);
  std::vector<NamedPath> inputs = {{"--samples", options.samples},
                                   {"--prm", options.prm},
                                   {"--bspline", options.bspline},
                                   {"--landform", options.landform}};
  // With --in-place the table is the output it is meant to be.
  if (!options.inPlace) inputs.push_back({"--xml", options.xml});
  // The target is labelled with the option the user typed, --xml or --out, so a clash is reported
  // in terms of the command line. In place, the table is compared as an output with the sample and
  // parameter files, which keeps a run from overwriting one of its own inputs.
  requireSeparateOutputs(inputs, {{options.inPlace ? "--xml" : "--out", target},
                                  {"--png", options.png},
                                  {"--svg", options.svg}});
  const SampleFile input = readSampleFile(options.samples);
  // A missing column is told apart from a column without usable values. The latter shows up after
  // the run as feed.samples == 0 and gets its own message.
  if (!input.hasIfm) {
    failIn(displayPath(options.samples), 0,
           "has no ifm_mm column: the fly calibration compares the ADM with "
           "the interferometer");
  }
  // The state before the run is kept for the point count in the report and for the disabled flag
  // in the failure message. It has to be read here because an in-place commit replaces this very
  // file.
  const ZORVIN::FlyTable before = readFlyTable(options.xml);
  checkFlyTable(options.xml);
  requirePlotTargets(plots);

  // The calibration loads and saves the table under a temporary name beside
  // the target; the target changes only when the whole run succeeded.
  OutputFile out(target);
  // The module gets a single path that it both loads from and saves to, so the temporary file must
  // already hold the input table before AdmFlyInit opens it.
  out.write(readInputFile(options.xml));
  // feedFly keeps its tallies here across the loop. After the run, samples says whether there was
  // anything to calibrate with, and fits whether a stable point was found.
  FlyFeed feed;
  // Starts as a failure value, and AdmFlyExit replaces it. It is declared outside the block
  // because it is judged after the module and the tracker are gone.
  int exitResult = -1;
  {
    // With the parameter files the samples are compensated first, as the
    // driver hands compensated distances to the calibration.
    std::unique_ptr<ToolTracker> tracker;
    // Without --prm the tracker stays null, and the loop below then feeds the measured distance as
    // it stands. The level option is read only in this branch, so it has no effect without --prm.
    if (!options.prm.empty()) {
      TrackerFileSet files;
      files.prm = options.prm;
      files.bspline = options.bspline;
      files.landform = options.landform;
      files.levelParams = levelParamsChoice(options.level);
      tracker = openTracker(files);
      tracker->setThermalComp(true);
    }
    auto module = std::make_unique<CADMModule>();
    // AdmFlyInit takes a writable wide string, so the path needs a named buffer rather than a
    // temporary. The error below names the user's --xml file, because the temporary file is a copy
    // of it under a name the user has never seen.
    std::wstring wide = widePath(out.temporary());
    if (module->AdmFlyInit(&wide[0]) != 0) {
      failIn(displayPath(options.xml), 0, "the fly calibration cannot load this table");
    }
    ZORVIN::SessionClock clock;
    for (const AdmSample& sample : input.samples) {
      // The clock is moved to the recorded time before the sample is fed, so that the tracker and
      // the calibration work on the sample file's times. Setting it after the feed would pair each
      // sample with the time of the one before.
      clock.set(sample.timeMs);
      // The tracker is fed sample by sample in file order, whether or not the sample carries an
      // interferometer distance. feedFly receives both the sample and the distance to use, and
      // keeps the tallies.
      const float distance = tracker ? tracker->feed(sample).compensated : sample.distanceMm;
      feedFly(*module, sample, distance, feed);
    }
    module->AdmFlyUpdate();
    // The result is stored rather than tested at once, since what a failed save means depends on
    // feed.fits. With stable points it is a real error, without them there was nothing to save.
    exitResult = module->AdmFlyExit();
    // The module's destructor would save once more, after the rename.
    module->AdmFlyDisable(CADMModule::kFlyBothOff);
  }
  if (feed.samples == 0) {
    failIn(displayPath(options.samples), 0,
           "no signal sample carries an interferometer distance (ifm_mm); "
           "nothing to calibrate, " +
               displayPath(target) + " is unchanged");
  }
  if (exitResult != 0 && feed.fits > 0) {
    // Points were found, so the table's save failed: find out why by
    // writing as much beside the target (a full disk, a read-only folder).
    OutputFile probe(target);
    // Writing the input twice makes the probe larger than the table it stands for. If this write
    // fails, its own error reaches the user in place of the general message below. The probe is
    // not committed, so the target keeps its content.
    probe.write(readInputFile(options.xml) + readInputFile(options.xml));
    failIn(displayPath(target), 0,
           "the fly calibration could not save the table; " + displayPath(target) +
               " is unchanged");
  }
  // No stable point: nothing new to write, whatever the save said.
  if (exitResult != 0 || feed.fits == 0) {
    // The branch above has already taken a failed save with points, so what arrives here has no
    // stable point. For example, 40 samples and 0 fits end here whether AdmFlyExit returned 0 or
    // not.
    fail(
        format("the fly calibration has nothing to write: %zu samples with an interferometer "
               "distance gave %zu stable points%s; %s is unchanged",
               feed.samples, feed.fits,
               before.calibrationDisabled ? " (the table's calibration is disabled)" : "",
               displayPath(target).c_str()));
  }
  // The new table is read from the temporary name because the target still holds the old content.
  // The plots and the report both use this copy, so they describe what the commit puts in place.
  const ZORVIN::FlyTable after = readFlyTable(out.temporary());
  // The plots first: a plot that fails leaves the table as it was.
  if (!plots.empty()) {
    renderFigure(flyFigure(after, "ADM fly calibration: points and fitted curve"), plots);
  }
  out.commit();
  double low = 0.0, high = 0.0;
  // The first element seeds both bounds, so the zeros above do not leak into the range. Errors of
  // 0.002, 0.003 and 0.001 give 0.001 .. 0.003 and not 0 .. 0.003. A table without points reports
  // 0 .. 0.
  for (std::size_t i = 0; i < after.relativeError.size(); ++i) {
    if (i == 0 || after.relativeError[i] < low) low = after.relativeError[i];
    if (i == 0 || after.relativeError[i] > high) high = after.relativeError[i];
  }
  // Written to the standard output, the table keeps it to itself.
  std::ostream& report = out.streams() ? context.err : context.out;
  Description shown;
  shown.line(
      "fly calibration: %zu samples with an interferometer distance, %zu stable "
      "points refitted the curve",
      {shown.integer("samples", static_cast<long long>(feed.samples)),
       shown.integer("stablePoints", static_cast<long long>(feed.fits))});
  // A table without a curve has no knots, and front() or back() on an empty vector is undefined,
  // so the ends are then given as null.
  const auto knot = [&shown, &after](const char* key, bool first) -> Entry& {
    if (after.curveKnots.empty()) return shown.null(key);
    return shown.number(key, first ? after.curveKnots.front() : after.curveKnots.back());
  };
  shown.line("points: %zu before, %zu after; curve of %d intervals over %.6g .. %.6g mm",
             {shown.integer("pointsBefore", static_cast<long long>(before.admDistance.size())),
              shown.integer("pointsAfter", static_cast<long long>(after.admDistance.size())),
              shown.integer("curveIntervals", after.curveIntervals), knot("curveFromMm", true),
              knot("curveToMm", false)});
  // The list is placed in the line while still empty and gets its two numbers afterwards. That
  // works because the line refers to the entry and the text is made in render() at the end.
  Entry& relative = shown.list("relativeErrorMm").separatedBy(" .. ");
  shown.line("relative error of the points: %.6f mm", {relative});
  relative.number(low);
  relative.number(high);
  // One list collects the table first and then the plots, while each text line shows just its own
  // element. The entry holds the path in UTF-8, and the text form shows the display version of it.
  Entry& wrote = shown.list("wrote");
  shown.line("wrote %s", {wrote.string(target.u8string()).shownAs(displayPath(target))});
  for (const fs::path& plot : plots) {
    shown.line("wrote %s", {wrote.string(plot.u8string()).shownAs(displayPath(plot))});
  }
  report << shown.render(options.json);
}

}  // namespace

// Only declares the commands and their checks. The work is stored in context.action and runs
// later, so the options live in a shared_ptr that the callbacks copy, and context, captured by
// reference, must outlive the action.
void addFlyCommands(CLI::App& app, ToolContext& context) {
  CLI::App* fly = app.add_subcommand("fly", "ADM fly calibration");
  fly->require_subcommand(1, 1);
  fly->footer("Run 'trackercomp fly COMMAND --help' for the options of a command.");
  auto options = std::make_shared<FitOptions>();
  CLI::App* fit = fly->add_subcommand("fit", "An offline fly calibration from a sample file");
  fit->footer(
      "The samples that carry an interferometer distance (ifm_mm) go through the fly\n"
      "calibration of the XML ADM parameter table; its points and fitted curve are written\n"
      "into a copy of the table (--out) or, with --in-place, into the table itself. With\n"
      "--prm the ADM distances are compensated first, as a driver would hand them over.");
  addPathOption(*fit, "--xml", options->xml, "XML ADM parameter table")
      ->type_name("FILE")
      ->required();
  addPathOption(*fit, "--samples", options->samples, "sample file with an ifm_mm column")
      ->type_name("FILE")
      ->required();
  CLI::Option* outOption =
      addPathOption(*fit, "-o,--out", options->out, "table to write (a copy)")->type_name("FILE");
  CLI::Option* inPlace =
      fit->add_flag("--in-place", options->inPlace, "Update the --xml table itself");
  // This refuses the two options together, but it cannot demand that one of them is present. The
  // callback does that part.
  outOption->excludes(inPlace);
  addPathOption(*fit, "--prm", options->prm,
                "compensate the ADM distances with this PRM file first (optional)")
      ->type_name("FILE");
  addPathOption(*fit, "--bspline", options->bspline, "with --prm: ADM B-spline file")
      ->type_name("FILE");
  addPathOption(*fit, "--landform", options->landform, "with --prm: landform file")
      ->type_name("FILE");
  addLevelParamsOption(*fit, options->level)
      ->description("with --prm: whether its level tables carry the level parameter pairs");
  addPathOption(*fit, "--png", options->png,
                pngOptionHelp("plot of the points and the curve (PNG)"))
      ->type_name("FILE");
  fit->add_flag("--json", options->json, "Print the result as JSON");
  addPathOption(*fit, "--svg", options->svg, "plot of the points and the curve (SVG)")
      ->type_name("FILE");
  fit->callback([options, &context] {
    if (options->out.empty() && !options->inPlace) {
      throw CLI::RequiredError("give --out FILE for a copy, or --in-place");
    }
    // flyFit reads these two files only when --prm is given. Refusing them here keeps a user from
    // believing they took part in the result.
    if (options->prm.empty() && (!options->bspline.empty() || !options->landform.empty())) {
      throw CLI::ValidationError("--bspline and --landform go with --prm");
    }
    context.action = [options, &context] { flyFit(*options, context); };
  });
}

}  // namespace tctools
