// trackercomp simulate: a synthetic session for adm replay.
#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>

#include "tools/commands/app.h"
#include "tools/commands/inputs.h"
#include "tools/commands/options.h"
#include "tools/documents/fly_table.h"
#include "tools/io/files.h"
#include "tools/io/sample_file.h"
#include "tools/session/planning.h"
#include "tools/session/session.h"
#include "tools/session/simulator.h"
#include "tools/text/errors.h"
#include "tools/text/text.h"

namespace tctools {

// The plan of a session for the loaded files: the fly run starts after the
// table's warm-up time, over its position range.
SimulationPlan planFor(ToolTracker& tracker, const fs::path& flyTable, double hours, double rateHz,
                       std::uint32_t seed, bool fly) {
  const ChainParameters chain = chainParametersOf(tracker.adm());
  double warmupMs = 7200000.0;
  double minMm = 0.0, maxMm = 0.0, interval = 0.0;
  if (!flyTable.empty()) {
    const ZORVIN::FlyTable table = readFlyTable(flyTable);
    warmupMs = table.warmupSeconds * 1000.0;
    minMm = table.minPosition;
    maxMm = table.maxPosition;
    interval = table.interval;
  }
  // A few minutes past the warm-up, so that stable points count.
  SimulationPlan plan = defaultPlan(chain, warmupMs + 300000.0, minMm, maxMm, interval);
  plan.hours =
      std::max(hours, plan.fly.enabled && fly ? plan.fly.startMs / 3600000.0 + 0.4 : hours);
  plan.rateHz = rateHz;
  plan.seed = seed;
  if (!fly || flyTable.empty()) plan.fly.enabled = false;
  return plan;
}

void addSimulateCommand(CLI::App& app, ToolContext& context) {
  struct Options {
    TrackerFileOptions files;
    std::filesystem::path out;
    double hours = 3.0;
    double rate = 10.0;
    std::uint32_t seed = 1;
    bool noFly = false;
  };
  auto options = std::make_shared<Options>();
  CLI::App* command =
      app.add_subcommand("simulate", "Write a synthetic session for 'adm replay' and 'fly fit'");
  command->footer(
      "The raw samples are made from a known truth for the given parameter files (without\n"
      "--prm, the example tracker's): an ADM warming up, drifting, visiting the optical\n"
      "reference, and a fly-calibration run with rests at stations (with --xml). The true\n"
      "distance is kept in the true_mm column.");
  options->files.add(*command, false);
  command->get_option("--prm")->description(
      "PRM parameter file (default: the example tracker's files)");
  addPathOption(*command, "-o,--out", options->out, "sample file to write")
      ->type_name("FILE")
      ->required();
  command
      ->add_option("--hours", options->hours,
                   "session length in hours (longer when the fly run needs it)")
      ->check(finiteNumber())
      ->check(CLI::Range(0.05, 48.0))
      ->capture_default_str();
  command->add_option("--rate", options->rate, "samples per second")
      ->check(finiteNumber())
      ->check(CLI::Range(0.5, 1000.0))
      ->capture_default_str();
  command->add_option("--seed", options->seed, "seed of the noise")->capture_default_str();
  command->add_flag("--no-fly", options->noFly, "No fly-calibration run");
  command->callback([options, &context] {
    context.action = [options, &context] {
      TrackerFileSet files = options->files.files();
      if (files.prm.empty()) {
        if (!options->files.bspline.empty() || !options->files.landform.empty() ||
            !options->files.xml.empty()) {
          usageError("--bspline, --landform and --xml go with --prm");
        }
        const ExampleFiles examples = exampleFiles(context.examplesDir);
        files.prm = examples.prm;
        files.bspline = examples.bspline;
        files.landform = examples.landform;
        files.flyTable = examples.flyTable;
      }
      // The tracker reads the table only through the plan; keep it out of
      // the library, which would write into it.
      const fs::path flyTable = files.flyTable;
      files.flyTable.clear();
      requireSeparateOutputs({{"--prm", files.prm},
                              {"--bspline", files.bspline},
                              {"--landform", files.landform},
                              {"--xml", flyTable}},
                             {{"--out", options->out}});
      OutputFile out(options->out);
      std::unique_ptr<ToolTracker> tracker = openTracker(files);
      const SimulationPlan plan = planFor(*tracker, flyTable, options->hours, options->rate,
                                          options->seed, !options->noFly);
      const ChainParameters chain = chainParametersOf(tracker->adm());
      // The header names the session's length: a first pass gives its
      // timing alone, the second streams its samples into the output, so
      // that a session of any length needs the memory of a few rows.
      const SimulatedSession timing = simulateSession(plan, TruthModel(), chain, nullptr);
      const std::string comment =
          format("simulated session for %s, %.2f h at %g Hz, seed %u", files.prm.u8string().c_str(),
                 timing.endMs / 3600000.0, plan.rateHz, static_cast<unsigned>(plan.seed));
      std::string rows = formatSampleHeader(comment);
      const SampleSink write = [&rows, &out](const AdmSample& sample) {
        appendSampleRow(rows, sample);
        if (rows.size() >= (1u << 16)) {
          out.append(rows);
          rows.clear();
        }
      };
      const SimulatedSession session = simulateSession(plan, TruthModel(), chain, &write);
      out.append(rows);
      out.commit();
      // Written to the standard output, the samples keep it to themselves.
      std::ostream& report = out.streams() ? context.err : context.out;
      report << format("wrote %s: %zu samples over %s, %d visits to the optical reference",
                            displayPath(options->out).c_str(), session.sampleCount,
                            format("%.2f h", session.endMs / 3600000.0).c_str(),
                            session.referenceVisits);
      if (session.flyStartMs >= 0.0) {
        report << format(", a fly run of %zu stations from %.2f h", plan.fly.stationsMm.size(),
                              session.flyStartMs / 3600000.0);
      }
      if (session.flyStartMs >= 0.0 && session.endMs / 3600000.0 > options->hours * 1.01) {
        report << format(
            "\n(longer than the %g h asked for: the fly run starts after the table's warm-up of "
            "%g s (--no-fly keeps the length))",
            options->hours, readFlyTable(flyTable).warmupSeconds);
      }
      report << "\n";
    };
  });
}

}  // namespace tctools
