// Every command with --json says the same in both forms: each number and
// string the text prints is in the JSON, and each one the JSON holds is in
// the text, up to the digits the text shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "tests/tools/tool_test_util.h"

namespace {

using tctest::example;
using tctest::fixture;
using tctest::run;

// What a JSON text holds: its numbers and strings with their paths, and the
// length of each list (a text may count what the JSON lists).
struct JsonContent {
  // Elements of a list share the list's path, without an index: {"a":[{"b":1},{"b":2}]} gives two
  // entries named "a.b". A pair list rather than a map, so that both are kept.
  std::vector<std::pair<std::string, double>> numbers;
  std::vector<std::pair<std::string, std::string>> strings;
  // Each list adds its element count, an empty one 0. The counts carry no path, so a count in the
  // text may match the length of any list.
  std::vector<double> lengths;
};

// A recursive-descent reader for one text: at_ only moves forward and content_ collects as it
// goes, so read() serves once per object. Malformed input ends in an exception derived from
// std::exception, which expectSameContent turns into a test failure.
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : text_(text) {}

  JsonContent read() {
    value("");
    blanks();
    // Anything but blanks after the value is an error, so a command that prints a report line
    // after its JSON fails here.
    if (at_ != text_.size()) fail("text after the value");
    return content_;
  }

 private:
  [[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("not JSON at " + std::to_string(at_) + ": " + what);
  }
  void blanks() {
    while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_]) != nullptr) ++at_;
  }
  // Skips blanks before it looks, and leaves them skipped when the character does not match. The
  // callers can therefore try one character after another without calling blanks() themselves.
  bool take(char c) {
    blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  std::string string() {
    if (!take('"')) fail("a string");
    std::string out;
    while (at_ < text_.size() && text_[at_] != '"') {
      char c = text_[at_++];
      if (c == '\\') {
        // at() throws std::out_of_range when the text ends right after a backslash, where plain
        // indexing would hand back the terminator.
        const char e = text_.at(at_++);
        if (e == 'u') {
          const long code = std::strtol(text_.substr(at_, 4).c_str(), nullptr, 16);
          at_ += 4;
          c = code < 0x80 ? static_cast<char>(code) : '?';
        } else {
          // An escaped quote, backslash or slash stands for itself.
          c = e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
        }
      } else if (static_cast<unsigned char>(c) < 0x20) {
        // Reached only by a raw control character: an escaped one was decoded in the branch above.
        // The cast keeps UTF-8 bytes, negative where char is signed, from counting as control
        // characters.
        fail("a control character in a string");
      }
      out += c;
    }
    if (!take('"')) fail("the end of a string");
    return out;
  }
  void value(const std::string& path) {
    blanks();
    if (at_ >= text_.size()) fail("a value");
    const char c = text_[at_];
    if (c == '{') {
      ++at_;
      // The empty object returns here, because the loop below expects a key first.
      if (take('}')) return;
      do {
        const std::string key = string();
        if (!take(':')) fail("':'");
        // Keys are joined by dots, and the top level adds none in front: {"a":{"b":1}} gives
        // "a.b", the form in which jsonOnly names paths.
        value(path.empty() ? key : path + "." + key);
      } while (take(','));
      if (!take('}')) fail("'}'");
    } else if (c == '[') {
      ++at_;
      std::size_t count = 0;
      if (!take(']')) {
        do {
          value(path);
          ++count;
        } while (take(','));
        if (!take(']')) fail("']'");
      }
      // Recorded once the list is closed, so the length of an inner list comes before that of the
      // list around it.
      content_.lengths.push_back(static_cast<double>(count));
    } else if (c == '"') {
      content_.strings.emplace_back(path, string());
    } else {
      // Booleans and null are consumed but not recorded, so the comparison asks nothing of the
      // text for them.
      for (const char* word : {"true", "false", "null"}) {
        if (text_.compare(at_, std::strlen(word), word) == 0) {
          at_ += std::strlen(word);
          return;
        }
      }
      char* end = nullptr;
      const double number = std::strtod(text_.c_str() + at_, &end);
      // strtod leaves end at its start when it can read nothing, which also catches a stray word
      // or bracket.
      if (end == text_.c_str() + at_) fail("a number");
      at_ = static_cast<std::size_t>(end - text_.c_str());
      content_.numbers.emplace_back(path, number);
    }
  }

  // A reference, not a copy: the text must outlive the reader.
  const std::string& text_;
  std::size_t at_ = 0;
  JsonContent content_;
};

// A number as the text shows it, with half a unit of its last digit.
struct Shown {
  double value;
  double tolerance;
};

// The point counts as part of a word, so that neither the digits after it in a name nor a token
// cut at it are taken as separate. The cast is needed because isalnum is undefined for negative
// values.
bool isWordCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.';
}

// The numbers of a text: the times it shows as h:mm:ss in hours, the rest
// as written. A digit run inside a word ("p0", "x3") is a name.
std::vector<Shown> textNumbers(const std::string& text) {
  std::vector<Shown> numbers;
  static const std::regex time("(\\d+):(\\d\\d):(\\d\\d)");
  std::string rest;
  for (std::sregex_iterator i(text.begin(), text.end(), time), end; i != end; ++i) {
    // 1:30:00 becomes 1.5. The tolerance is half a second in hours, a little widened so that a
    // value rounded from exactly half a second still matches.
    numbers.push_back({std::stod((*i)[1]) + std::stod((*i)[2]) / 60 + std::stod((*i)[3]) / 3600,
                       0.501 / 3600});
  }
  // The times leave the text before the scan below, which would otherwise read 1:30:00 as three
  // more numbers.
  rest = std::regex_replace(text, time, " ");
  for (std::size_t at = 0; at < rest.size(); ++at) {
    const char c = rest[at];
    const bool starts = std::isdigit(static_cast<unsigned char>(c)) != 0 ||
                        ((c == '-' || c == '+') && at + 1 < rest.size() &&
                         std::isdigit(static_cast<unsigned char>(rest[at + 1])) != 0);
    // A sign after a word character is a dash: in "3-5" the scan reads 3, passes over the dash and
    // reads 5, not -5.
    if (!starts || (at > 0 && isWordCharacter(rest[at - 1]))) continue;
    char* end = nullptr;
    const double value = std::strtod(rest.c_str() + at, &end);
    const std::string token(rest.c_str() + at, static_cast<const char*>(end));
    at = static_cast<std::size_t>(end - rest.c_str());
    // A number with a letter directly behind it, as in "3D", is part of a name and is dropped.
    if (at < rest.size() && std::isalpha(static_cast<unsigned char>(rest[at])) != 0) continue;
    const std::size_t point = token.find('.');
    const std::size_t exponent = token.find_first_of("eE");
    const int decimals = point == std::string::npos
                             ? 0
                             : static_cast<int>((exponent == std::string::npos ? token.size()
                                                                               : exponent) -
                                                point - 1);
    const int power = exponent == std::string::npos ? 0 : std::atoi(token.c_str() + exponent + 1);
    // Half a unit of the last digit shown: "42" gives 0.5, and "1.25e-3" has two decimals and
    // power -3, so 0.5e-5. The factor just above one lets a value lying exactly on the half pass
    // despite floating-point error.
    numbers.push_back({value, 0.5 * std::pow(10.0, power - decimals) * (1 + 1e-9)});
  }
  return numbers;
}

// `text` without whole-token occurrences of `word`.
std::string without(std::string text, const std::string& word) {
  // An empty word is found at every position without moving the search on, so the loop below would
  // never end.
  if (word.empty()) return text;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at)) {
    const bool alone =
        (at == 0 || !isWordCharacter(text[at - 1])) &&
        (at + word.size() >= text.size() || !isWordCharacter(text[at + word.size()]));
    if (alone) {
      // The space keeps the neighbours apart; joined, they could form a number that the text never
      // showed.
      text.replace(at, word.size(), " ");
    } else {
      at += word.size();
    }
  }
  return text;
}

// One command, given without --json, which expectSameContent appends. The labels and jsonOnly are
// exemptions from the comparison, so each entry added there narrows what the case checks.
struct FormsCase {
  const char* name;
  std::vector<std::string> arguments;
  // Numbers of the text that name things ("entry 3"), as patterns.
  std::vector<std::string> labels;
  // JSON paths the text need not show.
  std::vector<std::string> jsonOnly;
};

// True for a listed path and for all below it. The added dot keeps "levelTables.x.raw" from
// covering a key that merely begins with the same letters.
bool listed(const std::vector<std::string>& paths, const std::string& path) {
  for (const std::string& p : paths) {
    if (path == p || path.rfind(p + ".", 0) == 0) return true;
  }
  return false;
}

// Runs the command twice, as text and as JSON, then compares in both directions. A command that
// writes files must therefore accept its own output from the first run. A failed ASSERT leaves
// only this function, so the remaining cases still run.
void expectSameContent(const FormsCase& c) {
  SCOPED_TRACE(c.name);
  const tctest::Run text = run(c.arguments);
  std::vector<std::string> arguments = c.arguments;
  arguments.push_back("--json");
  const tctest::Run json = run(arguments);
  ASSERT_EQ(text.code, 0) << text.err;
  ASSERT_EQ(json.code, 0) << json.err;
  JsonContent content;
  try {
    content = JsonReader(json.out).read();
  } catch (const std::exception& e) {
    FAIL() << e.what() << "\n" << json.out;
  }
  // Strings leave the text before its numbers are read (a path's digits,
  // a message's numbers), but every number of the JSON may match any.
  std::string labelled = text.out;
  for (const std::string& label : c.labels) {
    labelled = std::regex_replace(labelled, std::regex(label), " ");
  }
  std::string rest = labelled;
  for (const auto& [path, value] : content.strings) {
    if (!listed(c.jsonOnly, path)) {
      // Searched in the untouched output, so a string that a label pattern removed still counts as
      // shown.
      EXPECT_NE(text.out.find(value), std::string::npos) << "string " << path << " '" << value
                                                         << "' is not in the text";
    }
    // Done for jsonOnly strings as well: if the text shows one after all, its digits must not be
    // taken for values.
    rest = without(rest, value);
  }
  // From text to JSON: a number passes if it matches any JSON number or list length, whatever its
  // path, including those listed in jsonOnly.
  for (const Shown& s : textNumbers(rest)) {
    bool found = false;
    for (const auto& number : content.numbers) {
      found = found || std::abs(number.second - s.value) <= s.tolerance;
    }
    for (double length : content.lengths) {
      found = found || std::abs(length - s.value) <= s.tolerance;
    }
    EXPECT_TRUE(found) << "the text shows " << s.value << ", the JSON does not\n" << text.out;
  }
  const std::vector<Shown> shown = textNumbers(labelled);
  for (const auto& [path, value] : content.numbers) {
    if (listed(c.jsonOnly, path)) continue;
    bool found = false;
    for (const Shown& s : shown) found = found || std::abs(value - s.value) <= s.tolerance;
    EXPECT_TRUE(found) << "the JSON holds " << path << " = " << value << ", the text does not\n"
                       << text.out;
  }
}

class OutputForms : public ::testing::Test {
 protected:
  // Makes the input files once for the whole suite. Each step must succeed, because the cases read
  // these files; table.xml has to be written before the simulation that uses it.
  static void SetUpTestSuite() {
    dir_ = new tcsupport::TempDir;
    const std::string prm = fixture("tracker.prm");
    std::string table = tcsupport::readFile(fixture("fly_table.xml"));
    const std::string warmup = "<WarmupTime>7200</WarmupTime>";
    // If the fixture no longer holds exactly this element, find returns npos and replace throws,
    // so the change cannot be missed silently.
    table.replace(table.find(warmup), warmup.size(), "<WarmupTime>60</WarmupTime>");
    tcsupport::writeFile(dir_->file("table.xml"), table);
    ASSERT_EQ(run({"simulate", "-o", dir_->file("fly.tsv"), "--hours", "0.25", "--prm", prm,
                   "--xml", dir_->file("table.xml")})
                  .code,
              0);
    ASSERT_EQ(run({"simulate", "-o", dir_->file("long.tsv"), "--hours", "1.5", "--no-fly",
                   "--prm", prm})
                  .code,
              0);
    ASSERT_EQ(run({"field-check", "simulate", "--prm", example("example.prm"), "-o",
                   dir_->file("survey.tsv"), "--targets", "8", "--misalign",
                   "0.001,0.01,0.02,0.002,0.001,0.005"})
                  .code,
              0);
    // A copy whose azimuth encoder table differs in more than ten entries.
    std::string copy = tcsupport::readFile(example("example.prm"));
    // Sixteen consecutive lines are replaced, by position: a line added to or removed from
    // example.prm above the table means adjusting this range.
    for (int line = 47; line <= 62; ++line) copy = tctest::replaceLine(copy, line, "0 9");
    tcsupport::writeFile(dir_->file("other.prm"), copy);
  }
  static void TearDownTestSuite() { delete dir_; }
  // Held by pointer so that its life is bounded by the suite's set-up and tear-down rather than by
  // static initialisation.
  static tcsupport::TempDir* dir_;
};

tcsupport::TempDir* OutputForms::dir_ = nullptr;

// The names of the six values and of the PRM file's lines and tables.
const std::vector<std::string> kRztLabels = {"entry \\d+", "k=1"};

TEST_F(OutputForms, TextAndJsonShowTheSameValues) {
  const std::string prm = example("example.prm");
  const std::string& dir = dir_->path();
  // Both replay cases write to the same folder, and each runs twice, hence their --force.
  const FormsCase cases[] = {
      {"air", {"air", "-p", "750", "-t", "21.5", "-u", "40"}, {"10000 mm"}, {}},
      {"air outside its model", {"air", "-p", "1", "-t", "100"}, {"10000 mm", "about .*C\\)"}, {}},
      {"angles", {"angles", "--prm", prm, "--az", "90", "--el", "20", "-d", "8000"}, {}, {}},
      {"angles inverse outside the table",
       {"angles", "--prm", prm, "--az", "390", "--el", "20", "--inverse"},
       {"0 to 360 degrees"},
       {"warning"}},
      {"adm replay",
       {"adm", "replay", "--prm", fixture("tracker.prm"), "--samples", dir + "/long.tsv", "-o",
        dir + "/replay", "--force"},
       {"13 visits", "stages? [0-9, ]+\\)", "\\(3: thermal"},
       {}},
      {"adm replay with the fly calibration",
       {"adm", "replay", "--prm", fixture("tracker.prm"), "--xml", dir + "/table.xml",
        "--samples", dir + "/fly.tsv", "-o", dir + "/replay", "--force"},
       {"13 visits", "stages? [0-9, ]+\\)"},
       {}},
      {"fly fit",
       {"fly", "fit", "--xml", dir + "/table.xml", "--samples", dir + "/fly.tsv", "-o",
        dir + "/fitted.xml"},
       {},
       {}},
      {"landform show", {"landform", "show", example("landform.dat")}, {"\n +\\d+  \\("}, {}},
      {"field-check solve",
       {"field-check", "solve", "--prm", prm, "--survey", dir + "/survey.tsv", "--mpe-um",
        "500,100"},
       kRztLabels,
       {}},
      {"table show", {"table", "show", dir + "/table.xml"}, {}, {}},
      {"bspline show", {"bspline", "show", example("example_bspline.dat")}, {}, {}},
      {"ini show, keyed", {"ini", "show", example("keyed/svtcker.ini")}, {}, {}},
      {"ini show, positional", {"ini", "show", example("positional/svtcker.ini")}, {}, {}},
      // The text gives each table's size and ranges, the JSON its entries.
      {"prm show",
       {"prm", "show", "--lines", prm},
       {"entries [0-9, ]+ in radians", "\\[ ?\\d+\\]", "tails of \\d", "\n  \\d  ",
        "\n +\\d+ .*?  (?=[-0-9?])"},
       {"encoderTables", "levelTables.x.raw", "levelTables.x.calibrated", "levelTables.y.raw",
        "levelTables.y.calibrated"}},
      {"prm check", {"prm", "check", prm}, {}, {}},
      {"prm diff", {"prm", "diff", prm, fixture("tracker.prm")}, {}, {}},
      // The text shows a long table's first ten differences and counts the rest.
      {"prm diff of a long table",
       {"prm", "diff", prm, dir + "/other.prm"},
       {"\\d+ more entries differ"},
       {"differences"}},
  };
  for (const FormsCase& c : cases) expectSameContent(c);
}

}  // namespace
