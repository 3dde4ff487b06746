// trackercomp field-check: the volumetric check from a two-face survey.
//
// `simulate` writes the survey of a tracker whose six values differ from
// its PRM file's by known amounts; `solve` finds the six values from a
// survey, shows them with their uncertainties and the two-face errors, and
// on request persists them into a PRM copy, writes the customer's report
// and judges the errors against a maximum permissible error.
#include <CLI/CLI.hpp>
#include <cmath>
#include <memory>
#include <optional>
#include <ostream>

#include "tools/commands/app.h"
#include "tools/commands/options.h"
#include "tools/field_check/field_check_view.h"
#include "tools/field_check/field_report.h"
#include "tools/field_check/survey_file.h"
#include "tools/text/description.h"
#include "tools/io/files.h"
#include "tools/session/session.h"
#include "tools/text/errors.h"
#include "tools/text/text.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

namespace tctools {

namespace {

// Options that both subcommands bind. The two deviations mean different things to them: simulate
// adds noise of this size to its readings, while solve hands them to the solver as the uncertainty
// of the survey's readings. The initial values here are also the defaults the help prints.
struct CommonOptions {
  std::filesystem::path prm;
  std::filesystem::path bspline;
  double angleNoiseArcsec = 1.0;
  double distanceNoiseMm = 0.005;

  // An omitted --bspline stays an empty path in the set; callers test for that to tell that no
  // file was given.
  TrackerFileSet files() const {
    TrackerFileSet set;
    set.prm = prm;
    set.bspline = bspline;
    return set;
  }
};

// A reading's standard deviation: zero is a noise-free simulation, but no
// uncertainty of a real reading. No text of its own in the help.
CLI::Validator noiseValue(bool zeroAllowed) {
  // CLI11 takes an empty return as valid and any other text as the error message. The flag is
  // captured by value because the validator runs at parse time, after this function has returned.
  return CLI::Validator(
      [zeroAllowed](std::string& value) {
        const std::optional<double> number = parseNumber(value);
        // The optional is tested before it is read, and an infinity is refused separately because
        // it would pass the comparison. With "0", simulate gets an empty string, while solve gets
        // "'0' is not a finite number above 0".
        const bool ok = number && std::isfinite(*number) &&
                        (zeroAllowed ? *number >= 0.0 : *number > 0.0);
        return ok ? std::string()
                  : "'" + value + "' is not " + (zeroAllowed ? "a finite number, 0 or more"
                                                             : "a finite number above 0");
      },
      "", zeroAllowed ? "noise" : "uncertainty");
}

// Binds the options to the caller's struct by reference. CLI11 writes the fields during parsing,
// so the struct must stay alive and in place until then.
void addCommonOptions(CLI::App& command, CommonOptions& options, const char* noiseMeaning,
                      bool zeroAllowed) {
  addPathOption(command, "--prm", options.prm, "PRM parameter file")->type_name("FILE")->required();
  addPathOption(command, "--bspline", options.bspline, "ADM B-spline file (optional)")
      ->type_name("FILE");
  command
      .add_option("--angle-noise-arcsec", options.angleNoiseArcsec,
                  std::string("standard deviation of one angle reading, arcsec, ") + noiseMeaning)
      ->check(noiseValue(zeroAllowed))
      ->type_name("A")
      ->capture_default_str();
  command
      .add_option("--distance-noise-mm", options.distanceNoiseMm,
                  std::string("standard deviation of one distance reading, mm, ") + noiseMeaning)
      ->check(noiseValue(zeroAllowed))
      ->type_name("D")
      ->capture_default_str();
}

// --misalign: six finite numbers separated by commas.
void parseMisalign(const std::string& text, float* values) {
  // start is the index where the current token begins. The values are stored as they are parsed,
  // so a failure part way leaves the earlier ones already written.
  std::size_t start = 0;
  for (int k = 0; k < kRztValues; ++k) {
    const std::size_t comma = text.find(',', start);
    const bool last = k + 1 == kRztValues;
    // A comma must follow each value but the last, and none may follow the last. "1,2,3" fails at
    // k = 2, where no comma is found though more values are due; seven numbers fail at k = 5,
    // where a comma is found after the sixth.
    if (last != (comma == std::string::npos)) {
      usageError("--misalign " + quotedToken(text) +
                 " is not six numbers separated by commas (updateRzt's order and units)");
    }
    // The last token runs to the end of the text, the others up to their comma. In "1.5, 2,..."
    // the second token starts at index 4 and the trim drops its leading blank.
    const std::string token = trim(text.substr(start, last ? std::string::npos : comma - start));
    const auto value = parseNumber(token);
    // The test is made on the float, since that is what gets stored: 1e39 is finite as a double
    // but too large for a float.
    if (!value || !std::isfinite(static_cast<float>(*value))) {
      usageError("--misalign: " + quotedToken(token) + " is not a finite number");
    }
    values[k] = static_cast<float>(*value);
    // After the last token comma is npos and this sum wraps to 0, which does no harm because the
    // loop ends there.
    start = comma + 1;
  }
}

// An empty misalign means that the option was not given; the text is only parsed when the command
// runs.
struct SimulateOptions {
  CommonOptions common;
  std::filesystem::path out;
  int targets = 24;
  std::uint32_t seed = 1;
  std::string misalign;
};

// Turns the options into a plan, simulates the survey from the opened tracker, writes it with its
// truth as a comment, and reports only after the file is committed.
void runSimulate(const SimulateOptions& options, ToolContext& context) {
  const TrackerFileSet files = options.common.files();
  // The paths are compared before the output is opened; after that it would be too late to keep
  // the survey from landing on an input.
  requireSeparateOutputs({{"--prm", files.prm}, {"--bspline", files.bspline}},
                         {{"--out", options.out}});
  ZORVIN::FieldSurveyPlan plan;
  plan.targets = options.targets;
  plan.seed = options.seed;
  plan.angleNoiseArcsec = options.common.angleNoiseArcsec;
  plan.distanceNoiseMm = options.common.distanceNoiseMm;
  // Without the option the plan keeps its own initial misalignment. Parsing here, ahead of the
  // output and the tracker, lets a mistyped list end the command early.
  if (!options.misalign.empty()) parseMisalign(options.misalign, plan.misalign);
  // Opened before the simulation, but commit() is reached only when the survey has been simulated
  // and written.
  OutputFile out(options.out);
  std::unique_ptr<ToolTracker> tracker = openTracker(files);
  const ZORVIN::FieldSurvey survey = ZORVIN::simulateFieldSurvey(*tracker, plan);
  if (survey.status != ZORVIN::kResultOk) {
    fail("the survey could not be simulated: " + survey.message);
  }
  // Formatted once, so that the survey's comment and the printed line carry the same text.
  const std::string truth = rztValuesText(survey.truth);
  out.write(formatSurveyFile(
      survey.observations,
      {format("two-face survey simulated for %s: %d targets, seed %u, noise %g arcsec and %g mm",
              displayPath(files.prm).c_str(), plan.targets, static_cast<unsigned>(plan.seed),
              plan.angleNoiseArcsec, plan.distanceNoiseMm),
       "truth (updateRzt order): " + truth}));
  out.commit();
  // Written to the standard output, the survey keeps it to itself.
  std::ostream& report = out.streams() ? context.err : context.out;
  report << format("wrote %s: %zu observations of %d targets in both faces\n",
                   displayPath(options.out).c_str(), survey.observations.size(), plan.targets);
  report << "truth (updateRzt order): " << truth << "\n";
}

// An empty out, report or mpe means that this part was not asked for, and runSolve skips it. The
// limit stays text until runSolve parses it.
struct SolveOptions {
  CommonOptions common;
  std::filesystem::path survey;
  bool json = false;
  std::filesystem::path report;
  std::filesystem::path out;
  std::string mpe;
};

// The PRM copy with the estimate persisted: the file's own rewrite, on a
// copy under a temporary name that becomes `target` when it succeeded.
void persistEstimate(const fs::path& prm, const fs::path& bspline, const fs::path& target,
                     const float* rzt) {
  OutputFile out(target);
  // The PRM is copied unchanged first, because updateRzt rewrites an existing file. The source is
  // only read, and the rewrite works on out.temporary().
  out.write(readInputFile(prm));
  {
    // The inner block destroys the tracker before commit() runs, so it no longer holds the
    // temporary file when that file becomes the target.
    TrackerFileSet files;
    files.prm = out.temporary();
    files.bspline = bspline;
    std::unique_ptr<ToolTracker> copy = openTracker(files);
    ZORVIN::CPrmManager& parameters = *copy->parameters();
    // The seventh value is line 13's home offset, kept as the file has it.
    ZORVIN::F_VECTOR2 homeOffset = {};
    parameters.getHomeAngleOffset(homeOffset, 0);
    float values[7];
    for (int k = 0; k < kRztValues; ++k) values[k] = rzt[k];
    // updateRzt takes this value with the opposite sign to the one getHomeAngleOffset returns: an
    // offset read as 0.25 is passed as -0.25. Without the minus the rewrite would flip the file's
    // home offset.
    values[6] = -homeOffset.x;
    const int result = parameters.updateRzt(values, 7);
    if (result != ZORVIN::kResultOk) {
      // The message names the target, since the temporary name would mean nothing to the user.
      failIn(displayPath(target), 0,
             "the estimate could not be written into the PRM copy: " + resultText(result));
    }
  }
  out.commit();
}

// The solution as `field-check solve` shows it. JSON keeps the names of its
// first form (one list a column: "targets", "two_face_before_mm", ...).
void describeSolution(Description& shown, const FieldReport& r) {
  // The entries are created before any line is composed. The loops below append each value to its
  // column's list and use the same entry in the text line, so both forms are fed from one value.
  const ZORVIN::FieldCheckResult& result = r.result;
  Entry& rzt = shown.list("rzt");
  Entry& uncertainty = shown.list("uncertainty");
  Entry& correlation = shown.list("correlation");
  // The text shows the list as its length, for example 24, while JSON gets the target numbers
  // themselves.
  Entry& targets = shown.list("targets").shownAs(std::to_string(r.targets.size()));
  Entry& before = shown.list("two_face_before_mm");
  Entry& after = shown.list("two_face_after_mm");
  Entry& iterations = shown.integer("iterations", result.iterations);
  Entry* message = result.message.empty() ? nullptr : &shown.string("message", result.message);
  // Both pointers are set exactly when r.mpe is, so the row loop may dereference them once it has
  // tested r.mpe.
  Entry* limits = r.mpe ? &shown.list("mpe_mm") : nullptr;
  Entry* passes = r.mpe ? &shown.list("mpe_pass") : nullptr;
  Entry& prm = shown.string("prm", r.prm);
  Entry& device = shown.string("device", r.device);
  Entry& survey = shown.string("survey", r.survey);
  Entry& observations = shown.integer("observations", static_cast<long long>(r.observations));
  Entry& fileRzt = shown.list("file_rzt");
  Entry& change = shown.list("rzt_change");
  Entry& distance = shown.list("distance_m");
  Entry& elevation = shown.list("elevation_deg");

  shown.line("field check of %s (device %s) from %s: %zu observations of %zu targets, solved in "
             "%d iterations",
             {prm, device, survey, observations, targets, iterations});
  // A success may still have left targets out (measured in one face only).
  if (message != nullptr) shown.line("note: %s", {*message});
  // The widths 10, 4, 14, 14, 13 and 14 are repeated in the row layout below; change them together
  // or the columns drift apart.
  shown.line(format("%-10s %-4s %14s %14s %13s %14s", "value", "unit", "file", "estimate",
                    "u (k=1)", "change"));
  for (int k = 0; k < kRztValues; ++k) {
    const double estimate = result.rzt[k];
    const double file = r.fileRzt[k];
    // The label and the unit are formatted at once, while the four number placeholders stay in the
    // layout for the entries. The change is the estimate minus the file's value, so 1.0 in the
    // file and 1.2 estimated give 0.2.
    shown.line(format("%-10s %-4s", rztLabel(k).c_str(), kRztValueInfo[k].unit) +
                   " %14s %14s %13s %14s",
               {fileRzt.number(file).shownAs(rztNumber(k, file)),
                rzt.number(estimate).shownAs(rztNumber(k, estimate)),
                uncertainty.number(result.uncertainty[k])
                    .shownAs(rztNumber(k, result.uncertainty[k])),
                change.number(estimate - file).shownAs(rztNumber(k, estimate - file, true))});
  }
  std::string header = "correlations:\n" + format("%-10s", "");
  for (int k = 0; k < kRztValues; ++k) header += format(" %9s", rztLabel(k).c_str());
  shown.line(header);
  for (int i = 0; i < kRztValues; ++i) {
    // A nested list for each row makes the JSON a matrix; the text prints the same row as one
    // line.
    Entry& row = correlation.list();
    for (int j = 0; j < kRztValues; ++j) {
      // The matrix is stored row by row: with six values, row 2 and column 1 are at index 2 * 6 +
      // 1 = 13.
      const double value = result.correlation[i * kRztValues + j];
      row.number(value).shownAs(correlationText(value));
    }
    // The single placeholder serves every value of the row, and the separating blank keeps the
    // values under the header's " %9s" columns.
    shown.line(format("%-10s", rztLabel(i).c_str()) + " %9s", {row.separatedBy(" ")});
  }
  shown.line("two-face error per target:");
  shown.line(format("%8s %12s %14s %11s %11s", "target", "distance_m", "elevation_deg",
                    "before_mm", "after_mm") +
             (r.mpe ? format(" %9s %s", "mpe_mm", "result") : std::string()));
  for (const SurveyTarget& t : r.targets) {
    // The distance is shown in metres, so 12500 mm prints as 12.500, but the limit below is
    // computed from the millimetres.
    Entry::Fields row = {targets.integer(t.target), distance.number(t.distanceMm / 1000.0),
                         elevation.number(t.elevationDeg), before.number(t.beforeMm),
                         after.number(t.afterMm)};
    const char* layout = "%8d %12.3f %14.2f %11.4f %11.4f";
    if (!r.mpe) {
      shown.line(layout, row);
      continue;
    }
    // The limit grows with the distance. With A = 15 and B = 6, a target at 10 m is allowed 15 +
    // 60 = 75 um, that is 0.075 mm.
    const double limit = r.mpe->atMm(t.distanceMm);
    // An error equal to the limit passes. The error judged is the one with the estimate in place,
    // not the one before.
    const bool pass = t.afterMm <= limit;
    // The row is copied into a FieldList so that the two extra columns can be appended, in the
    // order of the placeholders added to the layout.
    Entry::FieldList fields(row);
    fields.push_back(limits->number(limit));
    fields.push_back(passes->flag(pass).shownAs(pass ? "pass" : "FAIL"));
    shown.line(std::string(layout) + " %9.4f %s", fields);
  }
  shown.line("two-face rms: %.4f mm before, %.4f mm after",
             {shown.number("two_face_rms_before_mm", rms(result.twoFaceBeforeMm)),
              shown.number("two_face_rms_after_mm", rms(result.twoFaceAfterMm))});
}

// Checks the options first, then reads and solves the survey, gathers everything into one
// FieldReport, and feeds that to the HTML report, the printed description and the final judgement.
void runSolve(const SolveOptions& options, ToolContext& context) {
  const TrackerFileSet files = options.common.files();
  // Stays empty without --mpe-um, which leaves out the limit columns and the pass or fail exit. It
  // is parsed before any file is read, so a mistyped limit costs no solving.
  std::optional<MaxPermissibleError> mpe;
  if (!options.mpe.empty()) {
    mpe = parseMpe(options.mpe);
    if (!mpe) {
      usageError("--mpe-um " + quotedToken(options.mpe) +
                 " is not A,B: two numbers of micrometres, not negative (A + B per metre)");
    }
  }
  requireSeparateOutputs(
      {{"--prm", files.prm}, {"--bspline", files.bspline}, {"--survey", options.survey}},
      {{"--out", options.out}, {"--report", options.report}});
  // Either output alone may go to the standard output, but the PRM copy and the HTML would run
  // into each other there.
  if (!options.out.empty() && !options.report.empty() && isStandardStream(options.out) &&
      isStandardStream(options.report)) {
    usageError("--out and --report cannot both be the standard output");
  }
  const SurveyFile survey = readSurveyFile(options.survey);
  std::unique_ptr<ToolTracker> tracker = openTracker(files);
  ZORVIN::FieldCheckOptions solveOptions;
  solveOptions.angleSigmaArcsec = options.common.angleNoiseArcsec;
  solveOptions.distanceSigmaMm = options.common.distanceNoiseMm;
  FieldReport report;
  report.result = ZORVIN::solveFieldCheck(*tracker, survey.observations.data(),
                                          survey.observations.size(), solveOptions);
  // The status is tested before any value of the result is used; the failure names the survey as
  // the file at fault.
  if (report.result.status != ZORVIN::kResultOk) {
    failIn(displayPath(options.survey), 0, "cannot be solved: " + report.result.message);
  }
  report.device = deviceText(*tracker->parameters());
  report.prm = displayPath(files.prm);
  // An empty text tells the report that no B-spline file was used.
  report.bspline = files.bspline.empty() ? std::string() : displayPath(files.bspline);
  report.survey = displayPath(options.survey);
  report.generated = utcNow();
  report.observations = survey.observations.size();
  report.options = solveOptions;
  // These are the values of the tracker as opened from --prm. persistEstimate opens its own
  // tracker on the copy, so the estimate does not get into this column.
  currentRzt(*tracker, report.fileRzt);
  report.targets = surveyTargets(report.result, survey.observations);
  report.mpe = mpe;

  // The files first, so that a failing one leaves the output unprinted.
  bool streamed = false;
  if (!options.out.empty()) {
    persistEstimate(files.prm, files.bspline, options.out, report.result.rzt);
    // Remembers that the standard output already carries a file's contents; the description then
    // goes to the error stream, so that the file arrives unmixed.
    streamed = isStandardStream(options.out);
  }
  if (!options.report.empty()) {
    OutputFile html(options.report);
    html.write(fieldReportHtml(report));
    html.commit();
    streamed = streamed || html.streams();
  }
  Description shown;
  describeSolution(shown, report);
  (streamed ? context.err : context.out) << shown.render(options.json);
  // The judgement comes last, so targets beyond the limit still leave the PRM copy, the report and
  // the printed table behind. Two bad targets of 24 end with "2 of 24 targets exceed".
  if (mpe) {
    const int failures = countFailures(report.targets, *mpe);
    if (failures > 0) {
      fail(format("%d of %zu targets exceed the maximum permissible error of %g + %g um/m",
                  failures, report.targets.size(), mpe->constantUm, mpe->perMetreUm));
    }
  }
}

}  // namespace

// Only declares the commands and their options. The work starts later, when the caller runs the
// action that a parsed subcommand has stored in the context.
void addFieldCheckCommands(CLI::App& app, ToolContext& context) {
  CLI::App* group = app.add_subcommand(
      "field-check", "The volumetric check's six values from a two-face survey");
  group->require_subcommand(1, 1);

  // CLI11 keeps references to these fields and calls back after this function has returned. The
  // shared pointer copied into the lambdas keeps the options alive for both.
  auto simulate = std::make_shared<SimulateOptions>();
  CLI::App* sim = group->add_subcommand(
      "simulate", "Write a two-face survey of a tracker with known misalignments");
  sim->footer(
      "The targets are spread around the tracker (distances from about 2 to 25 m, elevations\n"
      "from about -20 to +45 degrees) and each is measured in both faces, by a tracker whose six\n"
      "values differ from the PRM file's by --misalign (updateRzt's order and units: entry 3\n"
      "deg, 4 mm, 5 mm, 6 deg, 23 deg, 2 mm), with noise. The truth is printed and kept as a\n"
      "comment in the survey.");
  // True accepts zero, which gives a survey without noise; solve passes false, as its readings
  // need an uncertainty above zero.
  addCommonOptions(*sim, simulate->common, "of the simulated noise", true);
  addPathOption(*sim, "-o,--out", simulate->out, "survey file to write")
      ->type_name("FILE")
      ->required();
  sim->add_option("--targets", simulate->targets, "number of targets")
      ->check(CLI::Range(1, 100000))
      ->capture_default_str();
  sim->add_option("--seed", simulate->seed, "seed of the noise")->capture_default_str();
  sim->add_option("--misalign", simulate->misalign,
                  "the six values' differences from the PRM file's (default: none)")
      ->type_name("V0,V1,V2,V3,V4,V5");
  // The callback only stores the action, so parsing finishes before any file is touched. The
  // context is held by reference and must outlive the parser and the action.
  sim->callback([simulate, &context] {
    context.action = [simulate, &context] { runSimulate(*simulate, context); };
  });

  auto solve = std::make_shared<SolveOptions>();
  CLI::App* sol = group->add_subcommand("solve", "Find the six values from a two-face survey");
  sol->footer(
      "Prints the six values (updateRzt's order and units) with their standard uncertainties\n"
      "and the change from the PRM file, their correlations and each target's two-face error\n"
      "before and after. --mpe-um judges the errors with the estimate in place against\n"
      "A + B*L micrometres (L: the target's distance in m); the outputs are written either\n"
      "way, and the exit code is 1 when a target fails.");
  addCommonOptions(*sol, solve->common, "of the survey's readings", false);
  addPathOption(*sol, "--survey", solve->survey, "survey file (target, face, azimuth_deg, ...)")
      ->type_name("FILE")
      ->required();
  sol->add_flag("--json", solve->json, "Print the result as JSON");
  addPathOption(*sol, "--report", solve->report, "HTML report to write (self-contained)")
      ->type_name("FILE");
  addPathOption(*sol, "--out", solve->out, "PRM copy to write with the estimate persisted")
      ->type_name("NEW.prm");
  sol->add_option("--mpe-um", solve->mpe, "maximum permissible error A + B*L in um (L in m)")
      ->type_name("A,B");
  sol->callback([solve, &context] {
    context.action = [solve, &context] { runSolve(*solve, context); };
  });
}

}  // namespace tctools
