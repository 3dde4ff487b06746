// Tab-separated text tables: the form of the tool's sample and survey files.
//
// A table is one header line naming the columns, then one row a line, the
// fields separated by tabs (split by the library's ZORVIN::splitFields, as
// the sample file's are). Lines starting with "#" and blank lines are
// skipped; lines may end with CR LF or LF; a leading UTF-8 byte-order mark
// is ignored; "-", pipes and terminals are read as streams (InputLines).
// The columns may come in any order, each at most once; a name the table
// does not know, a missing required column and a row with another number
// of fields than the header are refused with their line. The readers of
// each kind of table judge the fields themselves, through field(), number()
// and bad(), so that every message names the file, the line and the column.
#ifndef TRACKERCOMP_TOOLS_TEXT_TABLE_H
#define TRACKERCOMP_TOOLS_TEXT_TABLE_H

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/io/files.h"

namespace tctools {

struct TableColumn {
  const char* name;
  bool required;
};

// What a kind of table is, for the reader and its messages.
struct TableKind {
  std::vector<TableColumn> columns;
  // The first column names, as the message for a data row in place of the
  // header shows them ("time_ms, intensity_counts, ...").
  const char* headerHint;
  // What the rows are ("samples"), for the messages of a file without any.
  const char* rows;
};

class TableReader {
 public:
  // Reads up to the header line; fails when the file has none.
  TableReader(const fs::path& path, const TableKind& kind);
  TableReader(const TableReader&) = delete;
  TableReader& operator=(const TableReader&) = delete;

  // The next row; false after the last one (a failure when there was none).
  bool next();
  // File line (from 1) of the row next() gave last.
  long lineNumber() const { return lines_.lineNumber(); }
  const std::string& file() const { return file_; }

  // The header names column `column` (its index in the kind's columns).
  bool present(int column) const { return position_[column] >= 0; }
  std::string_view field(int column) const { return fields_[position_[column]]; }
  // The whole field as a number or a bounded integer: decimal digits with an
  // optional sign, fraction and exponent, or inf/nan, and nothing else (no
  // blanks, no hexadecimal, whatever the locale); nothing when the field is
  // not such a number, lies past a double's range, or the integer lies
  // outside [low, high].
  std::optional<double> number(int column) const;
  std::optional<long long> integer(int column, long long low, long long high) const;

  // "<file>:<line>: column <name>: '<field>' is not <expected>".
  [[noreturn]] void bad(int column, const std::string& expected) const;
  // "<file>:<line>: <message>" for the current row.
  [[noreturn]] void failHere(const std::string& message) const;

 private:
  const TableKind& kind_;
  std::string file_;
  InputLines lines_;
  std::string_view text_;
  std::vector<std::string_view> fields_;
  std::vector<int> position_;  // field index of each column, -1 when absent
  std::size_t fieldCount_ = 0;
  std::size_t rows_ = 0;
};

}  // namespace tctools

#endif
