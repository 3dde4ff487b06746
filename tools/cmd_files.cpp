// trackercomp table show|check and bspline show|check: the XML ADM
// parameter table and the ADM B-spline file, in the style of prm show|check,
// and the recognition of a file given where another kind was expected.
#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>

#include "params/token_reader.h"
#include "tools/app.h"
#include "tools/errors.h"
#include "tools/file_kind.h"
#include "tools/files.h"
#include "tools/fly_table.h"
#include "tools/prm_document.h"
#include "tools/session.h"
#include "tools/text.h"

namespace tctools {

namespace {

// Gives the first eight values with nine significant digits each, and adds the full count when
// there are more: eight values print whole, nine print eight and then " ... (9 values)". Nine
// digits tell any two different floats apart, so a value read as a float shows what was stored:
// 0.1 appears as 0.100000001.
std::string list(const std::vector<double>& values) {
  if (values.empty()) return "(none)";
  std::string text;
  for (std::size_t i = 0; i < values.size() && i < 8; ++i) {
    text += (i > 0 ? " " : "") + format("%.9g", values[i]);
  }
  if (values.size() > 8) text += format(" ... (%zu values)", values.size());
  return text;
}

// Fails when the file is of another kind than `expected`, naming it.
void requireKind(const fs::path& path, FileKind expected) {
  // The kind is judged from the file's text. A file of unknown kind passes, so the caller's own
  // reader still has to accept or reject it.
  const FileKind found = fileKindOf(readInputText(path));
  if (found != FileKind::kUnknown && found != expected) {
    failIn(displayPath(path), 0,
           std::string("this is ") + fileKindName(found) + ", not " + fileKindName(expected));
  }
}

void showTable(std::ostream& out, const fs::path& path) {
  // The kind is tested before the table is read, so that a B-spline file given here is named as
  // such instead of failing on its first missing setting.
  requireKind(path, FileKind::kFlyTable);
  // The whole table is read before the first line is printed: a file that cannot be read leaves no
  // half report on the output.
  const FlyTableContent t = readFlyTable(path);
  out << displayPath(path) << "\n";
  out << format("  calibration %s, compensation %s\n",
                t.calibrationDisabled ? "disabled" : "enabled",
                t.compensationDisabled ? "disabled" : "enabled");
  out << format("  stable points: buffer %g samples, window %g samples\n", t.bufferSize,
                t.windowSize);
  out << "    limit distances (mm): " << list(t.limitDistances) << "\n";
  out << "    limit intensities (V): " << list(t.limitIntensities) << "\n";
  out << format("  points set: warm-up %g s, home aging %g s, positions %g .. %g mm every %g mm\n",
                t.warmupSeconds, t.homeAgingSeconds, t.minPosition, t.maxPosition, t.interval);
  // The count is that of the ADM distances alone. This command does not run checkFlyTable, so the
  // lists below may differ in length, and each one states its own count only when it has more than
  // eight values.
  out << format("    %zu stored points\n", t.admDistance.size());
  out << "    interferometer distances (mm): " << list(t.ifmDistance) << "\n";
  out << "    ADM distances (mm): " << list(t.admDistance) << "\n";
  out << "    relative errors (mm): " << list(t.relativeError) << "\n";
  out << "  calibration knots (mm): " << list(t.calibrationKnots) << "\n";
  out << format("  compensation curve: %d intervals\n", t.curveIntervals);
  out << "    knots (mm): " << list(t.curveKnots) << "\n";
  out << "    coefficients: " << list(t.curveCoefficients) << "\n";
}

void checkTable(std::ostream& out, const fs::path& path) {
  requireKind(path, FileKind::kFlyTable);
  const FlyTableContent table = readFlyTable(path);
  // Reading gets the values, this call judges them together. Both report by throwing, so the line
  // below is reached only by a table that passed.
  checkFlyTable(path, table);
  out << displayPath(path) << ": the fly calibration can use it (" << table.admDistance.size()
      << " stored points, a curve of " << table.curveIntervals << " intervals)\n";
}

// What show and check print of a B-spline file. After readBSpline, breakpoints holds segments + 1
// values; the coefficients are not kept.
struct BSplineSummary {
  std::string identifier;
  int segments = 0;
  std::vector<double> breakpoints;
};

BSplineSummary readBSpline(const fs::path& path) {
  requireKind(path, FileKind::kBSpline);
  // Must come before the reads below, which test nothing themselves and rely on a file already
  // found whole. No identifier is demanded at this point; check does that later when a PRM file is
  // given.
  checkBSplineFile(path, std::string(), fs::path());
  const std::string text = readInputText(path);
  tcparams::TokenReader in(text);
  BSplineSummary summary;
  in.readString(summary.identifier);
  in.readInteger(summary.segments);
  // The bound is inclusive because n segments have n + 1 ends: a count of 3 reads 4 breakpoints.
  // The reads follow the file's order, identifier, count, breakpoints, and stop before the
  // coefficients.
  for (int i = 0; i <= summary.segments; ++i) {
    float value = 0.0f;
    in.readFloat(value);
    summary.breakpoints.push_back(value);
  }
  return summary;
}

// The B-spline id a PRM file names, or a failure.
std::string prmBSplineId(const fs::path& prm) {
  const PrmDocument document = readPrmDocument(prm, std::nullopt);
  // The id is optional in the document. Without one there is nothing to compare the spline file
  // with, so this is a failure and not a check that quietly passes.
  if (!document.header[3]) failIn(displayPath(prm), 0, "names no ADM B-spline id");
  return *document.header[3];
}

}  // namespace

// Registers the commands and does no file work. The callbacks keep a reference to context, which
// must therefore outlive the parser.
void addFileCommands(CLI::App& app, ToolContext& context) {
  CLI::App* table = app.add_subcommand("table", "The XML ADM parameter table (fly calibration)");
  // Exactly one of the subcommands must follow: "trackercomp table" alone is a parsing error.
  table->require_subcommand(1, 1);
  table->footer("Run 'trackercomp table COMMAND --help' for the options of a command.");
  // Shared ownership because the parser fills the string after this function has returned. Show
  // and check can use the same one, since a run accepts just one of them.
  auto tableFile = std::make_shared<std::string>();
  CLI::App* tableShow = table->add_subcommand("show", "Show every value the fly calibration reads");
  tableShow->footer(
      "The stable-point detector's buffer, window and limits, the points set's warm-up,\n"
      "home aging and positions, the stored points, and the compensation's curve.");
  tableShow->add_option("FILE", *tableFile, "XML ADM parameter table")->type_name("")->required();
  // The callback runs during parsing and only stores the work. Done here directly, a failure to
  // read the table would arise in the middle of parsing rather than as the command's own failure.
  tableShow->callback([tableFile, &context] {
    context.action = [tableFile, &context] { showTable(context.out, *tableFile); };
  });
  CLI::App* tableCheck =
      table->add_subcommand("check", "Check the settings the fly calibration needs");
  tableCheck->footer(
      "Each setting one number, a window no larger than its buffer, stored point lists of\n"
      "one length; exit code 1, with the file line, otherwise.");
  tableCheck->add_option("FILE", *tableFile, "XML ADM parameter table")->type_name("")->required();
  tableCheck->callback([tableFile, &context] {
    context.action = [tableFile, &context] { checkTable(context.out, *tableFile); };
  });

  CLI::App* bspline = app.add_subcommand("bspline", "The ADM B-spline file");
  bspline->require_subcommand(1, 1);
  bspline->footer("Run 'trackercomp bspline COMMAND --help' for the options of a command.");
  auto splineFile = std::make_shared<std::string>();
  CLI::App* splineShow =
      bspline->add_subcommand("show", "Show the identifier, the segments and their breakpoints");
  splineShow->footer("The file: an identifier, a segment count, the breakpoints, 4 coefficients "
                     "per segment.");
  splineShow->add_option("FILE", *splineFile, "ADM B-spline file")->type_name("")->required();
  splineShow->callback([splineFile, &context] {
    context.action = [splineFile, &context] {
      // Reads and checks everything before the first output, as showTable does.
      const BSplineSummary s = readBSpline(*splineFile);
      context.out << displayPath(*splineFile) << "\n";
      context.out << "  identifier " << quotedToken(s.identifier) << ", " << s.segments
                  << " segments\n";
      context.out << "  breakpoints (mm): " << list(s.breakpoints) << "\n";
    };
  });
  CLI::App* splineCheck =
      bspline->add_subcommand("check", "Check that the library uses the whole file");
  splineCheck->footer(
      "The segment count, every breakpoint and coefficient a number, none missing; with --prm,\n"
      "the identifier the PRM file names. Exit code 1, with the file line, otherwise.");
  // Stays empty when --prm is not given, which the action takes as "do not compare the
  // identifier".
  auto prm = std::make_shared<std::string>();
  splineCheck->add_option("FILE", *splineFile, "ADM B-spline file")->type_name("")->required();
  splineCheck->add_option("--prm", *prm, "PRM file whose B-spline id the file must carry")
      ->type_name("FILE");
  splineCheck->callback([splineFile, prm, &context] {
    context.action = [splineFile, prm, &context] {
      // The file's own structure is checked first, so a malformed spline file is reported before
      // the PRM file is even opened.
      const BSplineSummary s = readBSpline(*splineFile);
      if (!prm->empty()) {
        const std::string id = prmBSplineId(*prm);
        // A second pass over the same file, now with the identifier it must carry and the PRM file
        // that names it.
        checkBSplineFile(*splineFile, id, *prm);
      }
      context.out << displayPath(*splineFile) << ": the library uses it whole (" << s.segments
                  << " segments)\n";
    };
  });
}

}  // namespace tctools
