// trackercomp landform show | eval | plot: the ADM's two-dimensional
// compensation surface.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>

#include "tools/commands/app.h"
#include "tools/commands/options.h"
#include "tools/documents/landform_view.h"
#include "tools/io/file_kind.h"
#include "tools/io/files.h"
#include "tools/plot/plot.h"
#include "tools/text/description.h"
#include "tools/text/errors.h"
#include "tools/text/text.h"
#include "trackercomp/landform.h"

namespace tctools {

namespace {

// Counts nx x ny whose surface has exactly `numbers` values after the
// header, for the message about a header that does not fit its data: the
// file holds 2 (nx + 1)(ny + 1) grid values and (nx + 3)(ny + 3)
// coefficients, numbers = ny (3 nx + 5) + 5 nx + 11.
std::string countsThatFit(std::size_t numbers) {
  // The loop runs while a surface with ny = 1 still fits, then checks whether the rest divides
  // evenly into ny. For 43 numbers, nx = 1 leaves 27, which 8 does not divide, and nx = 2 leaves
  // 22 = 2 * 11, so the answer is 2 x 2. The smallest nx wins: 32 numbers fit both 1 x 2 and 2 x
  // 1, and 1 x 2 is named. The result is a hint and not proof of the intended size.
  for (std::size_t nx = 1; 5 * nx + 11 + 3 * nx + 5 <= numbers; ++nx) {
    const std::size_t rest = numbers - 5 * nx - 11;
    if (rest % (3 * nx + 5) == 0) return format(" (%zu x %zu would fit them)", nx, rest / (3 * nx + 5));
  }
  // An empty hint lets the callers append the result to their message without testing it.
  return std::string();
}

}  // namespace

// Checks the text of the file before the library reads it, so that errors can name a line and a
// value. The file is split into blank-separated tokens regardless of line breaks, then the header,
// the readability of the counted values and their number are checked in that order. It returns
// nothing; a file that does not pass ends in failIn.
void checkLandformFile(const fs::path& path) {
  requireKind(path, FileKind::kLandform);
  const std::vector<std::string> lines = readInputLines(path, kLandformLimit);
  // Carries the line number along, since the position in the token list says nothing about where
  // the value stands in the file.
  struct Token {
    std::string text;
    long line;
  };
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (const std::string& token : splitBlanks(lines[i])) {
      // Lines are counted from 1 in messages, while the index starts at 0.
      tokens.push_back({token, static_cast<long>(i) + 1});
    }
  }
  const std::string name = displayPath(path);
  if (tokens.size() < 2) failIn(name, 0, "is not a landform file: it has no 'nx ny' header");
  // Zero passes the parser here so that the check further down can give it a clearer message than
  // "not two counts". The cap also bounds the sizes computed later: 100000 x 100000 needs about
  // 2e10 grid values, which 64 bits hold easily.
  const auto nx = parseInteger(tokens[0].text, 0, 100000);
  const auto ny = parseInteger(tokens[1].text, 0, 100000);
  if (!nx || !ny) {
    failIn(name, tokens[0].line,
           "is not a landform file: the header must be two counts 'nx ny' (found " +
               quotedToken(tokens[0].text + " " + tokens[1].text) + ")");
  }
  if (*nx < 1 || *ny < 1) {
    failIn(name, tokens[0].line,
           format("the header's counts %lld x %lld give a surface without a cell; each must be "
                  "1 or more",
                  *nx, *ny));
  }
  // A grid of nx x ny cells has (nx + 1)(ny + 1) points with two coordinates each. For 2 x 1 that
  // is 2 * 3 * 2 = 12 grid values and 5 * 4 = 20 coefficients, so 34 tokens are needed with the
  // header.
  const std::size_t gridNumbers = 2 * static_cast<std::size_t>(*nx + 1) * (*ny + 1);
  const std::size_t coefficients = static_cast<std::size_t>(*nx + 3) * (*ny + 3);
  const std::size_t needed = 2 + gridNumbers + coefficients;
  // Starts after the two header tokens and stops at the counted values, so surplus text is left to
  // the last check. An unreadable value is reported before a wrong total, because it is the more
  // precise finding.
  for (std::size_t i = 2; i < tokens.size() && i < needed; ++i) {
    if (!parseNumber(tokens[i].text)) {
      // The message counts from 1 within each part. In a 2 x 1 surface, token 2 is grid value 1 of
      // 12 and token 14 is coefficient 1 of 20.
      const bool inGrid = i < 2 + gridNumbers;
      failIn(name, tokens[i].line,
             quotedToken(tokens[i].text) + " is not a number (" +
                 (inGrid ? format("grid value %zu of %zu", i - 1, gridNumbers)
                         : format("coefficient %zu of %zu", i - 1 - gridNumbers, coefficients)) +
                 ")");
    }
  }
  if (tokens.size() < needed) {
    // The header tokens are taken off because countsThatFit expects the number of values after the
    // header. The line reported is that of the last token, where the data stops.
    const std::size_t have = tokens.size() - 2;
    failIn(name, tokens.back().line,
           format("the file ends early: a %lld x %lld surface needs %zu grid values and %zu "
                  "coefficients, the file has %zu numbers after the header%s",
                  *nx, *ny, gridNumbers, coefficients, have, countsThatFit(have).c_str()));
  }
  // The library stops reading after the counted values; more of them mean
  // a header that does not describe the data.
  if (tokens.size() > needed) {
    // tokens[needed] is the first surplus value, so the message points at the place where the
    // header's counts run out.
    failIn(name, tokens[needed].line,
           format("%zu values are left over after the %zu grid values and %zu coefficients of "
                  "a %lld x %lld surface: the header's counts do not match the data%s",
                  tokens.size() - needed, gridNumbers, coefficients, *nx, *ny,
                  countsThatFit(tokens.size() - 2).c_str()));
  }
}

// Returns a surface that is ready to evaluate and owned by the caller. A file that cannot be used
// ends in failIn, so callers do not test for null. lowLimit is an output that the library's load
// fills in. The text check comes first because its messages are more exact than a refused load.
std::unique_ptr<JSplineBLandform> loadLandform(const fs::path& path, float& lowLimit) {
  requireInputFile(path);
  checkLandformFile(path);
  auto surface = std::make_unique<JSplineBLandform>();
  std::wstring wide = widePath(path);
  lowLimit = 0.0f;
  std::vector<ZORVIN::LoadFinding> findings;
  // This load reports success as 1, not as 0.
  if (surface->LoadWithFindings(&wide[0], lowLimit, findings) != 1) {
    // The library reader's own word on where the file stops being one.
    for (const ZORVIN::LoadFinding& f : findings) {
      // The first finding ends the load, so later ones are not shown. The general message below is
      // for a refusal that came without a finding.
      failIn(displayPath(path), f.line, "the library could not load it: " + f.message);
    }
    failIn(displayPath(path), 0, "the library could not load it as a landform surface");
  }
  // Done here, after a successful load, so that the callers can go straight to Zxy without a
  // set-up step of their own.
  surface->SetKnot();
  return surface;
}

// Samples the surface on a regular raster and adds the grid as lines to draw over it. columns and
// rows must be above zero, since the sample positions divide by them, and the grid must not be
// empty, which a surface from loadLandform guarantees with at least one cell each way.
HeatMap landformHeatMap(const JSplineBLandform& surface, const std::string& title, int columns,
                        int rows) {
  HeatMap map;
  map.title = title;
  map.xLabel = "ADM intensity (V)";
  map.yLabel = "ADM distance after the thermal stage (mm)";
  map.valueLabel = "correction z (mm)";
  map.columns = columns;
  map.rows = rows;
  // The whole grid is searched instead of its corners, because its points need not form a
  // rectangle and an extreme can lie on any of them.
  map.xMin = *std::min_element(surface.gridX.begin(), surface.gridX.end());
  map.xMax = *std::max_element(surface.gridX.begin(), surface.gridX.end());
  map.yMin = *std::min_element(surface.gridY.begin(), surface.gridY.end());
  map.yMax = *std::max_element(surface.gridY.begin(), surface.gridY.end());
  map.values.resize(static_cast<std::size_t>(columns) * rows);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      // Samples sit at the middle of each raster cell. With 4 columns over 0 .. 2 V they fall at
      // 0.25, 0.75, 1.25 and 1.75 V. This keeps them off the outer border, and row 0 is the one
      // nearest the smallest distance.
      double p[3] = {map.xMin + (map.xMax - map.xMin) * (c + 0.5) / columns,
                     map.yMin + (map.yMax - map.yMin) * (r + 0.5) / rows, 0.0};
      // Values are stored row after row. Zxy writes its result into p[2] and returns 1 when it
      // finds a cell. Elsewhere NaN marks the sample as having no surface, which a zero would
      // confuse with a correction of zero.
      map.values[static_cast<std::size_t>(r) * columns + c] =
          surface.Zxy(p) == 1 ? p[2] : std::numeric_limits<double>::quiet_NaN();
    }
  }
  // Points outnumber cells by one in each direction, so point (i, j) is at j * (nx + 1) + i. Using
  // nx as the stride would shift each row further than the one before.
  const int pointsPerRow = surface.nx + 1;
  for (int j = 0; j <= surface.ny; ++j) {
    std::vector<std::pair<double, double>> line;
    for (int i = 0; i <= surface.nx; ++i) {
      line.emplace_back(surface.gridX[j * pointsPerRow + i], surface.gridY[j * pointsPerRow + i]);
    }
    map.overlay.push_back(line);
  }
  // The same points again, now joined along the other direction. Together the two loops give ny +
  // 1 lines along the rows and nx + 1 across them.
  for (int i = 0; i <= surface.nx; ++i) {
    std::vector<std::pair<double, double>> line;
    for (int j = 0; j <= surface.ny; ++j) {
      line.emplace_back(surface.gridX[j * pointsPerRow + i], surface.gridY[j * pointsPerRow + i]);
    }
    map.overlay.push_back(line);
  }
  return map;
}

namespace {

// Loads the surface, measures it and then builds one description from which either the text or the
// JSON is rendered. Both forms therefore show the same figures.
void showLandform(std::ostream& out, const fs::path& path, bool json) {
  float lowLimit = 0.0f;
  const std::unique_ptr<JSplineBLandform> s = loadLandform(path, lowLimit);
  // These are iterators into the surface's own vectors, so s must stay alive and its grid
  // unchanged until they are read further down.
  const auto [xLow, xHigh] = std::minmax_element(s->gridX.begin(), s->gridX.end());
  const auto [yLow, yHigh] = std::minmax_element(s->gridY.begin(), s->gridY.end());
  const auto [cLow, cHigh] = std::minmax_element(s->coefs.begin(), s->coefs.end());
  // The surface at the centre of every cell: the range it corrects, and
  // cells the evaluation cannot find (clockwise or folded cells).
  int found = 0;
  int cells = 0;
  double zLow = 0.0;
  double zHigh = 0.0;
  const int columns = s->nx + 1;
  for (int j = 0; j < s->ny; ++j) {
    for (int i = 0; i < s->nx; ++i) {
      ++cells;
      // The centre is the mean of the cell's four corners. With nx = 2 there are 3 points a row,
      // so cell (0, 0) uses points 0, 1, 3 and 4.
      double p[3] = {0.25 * (s->gridX[j * columns + i] + s->gridX[j * columns + i + 1] +
                             s->gridX[(j + 1) * columns + i] + s->gridX[(j + 1) * columns + i + 1]),
                     0.25 * (s->gridY[j * columns + i] + s->gridY[j * columns + i + 1] +
                             s->gridY[(j + 1) * columns + i] + s->gridY[(j + 1) * columns + i + 1]),
                     0.0};
      // A cell that is not found still counts in cells, and the difference between the two
      // counters drives the warning below.
      if (s->Zxy(p) != 1) continue;
      // The first centre that is found seeds both bounds. Without that, a surface whose
      // corrections are all positive would report a lower end of 0.
      if (found == 0 || p[2] < zLow) zLow = p[2];
      if (found == 0 || p[2] > zHigh) zHigh = p[2];
      ++found;
    }
  }
  Description shown;
  Entry& file = shown.string("file", path.u8string()).shownAs(displayPath(path));
  shown.line("%s", {file});
  // Entries are created first and placed into text lines afterwards, so a line can use them in an
  // order that suits reading, and one line can combine several of them.
  Entry& nx = shown.integer("nx", s->nx);
  Entry& ny = shown.integer("ny", s->ny);
  Entry& coefficients = shown.integer("coefficients", static_cast<long long>(s->coefs.size()));
  // Two ranges a line: "low .. high".
  const auto range = [&shown](const char* key, double low, double high) -> Entry& {
    Entry& pair = shown.list(key).separatedBy(" .. ");
    pair.number(low);
    pair.number(high);
    return pair;
  };
  Entry& intensity = range("intensityV", *xLow, *xHigh);
  Entry& distance = range("distanceMm", *yLow, *yHigh);
  Entry& limit = shown.number("intensityLowLimitV", lowLimit);
  Entry& coefficientRange = range("coefficientRange", *cLow, *cHigh);
  // With no centre found there is no range to give, so the entry is null and its text is "none". A
  // pair of zeros would look like a measured result.
  Entry& correction =
      found > 0 ? range("correctionMm", zLow, zHigh) : shown.null("correctionMm").shownAs("none");
  // Shows points and not cells: a grid of 2 x 1 cells is printed as 3 x 2 points.
  Entry& points = shown.list("points").separatedBy(" x ");
  points.integer(s->nx + 1);
  points.integer(s->ny + 1);
  Entry& rows = shown.list("rows");
  Entry& cellCount = shown.integer("cells", cells);
  Entry& cellsFound = shown.integer("cellsFound", found);
  shown.line("  grid: %d x %d cells (%d points), %zu coefficients", {nx, ny, points, coefficients});
  shown.line("  intensity (x): %.6g V", {intensity});
  shown.line("  distance (y):  %.6g mm", {distance});
  shown.line("  mapping intensity low limit (largest first x of a row): %.6g V", {limit});
  shown.line("  coefficients: %.6g", {coefficientRange});
  // The format has to follow the kind of entry made above: numbers take %.6g, the "none" text
  // takes %s. Both choices test found > 0 and must change together.
  shown.line(found > 0 ? "  correction at the cell centres: %.6g mm (found at %d of %d)"
                       : "  correction at the cell centres: %s (found at %d of %d)",
             {correction, cellsFound, cellCount});
  if (found < cells) {
    shown.line(format("  warning: %d of %d cell centres are not found by the evaluation (cells "
                      "must run counterclockwise in intensity and distance)",
                      cells - found, cells));
  }
  shown.line("  rows (first point .. last point):");
  // There is one more row of points than of cells, hence the <= in the condition. The last point
  // of row j is at j * columns + nx.
  for (int j = 0; j <= s->ny; ++j) {
    Entry& row = rows.group();
    // The separator carries the unit of the first number and the line's format that of the second,
    // so a point reads "1.2 V, 20000 mm".
    Entry& first = row.list("first").separatedBy(" V, ");
    first.number(s->gridX[j * columns]);
    first.number(s->gridY[j * columns]);
    Entry& last = row.list("last").separatedBy(" V, ");
    last.number(s->gridX[j * columns + s->nx]);
    last.number(s->gridY[j * columns + s->nx]);
    shown.line(format("    %3d", j) + "  (%.6g mm) .. (%.6g mm)", {first, last});
  }
  out << shown.render(json);
}

}  // namespace

// Declares the three commands. Their callbacks check what the parser cannot and store the work in
// context.action. The option objects are shared pointers captured by value, because the action
// runs after this function has returned.
void addLandformCommands(CLI::App& app, ToolContext& context) {
  CLI::App* landform =
      app.add_subcommand("landform", "The ADM's landform surface over intensity and distance");
  landform->require_subcommand(1, 1);
  landform->footer("Run 'trackercomp landform COMMAND --help' for the options of a command.");

  auto showFile = std::make_shared<std::filesystem::path>();
  auto showJson = std::make_shared<bool>(false);
  CLI::App* show =
      landform->add_subcommand("show", "Print the grid, its ranges and the mapping low limit");
  show->footer(
      "The grid's size and ranges (x: ADM intensity in V, y: ADM distance in mm), the\n"
      "mapping low limit, the coefficients, the correction at the cell centres, and each\n"
      "grid row's first and last point. Cells the evaluation cannot find are reported.");
  addPathOption(*show, "FILE", *showFile, "landform file")->type_name("")->required();
  show->add_flag("--json", *showJson, "Print JSON instead of text");
  show->callback([showFile, showJson, &context] {
    context.action = [showFile, showJson, &context] {
      showLandform(context.out, *showFile, *showJson);
    };
  });

  struct EvalOptions {
    std::filesystem::path file;
    // A flat list in which even positions are intensities and odd positions the distances that
    // belong to them.
    std::vector<double> points;
  };
  auto eval = std::make_shared<EvalOptions>();
  CLI::App* evalCommand = landform->add_subcommand(
      "eval", "The correction z at points: eval FILE INTENSITY DISTANCE [...]");
  evalCommand->footer(
      "Prints a tab-separated table: intensity_v, distance_mm and z_mm, the correction in mm\n"
      "at each point, or 'off-grid' where the surface has no cell.\n"
      "Example: trackercomp landform eval landform.dat 1.2 20000 0.5 45000");
  addPathOption(*evalCommand, "FILE", eval->file, "landform file")->type_name("")->required();
  evalCommand->add_option("POINTS", eval->points, "intensity (V) and distance (mm) pairs")
      ->type_name("NUMBER")
      ->check(finiteNumber())
      ->required();
  evalCommand->callback([eval, &context] {
    // An odd count means that some point lacks its distance. It is refused while parsing, before a
    // file is read or a table header printed.
    if (eval->points.size() % 2 != 0) {
      throw CLI::ValidationError("POINTS", "give the points as pairs: intensity distance");
    }
    context.action = [eval, &context] {
      float lowLimit = 0.0f;
      const std::unique_ptr<JSplineBLandform> surface = loadLandform(eval->file, lowLimit);
      context.out << "intensity_v\tdistance_mm\tz_mm\n";
      // Takes two numbers at a time. A point outside the surface gets "off-grid" in the third
      // column instead of failing, so the output keeps one row per point in the order given.
      for (std::size_t i = 0; i + 1 < eval->points.size(); i += 2) {
        double p[3] = {eval->points[i], eval->points[i + 1], 0.0};
        const bool on = surface->Zxy(p) == 1;
        context.out << format("%.9g\t%.9g\t", p[0], p[1])
                    << (on ? format("%.9f", p[2]) : std::string("off-grid")) << "\n";
      }
    };
  });

  struct PlotOptions {
    std::filesystem::path file;
    std::filesystem::path png;
    std::filesystem::path svg;
    // Samples across the intensity range. The number across the distance range is derived from it
    // when the plot is made.
    int columns = 320;
  };
  auto plot = std::make_shared<PlotOptions>();
  CLI::App* plotCommand =
      landform->add_subcommand("plot", "Draw the surface as a heat map with its grid");
  plotCommand->footer(
      "The correction z (mm) as colours over ADM intensity (V) and distance (mm), with the\n"
      "grid drawn over it; white where the surface has no cell. The option chooses the\n"
      "format: --png writes PNG, --svg SVG, and each name must end in its option's .png or\n"
      ".svg. Plots go to files only, not to the standard output.");
  addPathOption(*plotCommand, "FILE", plot->file, "landform file")->type_name("")->required();
  addPathOption(*plotCommand, "--png", plot->png, pngOptionHelp("PNG file to write"))
      ->type_name("FILE");
  addPathOption(*plotCommand, "--svg", plot->svg, "SVG file to write")->type_name("FILE");
  plotCommand->add_option("--resolution", plot->columns, "Samples across the intensity range")
      ->check(CLI::Range(10, 2000))
      ->capture_default_str();
  plotCommand->callback([plot, &context] {
    // Neither option is required by itself, so the parser lets a call without any output through.
    // It is stopped here.
    if (plot->png.empty() && plot->svg.empty()) {
      throw CLI::RequiredError("give --png FILE, --svg FILE or both");
    }
    context.action = [plot, &context] {
      const std::vector<fs::path> targets = plotTargets(plot->png, plot->svg);
      // Keeps a plot from overwriting the landform file or the other plot, and is checked before
      // the surface is loaded.
      requireSeparateOutputs({{"FILE", plot->file}}, {{"--png", plot->png}, {"--svg", plot->svg}});
      float lowLimit = 0.0f;
      const std::unique_ptr<JSplineBLandform> surface = loadLandform(plot->file, lowLimit);
      // Gives a 4 to 3 raster with at least 10 rows. 320 columns make 240 rows, while the smallest
      // allowed 10 columns would make 7 and are raised to 10.
      const int rows = std::max(10, plot->columns * 3 / 4);
      renderHeatMap(
          landformHeatMap(*surface, "Landform " + fs::path(plot->file).filename().u8string(),
                          plot->columns, rows),
          targets);
      for (const fs::path& target : targets) context.out << "wrote " << displayPath(target) << "\n";
    };
  });
}

}  // namespace tctools
