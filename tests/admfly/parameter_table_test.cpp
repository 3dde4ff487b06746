// The XML parameter table: path resolution, text and attribute access, the
// list syntax, and loading and saving the file.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "admfly/adm_parameter_table.h"
#include "platform/internal/fault_injection.h"
#include "platform/text_lines.h"
#include "support/test_support.h"

namespace {

// A small table with the awkward cases side by side.
const char kSmallTable[] =
    "<?xml version=\"1.0\" ?>\n"
    "<!-- a comment before the root -->\n"
    "<SomethingElse>\n"
    "    <Section disable=\"1\" other=\"12xyz\" word=\"abc\" huge=\"99999999999\" low=\"-99999999999\">\n"
    "        <Empty />\n"
    "        <Spread>1, 2\n"
    "            3\t4</Spread>\n"
    "        <CommentOnly><!-- nothing here --></CommentOnly>\n"
    "        <CommentThenText><!-- note -->7.5</CommentThenText>\n"
    "        <Twice>first</Twice>\n"
    "        <Twice>second</Twice>\n"
    "        <case>lower</case>\n"
    "    </Section>\n"
    "</SomethingElse>\n";

// Each test gets its own directory with a fresh copy of kSmallTable, already loaded. A test may
// therefore edit the table or save over the file without affecting another, and Save(nullptr) goes
// to path_.
class ParameterTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("table.xml");
    tcsupport::writeFile(path_, kSmallTable);
    // A fatal failure in SetUp keeps the test body from running, so no test works on a table that
    // did not load.
    ASSERT_EQ(table_.Load(path_.c_str()), 1);
  }

  // GetText gives null for an element without text or one that is not there, and ParseList turns
  // that into an empty list. This helper cannot tell the two apart; HasElement can.
  std::vector<double> list(const char* path) {
    std::vector<double> values;
    ParseList(table_.GetText(path), values);
    return values;
  }

  tcsupport::TempDir dir_;
  std::string path_;
  CAdmParameterTable table_;
};

TEST(ParseListTest, SplitsAtCommasAndSpacesAndConvertsLikeStrtod) {
  struct Case {
    const char* text;
    std::vector<double> expected;
  };
  // A run of delimiters counts as one and yields no empty value. A token is read as far as it is a
  // number: "12abc" gives 12, and "x7" gives 0 but still takes its place, so that text has four
  // values.
  const Case cases[] = {
      {"1, 2,,3  4", {1, 2, 3, 4}},
      {",, 1 ,2,, ", {1, 2}},
      {"", {}},
      {" , ,", {}},
      {"12abc, x7, 3.5e2, -0.25", {12, 0, 350, -0.25}},
      // The calibration's own form ends with a space.
      {"1.00000000000000 2.50000000000000 ", {1.0, 2.5}},
      // A tab is not a delimiter: the token "5\t6" reads as 5, and a token
      // of its own that starts with a tab must not read on into the next.
      {"5\t6,\t,7", {5, 0, 7}},
  };
  for (const Case& c : cases) {
    // The vector starts with a value of its own, so a ParseList that appended instead of replacing
    // would fail, even in the cases that expect nothing.
    std::vector<double> values{99.0};
    EXPECT_EQ(ParseList(c.text, values), c.expected.size()) << c.text;
    EXPECT_EQ(values, c.expected) << c.text;
  }
  // Null text must also clear the old values, because callers pass the result of GetText straight
  // in.
  std::vector<double> values{1.0};
  EXPECT_EQ(ParseList(nullptr, values), 0u);
  EXPECT_TRUE(values.empty());
}

TEST(ParseListTest, ReadsAListLongerThanA16BitCountWhole) {
  std::string text;
  // 70000 is above 65535; a 16-bit counter would wrap to 4464. The text also ends with a comma,
  // which must not add one more value.
  const std::size_t count = 70000;
  for (std::size_t i = 0; i < count; ++i) text += std::to_string(i) + ",";
  std::vector<double> values;
  ASSERT_EQ(ParseList(text.c_str(), values), count);
  EXPECT_EQ(values.front(), 0.0);
  EXPECT_EQ(values.back(), static_cast<double>(count - 1));
}

TEST_F(ParameterTableTest, FirstComponentStandsForTheRootWhateverItsName) {
  // The first component is skipped without being compared, so \R works as well as the real root
  // name. Leading, doubled and trailing backslashes add no components.
  EXPECT_STREQ(table_.GetText("\\AdmParameterTable\\Section\\Twice"), "first");
  EXPECT_STREQ(table_.GetText("\\SomethingElse\\Section\\Twice"), "first");
  EXPECT_STREQ(table_.GetText("Anything\\\\Section\\\\\\Twice\\"), "first");
  EXPECT_STREQ(table_.GetText("\\R\\Section\\case"), "lower");
  EXPECT_EQ(table_.GetText("\\R\\Section\\Case"), nullptr);  // names are case-sensitive
  EXPECT_EQ(table_.GetText("\\R\\Missing\\Twice"), nullptr);
  // Empty exists although its text reads as null, so only HasElement tells it from a missing
  // element.
  EXPECT_EQ(table_.HasElement("\\R\\Section\\Empty"), 1);
  EXPECT_EQ(table_.HasElement("\\R\\Section\\Nope"), 0);
  // A path without a single component names nothing, not even the root.
  EXPECT_EQ(table_.HasElement(""), 0);
  EXPECT_EQ(table_.HasElement("\\\\"), 0);
  EXPECT_EQ(table_.GetText(nullptr), nullptr);
}

TEST_F(ParameterTableTest, TextIsCondensedAndMissingTextReadsAsAnEmptyList) {
  // White space is condensed when the file is read: the line break with its indent and the tab
  // each become one space. That is why "3\t4" gives two values here, while ParseList alone would
  // stop at the tab and read 3.
  EXPECT_STREQ(table_.GetText("\\R\\Section\\Spread"), "1, 2 3 4");
  EXPECT_EQ(list("\\R\\Section\\Spread"), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(table_.GetText("\\R\\Section\\Empty"), nullptr);
  EXPECT_TRUE(list("\\R\\Section\\Empty").empty());
  EXPECT_EQ(table_.GetText("\\R\\Section\\CommentOnly"), nullptr);
  // A comment before the text is stepped over; in the element above, where nothing follows the
  // comment, the result is null.
  EXPECT_STREQ(table_.GetText("\\R\\Section\\CommentThenText"), "7.5");
}

TEST_F(ParameterTableTest, SetTextCreatesOneTextNodeAndThenReplacesIt) {
  // The returned text is what the element now holds, with the trailing space kept: condensing
  // happens on loading, not on setting.
  const char* stored = table_.SetText("\\R\\Section\\Empty", "1 2 ");
  ASSERT_NE(stored, nullptr);
  EXPECT_STREQ(stored, "1 2 ");
  EXPECT_STREQ(table_.SetText("\\R\\Section\\Empty", "3"), "3");
  // The new text takes the place of 7.5 behind the comment, and the comment stays. With two
  // elements of one name, as in the next line, only the first is changed.
  EXPECT_STREQ(table_.SetText("\\R\\Section\\CommentThenText", "8"), "8");
  EXPECT_STREQ(table_.SetText("\\R\\Section\\Twice", "changed"), "changed");
  // Only a comment: refused, the element keeps just its comment.
  EXPECT_EQ(table_.SetText("\\R\\Section\\CommentOnly", "9"), nullptr);
  EXPECT_EQ(table_.SetText("\\R\\Section\\Nope", "9"), nullptr);

  // Null means the path remembered by the last successful Load. The saved text shows what the
  // getters cannot: that no second text node was left behind and that the comments survived.
  ASSERT_EQ(table_.Save(nullptr), 1);
  const std::string saved = tcsupport::readFile(path_);
  EXPECT_NE(saved.find("<Empty>3</Empty>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<CommentThenText>\r\n            <!-- note -->\r\n            8\r\n"),
            std::string::npos) << saved;
  EXPECT_NE(saved.find("<Twice>changed</Twice>"), std::string::npos);
  EXPECT_NE(saved.find("<Twice>second</Twice>"), std::string::npos);
  EXPECT_NE(saved.find("<CommentOnly>\r\n            <!-- nothing here -->\r\n        </CommentOnly>"),
            std::string::npos) << saved;
}

TEST_F(ParameterTableTest, IntegerAttributes) {
  struct Case {
    const char* name;
    int expected;
  };
  // A missing or non-numeric attribute reads as 0 and still reports success, so the return value
  // speaks for the element, not the attribute. Numbers outside int are clamped: 99999999999
  // becomes INT_MAX.
  const Case cases[] = {
      {"disable", 1}, {"other", 12}, {"word", 0}, {"missing", 0},
      {"huge", INT_MAX}, {"low", INT_MIN},
  };
  for (const Case& c : cases) {
    // Starting from 77 proves that a result of 0 was really written.
    int value = 77;
    EXPECT_EQ(table_.GetIntAttribute("\\R\\Section", c.name, &value), 1) << c.name;
    EXPECT_EQ(value, c.expected) << c.name;
  }
  int value = 77;
  // Without the element the output is left alone, so a caller's default survives.
  EXPECT_EQ(table_.GetIntAttribute("\\R\\Nope", "disable", &value), 0);
  EXPECT_EQ(value, 77);
  EXPECT_EQ(table_.GetIntAttribute("\\R\\Section", "disable", nullptr), 0);

  // Empty has no such attribute yet, so this call creates it; the next one overwrites an existing
  // value.
  EXPECT_EQ(table_.SetIntAttribute("\\R\\Section\\Empty", "disable", 1), 1);
  EXPECT_EQ(table_.SetIntAttribute("\\R\\Section", "disable", 0), 1);
  EXPECT_EQ(table_.SetIntAttribute("\\R\\Nope", "disable", 0), 0);
  EXPECT_EQ(table_.GetIntAttribute("\\R\\Section\\Empty", "disable", &value), 1);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(table_.GetIntAttribute("\\R\\Section", "disable", &value), 1);
  EXPECT_EQ(value, 0);
}

TEST_F(ParameterTableTest, AFailedLoadKeepsTheDocumentAndThePath) {
  const std::string malformed = dir_.file("malformed.xml");
  tcsupport::writeFile(malformed, "<Root><Open></Root>");
  const std::string emptyFile = dir_.file("empty.xml");
  tcsupport::writeFile(emptyFile, "");
  // Files that end inside a multi-byte character, in an element and in a
  // name: the parser steps over such a character by its lead byte's length.
  const std::string cutOff = dir_.file("cut-off.xml");
  // 0xD5 leads a two-byte character. The first two bytes pass as one pair, and the third has no
  // partner, so a step of two from there would go beyond the end of the text.
  tcsupport::writeFile(cutOff, "<Root><Open>x\xD5\xD5\xD5");
  const std::string cutOffName = dir_.file("cut-off-name.xml");
  // 0xF4 announces four bytes but is the last one in the file.
  tcsupport::writeFile(cutOffName, "<Root><Op\xF4");
  // The first candidate is a directory and the second does not exist, so failures to read are
  // covered as well as failures to parse.
  const std::string candidates[] = {dir_.path(), dir_.file("absent.xml"), malformed, emptyFile,
                                    cutOff,      cutOffName};
  for (const std::string& candidate : candidates) {
    EXPECT_EQ(table_.Load(candidate.c_str()), 0) << candidate;
    EXPECT_EQ(table_.rememberedPath(), path_);
    EXPECT_STREQ(table_.GetText("\\R\\Section\\Twice"), "first");
  }
  EXPECT_EQ(table_.Load(nullptr), 0);
  EXPECT_STREQ(table_.GetText("\\R\\Section\\Twice"), "first");
}

TEST_F(ParameterTableTest, SaveWritesCrLfThroughAnAtomicReplace) {
  ASSERT_NE(table_.SetText("\\R\\Section\\Twice", "new"), nullptr);
  ASSERT_EQ(table_.Save(nullptr), 1);
  const std::string saved = tcsupport::readFile(path_);
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(saved.compare(0, 5, "<?xml"), 0);  // no byte-order mark added
  // The source table has bare LF only, so each CR found here was added by Save.
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (saved[i] == '\n') {
      ASSERT_TRUE(i > 0 && saved[i - 1] == '\r') << "bare LF at " << i;
    }
  }
  EXPECT_EQ(saved.substr(saved.size() - 2), "\r\n");
  // No temporary file may remain beside the table after the replacement.
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{"table.xml"});

  // The saved file loads again, with the same values (CR LF read back).
  CAdmParameterTable again;
  ASSERT_EQ(again.Load(path_.c_str()), 1);
  EXPECT_STREQ(again.GetText("\\R\\Section\\Twice"), "new");
  EXPECT_STREQ(again.GetText("\\R\\Section\\Spread"), "1, 2 3 4");

  // A failing replacement reports 0 and leaves the file as it was.
  ASSERT_NE(table_.SetText("\\R\\Section\\Twice", "lost"), nullptr);
  {
    // The fault lasts as long as the guard, so the braces matter: the later save to copy.xml has
    // to succeed.
    tcplat::RewriteFaultGuard fault(tcplat::RewriteStep::kShortWrite);
    EXPECT_EQ(table_.Save(nullptr), 0);
  }
  // The file still says "new" while the table in memory says "lost". A failed save does not undo
  // the edit, which the copy written below shows.
  EXPECT_EQ(tcsupport::readFile(path_), saved);
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{"table.xml"});
  const std::string nowhere = dir_.file("no-such-dir/table.xml");
  EXPECT_EQ(table_.Save(nowhere.c_str()), 0);

  // An explicit path writes there and does not change the remembered one.
  const std::string copy = dir_.file("copy.xml");
  ASSERT_EQ(table_.Save(copy.c_str()), 1);
  EXPECT_EQ(table_.rememberedPath(), path_);
  EXPECT_NE(tcsupport::readFile(copy).find("<Twice>lost</Twice>"), std::string::npos);
}

// As a file load always did: the text ends at a NUL byte, and a lone CR
// breaks a line as CR LF does.
TEST(ParameterTableFileTest, TextEndsAtANulAndAnyLineBreakIsOne) {
  tcsupport::TempDir dir;
  const std::string path = dir.file("table.xml");
  const char bytes[] = "<Root>\r<A>1\r\r\n2</A></Root>\0<Junk";
  // The length is given because the string would otherwise end at the embedded NUL; the 1 taken
  // off is the literal's own terminator. What follows the NUL is broken markup, so reading past it
  // would show.
  tcsupport::writeFile(path, std::string(bytes, sizeof bytes - 1));
  CAdmParameterTable table;
  ASSERT_EQ(table.Load(path.c_str()), 1);
  EXPECT_STREQ(table.GetText("\\Root\\A"), "1 2");
  EXPECT_EQ(table.HasElement("\\Root\\Junk"), 0);
}

TEST(ParameterTableFileTest, ByteOrderMarkIsKeptAndNothingIsSavedBeforeALoad) {
  tcsupport::TempDir dir;
  CAdmParameterTable table;
  // Before a load there is neither a path nor a document, so saving, reading and setting all fail.
  EXPECT_EQ(table.Save(nullptr), 0);
  EXPECT_EQ(table.GetText("\\R"), nullptr);
  EXPECT_EQ(table.SetText("\\R", "x"), nullptr);

  const std::string path = dir.file("bom.xml");
  tcsupport::writeFile(path, "\xEF\xBB\xBF<Root>\r\n  <A>1</A>\r\n</Root>\r\n");
  ASSERT_EQ(table.Load(path.c_str()), 1);
  EXPECT_STREQ(table.GetText("\\Root\\A"), "1");
  ASSERT_EQ(table.Save(nullptr), 1);
  // The indent grows from two spaces to four: Save lays the tree out anew and does not copy the
  // old white space.
  EXPECT_EQ(tcsupport::readFile(path), "\xEF\xBB\xBF<Root>\r\n    <A>1</A>\r\n</Root>\r\n");

  // A later load of a file without the mark saves without it.
  const std::string plain = dir.file("plain.xml");
  // The same table object is used again on purpose, since the mark must follow the latest load and
  // not stick from the one before.
  tcsupport::writeFile(plain, "<Root><A>2</A></Root>");
  ASSERT_EQ(table.Load(plain.c_str()), 1);
  ASSERT_EQ(table.Save(nullptr), 1);
  EXPECT_EQ(tcsupport::readFile(plain), "<Root>\r\n    <A>2</A>\r\n</Root>\r\n");
}

// A line longer than 1 MB (here a text of one element) is no table's: the
// load refuses it with its line before parsing, and the table loaded before
// stays.
TEST_F(ParameterTableTest, ALineLongerThanTheLimitIsRefusedWithItsLine) {
  const std::string path = dir_.file("long.xml");
  tcsupport::writeFile(path, "<Root>\r\n  <A>1</A>\r\n  <B>" +
                                 std::string(tcplat::kMaxLineBytes, '7') + "</B>\r\n</Root>\r\n");
  std::vector<ZORVIN::LoadFinding> findings;
  EXPECT_EQ(table_.Load(path.c_str(), &findings), 0);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].line, 3);
  EXPECT_EQ(findings[0].kind, std::string(ZORVIN::kFindingError));
  EXPECT_NE(findings[0].message.find("longer than 1 MB"), std::string::npos);
  EXPECT_STREQ(table_.GetText("\\SomethingElse\\Section\\case"), "lower");
}

}  // namespace
