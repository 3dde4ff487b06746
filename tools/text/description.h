// A command's output described once, shown as text or as JSON.
//
// A description is an ordered tree of entries: numbers, integers, strings,
// flags and nulls, lists of them, and groups of named entries (a JSON
// object). Each entry is its value once; the JSON form writes every entry
// under its key, in the order it was added, and the text form is the lines
// a group lays out, each a printf-style layout whose conversions show the
// entries given with it (any entries of the tree, in any order). So a
// value cannot reach one form without the other: the text form refuses to
// render (std::logic_error, a fault of the command) while an entry is left
// that no line shows and that is not marked jsonOnly().
//
// A conversion shows its entry in the entry's own terms: a number with
// %f, %e, %g (an integer too), an integer with %d, %u, %x (a length
// modifier such as %zu or %ld is taken and ignored), any entry with %s as
// its text: the string itself, "-" for a null, "true"/"false", a number as
// JSON writes it; the width and the '-' flag apply. An entry given a text
// with shownAs() shows that text, whatever the conversion. A list shows its items with the conversion, separated by
// separatedBy() (" " unless set); a group shows the text of its own lines.
// "%%" is a percent sign. Numbers never depend on the process locale.
#ifndef TRACKERCOMP_TOOLS_DESCRIPTION_H
#define TRACKERCOMP_TOOLS_DESCRIPTION_H

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace tctools {

class Entry {
 public:
  enum class Kind { kNull, kBool, kInteger, kNumber, kString, kList, kGroup };
  using Fields = std::initializer_list<std::reference_wrapper<const Entry>>;
  using FieldList = std::vector<std::reference_wrapper<const Entry>>;

  explicit Entry(Kind kind = Kind::kGroup) : kind_(kind) {}
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  // Members of a group, by key; each returns the new entry for a line to
  // show. `json` is the number's printf conversion in JSON ("%.14f");
  // nullptr writes it as jsonNumber does (9 significant digits). A number
  // that is not finite is null in JSON.
  Entry& number(const std::string& key, double value, const char* json = nullptr);
  Entry& integer(const std::string& key, long long value);
  Entry& string(const std::string& key, const std::string& value);
  Entry& flag(const std::string& key, bool value);
  Entry& null(const std::string& key);
  Entry& list(const std::string& key);
  Entry& group(const std::string& key);
  // A list of numbers under `key`, each written as number() writes it.
  Entry& numbers(const std::string& key, const std::vector<double>& values,
                 const char* json = nullptr);
  template <typename Number>
  Entry& numbers(const std::string& key, const Number* values, std::size_t count,
                 const char* json = nullptr) {
    return numbers(key, std::vector<double>(values, values + count), json);
  }

  // Items of a list.
  Entry& number(double value, const char* json = nullptr) {
    return number(std::string(), value, json);
  }
  Entry& integer(long long value) { return integer(std::string(), value); }
  Entry& string(const std::string& value) { return string(std::string(), value); }
  Entry& flag(bool value) { return flag(std::string(), value); }
  Entry& null() { return null(std::string()); }
  Entry& list() { return list(std::string()); }
  Entry& group() { return group(std::string()); }

  // What the text form shows for this entry in place of its value.
  Entry& shownAs(const std::string& text);
  // The text form need not show this entry (nor what it holds).
  Entry& jsonOnly();
  // A list: the text between its items.
  Entry& separatedBy(const std::string& separator);
  // A group: JSON with one member a line, indented by its depth.
  Entry& spread();

  // Text of a group: `layout` with its conversions showing `fields`, then
  // a line end (line) or not (piece).
  Entry& line(const std::string& layout, Fields fields = {});
  Entry& piece(const std::string& layout, Fields fields = {});
  Entry& line(const std::string& layout, const FieldList& fields);
  Entry& piece(const std::string& layout, const FieldList& fields);

  Kind kind() const { return kind_; }
  const std::string& key() const { return key_; }
  const std::vector<std::unique_ptr<Entry>>& children() const { return children_; }

  // The JSON text of the entry (no line end).
  std::string json() const;
  // The text of a group's lines; a fault when an entry is left unshown.
  std::string text() const;

 private:
  friend class TextRenderer;
  struct Piece {
    std::string layout;
    std::vector<const Entry*> fields;
  };

  Entry& add(const std::string& key, Kind kind);
  void writeJson(std::string& out, int depth) const;

  Kind kind_;
  std::string key_;
  double number_ = 0.0;
  long long integer_ = 0;
  bool flag_ = false;
  std::string string_;       // a string's value
  const char* jsonConversion_ = nullptr;
  bool hasShownText_ = false;
  std::string shownText_;
  bool jsonOnly_ = false;
  bool spread_ = false;
  std::string separator_ = " ";
  std::vector<std::unique_ptr<Entry>> children_;
  std::vector<Piece> pieces_;
};

// The root of a command's output: a group.
class Description : public Entry {
 public:
  Description() : Entry(Kind::kGroup) {}
  // The JSON form, one line end after it.
  std::string jsonText() const { return json() + "\n"; }
  // The form the command was asked for.
  std::string render(bool asJson) const { return asJson ? jsonText() : text(); }
};

}  // namespace tctools

#endif
