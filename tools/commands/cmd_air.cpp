// trackercomp air: the refractive-index factor of the air.
#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>

#include "tools/commands/app.h"
#include "tools/commands/options.h"
#include "tools/text/description.h"
#include "tools/text/text.h"
#include "trackercomp/tracker.h"

namespace tctools {

// Registers the "air" subcommand and defers its work: parsing only fills the shared options, the
// callback stores an action in the context, and the figures are computed when that action runs.
// The action asks a tracker for the factor 1/n, derives n and the refractivity from it, and puts
// them all into one Description. Text and JSON are both rendered from that Description, so they
// report the same values.
void addAirCommand(CLI::App& app, ToolContext& context) {
  struct Options {
    float pressure = 760.0f;
    float temperature = 20.0f;
    float humidity = 50.0f;
    bool json = false;
  };
  // Shared ownership keeps the options alive after this function returns: the parser writes into
  // these fields later, and both lambdas hold a copy of the pointer. The context is captured by
  // reference and so must outlive them.
  auto options = std::make_shared<Options>();
  CLI::App* command = app.add_subcommand(
      "air", "Refractive-index factor of the air (pressure, temperature, humidity)");
  command->footer(
      "Prints 1/n, the factor the tracker scales interferometer distances with, the\n"
      "refractive index n and the refractivity N in parts per million.");
  // NaN compares false with both bounds, so finiteness is checked separately from the range.
  command->add_option("-p,--pressure", options->pressure, "Air pressure, mm of mercury")
      ->check(finiteNumber())
      ->check(CLI::Range(1.0f, 2000.0f))
      ->capture_default_str();
  command->add_option("-t,--temperature", options->temperature, "Air temperature, degrees Celsius")
      ->check(finiteNumber())
      ->check(CLI::Range(-60.0f, 100.0f))
      ->capture_default_str();
  command->add_option("-u,--humidity", options->humidity, "Relative humidity, percent")
      ->check(finiteNumber())
      ->check(CLI::Range(0.0f, 100.0f))
      ->capture_default_str();
  command->add_flag("--json", options->json, "Print JSON");
  command->callback([options, &context] {
    context.action = [options, &context] {
      ZORVIN::CTracker tracker;
      const double factor =
          tracker.EnvCompFactor(options->pressure, options->temperature, options->humidity);
      // For example, a factor of 0.99973 gives n = 1.00027007 and a refractivity of about 270.07
      // ppm.
      const double index = 1.0 / factor;
      const double refractivity = (index - 1.0) * 1e6;
      // The model is one of ordinary air. Thin, hot, humid states make the
      // water-vapour term outweigh the dry air's: an index below 1, which
      // no air has.
      std::string warning;
      // The negated test also catches a NaN index, which a plain index < 1.0 would let through.
      if (!(index > 1.0)) {
        warning = format(
            "at %g mmHg and %g C the model gives n = %.9f, below 1, which no air has: it holds "
            "for ordinary air (about 400 to 900 mmHg and -20 to 50 C)",
            static_cast<double>(options->pressure), static_cast<double>(options->temperature),
            index);
      }
      // + 0.0: "-0" given on the command line shows as 0.
      Description shown;
      Entry& pressure = shown.number("pressure", static_cast<double>(options->pressure) + 0.0);
      Entry& temperature =
          shown.number("temperature", static_cast<double>(options->temperature) + 0.0);
      Entry& humidity = shown.number("humidity", static_cast<double>(options->humidity) + 0.0);
      Entry& factorEntry = shown.number("factor", factor, "%.14f");
      Entry& indexEntry = shown.number("refractiveIndex", index, "%.14f");
      Entry& refractivityEntry = shown.number("refractivity", refractivity, "%.6f");
      // Without a warning the key is still there as a JSON null, and no text line refers to it.
      Entry& warningEntry =
          warning.empty() ? shown.null("warning").jsonOnly() : shown.string("warning", warning);
      // With a factor of 0.99973 this reads 9997.3 mm.
      Entry& reading = shown.number("reading10000MmInAir", 10000.0 * factor, "%.6f");
      shown.line("air: %g mmHg, %g C, %g %% relative humidity", {pressure, temperature, humidity});
      if (!warning.empty()) shown.line("warning: %s", {warningEntry});
      shown.line("factor 1/n:          %.14f", {factorEntry});
      shown.line("refractive index n:  %.14f", {indexEntry});
      shown.line("refractivity N:      %.6f ppm", {refractivityEntry});
      shown.line(
          "an interferometer reading of 10000 mm (vacuum wavelengths) is %.6f mm in this air",
          {reading});
      context.out << shown.render(options->json);
    };
  });
}

}  // namespace tctools
