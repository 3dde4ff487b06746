// trackercomp prm check | diff: a PRM file against its layout and what the
// library finds, and two PRM files against each other.
#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <sstream>

#include "tools/documents/prm_document.h"
#include "tools/io/files.h"
#include "tools/session/session.h"
#include "tools/text/errors.h"
#include "tools/text/text.h"
#include "trackercomp/parameter_indexes.h"
#include "trackercomp/prm_format.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

#include "tools/commands/internal/prm_compare.h"

namespace tctools {

using ZORVIN::CPrmManager;
using ZORVIN::prmTableName;

namespace {

// ---- check --------------------------------------------------------------------

// One finding as check shows it: the library's (its readers name the
// line and the value) and the tool's own notes on the layout.
struct Finding {
  long line;
  const char* kind;  // ZORVIN::kFindingError, kFindingRepair or kFindingNote
  std::string text;
};

const char* levelTailName(std::size_t k) {
  static const char* const names[5] = {"limit 1", "limit 2", "scale", "level parameter 1",
                                       "level parameter 2"};
  return k < 5 ? names[k] : "tail value";
}

bool sameFloat(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

std::string valueText(const PrmValue& v) {
  if (v.value) return format("%.9g", static_cast<double>(*v.value));
  return v.text.empty() ? std::string("(end of file)") : quotedToken(v.text);
}

class Checker {
 public:
  Checker(const PrmDocument& doc, std::vector<Finding>& findings) : doc_(doc), out_(findings) {}

  void add(long line, const char* kind, const std::string& text) {
    out_.push_back({line, kind, text});
  }

  void layout() {
    int reported = 0;
    int total = 0;
    long previousLast = 0;
    for (int n = ZORVIN::kPrmFirstFixedLine; n <= ZORVIN::kPrmLastFixedLine; ++n) {
      const auto& values = doc_.fixed[n];
      if (values.empty() || !values.front().value || !values.back().value) continue;
      const long first = values.front().line;
      const long last = values.back().line;
      const bool split = first != last;
      const bool joined = n > 1 && first == previousLast;
      previousLast = last;
      if (!split && !joined) continue;
      ++total;
      if (reported++ < 3) {
        add(first, ZORVIN::kFindingNote,
            format("line %d (%s) %s; the reader does not mind, a rewrite writes the usual layout",
                   n, ZORVIN::prmLineMeaning(n).c_str(),
                   split ? "is spread over several file lines"
                         : "shares a file line with the one before"));
      }
    }
    if (total > 3) add(0, ZORVIN::kFindingNote, format("%d more fixed lines out of the usual layout", total - 3));
  }

  void tables() {
    for (int t = 0; t < 4; ++t) {
      const PrmTableText& table = doc_.tables[t];
      if (!table.read) continue;
      if (table.countText != std::to_string(table.count)) {
        add(table.countLine, ZORVIN::kFindingNote,
            format("%s count %s is read as %d", prmTableName(PrmTable(t)),
                   quotedToken(table.countText).c_str(), table.count));
      }
      if (t < 2) {
        for (std::size_t i = 1; i < table.first.size(); ++i) {
          if (table.first[i].value && table.first[i - 1].value &&
              !(*table.first[i].value > *table.first[i - 1].value)) {
            add(table.first[i].line, ZORVIN::kFindingNote,
                format("%s angles are not ascending at pair %zu (%.6g after %.6g)", prmTableName(PrmTable(t)),
                       i, static_cast<double>(*table.first[i].value),
                       static_cast<double>(*table.first[i - 1].value)));
            break;
          }
        }
      }
      if (t >= 2) levelTail(t, table);
      if (t == 2 && table.count == 1) {
        add(table.countLine, ZORVIN::kFindingNote,
            "level X table of one point: the level counts as not calibrated");
      }
      if (t == 3 && table.count == 0) add(table.countLine, ZORVIN::kFindingNote, "level Y table is empty");
    }
  }

  // The tail after a level table's points: a value the reader cannot take
  // stops it there, so the rest of the tail keeps what the store had (0 in
  // a fresh load). Five-value tails read as three leave a number where the
  // separator word belongs.
  void levelTail(int t, const PrmTableText& table) {
    if (!doc_.levelParams && table.separator && parseNumber(*table.separator)) {
      add(table.separatorLine, ZORVIN::kFindingNote,
          format("%s: the separator after the tail is the number %s; the tails seem to carry the "
                 "level parameter pairs (--level-params yes)",
                 prmTableName(PrmTable(t)), table.separator->c_str()));
    }
  }

  // The tagged sections a file may lack, and what that means.
  void sections() {
    if (!doc_.hasSlope) {
      add(0, ZORVIN::kFindingNote, "no [rztslope] section: the RZT slopes stay off, and a rewrite adds none");
    }
    if (!doc_.hasCte) add(0, ZORVIN::kFindingNote, "no [cte] section: the CTE stays 0");
  }

 private:
  const PrmDocument& doc_;
  std::vector<Finding>& out_;
};

}  // namespace

bool checkPrm(const fs::path& path, std::optional<bool> levelChoice, std::ostream& out,
              bool json) {
  const PrmDocument doc = readPrmDocument(path, levelChoice);
  const std::string name = displayPath(path);
  std::vector<Finding> findings;
  Checker checker(doc, findings);
  int loadResult = ZORVIN::kResultNotLoaded;
  // What the library's reader found is what check reports, line for line.
  std::vector<ZORVIN::LoadFinding> library;
  if (doc.empty) {
    findings.push_back({0, ZORVIN::kFindingError, "the file is empty; the load fails"});
  } else {
    loadResult = loadPrmFindings(path, doc.levelParams, library);
    for (const ZORVIN::LoadFinding& f : library) findings.push_back({f.line, f.kind.c_str(), f.message});
    checker.tables();
    if (loadResult == ZORVIN::kResultOk) checker.sections();
    checker.layout();
  }
  const bool loads = loadResult == ZORVIN::kResultOk;
  if (!loads && !ZORVIN::hasErrorFinding(library) && !doc.empty) {
    findings.push_back(
        {0, ZORVIN::kFindingError, "the library refuses it: " + resultText(loadResult)});
  }
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  // A file the lenient load takes but with an error in it is refused by the
  // default (strict) start-up: check must not pass what the driver's start
  // will refuse.
  const bool strictRefuses = loads && ZORVIN::hasErrorFinding(library);
  int counts[3] = {0, 0, 0};
  for (const Finding& f : findings) {
    ++counts[std::string(f.kind) == ZORVIN::kFindingError    ? 0
             : std::string(f.kind) == ZORVIN::kFindingRepair ? 1
                                                             : 2];
  }
  if (json) {
    out << "{\"file\": " << jsonString(path.string()) << ", \"loads\": " << (loads ? "true" : "false")
        << ", \"version\": " << (doc.header[0] ? jsonString(*doc.header[0]) : "null")
        << ", \"device\": " << (doc.header[2] ? jsonString(*doc.header[2]) : "null")
        << ", \"levelTailLength\": "
        << (doc.tables[2].read ? std::to_string(levelTailLength(doc.levelParams)) : "null")
        << ", \"strictLoads\": " << (loads && !strictRefuses ? "true" : "false")
        << ", \"tableCounts\": [";
    for (int t = 0; t < 4; ++t) {
      out << (t > 0 ? ", " : "")
          << (doc.tables[t].read ? std::to_string(doc.tables[t].count) : std::string("null"));
    }
    out << "], \"findings\": [";
    for (std::size_t i = 0; i < findings.size(); ++i) {
      const Finding& f = findings[i];
      out << (i > 0 ? ", " : "") << "{\"line\": "
          << (f.line > 0 ? std::to_string(f.line) : std::string("null"))
          << ", \"kind\": " << jsonString(f.kind)
          << ", \"message\": " << jsonString(f.text) << "}";
    }
    out << format("], \"errors\": %d, \"repairs\": %d, \"notes\": %d}\n", counts[0],
                  counts[1], counts[2]);
    return loads && counts[0] == 0;
  }
  out << name << ": "
      << (!loads          ? "does not load"
          : strictRefuses ? "loads only leniently (the default start-up refuses it)"
                          : "loads");
  if (!doc.empty) {
    const std::string tails = doc.tables[2].read
                                  ? format("level tails of %d values%s", levelTailLength(doc.levelParams),
                                           doc.levelParamsDetected ? " by its layout" : "")
                                  : std::string("level tables not reached");
    out << format(" (version %s, device %s, %s)",
                  doc.header[0] ? printable(*doc.header[0], 60).c_str() : "?",
                  doc.header[2] ? printable(*doc.header[2], 60).c_str() : "?", tails.c_str());
  }
  out << "\n";
  if (!doc.empty) {
    out << "  tables:";
    for (int t = 0; t < 4; ++t) {
      out << (t > 0 ? "," : "") << " " << prmTableName(PrmTable(t)) << " "
          << (doc.tables[t].read ? std::to_string(doc.tables[t].count) : std::string("-"));
    }
    out << "\n";
  }
  for (const Finding& f : findings) {
    out << name;
    if (f.line > 0) out << ":" << f.line;
    out << ": " << f.kind << ": " << f.text << "\n";
  }
  out << format("%d error%s, %d repair%s by the load, %d note%s\n", counts[0],
                counts[0] == 1 ? "" : "s", counts[1], counts[1] == 1 ? "" : "s", counts[2],
                counts[2] == 1 ? "" : "s");
  return loads && counts[0] == 0;
}

namespace {

// ---- diff -----------------------------------------------------------------------

class Differ {
 public:
  Differ(const PrmDocument& a, const PrmDocument& b, double tolerance, std::ostream& out)
      : a_(a), b_(b), tolerance_(tolerance), out_(out) {}

  // Differences go into `items` as JSON objects instead of lines of text.
  void collectJson(std::vector<std::string>* items) { jsonItems_ = items; }

  int run() {
    for (int i = 0; i < 4; ++i) {
      static const char* const names[4] = {"version", "carried text", "device number",
                                           "ADM B-spline id"};
      if (a_.header[i] != b_.header[i]) {
        report(format("header %s: %s -> %s", names[i], quoted(a_.header[i]).c_str(),
                      quoted(b_.header[i]).c_str()),
               a_.headerLine[i], b_.headerLine[i]);
      }
    }
    if (a_.levelParams != b_.levelParams) {
      report(format("level tails: %d values -> %d values", levelTailLength(a_.levelParams),
                    levelTailLength(b_.levelParams)),
             0, 0);
    }
    for (int n = ZORVIN::kPrmFirstFixedLine; n <= ZORVIN::kPrmLastFixedLine; ++n) {
      for (std::size_t k = 0; k < a_.fixed[n].size(); ++k) {
        const PrmValue& x = a_.fixed[n][k];
        const PrmValue& y = b_.fixed[n][k];
        if (same(x.value, y.value)) continue;
        report(format("line %d value %zu (%s): %s -> %s%s", n, k, ZORVIN::prmLineMeaning(n).c_str(),
                      valueText(x).c_str(), valueText(y).c_str(), delta(x.value, y.value).c_str()),
               x.line, y.line);
      }
    }
    for (int t = 0; t < 4; ++t) table(t);
    if (a_.hasSlope != b_.hasSlope) {
      report(format("[rztslope] section: %s -> %s", a_.hasSlope ? "present" : "absent",
                    b_.hasSlope ? "present" : "absent"),
             a_.slopeLine, b_.slopeLine);
    } else if (a_.hasSlope) {
      for (int k = 0; k < 2; ++k) {
        if (!same(a_.slope[k], b_.slope[k])) {
          report(format("[rztslope] value %d: %s -> %s", k, optional(a_.slope[k]).c_str(),
                        optional(b_.slope[k]).c_str()),
                 a_.slopeLine, b_.slopeLine);
        }
      }
    }
    const bool cteDiffers =
        a_.hasCte != b_.hasCte || (a_.hasCte && a_.cte.value_or(0.0) != b_.cte.value_or(0.0));
    if (cteDiffers) {
      report(format("[cte]: %s -> %s",
                    a_.hasCte ? format("%.12g", a_.cte.value_or(0.0)).c_str() : "absent",
                    b_.hasCte ? format("%.12g", b_.cte.value_or(0.0)).c_str() : "absent"),
             a_.cteLine, b_.cteLine);
    }
    tagged();
    if (a_.walkResult != 0 || b_.walkResult != 0) {
      out_ << "note: " << (a_.walkResult != 0 ? a_.file : b_.file)
           << " stops at a table count (the library does not load it); values after it are not "
              "compared\n";
    }
    return count_;
  }

 private:
  static std::string quoted(const std::optional<std::string>& s) {
    return s ? "\"" + printable(*s, 60) + "\"" : std::string("(missing)");
  }
  static std::string optional(const std::optional<float>& v) {
    return v ? format("%.9g", static_cast<double>(*v)) : std::string("(missing)");
  }
  bool same(const std::optional<float>& x, const std::optional<float>& y) const {
    if (!x || !y) return !x && !y;
    if (sameFloat(*x, *y)) return true;
    return std::abs(static_cast<double>(*x) - *y) <= tolerance_;
  }
  static std::string delta(const std::optional<float>& x, const std::optional<float>& y) {
    if (!x || !y) return std::string();
    return format("  (%+.9g)", static_cast<double>(*y) - static_cast<double>(*x));
  }

  void report(const std::string& text, long lineA, long lineB) {
    ++count_;
    if (jsonItems_ != nullptr) {
      jsonItems_->push_back("{\"difference\": " + jsonString(text) + ", \"lineA\": " +
                            (lineA > 0 ? std::to_string(lineA) : std::string("null")) +
                            ", \"lineB\": " +
                            (lineB > 0 ? std::to_string(lineB) : std::string("null")) + "}");
      return;
    }
    out_ << text;
    if (lineA > 0 || lineB > 0)
      out_ << "   [" << a_.file << ":" << lineA << ", " << b_.file << ":" << lineB << "]";
    out_ << "\n";
  }

  void table(int t) {
    const PrmTableText& x = a_.tables[t];
    const PrmTableText& y = b_.tables[t];
    if (!x.read || !y.read) {
      if (x.read != y.read)
        report(format("%s: %s -> %s", prmTableName(PrmTable(t)), x.read ? "read" : "not readable",
                      y.read ? "read" : "not readable"),
               x.countLine, y.countLine);
      return;
    }
    if (x.count != y.count) {
      report(format("%s: %d entries -> %d entries", prmTableName(PrmTable(t)), x.count, y.count), x.countLine,
             y.countLine);
    }
    const std::size_t common = std::min(x.first.size(), y.first.size());
    int shown = 0;
    int hidden = 0;
    for (std::size_t i = 0; i < common; ++i) {
      if (same(x.first[i].value, y.first[i].value) && same(x.second[i].value, y.second[i].value)) {
        continue;
      }
      if (shown >= 10) {
        ++hidden;
        continue;
      }
      ++shown;
      report(format("%s entry %zu: (%s, %s) -> (%s, %s)", prmTableName(PrmTable(t)), i,
                    valueText(x.first[i]).c_str(), valueText(x.second[i]).c_str(),
                    valueText(y.first[i]).c_str(), valueText(y.second[i]).c_str()),
             x.second[i].line, y.second[i].line);
    }
    if (hidden > 0) {
      count_ += hidden;
      out_ << format("%s: %d more entries differ\n", prmTableName(PrmTable(t)), hidden);
    }
    const std::size_t tail = std::min(x.tail.size(), y.tail.size());
    for (std::size_t k = 0; k < tail; ++k) {
      if (same(x.tail[k].value, y.tail[k].value)) continue;
      report(format("%s %s: %s -> %s", prmTableName(PrmTable(t)), levelTailName(k),
                    valueText(x.tail[k]).c_str(), valueText(y.tail[k]).c_str()),
             x.tail[k].line, y.tail[k].line);
    }
  }

  // Lines of the tagged section other than the two known tags, as text.
  void tagged() {
    auto others = [](const PrmDocument& d) {
      std::vector<std::string> lines;
      for (const PrmTaggedLine& line : d.taggedLines) {
        const std::string first = splitBlanks(line.text).empty() ? "" : splitBlanks(line.text)[0];
        if (first == "[rztslope]" || first == "[cte]") continue;
        lines.push_back(trim(line.text));
      }
      return lines;
    };
    const std::vector<std::string> x = others(a_);
    const std::vector<std::string> y = others(b_);
    for (const std::string& line : x) {
      if (std::find(y.begin(), y.end(), line) == y.end())
        report("tagged section, only in A: " + line, 0, 0);
    }
    for (const std::string& line : y) {
      if (std::find(x.begin(), x.end(), line) == x.end())
        report("tagged section, only in B: " + line, 0, 0);
    }
  }

  const PrmDocument& a_;
  const PrmDocument& b_;
  double tolerance_;
  std::vector<std::string>* jsonItems_ = nullptr;
  std::ostream& out_;
  int count_ = 0;
};

}  // namespace

int diffPrm(const PrmDocument& a, const PrmDocument& b, double tolerance, std::ostream& out,
            std::vector<std::string>* jsonItems) {
  Differ differ(a, b, tolerance, out);
  if (jsonItems != nullptr) differ.collectJson(jsonItems);
  return differ.run();
}

}  // namespace tctools
