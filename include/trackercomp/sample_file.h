/// @file
/// The ADM sample file: raw ADM samples as tab-separated text, and the rules
/// every sample keeps, whether it comes from such a file or from a caller's
/// arrays.
///
/// A file is one header line naming the columns, then one row per sample in
/// time order. Lines starting with "#" and blank lines are skipped; lines may
/// end with CR LF or LF; a leading UTF-8 byte-order mark is ignored. Columns
/// may come in any order, each at most once; the required ones are time_ms,
/// intensity_counts, temperature_v and distance_mm, the others take the
/// defaults below when absent. A field "-" means "no value" where a column
/// allows it (ifm_mm, home_age_ms, true_mm).
///
/// A field is a number and nothing else: decimal digits with an optional
/// sign, fraction and exponent, or inf/nan; no blanks before or after it, no
/// hexadecimal form. Numbers never depend on the process locale. Values
/// beyond what the quantity can be (an ADC reading past 16 bits, a distance
/// past a kilometre) are refused with their line.
///
///   column               unit / range          default  meaning
///   time_ms              0 .. 4294967295       (req.)   sample time stamp, ms
///   ref                  0 or 1                0        1: beam on the optical reference
///   source               0 .. 255              0        source code passed with the sample
///   use_acc              0 or 1                0        1: subtract the accumulated offset
///   intensity_counts     |x| <= 65536 counts   (req.)   ADM intensity (32768 = 2.5 V)
///   temperature_v        |x| <= 100 V          (req.)   ADM temperature reading
///   thermal_rate_counts  |x| <= 65536 counts   0        ADM thermal rate reading
///   aux3                 a finite float        0        third auxiliary reading
///   aux4_counts          |x| <= 65536 counts   0        fourth auxiliary reading
///   aux5_counts          |x| <= 65536 counts   0        fifth auxiliary reading
///   distance_mm          |x| <= 1e6 mm or NaN  (req.)   uncompensated ADM distance (NaN: lost)
///   ifm_mm               |x| <= 1e6 mm or "-"  -        interferometer distance (fly calibration)
///   home_age_ms          0 .. 4294967295 or "-" 0       age of the interferometer's home reference
///   valid                0 or 1                1        the fly calibration may use it
///   true_mm              |x| <= 1e6 mm or "-"  -        true distance (simulated files)
///
/// Time stamps never go backwards within a file.
#ifndef TRACKERCOMP_SAMPLE_FILE_H
#define TRACKERCOMP_SAMPLE_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "trackercomp/export.h"

namespace ZORVIN {

/// One row of the sample file: the ADM sample as the library takes it, with
/// what the fly calibration and a simulation add to it.
struct SampleRow {
  std::uint32_t timeMs = 0;          ///< time_ms
  bool reference = false;            ///< ref
  unsigned char source = 0;          ///< source
  bool useAcc = false;               ///< use_acc
  float intensityCounts = 0.0f;      ///< intensity_counts
  float temperatureV = 0.0f;         ///< temperature_v
  float thermalRateCounts = 0.0f;    ///< thermal_rate_counts
  float aux3 = 0.0f;                 ///< aux3
  float aux4Counts = 0.0f;           ///< aux4_counts
  float aux5Counts = 0.0f;           ///< aux5_counts
  float distanceMm = 0.0f;           ///< distance_mm (NaN: a lost reading)
  bool hasIfm = false;               ///< ifm_mm holds a value (not "-")
  double ifmMm = 0.0;                ///< ifm_mm
  double homeAgeMs = 0.0;            ///< home_age_ms ("-": 0)
  bool valid = true;                 ///< valid
  bool hasTruth = false;             ///< true_mm holds a value (not "-")
  double trueMm = 0.0;               ///< true_mm
};

/// The columns in the order the tool writes them (and the C interface
/// numbers them).
enum SampleColumn {
  kSampleTime,
  kSampleRef,
  kSampleSource,
  kSampleUseAcc,
  kSampleIntensity,
  kSampleTemperature,
  kSampleThermalRate,
  kSampleAux3,
  kSampleAux4,
  kSampleAux5,
  kSampleDistance,
  kSampleIfm,
  kSampleHomeAge,
  kSampleValid,
  kSampleTrue,
  kSampleColumnCount
};

/// The column's name in the header ("time_ms", ...); nullptr outside the range.
TRACKERCOMP_API const char* sampleColumnName(int column);
/// Whether a file must name the column.
TRACKERCOMP_API bool sampleColumnRequired(int column);

/// A column's rule: what kind of value it holds and its limit.
struct SampleRule {
  /// What the column holds.
  enum Kind {
    kTime,      ///< a whole number 0 .. 4294967295
    kFlag,      ///< 0 or 1
    kByte,      ///< a whole number 0 .. 255
    kBounded,   ///< finite as a float, |x| <= limit
    kFinite,    ///< finite as a float
    kDistance,  ///< NaN (a lost reading), or as kBounded
    kOptional,  ///< NaN ("-": no value), or a finite double with |x| <= limit
  };
  Kind kind;    ///< what the column holds
  double limit; ///< the largest magnitude of kBounded, kDistance and kOptional

  /// Whether the rule allows `value`: comparisons only, for the loops over
  /// every value of a column.
  bool allows(double value) const {
    switch (kind) {
      case kTime: return value >= 0.0 && value <= 4294967295.0 && value == static_cast<double>(static_cast<long long>(value));
      case kFlag: return value == 0.0 || value == 1.0;
      case kByte: return value >= 0.0 && value <= 255.0 && value == static_cast<double>(static_cast<int>(value));
      case kDistance:
        if (value != value) return true;
        [[fallthrough]];
      case kBounded: {
        const float f = static_cast<float>(value);
        return f - f == 0.0f && (value < 0.0 ? -value : value) <= limit;
      }
      case kFinite: {
        const float f = static_cast<float>(value);
        return f - f == 0.0f;
      }
      case kOptional:
        if (value != value) return true;
        return value - value == 0.0 && (value < 0.0 ? -value : value) <= limit;
    }
    return false;
  }
};

/// The rule of column `column` (0 .. kSampleColumnCount - 1).
TRACKERCOMP_API SampleRule sampleColumnRule(int column);

/// Checks one value of a column against the column's rule, as the file
/// reader checks the number a field names. A NaN in ifm_mm, home_age_ms or
/// true_mm means "no value" and passes. False when it breaks the rule, with
/// `expected` (may be null) set to what the value must be ("a finite
/// number", "0 or 1", ...); integer columns take only whole numbers. Cheap:
/// no text is made for a value that passes.
TRACKERCOMP_API bool sampleValueAllowed(int column, double value, std::string* expected = nullptr);

/// The fields of one line of a tab-separated table, as the sample file and
/// the tool's other tables split them: at every tab, so n tabs give n + 1
/// fields, empty ones among them; nothing is trimmed (a blank inside a field
/// is the field's, for its reader to refuse). The views point into `line`;
/// `fields` is emptied first and reused, so a reader of many lines
/// allocates only while its widest row grows.
TRACKERCOMP_API void splitFields(std::string_view line, std::vector<std::string_view>& fields);

/// A refusal: the line (0: the file as a whole) and what is wrong.
struct SampleFault {
  long line = 0;         ///< the file's line, from 1; 0: the file as a whole
  std::string message;   ///< what is wrong, naming the column and the field
};

/// The rules of the file over its lines, one line at a time, from any source
/// of lines (a file, a pipe, a terminal). Never throws for the input's sake.
class TRACKERCOMP_API SampleParser {
 public:
  /// What take() made of a line.
  enum class Line {
    kSkipped,  ///< blank or a comment
    kHeader,   ///< the header, now read
    kSample,   ///< a sample, written to the caller's record
    kFailed,   ///< refused: see fault()
  };

  /// Takes one line (without its line end; a first line may start with the
  /// byte-order mark) with its number in the file. Before the header, a
  /// line that is not blank or a comment must be the header; after it,
  /// every such line is a sample written to `sample`. kFailed leaves the
  /// reason in fault(), and the parser refuses every later line.
  Line take(std::string_view line, long lineNumber, SampleRow& sample);
  /// After the last line: false, with fault() set, when the input held no
  /// header or no sample.
  bool finish();

  /// Whether the header has been read.
  bool hasHeader() const { return fieldCount_ > 0; }
  /// Whether the header names column `column` (SampleColumn).
  bool present(int column) const { return position_[column] >= 0; }
  /// The samples read so far.
  std::size_t samples() const { return samples_; }
  /// Why the last line was refused.
  const SampleFault& fault() const { return fault_; }

 private:
  Line header(std::string_view line, long lineNumber);
  Line row(std::string_view line, long lineNumber, SampleRow& sample);
  Line fail(long lineNumber, std::string message);
  Line failColumn(long lineNumber, int column, std::string_view field, const std::string& expected);

  int position_[kSampleColumnCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::size_t fieldCount_ = 0;
  std::size_t samples_ = 0;
  std::uint32_t lastTime_ = 0;
  bool failed_ = false;
  SampleFault fault_;
  std::vector<std::string_view> fields_;
};

/// A sample file read from its path in blocks, for logs of any length: the
/// header at construction, then the samples a batch at a time.
class TRACKERCOMP_API SampleFileReader {
 public:
  /// How the reading goes.
  enum class Status {
    kOk,          ///< all is well so far
    kNoSuchFile,  ///< the file does not exist
    kCannotRead,  ///< it exists but cannot be opened or read
    kRefused,     ///< its content is refused (message() names the line)
  };

  /// `path` in UTF-8, which the messages name as it is given.
  explicit SampleFileReader(const std::string& path);
  ~SampleFileReader();
  SampleFileReader(const SampleFileReader&) = delete;
  SampleFileReader& operator=(const SampleFileReader&) = delete;

  /// How the reading goes.
  Status status() const { return status_; }
  /// "<file>:<line>: <reason>" of the failure; empty while all is well.
  const std::string& message() const { return message_; }
  /// The parser, for what the header names.
  const SampleParser& parser() const { return parser_; }

  /// Up to `capacity` further samples into `out` (with their file lines into
  /// `lines` when it is not null). Returns how many; 0 after the last (or
  /// on failure: see status()).
  std::size_t read(SampleRow* out, long* lines, std::size_t capacity);

 private:
  bool nextLine(std::string_view& line);
  void fail(Status status, long line, const std::string& reason);

  std::string name_;
  std::FILE* file_ = nullptr;
  std::string buffer_;
  std::size_t start_ = 0;
  bool ended_ = false;
  bool finished_ = false;
  long lineNumber_ = 0;
  Status status_ = Status::kOk;
  std::string message_;
  SampleParser parser_;
};

}  // namespace ZORVIN

#endif
