/*
 * Builds a tree of typed entries and renders it as JSON or as text. The adders append children,
 * while line and piece store layouts with pointers to the entries they show. writeJson walks the
 * children recursively in the order they were added. text instead runs a TextRenderer over the
 * stored layouts, which records what it shows and then searches the tree for entries left out. A
 * layout that does not match its entries throws std::logic_error, but only when the text is
 * rendered, not when the line is added.
 */
#include "tools/text/description.h"

#include <cmath>
#include <cstring>
#include <set>
#include <stdexcept>

#include "tools/text/text.h"

namespace tctools {

// Each child has its own allocation, so the returned reference and the pointers held by pieces
// stay valid while children_ grows. Keys are not compared: adding one twice gives two entries.
Entry& Entry::add(const std::string& key, Kind kind) {
  if (kind_ != Kind::kGroup && kind_ != Kind::kList) {
    throw std::logic_error("only a group or a list holds entries (adding '" + key + "')");
  }
  children_.push_back(std::make_unique<Entry>(kind));
  children_.back()->key_ = key;
  return *children_.back();
}

Entry& Entry::number(const std::string& key, double value, const char* json) {
  Entry& e = add(key, Kind::kNumber);
  e.number_ = value;
  // Only the pointer is kept, so the conversion string must outlive the entry, as a literal does.
  e.jsonConversion_ = json;
  return e;
}

Entry& Entry::integer(const std::string& key, long long value) {
  Entry& e = add(key, Kind::kInteger);
  e.integer_ = value;
  return e;
}

Entry& Entry::string(const std::string& key, const std::string& value) {
  Entry& e = add(key, Kind::kString);
  e.string_ = value;
  return e;
}

Entry& Entry::flag(const std::string& key, bool value) {
  Entry& e = add(key, Kind::kBool);
  e.flag_ = value;
  return e;
}

Entry& Entry::null(const std::string& key) { return add(key, Kind::kNull); }
Entry& Entry::list(const std::string& key) { return add(key, Kind::kList); }
Entry& Entry::group(const std::string& key) { return add(key, Kind::kGroup); }

Entry& Entry::numbers(const std::string& key, const std::vector<double>& values,
                      const char* json) {
  Entry& l = list(key);
  for (double v : values) l.number(v, json);
  return l;
}

Entry& Entry::shownAs(const std::string& text) {
  // A separate flag, so that an empty text given here still replaces the value.
  hasShownText_ = true;
  shownText_ = text;
  return *this;
}

Entry& Entry::jsonOnly() {
  jsonOnly_ = true;
  return *this;
}

Entry& Entry::separatedBy(const std::string& separator) {
  separator_ = separator;
  return *this;
}

Entry& Entry::spread() {
  spread_ = true;
  return *this;
}

Entry& Entry::line(const std::string& layout, Fields fields) {
  return piece(layout + "\n", FieldList(fields));
}

Entry& Entry::piece(const std::string& layout, Fields fields) {
  return piece(layout, FieldList(fields));
}

Entry& Entry::line(const std::string& layout, const FieldList& fields) {
  return piece(layout + "\n", fields);
}

Entry& Entry::piece(const std::string& layout, const FieldList& fields) {
  if (kind_ != Kind::kGroup) throw std::logic_error("only a group lays out text");
  Piece p{layout, {}};
  // The addresses are kept, not copies: the entries must still exist when text() runs, which holds
  // for entries of the same tree. Settings changed on them after this call still take effect.
  for (const Entry& field : fields) p.fields.push_back(&field);
  pieces_.push_back(std::move(p));
  return *this;
}

// ---- JSON ------------------------------------------------------------------

std::string Entry::json() const {
  std::string out;
  writeJson(out, 0);
  return out;
}

void Entry::writeJson(std::string& out, int depth) const {
  switch (kind_) {
    case Kind::kNull:
      out += "null";
      return;
    case Kind::kBool:
      out += flag_ ? "true" : "false";
      return;
    case Kind::kInteger:
      out += std::to_string(integer_);
      return;
    case Kind::kNumber:
      // A value that is not finite skips the caller's conversion, because printf would write "nan"
      // or "inf", which JSON does not allow.
      out += jsonConversion_ != nullptr && std::isfinite(number_) ? format(jsonConversion_, number_)
                                                                 : jsonNumber(number_);
      return;
    case Kind::kString:
      out += jsonString(string_);
      return;
    case Kind::kList:
    case Kind::kGroup:
      break;
  }
  const bool group = kind_ == Kind::kGroup;
  // The depth counts every level of nesting, spread or not: members of a spread group at depth 0
  // are indented by 2 spaces, at depth 1 by 4. Without spread the indent is empty and the members
  // share a line.
  const std::string inner(spread_ ? 2 * (depth + 1) : 0, ' ');
  out += group ? "{" : "[";
  if (spread_ && !children_.empty()) out += "\n";
  for (std::size_t i = 0; i < children_.size(); ++i) {
    if (i > 0) out += spread_ ? ",\n" : ", ";
    out += inner;
    if (group) out += jsonString(children_[i]->key_) + ": ";
    children_[i]->writeJson(out, depth + 1);
  }
  // The closing bracket lines up with the entry's own depth, one step left of its members. An
  // empty entry stays "{}" or "[]" on one line.
  if (spread_ && !children_.empty()) out += "\n" + std::string(2 * depth, ' ');
  out += group ? "}" : "]";
}

// ---- text ------------------------------------------------------------------

namespace {

// One printf conversion of a layout, without its length modifier.
struct Conversion {
  std::string flags;  // "%" with the flags, width and precision
  std::size_t width = 0;
  bool left = false;  // the '-' flag
  char type = 's';
};

// strchr also matches the terminating NUL of the set, so without the first test a NUL byte in a
// layout would count as a member of every set.
bool oneOf(const char* set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }

// Reads the conversion starting at layout[at] == '%'; `at` ends after it.
Conversion readConversion(const std::string& layout, std::size_t& at) {
  Conversion c;
  c.flags = "%";
  std::size_t i = at + 1;
  while (i < layout.size() && oneOf("-+ #0", layout[i])) {
    c.flags += layout[i];
    c.left = c.left || layout[i] == '-';
    ++i;
  }
  while (i < layout.size() && layout[i] >= '0' && layout[i] <= '9') {
    c.flags += layout[i];
    c.width = 10 * c.width + static_cast<std::size_t>(layout[i] - '0');
    ++i;
  }
  if (i < layout.size() && layout[i] == '.') {
    c.flags += layout[i++];
    while (i < layout.size() && layout[i] >= '0' && layout[i] <= '9') c.flags += layout[i++];
  }
  while (i < layout.size() && oneOf("hlLqjzt", layout[i])) ++i;
  // The length modifier has been skipped and not kept, because show() adds the one that fits the
  // stored type: "%-8zu" leaves flags "%-8", width 8 and type 'u', and an integer is then printed
  // with "%-8llu". A '*' width arrives here as the type and throws.
  if (i >= layout.size() || !oneOf("diuxXoeEfFgGaAs", layout[i])) {
    throw std::logic_error("layout '" + layout + "' has a conversion this description lacks");
  }
  c.type = layout[i];
  at = i + 1;
  return c;
}

}  // namespace

// Renders one tree and remembers by address which entries were shown. The order matters: group()
// fills the set through show(), and requireAllShown() reads it afterwards.
class TextRenderer {
  using Kind = Entry::Kind;

 public:
  std::string group(const Entry& g) {
    shown_.insert(&g);
    std::string out;
    for (const Entry::Piece& p : g.pieces_) out += piece(p);
    return out;
  }

  // Every number, string, flag and null must have been shown, unless it
  // (or what holds it) is for JSON alone; an empty list or group has
  // nothing to show.
  void requireAllShown(const Entry& e, const std::string& path) const {
    for (const auto& child : e.children_) {
      if (child->jsonOnly_) continue;
      // List items have no key and take the path of their list, so an unshown "mean" in a group
      // inside the list "runs" is reported as "runs.mean".
      const std::string here = child->key_.empty() ? path
                               : path.empty()      ? child->key_
                                                   : path + "." + child->key_;
      // Showing a group does not vouch for its members; the search goes down to the single values,
      // and each must have passed through show() itself.
      if (child->kind_ == Kind::kList || child->kind_ == Kind::kGroup) {
        requireAllShown(*child, here);
      } else if (shown_.count(child.get()) == 0) {
        throw std::logic_error("the text form does not show '" + here + "'");
      }
    }
  }

 private:
  std::string piece(const Entry::Piece& p) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t at = 0; at < p.layout.size();) {
      const char c = p.layout[at];
      if (c != '%') {
        out += c;
        ++at;
        continue;
      }
      // Tested before readConversion, which would reject the second '%' as an unknown type.
      if (at + 1 < p.layout.size() && p.layout[at + 1] == '%') {
        out += '%';
        at += 2;
        continue;
      }
      const Conversion conversion = readConversion(p.layout, at);
      if (next >= p.fields.size()) {
        throw std::logic_error("layout '" + p.layout + "' has more conversions than entries");
      }
      out += show(*p.fields[next++], conversion);
    }
    // Fields are taken in order, one per conversion, so any left over here would have been dropped
    // from the text silently.
    if (next != p.fields.size()) {
      throw std::logic_error("layout '" + p.layout + "' has fewer conversions than entries");
    }
    return out;
  }

  // A text in the conversion's width, as %s pads it (but whole, NUL bytes
  // and all).
  static std::string padded(const Conversion& c, const std::string& text) {
    if (text.size() >= c.width) return text;
    const std::string fill(c.width - text.size(), ' ');
    return c.left ? text + fill : fill + text;
  }

  std::string show(const Entry& e, const Conversion& c) {
    // Recorded before any branch returns, so an entry that appears as its shownAs() text or as "-"
    // counts as shown too.
    shown_.insert(&e);
    if (e.hasShownText_) return padded(c, e.shownText_);
    const bool integerType = oneOf("di", c.type);
    const bool unsignedType = oneOf("uxXo", c.type);
    const bool floatType = oneOf("eEfFgGaA", c.type);
    switch (e.kind_) {
      case Kind::kNull:
        return padded(c, "-");
      case Kind::kBool:
        if (integerType || unsignedType) return format((c.flags + "d").c_str(), e.flag_ ? 1 : 0);
        return padded(c, e.flag_ ? "true" : "false");
      case Kind::kInteger:
        if (integerType) return format((c.flags + "lld").c_str(), e.integer_);
        if (unsignedType) {
          // A negative integer wraps to its unsigned 64-bit value: -1 under %x prints sixteen f's.
          return format((c.flags + "ll" + c.type).c_str(),
                        static_cast<unsigned long long>(e.integer_));
        }
        if (floatType) {
          return format((c.flags + c.type).c_str(), static_cast<double>(e.integer_));
        }
        return padded(c, std::to_string(e.integer_));
      case Kind::kNumber:
        if (floatType) return format((c.flags + c.type).c_str(), e.number_);
        if (c.type == 's') return padded(c, jsonNumber(e.number_));
        // Handing a double to an integer conversion is undefined in printf, so the mismatch is
        // refused here.
        throw std::logic_error("'" + e.key_ + "' is a number, shown with %" + c.type);
      case Kind::kString:
        if (c.type != 's')
          throw std::logic_error("'" + e.key_ + "' is a string, shown with %" + c.type);
        return padded(c, e.string_);
      case Kind::kList: {
        std::string out;
        for (std::size_t i = 0; i < e.children_.size(); ++i) {
          if (i > 0) out += e.separator_;
          const Entry& item = *e.children_[i];
          // The conversion applies to each item, not to the list as a whole: %3d pads every number
          // to 3 places, with the separator between them. A group item follows its own layouts and
          // ignores the conversion.
          out += item.kind_ == Kind::kGroup ? group(item) : show(item, c);
        }
        return out;
      }
      case Kind::kGroup:
        return group(e);
    }
    // Each case above returns or throws; this only gives the function a value on every path.
    return std::string();
  }

  std::set<const Entry*> shown_;
};

std::string Entry::text() const {
  TextRenderer renderer;
  const std::string out = renderer.group(*this);
  // Must follow the rendering, which fills the set being checked. If an entry was missed, the
  // finished text is discarded by the throw.
  renderer.requireAllShown(*this, std::string());
  return out;
}

}  // namespace tctools
