// One description of a command's output, rendered as text and as JSON.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "tools/text/description.h"

namespace {

using tctools::Description;
using tctools::Entry;

// Expects the exact bytes, so key order, spacing and the final newline are fixed. The default
// conversion keeps nine significant digits, which shows 0.1f as 0.100000001. JSON has no NaN or
// infinity, so both become null, even with a conversion given.
TEST(Description, JsonWritesEveryEntryInOrderWithItsConversion) {
  Description d;
  d.number("plain", 0.1f);
  d.number("fixed", 2.0 / 3.0, "%.4f");
  d.number("nan", std::nan(""), "%.4f");
  d.number("infinite", std::numeric_limits<double>::infinity());
  d.integer("count", -12);
  d.string("text", "a \"quoted\"\\ line\nwith\ttab \x01 and \xFF");
  d.flag("yes", true);
  d.null("nothing");
  d.list("empty");
  d.group("none");
  Entry& nested = d.group("nested");
  nested.numbers("pair", std::vector<double>{1.5, -0.0});
  nested.list("rows").group().integer("n", 1);
  const std::string json = d.jsonText();
  EXPECT_EQ(json,
            "{\"plain\": 0.100000001, \"fixed\": 0.6667, \"nan\": null, \"infinite\": null, "
            "\"count\": -12, \"text\": \"a \\\"quoted\\\"\\\\ line\\nwith\\ttab \\u0001 and "
            "\xEF\xBF\xBD\", \"yes\": true, \"nothing\": null, \"empty\": [], \"none\": {}, "
            "\"nested\": {\"pair\": [1.5, -0], \"rows\": [{\"n\": 1}]}}\n");
}

// Spreading is set per group and not inherited: "inline" stays on one line inside a spread parent.
// An empty group stays {} even when spread.
TEST(Description, SpreadGroupsTakeOneMemberALineIndentedByDepth) {
  Description d;
  d.spread();
  d.integer("a", 1);
  Entry& inner = d.group("inner").spread();
  inner.integer("b", 2);
  inner.group("inline").integer("c", 3);
  d.group("empty").spread();
  EXPECT_EQ(d.jsonText(),
            "{\n  \"a\": 1,\n  \"inner\": {\n    \"b\": 2,\n    \"inline\": {\"c\": 3}\n  },\n"
            "  \"empty\": {}\n}\n");
}

TEST(Description, TextLaysOutEntriesWithTheirConversions) {
  Description d;
  // These references are used after more entries have been added, so adding one must not move
  // those already stored.
  Entry& size = d.integer("size", 42);
  Entry& ratio = d.number("ratio", 0.125, "%.9g");
  Entry& name = d.string("name", "left");
  Entry& flag = d.flag("on", false);
  Entry& fallback = d.null("missing");
  Entry& words = d.flag("updated", true).shownAs("updated");
  Entry& list = d.numbers("values", std::vector<double>{1.0, 2.5}).separatedBy(", ");
  Entry& none = d.list("none");
  Entry& rows = d.list("rows").separatedBy(",");
  for (long long n : {7, 8}) {
    Entry& row = rows.group();
    // A piece gives a row its own text, here " 7" and " 8"; the list joins them with its comma to
    // " 7, 8".
    row.piece(" %d", {row.integer("n", n)});
  }
  // An entry may be shown more than once, as size is with %zu and %x. For a list the conversion
  // applies to each element.
  d.line("%zu items, %6.2f%% at %-6s| %s %s %s", {size, ratio, name, flag, fallback, words});
  d.line("[%+.1f] [%s] rows:%s %x", {list, none, rows, size});
  EXPECT_EQ(d.text(),
            "42 items,   0.12% at left  | false - updated\n"
            "[+1.0, +2.5] [] rows: 7, 8 2a\n");
}

// Marking a group as JSON only also covers what is inside it. The message gives the dotted path of
// the forgotten entry.
TEST(Description, TextRefusesToLeaveAValueUnshown) {
  Description d;
  Entry& shown = d.integer("shown", 1);
  d.group("part").number("forgotten", 2.0);
  d.integer("only", 3).jsonOnly();
  d.group("machine").jsonOnly().integer("inside", 4);
  d.line("%d", {shown});
  try {
    d.text();
    FAIL() << "an unshown value passed";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "the text form does not show 'part.forgotten'");
  }
}

TEST(Description, LayoutsMustFitTheirEntries) {
  const struct {
    const char* layout;
    int fields;
  } cases[] = {
      {"%d %d", 1},     // too few entries
      {"%d", 2},        // too many
      {"%d", 0},        // none
      {"%q", 1},        // no such conversion
      {"%d of a number", -1},  // an integer conversion for a number
      {"%", 1},         // cut short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    Description d;
    Entry& n = d.integer("n", 1);
    Entry& x = d.number("x", 1.5);
    // The entry left out of the layout is marked JSON only, so that it cannot cause the exception
    // itself.
    if (c.fields == -1) {
      d.line(c.layout, {x});
      n.jsonOnly();
    } else if (c.fields == 1) {
      d.line(c.layout, {n});
      x.jsonOnly();
    } else if (c.fields == 2) {
      d.line(c.layout, {n, x});
    } else {
      d.line(c.layout);
    }
    // The error comes from text(); line() has to accept a bad layout without throwing.
    EXPECT_THROW(d.text(), std::logic_error);
  }
}

}  // namespace
