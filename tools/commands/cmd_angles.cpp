// trackercomp angles: raw encoder angles to corrected ones and back.
#include <CLI/CLI.hpp>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tools/commands/app.h"
#include "tools/commands/options.h"
#include "tools/session/session.h"
#include "tools/text/description.h"
#include "tools/text/errors.h"
#include "tools/text/text.h"

namespace tctools {

namespace {

// The encoder tables correct only the angles between their first and last
// breakpoints; the library passes an angle outside unchanged to the
// kinematic model (no wrap into the table), so 390 and 30 degrees get
// different corrections. Empty when both angles lie inside.
std::string tableWarning(ToolTracker& tracker, double azimuth, double elevation, bool inverse) {
  std::string warning;
  // Each row pairs an angle with the flag that tells encoderRange which axis's table to look up.
  const struct {
    const char* name;
    bool azimuth;
    double angle;
  } axes[] = {{"azimuth", true, azimuth}, {"elevation", false, elevation}};
  for (const auto& axis : axes) {
    float first = 0.0f, last = 0.0f;
    // An axis whose range encoderRange does not report is skipped without a warning.
    if (!tracker.encoderRange(axis.azimuth, first, last)) continue;
    // Both ends count as inside: with a table from 0 to 360 degrees, 360 passes and 390 is
    // reported.
    if (axis.angle >= first && axis.angle <= last) continue;
    if (!warning.empty()) warning += "; ";
    warning += format(
        "%s %g lies outside its encoder table (%g to %g degrees): there the library %s only the "
        "kinematic model, no encoder correction, and does not wrap the angle into the table",
        axis.name, axis.angle, static_cast<double>(first), static_cast<double>(last),
        inverse ? "inverts" : "applies");
  }
  return warning;
}

// A kinematic model corrects by arcseconds; degrees mean values that do not
// fit its formula (tiny divisors in entries 19 and 20, or RZT slopes that
// multiply an angle in radians). Empty for a correction within 0.1 degree.
std::string largeCorrectionWarning(ToolTracker& tracker, double azimuthDeg, double elevationDeg) {
  // One axis over the limit is enough: 0.02 and 0.15 degrees give a warning, exactly 0.1 on both
  // does not. A NaN compares false and would return empty here, so callers run requireFinite
  // first.
  if (!(std::abs(azimuthDeg) > 0.1 || std::abs(elevationDeg) > 0.1)) return std::string();
  // The size must stay above 20, because entries 19 and 20 are read below; the same count is
  // passed to getCalibFactors.
  float block[24];
  float slopes[2];
  tracker.getCalibFactors(block, 24);
  tracker.activeSlopes(slopes);
  return format(
      "a correction of more than 0.1 degree; the kinematic block's divisors (entries 19, 20) "
      "are %g and %g, the RZT slopes %g and %g",
      static_cast<double>(block[19]), static_cast<double>(block[20]),
      static_cast<double>(slopes[0]), static_cast<double>(slopes[1]));
}

// Every warning that applies, a line each in text; in JSON "warnings"
// lists them all and "warning" (kept for readers of the first form) joins
// them, null for none.
void describeWarnings(Description& shown, const std::vector<std::string>& warnings) {
  std::string joined;
  // The separator goes in only once something is there, so two warnings become "a; b" and a single
  // one stays as it is.
  for (const std::string& w : warnings) joined += (joined.empty() ? "" : "; ") + w;
  if (warnings.empty()) {
    shown.null("warning").jsonOnly();
  } else {
    shown.string("warning", joined).jsonOnly();
  }
  // The list is created even when there are no warnings, so JSON readers find the key with an
  // empty list.
  Entry& list = shown.list("warnings");
  // Each warning is added to the JSON list and, through the entry that returns, to a text line of
  // its own.
  for (const std::string& w : warnings) shown.line("warning: %s", {list.string(w)});
}

// An angle pair (azimuth, elevation) as a JSON list under `key`.
struct AnglePair {
  // References to entries held by the Description, so a pair must not be used after its
  // Description is gone.
  Entry& azimuth;
  Entry& elevation;
};
AnglePair anglePair(Description& shown, const char* key, double azimuth, double elevation,
                    const char* json) {
  Entry& list = shown.list(key);
  // Azimuth goes in first, since the position in the list is all that tells the two numbers apart.
  // The reference is taken before the second number is added, so it relies on the list not moving
  // its entries as it grows.
  Entry& az = list.number(azimuth, json);
  return {az, list.number(elevation, json)};
}

// The library's results for angles it cannot handle; never printed as numbers.
void requireFinite(std::initializer_list<double> values) {
  // Infinities and NaN both count; the first one found ends the check through fail.
  for (const double value : values) {
    if (!std::isfinite(value)) {
      fail("the library's result is not a finite number for these angles (the PRM file's "
           "kinematic block may hold values that do not fit its formula; run 'trackercomp prm "
           "check' on it)");
    }
  }
}

}  // namespace

// Adds the "angles" subcommand. The stored action opens a tracker on the PRM file, converts the
// given pair in the chosen direction, then runs the opposite conversion on the result to report
// how far the round trip misses. Both branches collect warnings and describe the result before
// anything is printed, so a failed check leaves no partial output.
void addAnglesCommand(CLI::App& app, ToolContext& context) {
  struct Options {
    std::filesystem::path prm;
    std::string level;
    double azimuth = 0.0;
    double elevation = 0.0;
    float distance = 5000.0f;
    bool inverse = false;
    bool face = false;
    bool json = false;
  };
  auto options = std::make_shared<Options>();
  CLI::App* command = app.add_subcommand(
      "angles", "Raw encoder angles to corrected angles and back, with a PRM file");
  command->footer(
      "Forward: the encoder tables, the home offset and the kinematic block of the PRM file\n"
      "turn raw angles into corrected ones. --inverse: the angles given are corrected ones and\n"
      "the library's inverse gives the raw encoder angles. Both directions also show how\n"
      "close the other direction brings the result back.");
  addPathOption(*command, "--prm", options->prm, "PRM file")->type_name("FILE")->required();
  // Beyond a few turns an angle is a typing error, and its float form
  // loses every arcsecond.
  command->add_option("--az", options->azimuth, "Azimuth, degrees (-720 to 720)")
      ->check(finiteNumber())
      ->check(CLI::Range(-720.0, 720.0))
      ->required();
  command->add_option("--el", options->elevation, "Elevation above the horizontal, degrees")
      ->required()
      ->check(finiteNumber())
      ->check(CLI::Range(-89.0, 89.0));
  command->add_option("-d,--distance", options->distance, "Distance to the target, mm")
      ->check(finiteNumber())
      ->check(CLI::Range(1.0f, 1e6f))
      ->capture_default_str();
  command->add_flag("--inverse", options->inverse,
                    "The angles are corrected ones: compute the raw encoder angles");
  command->add_flag("--face", options->face,
                    "Pass the face flag as true to the forward correction (the inverse always "
                    "uses false)");
  command->add_flag("--json", options->json, "Print JSON");
  addLevelParamsOption(*command, options->level);
  command->callback([options, &context] {
    context.action = [options, &context] {
      TrackerFileSet files;
      files.prm = options->prm;
      files.levelParams = levelParamsChoice(options->level);
      // The files are opened when the action runs, not while the command line is being parsed.
      std::unique_ptr<ToolTracker> tracker = openTracker(files);
      std::vector<std::string> warnings;
      // The table check takes the angles as typed, so with --inverse it is the corrected angles
      // that are compared with the encoder range.
      const std::string outside = tableWarning(*tracker, options->azimuth, options->elevation,
                                               options->inverse);
      if (!outside.empty()) warnings.push_back(outside);
      // Both pairs start from the given angles, and each direction overwrites only the pair it
      // computes: raw for --inverse, corrected otherwise. The other pair keeps the input for the
      // differences below.
      double rawAz = options->azimuth;
      double rawEl = options->elevation;
      double corrAz = options->azimuth;
      double corrEl = options->elevation;
      float corrDistance = options->distance;
      if (options->inverse) {
        // rawAngles takes elevation before azimuth and works in place: corrected angles go in, raw
        // ones come out. correctAngles below takes azimuth first, so the argument orders must not
        // be mixed up.
        tracker->rawAngles(rawEl, rawAz, options->distance);
        const CorrectedAngles back =
            tracker->correctAngles({rawAz, rawEl, options->distance, options->face});
        corrDistance = back.distance;
        // The inverse is one fixed-point step; show how close it lands.
        const double residualAz = (back.azimuth - options->azimuth) * 3600.0;
        // Degrees times 3600 gives arcseconds: a miss of 0.0001 degree shows as 0.36.
        const double residualEl = (back.elevation - options->elevation) * 3600.0;
        // This must come before largeCorrectionWarning, which stays silent on NaN, and before any
        // number is described.
        requireFinite({rawAz, rawEl, residualAz, residualEl});
        // Corrected minus raw, the same sign as in the forward direction, although here the raw
        // angles are the computed ones.
        const std::string large = largeCorrectionWarning(*tracker, corrAz - rawAz, corrEl - rawEl);
        if (!large.empty()) warnings.push_back(large);
        Description shown;
        const AnglePair corrected = anglePair(shown, "corrected", corrAz, corrEl, "%.10f");
        const AnglePair raw = anglePair(shown, "raw", rawAz, rawEl, "%.10f");
        Entry& distance = shown.number("distance", options->distance);
        const AnglePair roundTrip =
            anglePair(shown, "roundTripArcsec", residualAz, residualEl, "%.6f");
        describeWarnings(shown, warnings);
        shown.line("corrected  az %14.8f deg   el %14.8f deg   at %g mm",
                   {corrected.azimuth, corrected.elevation, distance});
        shown.line("raw        az %14.8f deg   el %14.8f deg", {raw.azimuth, raw.elevation});
        shown.line(
            "raw -> corrected again differs by %.4f\" in azimuth, %.4f\" in "
            "elevation (the inverse is one fixed-point step)",
            {roundTrip.azimuth, roundTrip.elevation});
        context.out << shown.render(options->json);
        // Ends the inverse case; everything below is the forward direction.
        return;
      }
      // The face flag enters only here: the rawAngles call below takes none, so --face changes the
      // forward step alone.
      const CorrectedAngles corrected =
          tracker->correctAngles({rawAz, rawEl, options->distance, options->face});
      corrAz = corrected.azimuth;
      corrEl = corrected.elevation;
      corrDistance = corrected.distance;
      // Copies, because rawAngles overwrites its arguments and the corrected angles are still
      // needed for the output.
      double backEl = corrEl;
      double backAz = corrAz;
      // The way back uses the distance as given, not the corrected one that correctAngles
      // returned.
      tracker->rawAngles(backEl, backAz, options->distance);
      const double residualAz = (backAz - rawAz) * 3600.0;
      const double residualEl = (backEl - rawEl) * 3600.0;
      // The forward direction also prints the corrected distance, so that is checked along with
      // the angles.
      requireFinite({corrAz, corrEl, static_cast<double>(corrDistance), residualAz, residualEl});
      const std::string large = largeCorrectionWarning(*tracker, corrAz - rawAz, corrEl - rawEl);
      if (!large.empty()) warnings.push_back(large);
      Description shown;
      const AnglePair raw = anglePair(shown, "raw", rawAz, rawEl, "%.10f");
      const AnglePair correctedPair = anglePair(shown, "corrected", corrAz, corrEl, "%.10f");
      Entry& distance = shown.number("distance", corrDistance, "%.6f");
      // For example, raw 30 and corrected 30.001 degrees give a correction of 3.6 arcseconds.
      const AnglePair correction = anglePair(shown, "correctionArcsec", (corrAz - rawAz) * 3600.0,
                                             (corrEl - rawEl) * 3600.0, "%.6f");
      const AnglePair roundTrip =
          anglePair(shown, "roundTripArcsec", residualAz, residualEl, "%.6f");
      // In this direction "distance" holds the corrected value, so the input distance gets a key
      // of its own; with --inverse, "distance" is the given one.
      Entry& given = shown.number("givenDistance", options->distance);
      shown.line("raw        az %14.8f deg   el %14.8f deg   at %g mm",
                 {raw.azimuth, raw.elevation, given});
      shown.line("corrected  az %14.8f deg   el %14.8f deg   distance %.6f mm",
                 {correctedPair.azimuth, correctedPair.elevation, distance});
      shown.line("correction az %+.4f\"   el %+.4f\"", {correction.azimuth, correction.elevation});
      describeWarnings(shown, warnings);
      shown.line(
          "corrected -> raw again differs by %.4f\" in azimuth, %.4f\" in "
          "elevation (the inverse is one fixed-point step)",
          {roundTrip.azimuth, roundTrip.elevation});
      context.out << shown.render(options->json);
    };
  });
}

}  // namespace tctools
