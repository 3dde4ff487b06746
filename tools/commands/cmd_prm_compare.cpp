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
#include "tools/text/description.h"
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
  // File line the finding points at; 0 stands for the file as a whole, which sorts to the top in
  // checkPrm and is shown without a number.
  long line;
  // Borrowed pointer, not a copy. For library findings it points into the strings of checkPrm's
  // `library` vector, so that vector must stay alive and unchanged until the findings have been
  // shown.
  const char* kind;  // ZORVIN::kFindingError, kFindingRepair or kFindingNote
  std::string text;
};

// Names a level tail value by its zero-based place. Tails of three values use the first three
// names, the level parameter pair follows them, and an index past 4 gets a general name instead of
// reading beyond the array.
const char* levelTailName(std::size_t k) {
  static const char* const names[5] = {"limit 1", "limit 2", "scale", "level parameter 1",
                                       "level parameter 2"};
  return k < 5 ? names[k] : "tail value";
}

// Plain == says NaN differs from NaN, so a file holding NaN would differ from its own copy; two
// NaNs therefore count as equal here.
bool sameFloat(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Nine significant digits are enough to tell any two different floats apart, so a reported pair
// never prints as the same number. A token that did not parse is shown in quotes, and an empty one
// means the file ended before the value.
std::string valueText(const PrmValue& v) {
  if (v.value) return format("%.9g", static_cast<double>(*v.value));
  return v.text.empty() ? std::string("(end of file)") : quotedToken(v.text);
}

// Adds its notes to a vector the caller owns. Both the document and that vector are held by
// reference and must outlive the checker. The passes do not depend on each other; checkPrm sorts
// by line afterwards, so call order shows only among findings on the same line.
class Checker {
 public:
  Checker(const PrmDocument& doc, std::vector<Finding>& findings) : doc_(doc), out_(findings) {}

  void add(long line, const char* kind, const std::string& text) {
    out_.push_back({line, kind, text});
  }

  // Compares where each fixed line's values stand in the file with the usual one line per row.
  // Only the first and last value of a row are looked at. The first three oddities are noted
  // singly and the rest summed up: five of them give three notes and "2 more".
  void layout() {
    int reported = 0;
    int total = 0;
    long previousLast = 0;
    for (int n = ZORVIN::kPrmFirstFixedLine; n <= ZORVIN::kPrmLastFixedLine; ++n) {
      const auto& values = doc_.fixed[n];
      // A row without a readable first and last value is passed over and leaves previousLast as it
      // was, so the next row is measured against the last row that was accepted.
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

  // Tables 0 and 1 hold angles, 2 is level X and 3 is level Y. A table the walk did not read is
  // skipped, since its count and points would say nothing about the file.
  void tables() {
    for (int t = 0; t < 4; ++t) {
      const PrmTableText& table = doc_.tables[t];
      if (!table.read) continue;
      // Compares the count as written with the number taken from it, so an odd spelling is noted
      // even when its value is usable: "012" read as 12 differs from "12".
      if (table.countText != std::to_string(table.count)) {
        add(table.countLine, ZORVIN::kFindingNote,
            format("%s count %s is read as %d", prmTableName(PrmTable(t)),
                   quotedToken(table.countText).c_str(), table.count));
      }
      if (t < 2) {
        for (std::size_t i = 1; i < table.first.size(); ++i) {
          // The negated > also catches equal angles and NaN, which a test with < would let
          // through. For 10, 20, 20 the note names pair 2, counted from 0. Only the first break in
          // the order is noted for each table.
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
    // Applies only when the tails were read without level parameters; with them on, the pair
    // already belongs to the tail and this hint would make no sense.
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

// Gathers the library's findings and the tool's layout notes, then fills `shown` for both text and
// JSON. Returns true only if the file loads and no finding is an error; repairs and notes do not
// make the check fail.
bool checkPrm(const fs::path& path, std::optional<bool> levelChoice, Description& shown) {
  const PrmDocument doc = readPrmDocument(path, levelChoice);
  const std::string name = displayPath(path);
  std::vector<Finding> findings;
  Checker checker(doc, findings);
  // The library is not called for an empty file, so this starting value is what makes such a file
  // count as not loading.
  int loadResult = ZORVIN::kResultNotLoaded;
  // What the library's reader found is what check reports, line for line.
  std::vector<ZORVIN::LoadFinding> library;
  if (doc.empty) {
    findings.push_back({0, ZORVIN::kFindingError, "the file is empty; the load fails"});
  } else {
    // Passes on the tail form the document walk settled on, not levelChoice, which may be unset.
    // The library and the layout notes thus read the level tails the same way.
    loadResult = loadPrmFindings(path, doc.levelParams, library);
    // Library findings go in before the tool's own, and the stable sort below keeps them first
    // where both speak of the same line.
    for (const ZORVIN::LoadFinding& f : library) findings.push_back({f.line, f.kind.c_str(), f.message});
    checker.tables();
    // Missing sections are noted only after a good load; if the load failed, their absence may
    // just mean that reading never got that far.
    if (loadResult == ZORVIN::kResultOk) checker.sections();
    checker.layout();
  }
  const bool loads = loadResult == ZORVIN::kResultOk;
  // Ensures that a refused file shows at least one error when the library gave a result code but
  // no error finding. An empty file already has its own error from above.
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
  // Slots are errors, repairs and notes, in that order; a kind that is neither error nor repair
  // counts as a note. The kinds are turned into std::string because comparing the char pointers
  // would compare addresses, and the library's findings carry pointers of their own.
  int counts[3] = {0, 0, 0};
  for (const Finding& f : findings) {
    ++counts[std::string(f.kind) == ZORVIN::kFindingError    ? 0
             : std::string(f.kind) == ZORVIN::kFindingRepair ? 1
                                                             : 2];
  }
  // These Entry references are kept and used in lines built further down, after more entries have
  // been added, so Description must keep its entries at fixed addresses.
  Entry& file = shown.string("file", path.u8string()).shownAs(name);
  Entry& loadsEntry = shown.flag("loads", loads).shownAs(
      !loads ? "does not load" : strictRefuses ? "loads only leniently" : "loads");
  // A header the file lacks becomes null in the data and "?" in the text. A present one keeps its
  // full value in the entry, and only the shown form goes through printable.
  const auto header = [&shown, &doc](const char* key, int i) -> Entry& {
    if (!doc.header[i]) return shown.null(key).shownAs("?");
    return shown.string(key, *doc.header[i]).shownAs(printable(*doc.header[i], 60));
  };
  Entry& version = header("version", 0);
  Entry& device = header("device", 2);
  // The tail length means something only once the level X table has been read; otherwise the entry
  // is null and its text says the level tables were not reached.
  const bool tailsRead = doc.tables[2].read;
  Entry& tails = tailsRead ? shown.integer("levelTailLength", levelTailLength(doc.levelParams))
                           : shown.null("levelTailLength").shownAs("level tables not reached");
  // The text is empty or starts with a blank because it is printed straight after the load state,
  // giving "loads only leniently (the default start-up refuses it)".
  Entry& strict = shown.flag("strictLoads", loads && !strictRefuses)
                      .shownAs(strictRefuses ? " (the default start-up refuses it)" : "");
  Entry& detected = shown.flag("levelParamsFromLayout", doc.levelParamsDetected)
                        .shownAs(doc.levelParamsDetected ? " by its layout" : "");
  // Each count's text begins with its own blank, so the separator is a bare comma and the line
  // below can use "tables:%s". A table that was not read is null in the data and "-" in the text.
  Entry& tableCounts = shown.list("tableCounts").separatedBy(",");
  for (int t = 0; t < 4; ++t) {
    Entry& count = doc.tables[t].read ? tableCounts.integer(doc.tables[t].count)
                                      : tableCounts.null();
    count.shownAs(format(" %s ", prmTableName(PrmTable(t))) +
                  (doc.tables[t].read ? std::to_string(doc.tables[t].count) : std::string("-")));
  }
  if (doc.empty) {
    // An empty file gets one short line. The entries left out of it stay as JSON only, so the JSON
    // keeps the same keys for every file.
    shown.line("%s: %s%s", {file, loadsEntry, strict});
    for (Entry* e : {&version, &device, &tails, &detected, &tableCounts}) e->jsonOnly();
  } else {
    // Format and field list must change together: the first form has seven places, the second six,
    // as it leaves out `detected`, which is then marked JSON only.
    shown.line(tailsRead ? "%s: %s%s (version %s, device %s, level tails of %d values%s)"
                         : "%s: %s%s (version %s, device %s, %s)",
               tailsRead
                   ? Entry::FieldList{file, loadsEntry, strict, version, device, tails, detected}
                   : Entry::FieldList{file, loadsEntry, strict, version, device, tails});
    if (!tailsRead) detected.jsonOnly();
    shown.line("  tables:%s", {tableCounts});
  }
  Entry& list = shown.list("findings");
  for (const Finding& f : findings) {
    Entry& finding = list.group();
    Entry& line = f.line > 0 ? finding.integer("line", f.line) : finding.null("line").shownAs("");
    // With a line number this gives "name:12: note: text", without one "name: note: text"; the
    // second format has no colon of its own because the line's text is empty. Braced lists are
    // evaluated left to right, so "kind" is always added before "message".
    finding.piece(f.line > 0 ? "%s:%ld: %s: %s\n" : "%s%s: %s: %s\n",
                  {file, line, finding.string("kind", f.kind), finding.string("message", f.text)});
  }
  // Each finding's piece already ends in a newline, hence the empty separator.
  shown.piece("%s", {list.separatedBy("")});
  const auto plural = [](int count) { return count == 1 ? "" : "s"; };
  // Formatted in two steps: the inner call puts in the plural endings and turns %%d into %d, which
  // shown.line then fills. Counts 1, 0 and 2 give "%d error, %d repairs by the load, %d notes".
  shown.line(format("%%d error%s, %%d repair%s by the load, %%d note%s", plural(counts[0]),
                    plural(counts[1]), plural(counts[2])),
             {shown.integer("errors", counts[0]), shown.integer("repairs", counts[1]),
              shown.integer("notes", counts[2])});
  return loads && counts[0] == 0;
}

namespace {

// ---- diff -----------------------------------------------------------------------

// What the walk found, in its order: a difference with its file lines (a
// table's entries after its tenth difference abridged: JSON only, the text
// counts them), a line of text that counts them, or the note on a file that
// stops early.
struct DiffItem {
  enum class Kind { kDifference, kAbridged, kCount, kNote } kind;
  std::string text;
  // In both line fields 0 means there is no file line to point at.
  long lineA = 0;
  long lineB = 0;
};

// Walks both documents in file order and collects the differences, always phrased as A -> B. It
// refers to the two documents without copying them, so they must outlive it.
class Differ {
 public:
  Differ(const PrmDocument& a, const PrmDocument& b, double tolerance)
      : a_(a), b_(b), tolerance_(tolerance) {}

  // Meant to be called once per object: items are appended, never cleared. The returned reference
  // points into this Differ and is valid only as long as it lives.
  const std::vector<DiffItem>& run() {
    for (int i = 0; i < 4; ++i) {
      static const char* const names[4] = {"version", "carried text", "device number",
                                           "ADM B-spline id"};
      // Compares optionals, so a missing header differs from one that is present but empty.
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
      // Precondition: both documents hold the same number of values for a fixed line, since k runs
      // over A's row and indexes B's with it.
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
    // If only one file has the section, that alone is reported; the slopes are compared only when
    // both have it.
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
    // A file with the section differs from one without it even if the value is 0. Where both have
    // it, an unreadable value counts as 0.0, and the comparison is exact, without the tolerance.
    const bool cteDiffers =
        a_.hasCte != b_.hasCte || (a_.hasCte && a_.cte.value_or(0.0) != b_.cte.value_or(0.0));
    if (cteDiffers) {
      report(format("[cte]: %s -> %s",
                    a_.hasCte ? format("%.12g", a_.cte.value_or(0.0)).c_str() : "absent",
                    b_.hasCte ? format("%.12g", b_.cte.value_or(0.0)).c_str() : "absent"),
             a_.cteLine, b_.cteLine);
    }
    tagged();
    // Added as a note, not a difference, so it does not raise the count diffPrm reports.
    if (a_.walkResult != 0 || b_.walkResult != 0) {
      items_.push_back({DiffItem::Kind::kNote,
                        (a_.walkResult != 0 ? a_.file : b_.file) +
                            " stops at a table count (the library does not load it); values "
                            "after it are not compared"});
    }
    return items_;
  }

 private:
  static std::string quoted(const std::optional<std::string>& s) {
    return s ? "\"" + printable(*s, 60) + "\"" : std::string("(missing)");
  }
  static std::string optional(const std::optional<float>& v) {
    return v ? format("%.9g", static_cast<double>(*v)) : std::string("(missing)");
  }
  // Two missing values are the same, one missing value is a difference. The tolerance is absolute
  // and inclusive: 1.0 and 1.5 are the same at 0.5. sameFloat has to come first, because equal
  // infinities or two NaNs give a NaN difference, which fails the <= test.
  bool same(const std::optional<float>& x, const std::optional<float>& y) const {
    if (!x || !y) return !x && !y;
    if (sameFloat(*x, *y)) return true;
    return std::abs(static_cast<double>(*x) - *y) <= tolerance_;
  }
  // Gives B minus A with its sign, so 1.5 -> 1.25 adds "(-0.25)". Without a number on both sides
  // there is nothing to subtract and the text stays empty.
  static std::string delta(const std::optional<float>& x, const std::optional<float>& y) {
    if (!x || !y) return std::string();
    return format("  (%+.9g)", static_cast<double>(*y) - static_cast<double>(*x));
  }

  void report(const std::string& text, long lineA, long lineB, bool abridged = false) {
    items_.push_back(
        {abridged ? DiffItem::Kind::kAbridged : DiffItem::Kind::kDifference, text, lineA, lineB});
  }

  // Compares entries by position, not by angle: a point inserted in the middle of B shifts all
  // that follow, and each shifted entry that no longer matches is reported.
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
    // Entries beyond the shorter table are not listed; the differing counts reported above stand
    // for them.
    const std::size_t common = std::min(x.first.size(), y.first.size());
    int shown = 0;
    int hidden = 0;
    for (std::size_t i = 0; i < common; ++i) {
      if (same(x.first[i].value, y.first[i].value) && same(x.second[i].value, y.second[i].value)) {
        continue;
      }
      // With 13 differing entries, 10 become plain differences, 3 are abridged, and one line of
      // text says "3 more entries differ". The limit starts afresh for each table.
      const bool abridged = shown >= 10;
      if (abridged) {
        ++hidden;
      } else {
        ++shown;
      }
      report(format("%s entry %zu: (%s, %s) -> (%s, %s)", prmTableName(PrmTable(t)), i,
                    valueText(x.first[i]).c_str(), valueText(x.second[i]).c_str(),
                    valueText(y.first[i]).c_str(), valueText(y.second[i]).c_str()),
             x.second[i].line, y.second[i].line, abridged);
    }
    if (hidden > 0) {
      items_.push_back({DiffItem::Kind::kCount,
                        format("%s: %d more entries differ", prmTableName(PrmTable(t)), hidden)});
    }
    // Only the tail values both tables have are compared; a different tail form was already
    // reported by run.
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
    // Looks for whole trimmed lines anywhere in the other file, so order and repeats do not
    // matter. A line that was edited shows up twice, once as only in A and once as only in B.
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
  std::vector<DiffItem> items_;
};

}  // namespace

// Turns the items from Differ into text and JSON. Both documents must have been read already; the
// paths serve only for naming the files.
void diffPrm(const fs::path& pathA, const fs::path& pathB, const PrmDocument& a,
             const PrmDocument& b, double tolerance, Description& shown) {
  Differ differ(a, b, tolerance);
  const std::vector<DiffItem>& items = differ.run();
  using Kind = DiffItem::Kind;
  // Abridged entries count as differences although the text does not list them; count lines and
  // notes do not. The total can therefore be higher than the number of lines printed.
  const auto count = std::count_if(items.begin(), items.end(), [](const DiffItem& item) {
    return item.kind == Kind::kDifference || item.kind == Kind::kAbridged;
  });
  Entry& nameA = shown.string("a", pathA.u8string()).shownAs(displayPath(pathA));
  Entry& nameB = shown.string("b", pathB.u8string()).shownAs(displayPath(pathB));
  Entry& countEntry = shown.integer("count", count);
  Entry& list = shown.list("differences");
  for (const DiffItem& item : items) {
    if (item.kind == Kind::kCount) {
      shown.line(item.text);
      continue;
    }
    if (item.kind == Kind::kNote) {
      shown.line("note: %s", {shown.string("note", item.text)});
      continue;
    }
    Entry& entry = list.group();
    Entry& difference = entry.string("difference", item.text);
    // A missing line is null in the data and "0" in the text, which matters when only one side has
    // a line to show.
    const auto line = [&entry](const char* key, long number) -> Entry& {
      return number > 0 ? entry.integer(key, number) : entry.null(key).shownAs("0");
    };
    Entry& lineA = line("lineA", item.lineA);
    Entry& lineB = line("lineB", item.lineB);
    if (item.kind == Kind::kAbridged) {
      entry.jsonOnly();
    } else if (item.lineA > 0 || item.lineB > 0) {
      // One known line is enough for this form; the other side then prints as 0, as in [a.prm:0,
      // b.prm:57].
      shown.line("%s   [%s:%ld, %s:%ld]", {difference, nameA, lineA, nameB, lineB});
    } else {
      // Differences without a place, such as the level tail form, print no brackets; their two
      // null lines remain in the JSON only.
      shown.line("%s", {difference});
      lineA.jsonOnly();
      lineB.jsonOnly();
    }
  }
  // Zero takes the plural format below, so replacing the shown number gives "no differences" while
  // the JSON keeps 0.
  if (count == 0) countEntry.shownAs("no");
  shown.line(count == 1 ? "%d difference (A = %s, B = %s)" : "%d differences (A = %s, B = %s)",
             {countEntry, nameA, nameB});
}

}  // namespace tctools
