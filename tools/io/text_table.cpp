/*
 * Turns tab-separated text into rows whose fields are looked up by column index. The constructor
 * consumes lines up to the header and fills position_, which maps the table's column order to the
 * file's. next() then loads one row at a time into text_ and fields_, and number(), integer() and
 * bad() read that current row through field(). Each call of next() replaces the row, so a caller
 * must be done with the old fields first.
 */
#include "tools/io/text_table.h"

#include <charconv>
#include <map>

#include "tools/text/errors.h"
#include "tools/text/text.h"
#include "trackercomp/sample_file.h"

namespace tctools {

namespace {

// Tabs and a carriage return count as blank, so a line of tabs alone is skipped instead of being
// read as a row of empty fields.
bool isBlank(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

// kind_ is kept as a reference, so the TableKind must outlive the reader.
TableReader::TableReader(const fs::path& path, const TableKind& kind)
    : kind_(kind),
      file_(displayPath(path)),
      lines_(path),
      position_(kind.columns.size(), -1) {
  while (lines_.next(text_)) {
    // isBlank() runs first, so text_[0] is read only from a line that has characters.
    if (isBlank(text_) || text_[0] == '#') continue;
    const long line = lines_.lineNumber();
    ZORVIN::splitFields(text_, fields_);
    std::map<std::string, int> known;
    for (std::size_t c = 0; c < kind_.columns.size(); ++c) {
      known[kind_.columns[c].name] = static_cast<int>(c);
    }
    // For columns a, b, c and a header "c<tab>a", position_ ends as 1, -1, 0.
    for (std::size_t f = 0; f < fields_.size(); ++f) {
      const std::string name = trim(std::string(fields_[f]));
      const auto found = known.find(name);
      if (found == known.end()) {
        // A number where a name belongs suggests that the header line was left out, which gets its
        // own message.
        if (parseNumber(name)) {
          failIn(file_, line,
                 std::string("expected the header line naming the columns (") + kind_.headerHint +
                     "), found a data row");
        }
        failIn(file_, line, "unknown column " + quotedToken(name));
      }
      if (position_[found->second] >= 0) {
        failIn(file_, line, "column '" + name + "' appears twice");
      }
      position_[found->second] = static_cast<int>(f);
    }
    for (std::size_t c = 0; c < kind_.columns.size(); ++c) {
      if (kind_.columns[c].required && position_[c] < 0) {
        failIn(file_, line,
               std::string("required column '") + kind_.columns[c].name + "' is missing");
      }
    }
    fieldCount_ = fields_.size();
    return;
  }
  failIn(file_, 0, std::string("is empty: no header line and no ") + kind_.rows);
}

bool TableReader::next() {
  while (true) {
    if (!lines_.next(text_)) {
      // rows_ counts only rows that passed the field count check below.
      if (rows_ == 0) failIn(file_, 0, std::string("has a header but no ") + kind_.rows);
      return false;
    }
    if (!text_.empty() && text_[0] == '#') continue;
    if (isBlank(text_)) continue;
    break;
  }
  ZORVIN::splitFields(text_, fields_);
  // Equal counts let field() index fields_ without a bounds check, as no position_ reaches
  // fieldCount_.
  if (fields_.size() != fieldCount_) {
    failHere(std::to_string(fields_.size()) + " fields, but the header names " +
             std::to_string(fieldCount_) + " columns");
  }
  ++rows_;
  return true;
}

namespace {

// A field is the number and nothing else, as in the sample file: an
// optional '+' (as the C library's readers take it), then what from_chars
// takes in its general form, which knows no locale, no blanks and no
// hexadecimal. The text without the '+', or nothing when it is malformed.
std::optional<std::string_view> numberText(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Without this test "+-5" would lose its plus and be read as -5.
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

// The column must be present: field() would otherwise index with -1.
std::optional<double> TableReader::number(int column) const {
  const auto text = numberText(field(column));
  if (!text) return std::nullopt;
  double value = 0.0;
  const char* end = text->data() + text->size();
  const auto result = std::from_chars(text->data(), end, value);
  // Past a double's range is no reading either.
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return value;
}

std::optional<long long> TableReader::integer(int column, long long low, long long high) const {
  const auto text = numberText(field(column));
  if (!text) return std::nullopt;
  long long value = 0;
  const char* end = text->data() + text->size();
  const auto result = std::from_chars(text->data(), end, value);
  // "12.0" is refused because from_chars stops at the point, short of end; low and high themselves
  // are accepted.
  if (result.ec != std::errc() || result.ptr != end || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

void TableReader::bad(int column, const std::string& expected) const {
  failHere(std::string("column ") + kind_.columns[column].name + ": " +
           quotedToken(std::string(field(column))) + " is not " + expected);
}

void TableReader::failHere(const std::string& message) const {
  failIn(file_, lineNumber(), message);
}

}  // namespace tctools
