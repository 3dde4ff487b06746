// trackercomp ini, table and bspline show|check: the tracker INI file, the
// XML ADM parameter table and the ADM B-spline file, in the style of prm
// show|check,
// and the recognition of a file given where another kind was expected.
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <memory>
#include <ostream>

#include "tools/commands/app.h"
#include "tools/commands/options.h"
#include "tools/documents/fly_table.h"
#include "tools/documents/ini_view.h"
#include "tools/documents/prm_document.h"
#include "tools/io/file_kind.h"
#include "tools/io/files.h"
#include "tools/session/session.h"
#include "tools/text/description.h"
#include "tools/text/errors.h"
#include "tools/text/text.h"
#include "trackercomp/bspline_file.h"
#include "trackercomp/ini_layout.h"

namespace tctools {

namespace {

// A list of numbers under `key`, its text every value at 9 digits, "(none)"
// when it is empty.
Entry& numberList(Entry& shown, const char* key, const std::vector<double>& values) {
  // Replaces only the text of an empty list; the entry itself stays a list of numbers under its
  // key.
  Entry& list = shown.numbers(key, values);
  if (values.empty()) list.shownAs("(none)");
  return list;
}

// The stored value is the disabled flag itself, so a true under the key "calibrationDisabled"
// reads "disabled" in the text. Passing an enabled flag would turn both forms round.
Entry& enabled(Entry& shown, const char* key, bool disabled) {
  return shown.flag(key, disabled).shownAs(disabled ? "disabled" : "enabled");
}

// Reads and checks the whole table first, then builds one description for text and JSON. Output is
// written only at the end, so a table that fails leaves nothing half printed.
void showTable(std::ostream& out, const fs::path& path, bool json) {
  // The kind is tested before the parse, so that another kind of tracker file is reported as such
  // and not as a malformed table.
  requireKind(path, FileKind::kFlyTable);
  const ZORVIN::FlyTable t = readFlyTable(path);
  checkFlyTable(path, false);
  Description shown;
  // JSON carries the path as UTF-8, the text in its display form.
  Entry& file = shown.string("file", path.u8string()).shownAs(displayPath(path));
  Entry& calibration = enabled(shown, "calibrationDisabled", t.calibrationDisabled);
  Entry& compensation = enabled(shown, "compensationDisabled", t.compensationDisabled);
  Entry& changeRange = shown.number("changeRangeMm", t.changeRange);
  Entry& stableRange = shown.number("stableRangeMm", t.stableRange);
  Entry& buffer = shown.number("bufferSize", t.bufferSize);
  Entry& window = shown.number("windowSize", t.windowSize);
  Entry& limitDistances = numberList(shown, "limitDistancesMm", t.limitDistances);
  Entry& limitIntensities = numberList(shown, "limitIntensitiesV", t.limitIntensities);
  Entry& warmup = shown.number("warmupSeconds", t.warmupSeconds);
  Entry& homeAging = shown.number("homeAgingSeconds", t.homeAgingSeconds);
  Entry& minPosition = shown.number("minPositionMm", t.minPosition);
  Entry& maxPosition = shown.number("maxPositionMm", t.maxPosition);
  Entry& interval = shown.number("intervalMm", t.interval);
  Entry& ifm = numberList(shown, "ifmDistanceMm", t.ifmDistance);
  Entry& adm = numberList(shown, "admDistanceMm", t.admDistance);
  Entry& relative = numberList(shown, "relativeErrorMm", t.relativeError);
  Entry& calibrationKnots = numberList(shown, "calibrationKnotsMm", t.calibrationKnots);
  Entry& weights = numberList(shown, "fitWeights", t.fitWeights);
  Entry& intervals = shown.integer("curveIntervals", t.curveIntervals);
  Entry& curveKnots = numberList(shown, "curveKnotsMm", t.curveKnots);
  Entry& coefficients = numberList(shown, "curveCoefficients", t.curveCoefficients);
  shown.line("%s", {file});
  shown.line("  calibration %s, compensation %s", {calibration, compensation});
  // The entries fill the placeholders by position, not by key or order of creation: buffer,
  // window, change range, stable range. Reordering the sentence means reordering this list.
  shown.line("  stable points: buffer %g samples, window %g samples, a step of %g mm is a "
             "movement, stable within %g mm",
             {buffer, window, changeRange, stableRange});
  // One placeholder formats the whole list, each value at 9 digits; an empty list prints the
  // "(none)" set in numberList.
  shown.line("    limit distances (mm): %.9g", {limitDistances});
  shown.line("    limit intensities (V): %.9g", {limitIntensities});
  shown.line("  points set: warm-up %g s, home aging %g s, positions %g .. %g mm every %g mm",
             {warmup, homeAging, minPosition, maxPosition, interval});
  // The count is taken from the ADM distances alone and stands for the other stored lists too,
  // since the table's check wants them to have one length.
  shown.line(format("    %zu stored points", t.admDistance.size()));
  shown.line("    interferometer distances (mm): %.9g", {ifm});
  shown.line("    ADM distances (mm): %.9g", {adm});
  shown.line("    relative errors (mm): %.9g", {relative});
  shown.line("  calibration knots (mm): %.9g", {calibrationKnots});
  shown.line("  fit weights (ParameterK): %.9g", {weights});
  shown.line("  compensation curve: %d intervals", {intervals});
  shown.line("    knots (mm): %.9g", {curveKnots});
  shown.line("    coefficients: %.9g", {coefficients});
  out << shown.render(json);
}

// The success line is reached only when the kind, the reading and the check have all gone through;
// a failure in one of them ends the command before it.
void checkTable(std::ostream& out, const fs::path& path) {
  requireKind(path, FileKind::kFlyTable);
  const ZORVIN::FlyTable table = readFlyTable(path);
  checkFlyTable(path);
  out << displayPath(path) << ": the fly calibration can use it (" << table.admDistance.size()
      << " stored points, a curve of " << table.curveIntervals << " intervals)\n";
}

// What the show and check commands print of a B-spline file. The coefficients are read and checked
// but not carried along.
struct BSplineSummary {
  std::string identifier;
  int segments = 0;
  std::vector<double> breakpoints;
};

// Used by both bspline commands, so show refuses the same malformed files as check does.
BSplineSummary readBSpline(const fs::path& path) {
  requireKind(path, FileKind::kBSpline);
  // No PRM file is involved at this point; the check command makes a second call with the PRM's
  // identifier when --prm is given.
  checkBSplineFile(path, std::string(), fs::path());
  // The file reads whole (checked above), so the library's reader hands out
  // every value of it.
  ZORVIN::BSplineSegments segments;
  const int result = ZORVIN::readBSplineText(readInputText(path, kBSplineLimit), nullptr,
                                             displayPath(path), nullptr, segments);
  // The reader's own status is still tested, so the summary is never filled from a failed read.
  if (result != ZORVIN::kResultOk) {
    failIn(displayPath(path), 0, "cannot be read: " + resultText(result));
  }
  BSplineSummary summary;
  summary.identifier = segments.identifier;
  summary.segments = segments.count;
  // The breakpoints are copied out because segments ends with this function.
  summary.breakpoints.assign(segments.breakpoints.begin(), segments.breakpoints.end());
  return summary;
}

// The B-spline id a PRM file names, or a failure.
std::string prmBSplineId(const fs::path& prm) {
  const PrmDocument document = readPrmDocument(prm, std::nullopt);
  // The header field is optional; it is tested here because the next line dereferences it.
  if (!document.header[3]) failIn(displayPath(prm), 0, "names no ADM B-spline id");
  return *document.header[3];
}

void showIni(std::ostream& out, const fs::path& path, bool json) {
  // The form is decided once and passed on, so that the split into lines and the form printed
  // above them agree.
  const bool keyed = isKeyedIni(path);
  const std::vector<IniLine> lines = iniLines(path, keyed);
  // The values as they stand in the file: the kinds say how the rewrites
  // read them, and a value that is no number still shows.
  Description shown;
  Entry& file = shown.string("file", path.u8string()).shownAs(displayPath(path));
  Entry& form = shown.string("form", keyed ? "keyed" : "positional");
  shown.line("%s: %s form", {file, form});
  Entry& list = shown.list("lines");
  for (const IniLine& line : lines) {
    // Each setting line becomes one object in the JSON list and one line of text.
    Entry& entry = list.group();
    Entry& number = entry.integer("line", line.line);
    Entry& key = entry.string("key", line.key).shownAs(printable(line.key, 30));
    // Each value brings its own leading blank, so the list adds no separator: the values 1 and 2
    // print as " 1 2".
    Entry& values = entry.list("values").separatedBy("");
    for (const std::string& value : line.values) {
      values.string(value).shownAs(" " + printable(value, 20));
    }
    Entry& kinds = entry.string("kinds", line.expected);
    // The layout and the field list grow side by side. Each placeholder added below needs its
    // entry pushed at the same step, or the later fields print in the wrong places.
    std::string layout = "  %4ld %-14s%s";
    Entry::FieldList fields = {number, key, values};
    // A PRM line above zero means that the servo rewrite writes this setting there. Other lines
    // leave the remark out of the text.
    if (line.prmLine > 0) {
      layout += "; the servo rewrite writes PRM line %d";
      fields.push_back(entry.integer("servoPrmLine", line.prmLine));
    } else {
      // The key is still written, as null, so every object in the JSON list has the same keys.
      entry.null("servoPrmLine").jsonOnly();
    }
    // The flag is in JSON for each line, true or false; the text mentions it only when it is set,
    // with the remark in place of the value.
    Entry& gain = entry.flag("psdGain", line.psdGain);
    if (line.psdGain) {
      layout += "%s";
      fields.push_back(gain.shownAs("; the gain rewrite writes the stored gains"));
    } else {
      gain.jsonOnly();
    }
    fields.push_back(kinds);
    shown.line(layout + "; read as %s", fields);
  }
  out << shown.render(json);
}

void checkIni(std::ostream& out, const fs::path& path) {
  const bool keyed = isKeyedIni(path);
  const std::vector<IniLine> lines = iniLines(path, keyed);
  // The library's reading of the file, as its rewrites read it.
  std::vector<ZORVIN::LoadFinding> findings;
  // Takes the same keyed flag as the line reader, so the faults are looked for in the form that
  // the closing message names.
  const int result =
      ZORVIN::findIniFaults(readInputText(path, kIniLimit), keyed, displayPath(path), findings);
  // A bad status means that the check itself could not be done; faults in the contents arrive as
  // findings instead.
  if (result != ZORVIN::kResultOk) {
    failIn(displayPath(path), 0, "cannot be checked: " + resultText(result));
  }
  int notes = 0;
  // Errors are sought in a pass of their own, before anything is printed. A file with two notes
  // and then an error so fails on that error without printing the notes; of several errors the
  // first in the list is reported.
  for (const ZORVIN::LoadFinding& f : findings) {
    if (f.kind == ZORVIN::kFindingError) failIn(f.file, f.line, f.message);
  }
  // Only findings that are not errors are left here, so each one counts as a note and none changes
  // the exit code.
  for (const ZORVIN::LoadFinding& f : findings) {
    out << f.file << ":" << f.line << ": " << f.kind << ": " << f.message << "\n";
    ++notes;
  }
  out << displayPath(path) << ": the " << (keyed ? "keyed" : "positional")
      << " rewrites can take it (" << lines.size() << " setting lines, " << notes << " notes)\n";
}

}  // namespace

// Registers the three groups in one pattern: shared holders for the options, a subcommand that
// fills them, and a callback that stores the action to run after parsing.
void addFileCommands(CLI::App& app, ToolContext& context) {
  CLI::App* ini = app.add_subcommand("ini", "The tracker INI file (svtcker.ini)");
  // Exactly one subcommand must be given. This is what lets show and check share one path holder
  // below.
  ini->require_subcommand(1, 1);
  ini->footer("Run 'trackercomp ini COMMAND --help' for the options of a command.");
  // Held by shared pointer because CLI11 writes into it during parsing and the stored action reads
  // it later, both after this function has returned.
  auto iniFile = std::make_shared<std::filesystem::path>();
  CLI::App* iniShow = ini->add_subcommand("show", "Show the setting lines and what rewrites them");
  iniShow->footer(
      "The form (keyed: lines starting with a [key]; positional: 24 lines of values ending\n"
      "with a label), every setting line with its values, and the rewrite that writes it.");
  // A name without dashes makes a positional argument in CLI11. The empty type name keeps the help
  // from adding a type after FILE.
  addPathOption(*iniShow, "FILE", *iniFile, "INI file")->type_name("")->required();
  auto iniJson = std::make_shared<bool>(false);
  iniShow->add_flag("--json", *iniJson, "Print JSON instead of text");
  // The pointers are captured by value twice, once for the callback and once for the action it
  // stores, so the path and the flag live as long as either.
  iniShow->callback([iniFile, iniJson, &context] {
    context.action = [iniFile, iniJson, &context] { showIni(context.out, *iniFile, *iniJson); };
  });
  CLI::App* iniCheck = ini->add_subcommand("check", "Check that the rewrites can take the file");
  iniCheck->footer(
      "The form, every value of the kind its rewrite reads, the 24 positional lines; exit\n"
      "code 1, with the file line, otherwise. Missing values are notes.");
  addPathOption(*iniCheck, "FILE", *iniFile, "INI file")->type_name("")->required();
  iniCheck->callback([iniFile, &context] {
    context.action = [iniFile, &context] { checkIni(context.out, *iniFile); };
  });

  CLI::App* table = app.add_subcommand("table", "The XML ADM parameter table (fly calibration)");
  table->require_subcommand(1, 1);
  table->footer("Run 'trackercomp table COMMAND --help' for the options of a command.");
  // Shared by table show and table check, as with the INI path; the JSON flag below belongs to
  // show alone.
  auto tableFile = std::make_shared<std::filesystem::path>();
  auto tableJson = std::make_shared<bool>(false);
  CLI::App* tableShow = table->add_subcommand("show", "Show every value the fly calibration reads");
  tableShow->footer(
      "The stable-point detector's buffer, window and limits, the points set's warm-up,\n"
      "home aging and positions, the stored points, and the compensation's curve.");
  addPathOption(*tableShow, "FILE", *tableFile, "XML ADM parameter table")
      ->type_name("")
      ->required();
  // CLI11 binds to the bool itself, not to the pointer, so the holder must not be replaced after
  // this line.
  tableShow->add_flag("--json", *tableJson, "Print JSON instead of text");
  tableShow->callback([tableFile, tableJson, &context] {
    context.action = [tableFile, tableJson, &context] {
      showTable(context.out, *tableFile, *tableJson);
    };
  });
  CLI::App* tableCheck =
      table->add_subcommand("check", "Check the settings the fly calibration needs");
  tableCheck->footer(
      "Each setting one number, a window no larger than its buffer, stored point lists of\n"
      "one length; exit code 1, with the file line, otherwise.");
  addPathOption(*tableCheck, "FILE", *tableFile, "XML ADM parameter table")
      ->type_name("")
      ->required();
  // Only the path is captured, as the check has no JSON form; the result is one line of text and
  // the exit code.
  tableCheck->callback([tableFile, &context] {
    context.action = [tableFile, &context] { checkTable(context.out, *tableFile); };
  });

  CLI::App* bspline = app.add_subcommand("bspline", "The ADM B-spline file");
  bspline->require_subcommand(1, 1);
  bspline->footer("Run 'trackercomp bspline COMMAND --help' for the options of a command.");
  auto splineFile = std::make_shared<std::filesystem::path>();
  auto splineJson = std::make_shared<bool>(false);
  CLI::App* splineShow =
      bspline->add_subcommand("show", "Show the identifier, the segments and their breakpoints");
  splineShow->footer("The file: an identifier, a segment count, the breakpoints, 4 coefficients "
                     "per segment.");
  addPathOption(*splineShow, "FILE", *splineFile, "ADM B-spline file")->type_name("")->required();
  splineShow->add_flag("--json", *splineJson, "Print JSON instead of text");
  // The description is built inside the action itself. readBSpline comes first, so a file that
  // cannot be used fails before anything is printed.
  splineShow->callback([splineFile, splineJson, &context] {
    context.action = [splineFile, splineJson, &context] {
      const BSplineSummary s = readBSpline(*splineFile);
      Description shown;
      Entry& file = shown.string("file", splineFile->u8string()).shownAs(displayPath(*splineFile));
      Entry& identifier =
          shown.string("identifier", s.identifier).shownAs(quotedToken(s.identifier));
      Entry& segments = shown.integer("segments", s.segments);
      // Only the breakpoints are listed; the coefficients are not part of the summary.
      Entry& breakpoints = numberList(shown, "breakpointsMm", s.breakpoints);
      shown.line("%s", {file});
      shown.line("  identifier %s, %d segments", {identifier, segments});
      shown.line("  breakpoints (mm): %.9g", {breakpoints});
      context.out << shown.render(*splineJson);
    };
  });
  CLI::App* splineCheck =
      bspline->add_subcommand("check", "Check that the library uses the whole file");
  splineCheck->footer(
      "The segment count, every breakpoint and coefficient a number, none missing; with --prm,\n"
      "the identifier the PRM file names. Exit code 1, with the file line, otherwise.");
  // Stays empty when --prm is not given, and the action then skips the identifier comparison.
  auto prm = std::make_shared<std::filesystem::path>();
  addPathOption(*splineCheck, "FILE", *splineFile, "ADM B-spline file")->type_name("")->required();
  addPathOption(*splineCheck, "--prm", *prm, "PRM file whose B-spline id the file must carry")
      ->type_name("FILE");
  splineCheck->callback([splineFile, prm, &context] {
    context.action = [splineFile, prm, &context] {
      // The two inputs are compared before either is read, so giving one path for both is dealt
      // with ahead of any message about its contents.
      requireSeparateInputs({{"FILE", *splineFile}, {"--prm", *prm}});
      const BSplineSummary s = readBSpline(*splineFile);
      if (!prm->empty()) {
        // The file has already passed the check of its contents in readBSpline. This second call
        // adds the identifier that the PRM file names, and a PRM file without one fails in
        // prmBSplineId before the comparison.
        const std::string id = prmBSplineId(*prm);
        checkBSplineFile(*splineFile, id, *prm);
      }
      // Reached only after both checks, so with --prm the line also implies that the identifiers
      // agree.
      context.out << displayPath(*splineFile) << ": the library uses it whole (" << s.segments
                  << " segments)\n";
    };
  });
}

}  // namespace tctools
