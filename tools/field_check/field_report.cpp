/*
 * Builds the whole HTML page of a field check as one string. fieldReportHtml counts the failures,
 * writes the head and the verdict, then appends the sections in a fixed order; each section
 * function reads the FieldReport and returns a closed piece of HTML. The two plots map data to
 * picture coordinates with small lambdas over a PlotFrame. Text taken from the report passes
 * through htmlText, directly or by way of row, before it enters the markup. Errors and limits
 * arrive in millimetres and are multiplied by 1000 to be shown in micrometres.
 */
#include "tools/field_check/field_report.h"

#include <algorithm>
#include <cmath>

#include "tools/text/text.h"

namespace tctools {

namespace {

// Marks and legend both take their colours from these constants, so a change here keeps the two in
// agreement.
constexpr const char* kBeforeColour = "#c0392b";
constexpr const char* kAfterColour = "#1f5fa8";
constexpr const char* kMpeColour = "#6b6b6b";

// Goes into the style element as it stands. The class names l, pass, fail, verdict, sub and note
// are written out in the functions below, so renaming one means changing both places.
const char* const kStyle =
    "body{font-family:'DejaVu Sans',Arial,sans-serif;color:#1d1d1d;margin:28px auto;"
    "max-width:960px;padding:0 16px;font-size:14px;line-height:1.4}"
    "h1{font-size:24px;margin:0 0 4px}h2{font-size:17px;margin:26px 0 8px;"
    "border-bottom:2px solid #d5d9de;padding-bottom:3px}"
    ".sub{color:#555;margin:0 0 12px}"
    "table{border-collapse:collapse;margin:6px 0 10px}"
    "th,td{border:1px solid #c4c9cf;padding:4px 9px;text-align:right;"
    "font-variant-numeric:tabular-nums}"
    "th{background:#eef1f4;font-weight:600}td.l,th.l{text-align:left}"
    ".pass{color:#17692d;font-weight:700}.fail{color:#b00020;font-weight:700}"
    ".verdict{font-size:16px;padding:8px 12px;border-radius:4px;display:inline-block}"
    ".verdict.pass{background:#e3f4e7}.verdict.fail{background:#fbe4e7}"
    ".note{color:#555;font-size:12px}"
    "svg{display:block;margin:6px 0}svg text{font-family:'DejaVu Sans',Arial,sans-serif}"
    "section{break-inside:avoid}"
    "@page{size:A4;margin:14mm}@media print{body{margin:0;max-width:none}}";

// The result is already escaped, so it can be joined straight into markup; passing it through
// htmlText again would escape it twice.
std::string number(const char* fmt, double value) { return htmlText(format(fmt, value)); }

// A decade axis: the powers of ten around the positive values.
struct LogRange {
  // Both ends are whole numbers with high above low; the plot divides by their difference and
  // steps through them one decade at a time.
  double low;   // log10 of the lowest decade
  double high;  // log10 of the highest
};

// Widens the span of the values outwards to whole decades. For 3 and 250 the logarithms are about
// 0.48 and 2.40, so the range becomes 0 to 3, which is 1 to 1000.
LogRange logRange(const std::vector<double>& values) {
  double low = 0.0, high = 0.0;
  bool any = false;
  for (double v : values) {
    // Zero, negative, infinite and NaN values have no place on a logarithmic axis and must not
    // shift its ends. The negated test also catches NaN.
    if (!(v > 0.0) || !std::isfinite(v)) continue;
    const double l = std::log10(v);
    low = any ? std::min(low, l) : l;
    high = any ? std::max(high, l) : l;
    any = true;
  }
  // With nothing to plot the axis still needs a height, so it covers one decade, 1 to 10.
  if (!any) return {0.0, 1.0};
  LogRange range{std::floor(low), std::ceil(high)};
  // When every value is the same exact power of ten, floor and ceil meet: for 10 alone both give
  // 1. The extra decade keeps the division in the plot away from zero.
  if (range.high <= range.low) range.high = range.low + 1.0;
  return range;
}

std::string decadeLabel(double exponent) {
  // Micrometres up to a millimetre, then millimetres: short enough for the
  // margin, as a person writes them.
  const double value = std::pow(10.0, exponent);
  // An exponent of 3 becomes "1 mm", 2 becomes "100 µm" and -1 becomes "0.1 µm".
  if (value >= 1000.0) return format("%.0f mm", value / 1000.0);
  if (value >= 1.0) return format("%.0f µm", value);
  return format("%g µm", value);
}

// The frame of a plot: the picture's size and the margins around the area
// the data is drawn in.
struct PlotFrame {
  // The plots fill these by position, so the order of the members matters: size first, then the
  // left, right, top and bottom margins.
  double width, height, left, right, top, bottom;
  double plotWidth() const { return width - left - right; }
  double plotHeight() const { return height - top - bottom; }
};

// The picture's opening tag and the plot area's background.
std::string svgStart(const PlotFrame& f, const char* label) {
  // The label enters the attribute unescaped, so callers must pass plain text without quotes or
  // markup. The svg element stays open; each plot appends the closing tag itself.
  return format(
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
             "viewBox=\"0 0 %.0f %.0f\" role=\"img\" aria-label=\"%s\">\n",
             f.width, f.height, f.width, f.height, label) +
         format("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#fbfbfc\" "
                "stroke=\"#9aa1a9\"/>\n",
                f.left, f.top, f.plotWidth(), f.plotHeight());
}

// The axes' titles: below the plot area and turned along its left side.
std::string axisTitles(const PlotFrame& f, const char* x, const char* y) {
  // The left title is turned about its own anchor point (16, middle), so it stays centred on the
  // plot area's height after the rotation.
  const double middle = f.top + f.plotHeight() / 2.0;
  return format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\" text-anchor=\"middle\">%s</text>\n",
                f.left + f.plotWidth() / 2.0, f.height - 11.0, x) +
         format("<text x=\"16\" y=\"%.1f\" font-size=\"12\" text-anchor=\"middle\" "
                "transform=\"rotate(-90 16 %.1f)\">%s</text>\n",
                middle, middle, y);
}

// Two-face errors per target, before and after, on a decade axis in µm
// (the errors fall by one or two orders: a linear axis would flatten the
// "after" points on its floor).
std::string twoFacePlot(const FieldReport& report) {
  const std::vector<SurveyTarget>& targets = report.targets;
  // Leaves a plot area of 800 by 242: 900 - 80 - 20 across and 330 - 34 - 54 down. The top margin
  // of 34 holds the legend, the bottom one the target numbers and the axis title.
  const PlotFrame frame{900.0, 330.0, 80.0, 20.0, 34.0, 54.0};
  const double left = frame.left, top = frame.top;
  const double plotWidth = frame.plotWidth(), plotHeight = frame.plotHeight();
  std::vector<double> all;
  for (const SurveyTarget& t : targets) {
    all.push_back(t.beforeMm * 1000.0);
    all.push_back(t.afterMm * 1000.0);
    // The limits take part in the range so that their marks fall inside the axis instead of being
    // clamped to its edge.
    if (report.mpe) all.push_back(report.mpe->atMm(t.distanceMm) * 1000.0);
  }
  const LogRange range = logRange(all);
  // Maps micrometres to a height in the picture, where y grows downwards. On a range of 0 to 3,
  // 100 µm has logarithm 2 and lands at 34 + 242 · (3 - 2) / 3, about 114.7. An error of zero has
  // no logarithm and is put on the floor of the plot.
  const auto y = [&](double um) {
    const double l = um > 0.0 ? std::log10(um) : range.low;
    const double clamped = std::max(range.low, std::min(range.high, l));
    return top + plotHeight * (range.high - clamped) / (range.high - range.low);
  };
  // An empty survey counts as one slot, which keeps the division for step from dividing by zero.
  const std::size_t n = std::max<std::size_t>(targets.size(), 1);
  const double step = plotWidth / static_cast<double>(n);
  // Each target is centred in its own slot, by its index and not its number. With 100 targets a
  // slot is 8 wide and the first one sits at 84.
  const auto x = [&](std::size_t i) { return left + step * (static_cast<double>(i) + 0.5); };

  std::string svg = svgStart(frame, "two-face error per target");
  // The half decade of slack makes sure that the line at the top of the range is drawn, without
  // reaching the next decade.
  for (double e = range.low; e <= range.high + 0.5; e += 1.0) {
    const double gy = y(std::pow(10.0, e));
    svg += format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#dde1e5\"/>\n",
                  left, gy, left + plotWidth, gy);
    svg += format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\" text-anchor=\"end\">%s</text>\n",
                  left - 6.0, gy + 4.0, htmlText(decadeLabel(e)).c_str());
  }
  // Every target's number when they fit, else every k-th.
  const std::size_t labelEvery = std::max<std::size_t>(1, static_cast<std::size_t>(24.0 / step));
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const double tx = x(i);
    if (report.mpe) {
      const double my = y(report.mpe->atMm(targets[i].distanceMm) * 1000.0);
      // The mark spans 0.8 of a slot, so the limits of neighbouring targets stay apart and read as
      // one mark per target.
      svg += format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
                    "stroke-width=\"2\"/>\n",
                    tx - step * 0.4, my, tx + step * 0.4, my, kMpeColour);
    }
    const double by = y(targets[i].beforeMm * 1000.0);
    const double ay = y(targets[i].afterMm * 1000.0);
    // The joining line is drawn before the two markers so that they lie on top of it.
    svg += format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#b8bec5\"/>\n",
                  tx, by, tx, ay);
    svg += format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4\" fill=\"%s\"/>\n", tx, by, kBeforeColour);
    // A rect is placed by its corner, so half of its side of 7 is taken off to centre it on the
    // point.
    svg += format("<rect x=\"%.1f\" y=\"%.1f\" width=\"7\" height=\"7\" fill=\"%s\"/>\n",
                  tx - 3.5, ay - 3.5, kAfterColour);
    // The spacing is 24 / step rounded down: 100 targets give a step of 8, so the targets at index
    // 0, 3, 6 and so on are numbered. Points are drawn for the others too; only their numbers are
    // left out.
    if (i % labelEvery == 0) {
      svg += format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"10\" text-anchor=\"middle\">%d</text>\n",
                    tx, top + plotHeight + 14.0, targets[i].target);
    }
  }
  svg += axisTitles(frame, "target", "two-face error (logarithmic)");
  // The legend above the plot.
  double lx = left;
  const double ly = 16.0;
  svg += format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4\" fill=\"%s\"/>", lx + 4.0, ly, kBeforeColour);
  svg += format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">before (the file's values)</text>\n",
                lx + 14.0, ly + 4.0);
  // The shifts of 210 and 230 are fixed widths for the legend text before them; a longer text
  // needs a larger shift, or the next entry runs into it.
  lx += 210.0;
  svg += format("<rect x=\"%.1f\" y=\"%.1f\" width=\"7\" height=\"7\" fill=\"%s\"/>", lx, ly - 3.5,
                kAfterColour);
  svg += format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">after (the estimate in place)</text>\n",
                lx + 14.0, ly + 4.0);
  if (report.mpe) {
    lx += 230.0;
    svg += format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
                  "stroke-width=\"2\"/>",
                  lx, ly, lx + 14.0, ly, kMpeColour);
    svg += format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">maximum permissible error</text>\n",
                  lx + 20.0, ly + 4.0);
  }
  return svg + "</svg>\n";
}

// The targets by distance and elevation, each with its number.
std::string layoutPlot(const FieldReport& report) {
  const PlotFrame frame{900.0, 340.0, 80.0, 20.0, 16.0, 50.0};
  const double left = frame.left, top = frame.top;
  const double plotWidth = frame.plotWidth(), plotHeight = frame.plotHeight();
  // These starting values keep the horizon in the picture and the distance axis at least 5 m long,
  // even for an empty or very close survey.
  double farM = 5.0, lowDeg = 0.0, highDeg = 0.0;
  for (const SurveyTarget& t : report.targets) {
    farM = std::max(farM, t.distanceMm / 1000.0);
    lowDeg = std::min(lowDeg, t.elevationDeg);
    highDeg = std::max(highDeg, t.elevationDeg);
  }
  // The ends move outwards to full grid steps, 5 m and 10 degrees: 12.3 m gives 15, and elevations
  // from -3 to 34 give -10 to 40.
  farM = std::ceil(farM / 5.0) * 5.0;
  lowDeg = std::floor(lowDeg / 10.0) * 10.0;
  // When no target lies off the horizon both ends would be 0; the floor of 10 degrees above lowDeg
  // keeps the height scale from dividing by zero.
  highDeg = std::max(lowDeg + 10.0, std::ceil(highDeg / 10.0) * 10.0);
  // Distance runs from the left edge: with farM at 20, a target at 10 m sits at 80 + 800 · 10 / 20
  // = 480.
  const auto x = [&](double m) { return left + plotWidth * m / farM; };
  const auto y = [&](double deg) {
    return top + plotHeight * (highDeg - deg) / (highDeg - lowDeg);
  };
  std::string svg = svgStart(frame, "survey layout");
  for (double m = 0.0; m <= farM + 1e-9; m += 5.0) {
    svg += format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#dde1e5\"/>\n",
                  x(m), top, x(m), top + plotHeight);
    svg += format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\" text-anchor=\"middle\">%.0f</text>\n",
                  x(m), top + plotHeight + 15.0, m);
  }
  // lowDeg is a multiple of 10, so the steps hit 0 exactly and the horizon gets its darker line.
  for (double d = lowDeg; d <= highDeg + 1e-9; d += 10.0) {
    svg += format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\"/>\n", left,
                  y(d), left + plotWidth, y(d), d == 0.0 ? "#9aa1a9" : "#dde1e5");
    svg += format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\" text-anchor=\"end\">%.0f°</text>\n",
                  left - 6.0, y(d) + 4.0, d);
  }
  // The tracker is the origin of both scales, at distance 0 on the horizon; the starting values
  // above keep that point on the plot.
  svg += format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"5\" fill=\"none\" stroke=\"#1d1d1d\"/>"
                "<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\">tracker</text>\n",
                x(0.0), y(0.0), x(0.0) + 8.0, y(0.0) - 6.0);
  for (const SurveyTarget& t : report.targets) {
    const double px = x(t.distanceMm / 1000.0), py = y(t.elevationDeg);
    svg += format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4.5\" fill=\"%s\"/>", px, py, kAfterColour);
    svg += format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"10\">%d</text>\n", px + 6.0, py - 5.0,
                  t.target);
  }
  svg += axisTitles(frame, "distance (m)", "elevation");
  return svg + "</svg>\n";
}

// Escapes both cells, so callers pass plain text; markup in a value would show up as text.
std::string row(const std::string& label, const std::string& value) {
  return "<tr><th class=\"l\">" + htmlText(label) + "</th><td class=\"l\">" + htmlText(value) +
         "</td></tr>\n";
}

std::string trackerSection(const FieldReport& r) {
  std::string html = "<section><h2>Tracker and files</h2>\n<table>\n";
  html += row("Tracker (device number)", r.device.empty() ? "not named in the PRM file" : r.device);
  html += row("PRM file", r.prm);
  html += row("B-spline file", r.bspline.empty() ? "none" : r.bspline);
  html += row("Survey file", r.survey);
  html += row("Survey", format("%zu observations of %zu targets in both faces", r.observations,
                               r.targets.size()));
  html += row("Reading uncertainties",
              format("%g arcsec per angle, %g mm per distance (k = 1)",
                     r.options.angleSigmaArcsec, r.options.distanceSigmaMm));
  html += row("Solved", format("in %d iterations", r.result.iterations));
  // The solver's message gets a row only when there is one, so a plain solution shows no empty
  // note.
  if (!r.result.message.empty()) html += row("Note", r.result.message);
  html += row("Report made", r.generated);
  return html + "</table>\n</section>\n";
}

std::string valuesSection(const FieldReport& r) {
  std::string html =
      "<section><h2>The six values</h2>\n<table>\n<tr><th class=\"l\">value</th><th>unit</th>"
      "<th>in the file</th><th>estimate</th><th>standard uncertainty (k&nbsp;=&nbsp;1)</th>"
      "<th>change</th></tr>\n";
  // One index k picks the label, the unit, the file's value, the estimate and its uncertainty, so
  // all these arrays must share the order of kRztValueInfo.
  for (int k = 0; k < kRztValues; ++k) {
    const double estimate = r.result.rzt[k];
    html += "<tr><td class=\"l\">" + htmlText(rztLabel(k)) + "</td><td>" +
            kRztValueInfo[k].unit + "</td><td>" + htmlText(rztNumber(k, r.fileRzt[k])) +
            "</td><td><b>" + htmlText(rztNumber(k, estimate)) + "</b></td><td>" +
            htmlText(rztNumber(k, r.result.uncertainty[k])) + "</td><td>" +
            htmlText(rztNumber(k, estimate - static_cast<double>(r.fileRzt[k]), true)) +
            "</td></tr>\n";
  }
  html += "</table>\n<p class=\"note\">The values in the order and units the volumetric-check "
          "update takes them. Standard uncertainties by the law of propagation of uncertainty "
          "for the weighted least-squares estimate, from the reading uncertainties above; the "
          "expanded uncertainty at about 95&nbsp;% is twice the standard uncertainty.</p>\n";
  html += "<h3>Correlations of the estimate</h3>\n<table>\n<tr><th></th>";
  for (int k = 0; k < kRztValues; ++k) html += "<th>" + htmlText(rztLabel(k)) + "</th>";
  html += "</tr>\n";
  for (int i = 0; i < kRztValues; ++i) {
    html += "<tr><th class=\"l\">" + htmlText(rztLabel(i)) + "</th>";
    for (int j = 0; j < kRztValues; ++j) {
      // The matrix is stored flat, row by row: row 1, column 2 is element 1 · 6 + 2 = 8.
      const double c = r.result.correlation[i * kRztValues + j];
      // Shaded by strength: strong correlations are what a survey's layout
      // leaves weakly separated.
      const double strength = std::min(1.0, std::abs(c));
      // The stronger the correlation, the lower the two faded channels: 0.5 gives 195 and so
      // #c3c3ff, -1 gives 135 and so #ff8787. Positive cells turn blue and negative ones red,
      // while the diagonal stays grey because it says nothing about the survey.
      const int fade = static_cast<int>(255.0 - 120.0 * strength);
      const std::string colour = i == j     ? std::string("#eef1f4")
                                 : c >= 0.0 ? format("#%02x%02xff", fade, fade)
                                            : format("#ff%02x%02x", fade, fade);
      html += "<td style=\"background:" + colour + "\">" + htmlText(correlationText(c)) + "</td>";
    }
    html += "</tr>\n";
  }
  return html + "</table>\n</section>\n";
}

std::string twoFaceSection(const FieldReport& r) {
  std::string html = "<section><h2>Two-face error per target</h2>\n";
  html += twoFacePlot(r);
  // The rms values come from the solver's own lists and not from r.targets, whose length gives
  // only the count in the sentence.
  html += format("<p>Two-face rms over %zu targets: <b>%s µm</b> before, <b>%s µm</b> after the "
                 "estimate.</p>\n",
                 r.targets.size(), number("%.1f", rms(r.result.twoFaceBeforeMm) * 1000.0).c_str(),
                 number("%.1f", rms(r.result.twoFaceAfterMm) * 1000.0).c_str());
  html += "<p class=\"note\">The two-face error of a target is the distance between the points "
          "its front-face and back-face readings give; \"before\" with the PRM file's values, "
          "\"after\" with the estimate in their place.</p>\n";
  return html + "</section>\n";
}

std::string layoutSection(const FieldReport& r) {
  return "<section><h2>Survey layout</h2>\n" + layoutPlot(r) +
         "<p class=\"note\">Each target at its distance from the tracker and its elevation above "
         "the horizontal (front face).</p>\n</section>\n";
}

// Must be called only when r.mpe is set, since it is read without a check. The failure count is
// handed in so that this section and the verdict at the top show the same number.
std::string mpeSection(const FieldReport& r, int failures) {
  const MaxPermissibleError& mpe = *r.mpe;
  std::string html = "<section><h2>Maximum permissible error</h2>\n";
  html += "<p>MPE = " + number("%g", mpe.constantUm) + " µm + " + number("%g", mpe.perMetreUm) +
          " µm/m · L, judged on each target's two-face error with the estimate in place "
          "(L: the target's distance).</p>\n";
  html += "<table>\n<tr><th>target</th><th>L (m)</th><th>MPE (µm)</th><th>before (µm)</th>"
          "<th>after (µm)</th><th>result</th></tr>\n";
  for (const SurveyTarget& t : r.targets) {
    // The limit is in millimetres, like the errors. An MPE of 10 µm + 5 µm/m at 20 m gives 110 µm,
    // held here as 0.11.
    const double limit = mpe.atMm(t.distanceMm);
    // The same comparison as in countFailures, so the FAIL rows add up to the count below the
    // table. A NaN error fails here as well.
    const bool pass = t.afterMm <= limit;
    html += format("<tr><td>%d</td><td>%s</td><td>%s</td><td>%s</td><td>%s</td>", t.target,
                   number("%.3f", t.distanceMm / 1000.0).c_str(),
                   number("%.1f", limit * 1000.0).c_str(),
                   number("%.1f", t.beforeMm * 1000.0).c_str(),
                   number("%.1f", t.afterMm * 1000.0).c_str());
    html += pass ? "<td class=\"pass\">pass</td></tr>\n" : "<td class=\"fail\">FAIL</td></tr>\n";
  }
  html += "</table>\n";
  html += format("<p><b>%d of %zu targets</b> exceed the maximum permissible error.</p>\n",
                 failures, r.targets.size());
  return html + "</section>\n";
}

}  // namespace

// Works byte by byte in a single pass, so the ampersands it adds are not escaped again and the
// bytes of a UTF-8 character pass through unchanged. A single quote is left alone, so attributes
// holding this text need double quotes.
std::string htmlText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string fieldReportHtml(const FieldReport& r) {
  // Counted once for both the verdict and the table; without an MPE the 0 is not shown anywhere.
  const int failures = r.mpe ? countFailures(r.targets, *r.mpe) : 0;
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // The title falls back on the PRM file's name when the device number is empty.
  html += "<title>" + htmlText("Two-face field check of " + (r.device.empty() ? r.prm : r.device)) +
          "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
  html += "<h1>Two-face field check</h1>\n";
  html += "<p class=\"sub\">The six volumetric-check values of the tracker, found from a "
          "survey of targets measured in both faces.</p>\n";
  if (r.mpe) {
    html += failures == 0
                ? format("<p class=\"verdict pass\">PASS: all %zu targets within the maximum "
                         "permissible error</p>\n",
                         r.targets.size())
                : format("<p class=\"verdict fail\">FAIL: %d of %zu targets exceed the maximum "
                         "permissible error</p>\n",
                         failures, r.targets.size());
  }
  html += trackerSection(r);
  html += valuesSection(r);
  html += twoFaceSection(r);
  html += layoutSection(r);
  // The check is needed because mpeSection reads the MPE without testing for it.
  if (r.mpe) html += mpeSection(r, failures);
  return html + "</body>\n</html>\n";
}

}  // namespace tctools
