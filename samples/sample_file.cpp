// The sample file's rules: one table of what every column may hold, the
// field syntax, and the line-by-line parser the tool, the C interface and
// Python all read samples through.
#include "trackercomp/sample_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/platform.h"
#include "samples/internal/number_fields.h"

namespace ZORVIN {

namespace {

using tcsamples::fieldInteger;
using tcsamples::fieldNumber;

using Rule = SampleRule::Kind;

// What one column may hold. The limit is symmetric about zero and is read just for the bounded,
// distance and optional kinds; the other kinds carry 0 there.
struct ColumnRule {
  const char* name;
  bool required;
  Rule rule;
  double limit;
  const char* what;  // the quantity, for the message of a value past the limit
};

// What the quantities can be: the ADC reads 16 bits (32768 counts are
// 2.5 V), the temperature sensor a few volts, and no distance of a tracker
// comes near a kilometre. Beyond these a value is damage, not a reading.
constexpr double kAdcLimit = 65536.0;
constexpr double kVoltLimit = 100.0;
constexpr double kDistanceLimitMm = 1e6;
constexpr double kAgeLimitMs = 4294967295.0;
constexpr const char* kAdc = "an ADC reading in counts";
constexpr const char* kMm = "a distance in mm";

// The index of a row here is the column number used throughout: the parser's positions, values and
// the kSample constants all share it. A row moved or inserted without the matching constant would
// put values into the wrong members.
const ColumnRule kRules[kSampleColumnCount] = {
    {"time_ms", true, SampleRule::kTime, 0, ""},
    {"ref", false, SampleRule::kFlag, 0, ""},
    {"source", false, SampleRule::kByte, 0, ""},
    {"use_acc", false, SampleRule::kFlag, 0, ""},
    {"intensity_counts", true, SampleRule::kBounded, kAdcLimit, kAdc},
    {"temperature_v", true, SampleRule::kBounded, kVoltLimit, "a reading in volts"},
    {"thermal_rate_counts", false, SampleRule::kBounded, kAdcLimit, kAdc},
    {"aux3", false, SampleRule::kFinite, 0, ""},
    {"aux4_counts", false, SampleRule::kBounded, kAdcLimit, kAdc},
    {"aux5_counts", false, SampleRule::kBounded, kAdcLimit, kAdc},
    {"distance_mm", true, SampleRule::kDistance, kDistanceLimitMm, kMm},
    {"ifm_mm", false, SampleRule::kOptional, kDistanceLimitMm, kMm},
    {"home_age_ms", false, SampleRule::kOptional, kAgeLimitMs, "an age in ms"},
    {"valid", false, SampleRule::kFlag, 0, ""},
    {"true_mm", false, SampleRule::kOptional, kDistanceLimitMm, kMm},
};

std::string limitText(const ColumnRule& r) {
  char text[96];
  tcplat::formatNumbers(text, sizeof text, "%s (-%g to %g)", r.what, r.limit, r.limit);
  return text;
}

// Tabs count as blank, so a line of tabs alone is skipped and not taken as a row of empty fields.
bool isBlank(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Applied to header names alone. Data fields are not trimmed, so a blank beside a number gets that
// field refused.
std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return std::string();
  const std::size_t last = text.find_last_not_of(" \t\r\n\f\v");
  return std::string(text.substr(first, last - first + 1));
}

// A field as the messages show it: quoted, control bytes as \xNN, at most
// 60 bytes.
std::string quoted(std::string_view field) {
  std::string out = "'";
  std::size_t shown = 0;
  for (; shown < field.size() && shown < 60; ++shown) {
    const unsigned char c = static_cast<unsigned char>(field[shown]);
    if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  // The count is of input bytes, not of characters written: a field of 62 bytes shows 60 and then
  // "... (2 more bytes)".
  if (shown < field.size()) out += "... (" + std::to_string(field.size() - shown) + " more bytes)";
  return out + "'";
}

}  // namespace

// The fields are views into the line and hold only while its storage does. A line with n tabs
// gives n + 1 fields, empty ones included: "a", tab, tab, "b" gives three, and an empty line gives
// one empty field.
void splitFields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  // One pass over the characters: the fields are short, a search call per
  // field would cost more than it saves.
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  const char* start = begin;
  for (const char* c = begin; c != end; ++c) {
    if (*c != '\t') continue;
    fields.emplace_back(start, static_cast<std::size_t>(c - start));
    start = c + 1;
  }
  fields.emplace_back(start, static_cast<std::size_t>(end - start));
}

const char* sampleColumnName(int column) {
  return column >= 0 && column < kSampleColumnCount ? kRules[column].name : nullptr;
}

bool sampleColumnRequired(int column) {
  return column >= 0 && column < kSampleColumnCount && kRules[column].required;
}

// The column must lie in 0 to kSampleColumnCount - 1; unlike the two lookups above, this one does
// not test it.
SampleRule sampleColumnRule(int column) {
  return SampleRule{kRules[column].rule, kRules[column].limit};
}

// Tells whether a parsed value fits its column, which must be a valid index. The rule's own quick
// test settles the common case; the switch then decides again by kind, so that a refusal can say
// what was expected. The text is written just on a refusal, and a null pointer asks for none.
bool sampleValueAllowed(int column, double value, std::string* expected) {
  const ColumnRule& r = kRules[column];
  if (sampleColumnRule(column).allows(value)) return true;
  // The checks on every value of every row: nothing but comparisons; the
  // text of a refusal is made only for one.
  const auto refuse = [expected](std::string text) {
    if (expected != nullptr) *expected = std::move(text);
    return false;
  };
  switch (r.rule) {
    case SampleRule::kTime:
      // A NaN fails the comparisons and is refused; 1.5 fails because its floor is 1.
      if (value >= 0.0 && value <= 4294967295.0 && value == std::floor(value)) return true;
      return refuse("a whole number of milliseconds (0 to 4294967295)");
    case SampleRule::kFlag:
      if (value == 0.0 || value == 1.0) return true;
      return refuse("0 or 1");
    case SampleRule::kByte:
      if (value >= 0.0 && value <= 255.0 && value == std::floor(value)) return true;
      return refuse("a whole number from 0 to 255");
    case SampleRule::kDistance:
      // A distance may be NaN, unlike the other bounded readings; otherwise the same limits apply
      // to it.
      if (std::isnan(value)) return true;
      [[fallthrough]];
    case SampleRule::kBounded:
      // The library takes floats: a double beyond their range is no number.
      if (!std::isfinite(static_cast<float>(value))) return refuse("a finite number");
      if (std::abs(value) <= r.limit) return true;
      return refuse(limitText(r));
    case SampleRule::kFinite:
      if (std::isfinite(static_cast<float>(value))) return true;
      return refuse("a finite number");
    case SampleRule::kOptional:
      // NaN is how a caller passes a missing optional value. The parser turns the text "nan" away
      // before it gets here.
      if (std::isnan(value)) return true;
      if (!std::isfinite(value)) return refuse("a finite number or '-'");
      if (std::abs(value) <= r.limit) return true;
      return refuse(limitText(r));
  }
  return false;
}

// ---- the parser ------------------------------------------------------------------

SampleParser::Line SampleParser::fail(long lineNumber, std::string message) {
  // A failure is final: take() and finish() test this flag first, so the fault recorded here stays
  // the one reported.
  failed_ = true;
  fault_.line = lineNumber;
  fault_.message = std::move(message);
  return Line::kFailed;
}

SampleParser::Line SampleParser::failColumn(long lineNumber, int column, std::string_view field,
                                            const std::string& expected) {
  // A "2" in the ref column reads: column ref: '2' is not 0 or 1.
  return fail(lineNumber, std::string("column ") + kRules[column].name + ": " + quoted(field) +
                              " is not " + expected);
}

// Takes one line without its line end. Until a header has been accepted, a line that is neither
// blank nor a comment must be the header; after that such a line is a row. The sample is written
// for rows alone.
SampleParser::Line SampleParser::take(std::string_view line, long lineNumber,
                                      SampleRow& sample) {
  if (failed_) return Line::kFailed;
  if (!hasHeader() && tcplat::startsWithUtf8ByteOrderMark(line)) {
    line.remove_prefix(tcplat::kUtf8ByteOrderMark.size());
  }
  // Tested before blank lines and comments are skipped, so a NUL inside a comment is refused too.
  if (line.find('\0') != std::string_view::npos) {
    return fail(lineNumber, "holds a NUL byte: not a text file");
  }
  // The blank test comes first because line[0] needs a line that is not empty. A "#" marks a
  // comment just as the very first character.
  if (isBlank(line) || line[0] == '#') return Line::kSkipped;
  return hasHeader() ? row(line, lineNumber, sample) : header(line, lineNumber);
}

bool SampleParser::finish() {
  if (failed_) return false;
  if (!hasHeader()) fail(0, "is empty: no header line and no samples");
  else if (samples_ == 0) fail(0, "has a header but no samples");
  return !failed_;
}

// Maps each known column to the index of its field, so the columns may come in any order. A
// negative position means the header does not name the column.
SampleParser::Line SampleParser::header(std::string_view line, long lineNumber) {
  splitFields(line, fields_);
  for (std::size_t f = 0; f < fields_.size(); ++f) {
    const std::string name = trimmed(fields_[f]);
    int column = 0;
    while (column < kSampleColumnCount && name != kRules[column].name) ++column;
    if (column == kSampleColumnCount) {
      double number = 0.0;
      // An unknown name that reads as a number suggests that the header was left out, which
      // deserves a clearer message than an unknown column "0".
      if (fieldNumber(name, number)) {
        return fail(lineNumber,
                    "expected the header line naming the columns "
                    "(time_ms, intensity_counts, ...), found a data row");
      }
      return fail(lineNumber, "unknown column " + quoted(name));
    }
    if (position_[column] >= 0) return fail(lineNumber, "column '" + name + "' appears twice");
    position_[column] = static_cast<int>(f);
  }
  for (int c = 0; c < kSampleColumnCount; ++c) {
    if (kRules[c].required && position_[c] < 0) {
      return fail(lineNumber, std::string("required column '") + kRules[c].name + "' is missing");
    }
  }
  // Every row must have exactly this many fields, which is what makes the stored positions valid
  // indexes in row().
  fieldCount_ = fields_.size();
  return Line::kHeader;
}

SampleParser::Line SampleParser::row(std::string_view line, long lineNumber, SampleRow& sample) {
  splitFields(line, fields_);
  if (fields_.size() != fieldCount_) {
    return fail(lineNumber, std::to_string(fields_.size()) + " fields, but the header names " +
                                std::to_string(fieldCount_) + " columns");
  }
  // Starts from the defaults, so members of columns not given keep them and nothing is left from
  // an earlier row in the same slot.
  sample = SampleRow();
  double values[kSampleColumnCount];
  // An entry of values is set only where given is true at the end of the loop, so given must be
  // looked at before an optional column is read.
  bool given[kSampleColumnCount];
  std::string expected;
  // Columns are checked in the table's order, not the file's: if both ref and time_ms are bad,
  // time_ms is reported even when ref stands first.
  for (int c = 0; c < kSampleColumnCount; ++c) {
    given[c] = position_[c] >= 0;
    if (!given[c]) continue;
    const std::string_view field = fields_[static_cast<std::size_t>(position_[c])];
    const Rule rule = kRules[c].rule;
    if (rule == SampleRule::kOptional && field == "-") {
      given[c] = false;
      continue;
    }
    // These columns are read as integers, so "1.0" is refused although its value is whole.
    if (rule == SampleRule::kTime || rule == SampleRule::kFlag || rule == SampleRule::kByte) {
      long long whole = 0;
      if (!fieldInteger(field, whole)) {
        // -1 lies outside all three whole-number rules, so this call serves for its message and
        // its result is not needed.
        sampleValueAllowed(c, -1.0, &expected);  // the rule's text
        return failColumn(lineNumber, c, field, expected);
      }
      // Integers past 2^53 may be rounded here, but they stay far above the largest limit,
      // 4294967295, and are still refused.
      values[c] = static_cast<double>(whole);
    } else if (!fieldNumber(field, values[c])) {
      return failColumn(lineNumber, c, field,
                        rule == SampleRule::kOptional   ? "a finite number or '-'"
                        : rule == SampleRule::kDistance ? "a number"
                                                  : "a finite number");
    }
    // A NaN names no value only as "-"; in the file it is no number.
    if (rule == SampleRule::kOptional && std::isnan(values[c])) {
      return failColumn(lineNumber, c, field, "a finite number or '-'");
    }
    // Overflow is caught here as well: "1e999" reads as infinity and is refused as not finite.
    if (!sampleValueAllowed(c, values[c], &expected)) {
      return failColumn(lineNumber, c, field, expected);
    }
  }
  // The cast cannot overflow: the header check made this column present and its rule kept it
  // within 0 to 4294967295.
  sample.timeMs = static_cast<std::uint32_t>(values[kSampleTime]);
  // Equal times are accepted: 100 after 100 passes, 99 after 100 fails. The first sample has
  // nothing to compare with.
  if (samples_ > 0 && sample.timeMs < lastTime_) {
    return fail(lineNumber, "time_ms goes backwards (" + std::to_string(sample.timeMs) +
                                " after " + std::to_string(lastTime_) + ")");
  }
  const auto asFloat = [&](int c, float fallback) {
    return given[c] ? static_cast<float>(values[c]) : fallback;
  };
  sample.reference = given[kSampleRef] && values[kSampleRef] == 1.0;
  sample.source = given[kSampleSource] ? static_cast<unsigned char>(values[kSampleSource]) : 0;
  sample.useAcc = given[kSampleUseAcc] && values[kSampleUseAcc] == 1.0;
  sample.intensityCounts = asFloat(kSampleIntensity, 0.0f);
  sample.temperatureV = asFloat(kSampleTemperature, 0.0f);
  sample.thermalRateCounts = asFloat(kSampleThermalRate, 0.0f);
  sample.aux3 = asFloat(kSampleAux3, 0.0f);
  sample.aux4Counts = asFloat(kSampleAux4, 0.0f);
  sample.aux5Counts = asFloat(kSampleAux5, 0.0f);
  sample.distanceMm = asFloat(kSampleDistance, 0.0f);
  // False both when the column is absent and when the field is "-"; the value then keeps its
  // default.
  sample.hasIfm = given[kSampleIfm];
  if (sample.hasIfm) sample.ifmMm = values[kSampleIfm];
  if (given[kSampleHomeAge]) sample.homeAgeMs = values[kSampleHomeAge];
  // The opposite default to the other flags: without the column every sample counts as valid.
  sample.valid = !given[kSampleValid] || values[kSampleValid] == 1.0;
  sample.hasTruth = given[kSampleTrue];
  if (sample.hasTruth) sample.trueMm = values[kSampleTrue];
  // Updated after the last check, so a refused row neither counts as a sample nor moves the time
  // the next one is compared with.
  ++samples_;
  lastTime_ = sample.timeMs;
  return Line::kSample;
}

// ---- the file reader ---------------------------------------------------------------

namespace {
// Read at a time: large enough that a read call per block costs nothing
// against the parsing, small enough to stay in the cache.
constexpr std::size_t kBlock = 1 << 20;
}  // namespace

// Opens the file and reads up to the header, so a bad name, a missing file or a wrong header shows
// in the status before any read(). Lines already buffered behind the header wait for read().
SampleFileReader::SampleFileReader(const std::string& path) : name_(path) {
  std::wstring wide;
  if (!tcplat::utf8ToWide(path, wide)) {
    fail(Status::kCannotRead, 0, "cannot be opened (the name is not UTF-8)");
    return;
  }
  // Cleared so that an old error is not reported if the open fails without setting one; 0 then
  // reads as "unknown".
  errno = 0;
  file_ = tcplat::openFileWide(wide.c_str(), "rb");
  if (file_ == nullptr) {
    const int error = errno;
    if (error == ENOENT) {
      fail(Status::kNoSuchFile, 0, "no such file");
    } else {
      fail(Status::kCannotRead, 0,
           std::string("cannot be opened (") + (error != 0 ? std::strerror(error) : "unknown") + ")");
    }
    return;
  }
  std::string_view line;
  SampleRow unused;
  while (!parser_.hasHeader() && status_ == Status::kOk) {
    // No line means either a failure already recorded, which returns at once, or the end of the
    // file. At the end, finish() supplies the fault for a missing header, copied below the loop.
    if (!nextLine(line)) {
      if (status_ == Status::kOk && !parser_.finish()) break;
      return;
    }
    if (parser_.take(line, lineNumber_, unused) == SampleParser::Line::kFailed) break;
  }
  if (parser_.fault().message.size() > 0) {
    fail(Status::kRefused, parser_.fault().line, parser_.fault().message);
  }
}

SampleFileReader::~SampleFileReader() {
  // The file is null when the constructor could not open it, and fclose must not be given null.
  if (file_ != nullptr) std::fclose(file_);
}

// The first failure is kept and later ones are ignored. The message is the name, the line if above
// 0, and the reason, as in "a.txt:3: unknown column 'x'".
void SampleFileReader::fail(Status status, long line, const std::string& reason) {
  if (status_ != Status::kOk) return;
  status_ = status;
  message_ = name_;
  if (line > 0) message_ += ":" + std::to_string(line);
  message_ += ": " + reason;
}

// Gives the next line without its line end, refilling the buffer when it holds no complete line.
// The view points into the buffer and is good until the next call, which may erase or reallocate
// it. False means the end or a failure; the status tells which.
bool SampleFileReader::nextLine(std::string_view& line) {
  while (true) {
    const std::size_t end = buffer_.find('\n', start_);
    if (end != std::string::npos) {
      line = std::string_view(buffer_).substr(start_, end - start_);
      start_ = end + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++lineNumber_;
      return true;
    }
    if (ended_) {
      // Text after the last line end is still a line, while a file that ends in a line end yields
      // no extra empty one.
      if (start_ >= buffer_.size()) return false;
      line = std::string_view(buffer_).substr(start_);
      start_ = buffer_.size();
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++lineNumber_;
      return true;
    }
    // Drops the lines handed out and moves the unfinished one to the front: "ab\ncd" with start_
    // at 3 becomes "cd", and the new block continues it.
    buffer_.erase(0, start_);
    start_ = 0;
    const std::size_t kept = buffer_.size();
    buffer_.resize(kept + kBlock);
    const std::size_t got = std::fread(&buffer_[kept], 1, kBlock, file_);
    buffer_.resize(kept + got);
    // A short read is the end or an error, and ferror tells them apart. A file that is an exact
    // multiple of the block ends with one more read of 0 bytes.
    if (got < kBlock) {
      if (std::ferror(file_)) {
        fail(Status::kCannotRead, 0, "cannot be read (an input error)");
        return false;
      }
      ended_ = true;
    }
    // A stream of NUL bytes (a device, a damaged disk) has no line end to
    // wait for: it is refused as soon as it shows, with the line it is on.
    const void* nul = std::memchr(buffer_.data() + kept, '\0', got);
    if (nul != nullptr) {
      const char* at = static_cast<const char*>(nul);
      long line = lineNumber_ + 1;
      for (const char* c = buffer_.data(); c != at; ++c) line += *c == '\n' ? 1 : 0;
      fail(Status::kRefused, line, "holds a NUL byte: not a text file");
      return false;
    }
  }
}

// Fills out with up to capacity samples and returns how many. 0 can mean the end or a failure, so
// the caller must look at the status. The lines array may be null.
std::size_t SampleFileReader::read(SampleRow* out, long* lines, std::size_t capacity) {
  std::size_t count = 0;
  std::string_view line;
  while (status_ == Status::kOk && !finished_ && count < capacity) {
    if (!nextLine(line)) {
      if (status_ != Status::kOk) break;
      // Remembered so that later calls return 0 without finishing the parser again. Finishing can
      // still fail here, for a header with no samples.
      finished_ = true;
      if (!parser_.finish()) fail(Status::kRefused, parser_.fault().line, parser_.fault().message);
      break;
    }
    // The row is parsed straight into the next free slot. Blank and comment lines do not advance
    // count, so the slot is used again.
    const SampleParser::Line kind = parser_.take(line, lineNumber_, out[count]);
    if (kind == SampleParser::Line::kFailed) {
      fail(Status::kRefused, parser_.fault().line, parser_.fault().message);
      break;
    }
    if (kind == SampleParser::Line::kSample) {
      // These are line numbers of the file, so they jump wherever comments or blank lines were
      // skipped.
      if (lines != nullptr) lines[count] = lineNumber_;
      ++count;
    }
  }
  // A failure voids the whole call: 500 good rows followed by a bad one return 0, although out has
  // been written to.
  return status_ == Status::kOk ? count : 0;
}

}  // namespace ZORVIN
