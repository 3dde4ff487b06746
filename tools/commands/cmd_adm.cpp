// trackercomp adm replay: raw ADM samples through the compensation.
#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>

#include "tools/commands/app.h"
#include "tools/commands/inputs.h"
#include "tools/commands/options.h"
#include "tools/documents/fly_table.h"
#include "tools/io/files.h"
#include "tools/io/sample_file.h"
#include "tools/io/sample_stream.h"
#include "tools/io/terminal.h"
#include "tools/plot/plot.h"
#include "tools/session/replay.h"
#include "tools/session/session.h"
#include "tools/text/description.h"
#include "tools/text/errors.h"
#include "tools/text/text.h"

namespace tctools {

// Registers the replay command; the replay itself is the stored action, run after parsing. It
// checks the inputs, collects the results in a staging folder, and puts them in place at the end.
void addAdmCommands(CLI::App& app, ToolContext& context) {
  CLI::App* adm = app.add_subcommand("adm", "ADM distance compensation");
  adm->require_subcommand(1, 1);
  adm->footer("Run 'trackercomp adm COMMAND --help' for the options of a command.");

  struct Options {
    TrackerFileOptions files;
    std::filesystem::path samples;
    std::filesystem::path out;
    // The validator below limits this to 4294967295, the largest value of a 32-bit unsigned long,
    // so it fits on platforms where the type is that narrow.
    unsigned long interval = 0;
    bool noThermal = false;
    bool noDataFiles = false;
    bool force = false;
    bool plots = false;
    bool json = false;
  };
  // The parser writes into this object and the action reads it later, both after this function has
  // returned; the lambdas share its ownership.
  auto options = std::make_shared<Options>();
  CLI::App* replay = adm->add_subcommand(
      "replay", "Replay a sample file through the compensation of the parameter files");
  replay->footer(
      "Writes into the output folder: compensated.tsv (every sample's raw, thermal and\n"
      "compensated distance), the library's data-collection files ADMSignalData_*.dat,\n"
      "ADMReferenceData_*.dat and ORTrendCalc_*.dat, and summary.txt. With --xml, samples\n"
      "that carry an interferometer distance also run the fly calibration on a copy of the\n"
      "table, which is written there too.\n"
      "\n"
      "The sample file ('trackercomp simulate' writes one) is tab-separated: a header line\n"
      "naming the columns in any order, then one row per sample in time order; lines\n"
      "starting with # are skipped. Required: time_ms (ms), intensity_counts (ADC counts,\n"
      "32768 = 2.5 V), temperature_v (V), distance_mm (mm, nan for a lost reading).\n"
      "Optional: ref (1 on the optical reference), source (0..255), use_acc (0/1),\n"
      "thermal_rate_counts, aux3, aux4_counts, aux5_counts, ifm_mm (interferometer mm or -),\n"
      "home_age_ms, valid (0/1), true_mm (true distance or -, for the error statistics).");
  options->files.add(*replay, true);
  addPathOption(*replay, "--samples", options->samples, "sample file (columns below)")
      ->type_name("FILE")
      ->required();
  addPathOption(*replay, "-o,--out", options->out, "output folder (new or empty; see --force)")
      ->type_name("DIR")
      ->required();
  replay
      ->add_option("--interval", options->interval,
                   "signal data file: a row when more than MS ms of sample time have passed "
                   "since its last row (100 on 10 Hz data gives a row every 200 ms; 0: every "
                   "sample)")
      ->check(CLI::Validator(
          [](std::string& value) {
            return parseInteger(value, 0, 4294967295LL)
                       ? std::string()
                       : "'" + value + "' is not a whole number of ms, 0 or more";
          },
          "", "milliseconds"))
      ->type_name("MS")
      ->capture_default_str();
  replay->add_flag("--force", options->force,
                   "Replace what the output folder holds: it then has this replay's files only");
  replay->add_flag("--no-thermal", options->noThermal, "Leave thermal compensation off");
  replay->add_flag("--no-data-files", options->noDataFiles,
                   "Do not write the library's data-collection files");
  replay->add_flag("--json", options->json, "Print the summary as JSON");
  replay->add_flag("--plots", options->plots,
                   pngOptionHelp("Also draw thermal.png/.svg and trend.png/.svg into the output folder"));
  replay->callback([options, &context] {
    context.action = [options, &context] {
      // A local set, because the fly table's path is replaced below while the options keep what
      // the user gave.
      TrackerFileSet files = options->files.files();
      requireInputFile(files.prm);
      // The result is dropped: the call is there to make an unreadable table fail now, before the
      // output folder is touched.
      if (!files.flyTable.empty()) readFlyTable(files.flyTable);
      // An input that is also an output could be overwritten, above all with --force, which
      // replaces what the folder holds.
      requireSeparateOutputs({{"--samples", options->samples},
                              {"--prm", files.prm},
                              {"--bspline", files.bspline},
                              {"--landform", files.landform},
                              {"--xml", files.flyTable}},
                             {}, {{"--out", options->out}});
      // Asked before the replay, so that a long run does not end in a failure to draw.
      if (options->plots) requirePlotting();
      OutputDir out(options->out, options->force);
      // The fly calibration writes into its table: work on a copy.
      fs::path tableCopy;
      // From here on a non-empty tableCopy means that the fly calibration runs; the tests below
      // rely on it. The path shown to the user must be saved before flyTable is redirected to the
      // copy.
      if (!files.flyTable.empty()) {
        tableCopy = out.file(files.flyTable.filename().u8string());
        copyInputFile(files.flyTable, tableCopy);
        files.flyTableShownAs = files.flyTable;
        files.flyTable = tableCopy;
      }
      // These three outlive the block below, since the summary needs them after the tracker is
      // gone.
      ReplayResult result;
      FlyFeed fly;
      bool flyWritten = false;
      {
        // The tracker, the sample stream and the table of compensated samples live in this block
        // only, so they are destroyed before the figures are drawn and the folder is committed.
        std::unique_ptr<ToolTracker> tracker = openTracker(files);
        // Set before the first sample is replayed, so that the data-collection files go to the
        // staging folder with the rest.
        if (tracker->setDataFileFolder(out.staging().u8string().c_str()) != ZORVIN::kResultOk) {
          fail("the output folder " + displayPath(out.staging()) + " has no UTF-8 name");
        }
        ReplayOptions replayOptions;
        replayOptions.dataCollection = !options->noDataFiles;
        replayOptions.intervalMs = options->interval;
        replayOptions.thermal = !options->noThermal;
        // The samples stream through: read, compensated and written row by
        // row, so that a log of any length fits.
        replayOptions.keepRows = false;
        SampleStream input(options->samples);
        // Known as soon as the stream is open, so the run fails before any sample is compensated.
        if (!tableCopy.empty() && !input.hasIfm()) {
          failIn(displayPath(options->samples), 0,
                 "has no ifm_mm column: --xml runs the fly calibration, which compares the ADM "
                 "with the interferometer");
        }
        OutputFile compensated(out.file("compensated.tsv"));
        // The column names go in before the replay, whose hook appends the rows below them.
        compensated.append(compensatedHeader());
        // One row's text at a time: the output file buffers the writes.
        std::string row;
        // Called for each replayed sample. It holds references to compensated and row, so it must
        // not be used beyond this block; clearing row instead of making a new string lets its
        // memory be reused.
        const RowHook writeRow = [&compensated, &row](const ReplayRow& replayed) {
          row.clear();
          appendCompensatedRow(row, replayed);
          compensated.append(row);
        };
        Progress progress(context.err, context.interactive, "replay", options->samples);
        CADMModule& module = tracker->adm();
        // Stays unset without a table. With one, it passes the sample and its compensated distance
        // to feedFly, which keeps its counts in fly for the summary.
        SignalHook hook;
        if (!tableCopy.empty()) {
          hook = [&module, &fly](const AdmSample& sample, float compensated) {
            feedFly(module, sample, compensated, fly);
          };
        }
        result = replayStream(
            *tracker, [&input](AdmSample& sample) { return input.next(sample); }, replayOptions,
            &progress, hook, writeRow);
        // Reached only when the whole replay succeeded; an exception leaves the block before it.
        compensated.commit();
        if (!tableCopy.empty()) {
          // Without a stable point there is nothing new to save: the copy
          // stays the input's bytes, and the summary says so.
          if (fly.fits > 0) {
            // Update comes before exit, and the copy counts as written only if AdmFlyExit returns
            // 0. With no fits both are skipped and flyWritten stays false.
            module.AdmFlyUpdate();
            flyWritten = module.AdmFlyExit() == 0;
          }
          // Nothing more may reach the copy once it is moved into place.
          module.AdmFlyDisable(CADMModule::kFlyBothOff);
        }
      }
      // One description feeds the text and the JSON: entries carry the values, and the lines place
      // them in sentences.
      Description shown;
      Entry& samples = shown.string("samples", options->samples.u8string())
                           .shownAs(displayPath(options->samples));
      shown.line("replay of %s", {samples});
      describeReplay(shown, result);
      if (tableCopy.empty()) {
        // Keeps the "fly" key in the JSON output when there was no calibration, while the text
        // says nothing of it.
        shown.null("fly").jsonOnly();
      } else {
        Entry& flyShown = shown.group("fly");
        shown.line(
            "fly calibration: %zu samples with an interferometer distance, %zu "
            "stable points refitted the curve; table copy %s",
            {flyShown.integer("samples", static_cast<long long>(fly.samples)),
             flyShown.integer("stablePoints", static_cast<long long>(fly.fits)),
             flyShown.flag("tableUpdated", flyWritten)
                 .shownAs(flyWritten ? "updated" : "left as it was")});
      }
      // Taken before the line on the output folder is added, so summary.txt lacks that line. It is
      // plain text even when --json is given.
      const std::string summary = shown.text();
      writeOutputFile(out.file("summary.txt"), summary);
      if (options->plots) {
        // The figures are written to the staging folder as well, so they must be finished before
        // the commit.
        renderFigure(thermalFigure(result), pngAndSvg(out.staging(), "thermal"));
        renderFigure(trendFigure(result), pngAndSvg(out.staging(), "trend"));
      }
      // The commit precedes the line naming the folder and the printing, so a failed commit is not
      // preceded by a report of success.
      out.commit();
      Entry& outputs =
          shown.string("outputs", options->out.u8string()).shownAs(displayPath(options->out));
      shown.line("outputs in %s", {outputs});
      // The same content as the summary plus the output folder, as JSON or text according to
      // --json.
      context.out << shown.render(options->json);
    };
  });
}

}  // namespace tctools
