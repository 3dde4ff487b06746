// A bounded reader of white-space separated text, for the parameter files.
//
// The PRM, INI and ADM B-spline files were defined in terms of scanf
// conversions; this reader reproduces those conversions over a buffer held in
// memory, so that no token of any length can overrun anything:
//   readString   "%s" (optionally with a width: at most that many characters)
//   readFloat    "%f"   readDouble "%lf"
//   readInt      "%d"   readUnsigned "%u"
//   readInteger  "%i"   (decimal, octal with a leading 0, hex with 0x)
// Every conversion skips leading white space first (as scanf does). A
// conversion that fails consumes nothing and leaves its target unchanged.
//
// Numbers follow the C library's rules of the reference platform: the
// longest prefix that forms a number is taken ("1.5e3.2" reads 1500 and
// leaves ".2"), a dangling exponent mark is consumed ("1e" reads 1), "inf",
// "infinity" and "nan" are numbers, floats are correctly rounded from their
// text, and integers that overflow wrap as a 64-bit strtol result cut to 32
// bits. Conversion never depends on the process's locale.
#ifndef TRACKERCOMP_PARAMS_TOKEN_READER_H
#define TRACKERCOMP_PARAMS_TOKEN_READER_H

#include <cstddef>
#include <string>
#include <string_view>

namespace tcparams {

// scanf's white space: blank, tab, line feed, vertical tab, form feed, CR.
bool isScanfSpace(char c);

class TokenReader {
 public:
  explicit TokenReader(std::string_view text) : text_(text) {}

  bool atEnd() const { return pos_ >= text_.size(); }
  std::size_t position() const { return pos_; }
  // Everything not yet consumed.
  std::string_view remaining() const { return text_.substr(pos_); }

  void skipWhitespace();
  // Skips white space up to, not past, the next line feed.
  void skipBlanks();
  // Consumes one line feed if it is the next character.
  bool skipLineFeed();
  // The rest of the current line, its line feed included (if there is one).
  std::string_view readRestOfLine();

  // maxWidth 0: no limit.
  bool readString(std::string& out, std::size_t maxWidth = 0);
  bool readFloat(float& out);
  bool readDouble(double& out);
  bool readInt(int& out);
  bool readUnsigned(unsigned int& out);
  bool readInteger(int& out);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace tcparams

#endif
