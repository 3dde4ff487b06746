/// @file
/// A bounded reader of white-space separated text: how the library reads its
/// parameter files, for a program that reads them as the library does.
///
/// The PRM, INI and ADM B-spline files were defined in terms of scanf
/// conversions; this reader reproduces those conversions over a buffer held
/// in memory, so that no token of any length can overrun anything:
///   readString   "%s" (optionally with a width: at most that many characters)
///   readFloat    "%f"   readDouble "%lf"
///   readInt      "%d"   readUnsigned "%u"
///   readInteger  "%i"   (decimal, octal with a leading 0, hex with 0x)
/// Every conversion skips leading white space first (as scanf does). A
/// conversion that fails consumes nothing and leaves its target unchanged.
///
/// Numbers follow the C library's rules of the reference platform: the
/// longest prefix that forms a number is taken ("1.5e3.2" reads 1500 and
/// leaves ".2"), a dangling exponent mark is consumed ("1e" reads 1), "inf",
/// "infinity" and "nan" are numbers, floats are correctly rounded from their
/// text, and integers that overflow wrap as a 64-bit strtol result cut to 32
/// bits. Conversion never depends on the process's locale.
///
/// The reader does not own the text: it must outlive the reader. Nothing
/// the library runs here throws or allocates.
#ifndef TRACKERCOMP_TOKEN_READER_H
#define TRACKERCOMP_TOKEN_READER_H

#include <cstddef>
#include <string>
#include <string_view>

#include "trackercomp/export.h"

namespace ZORVIN {

/// scanf's white space: blank, tab, line feed, vertical tab, form feed, CR.
TRACKERCOMP_API bool isScanfSpace(char c);

/// Reads tokens from a text held in memory, from its start on.
class TRACKERCOMP_API TokenReader {
 public:
  /// A reader at the start of `text`.
  explicit TokenReader(std::string_view text) : text_(text) {}

  /// True when every character has been consumed.
  bool atEnd() const { return pos_ >= text_.size(); }
  /// How many characters have been consumed.
  std::size_t position() const { return pos_; }
  /// Everything not yet consumed.
  std::string_view remaining() const { return text_.substr(pos_); }

  /// Skips white space, line ends included.
  void skipWhitespace();
  /// Skips white space up to, not past, the next line feed.
  void skipBlanks();
  /// Consumes one line feed if it is the next character.
  bool skipLineFeed();
  /// The rest of the current line, its line feed included (if there is one).
  std::string_view readRestOfLine();

  /// "%s" without a copy: the next token, at most `maxWidth` characters of
  /// it (0: no limit), as a view into the text.
  bool readToken(std::string_view& out, std::size_t maxWidth = 0);
  /// "%s": the next token, at most `maxWidth` characters of it (0: no
  /// limit). The copy is made here, on the caller's side: a string that
  /// cannot grow throws std::bad_alloc in the caller and consumes nothing.
  bool readString(std::string& out, std::size_t maxWidth = 0) {
    const std::size_t before = pos_;
    std::string_view token;
    if (!readToken(token, maxWidth)) return false;
    pos_ = before;
    out.assign(token.data(), token.size());
    pos_ = static_cast<std::size_t>(token.data() - text_.data()) + token.size();
    return true;
  }
  /// "%f".
  bool readFloat(float& out);
  /// "%lf".
  bool readDouble(double& out);
  /// "%d".
  bool readInt(int& out);
  /// "%u".
  bool readUnsigned(unsigned int& out);
  /// "%i": decimal, octal with a leading 0, hexadecimal with 0x.
  bool readInteger(int& out);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace ZORVIN

#endif
