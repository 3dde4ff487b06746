// Samples as columns and the sample file reader.
//
// Columns arrive as address, stride and type, so a caller's arrays are read
// where they are; every value is judged by the sample file's rules
// (trackercomp/sample_file.h) before anything reaches the module.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "capi/internal/boundary.h"
#include "trackercomp/platform_services.h"
#include "trackercomp/sample_file.h"

// The handle behind the reader functions. batch and lines are scratch space that
// tc_sample_reader_read resizes and overwrites in each round, kept here so that their storage is
// reused between calls. Two threads must therefore not read through the same handle at once.
struct tc_sample_reader {
  explicit tc_sample_reader(const std::string& path) : reader(path) {}
  ZORVIN::SampleFileReader reader;
  std::vector<ZORVIN::SampleRow> batch;
  std::vector<long> lines;
};

namespace {

using ZORVIN::kSampleColumnCount;

// Doubles as the test for a known type: 0 means the code is none of those listed, and checkShape
// refuses the column on it. The switches in load, store and withElementType treat an unknown code
// as a double, so they may run only after that check.
std::size_t typeSize(int32_t type) {
  switch (type) {
    case TC_TYPE_BOOL:
    case TC_TYPE_UINT8:
    case TC_TYPE_INT8: return 1;
    case TC_TYPE_UINT16:
    case TC_TYPE_INT16: return 2;
    case TC_TYPE_UINT32:
    case TC_TYPE_INT32:
    case TC_TYPE_FLOAT32: return 4;
    case TC_TYPE_UINT64:
    case TC_TYPE_INT64:
    case TC_TYPE_FLOAT64: return 8;
    default: return 0;
  }
}

// Copies the bytes instead of casting the pointer, since a packed record can put a double at an
// odd address, where a direct read would be undefined behaviour. T must match the column's element
// size, or bytes of a neighbour are read.
template <typename T>
T loadAs(const char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// The writing side of loadAs, byte-wise for the same reason.
template <typename T>
void storeAs(char* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

// A column's element i as a double (every integer a column can hold
// exactly: the rules refuse anything near 2^53).
double load(const tc_column& c, std::size_t i) {
  // The index is made signed before the multiplication because a stride may be negative: with
  // stride -8, element 2 lies 16 bytes before data. A stride of 0 gives the same element for every
  // i.
  const char* p = static_cast<const char*>(c.data) + static_cast<std::int64_t>(i) * c.stride;
  switch (c.type) {
    case TC_TYPE_BOOL:
    // A bool is read as its raw byte, so a stored 2 arrives as 2.0 for the rule to judge and is
    // not folded to 1.
    case TC_TYPE_UINT8: return loadAs<std::uint8_t>(p);
    case TC_TYPE_INT8: return loadAs<std::int8_t>(p);
    case TC_TYPE_UINT16: return loadAs<std::uint16_t>(p);
    case TC_TYPE_INT16: return loadAs<std::int16_t>(p);
    case TC_TYPE_UINT32: return loadAs<std::uint32_t>(p);
    case TC_TYPE_INT32: return loadAs<std::int32_t>(p);
    case TC_TYPE_UINT64: return static_cast<double>(loadAs<std::uint64_t>(p));
    case TC_TYPE_INT64: return static_cast<double>(loadAs<std::int64_t>(p));
    case TC_TYPE_FLOAT32: return loadAs<float>(p);
    default: return loadAs<double>(p);
  }
}

// Calls f with a value of the column's element type (its type tag), so that
// a loop over a column runs with the type fixed.
template <typename F>
void withElementType(int32_t type, F&& f) {
  // The argument passed to f is only a tag whose type matters. f is a generic lambda, compiled
  // once for each element type. A new type code needs its line here and in typeSize, load and
  // store.
  switch (type) {
    case TC_TYPE_BOOL:
    case TC_TYPE_UINT8: f(std::uint8_t{}); break;
    case TC_TYPE_INT8: f(std::int8_t{}); break;
    case TC_TYPE_UINT16: f(std::uint16_t{}); break;
    case TC_TYPE_INT16: f(std::int16_t{}); break;
    case TC_TYPE_UINT32: f(std::uint32_t{}); break;
    case TC_TYPE_INT32: f(std::int32_t{}); break;
    case TC_TYPE_UINT64: f(std::uint64_t{}); break;
    case TC_TYPE_INT64: f(std::int64_t{}); break;
    case TC_TYPE_FLOAT32: f(float{}); break;
    default: f(double{}); break;
  }
}

// The first of `rows` elements of the column its rule refuses; rows if none.
std::size_t firstRefused(const tc_column& column, std::size_t rows, const ZORVIN::SampleRule& rule) {
  // Stays at rows unless an element is refused, so the caller tests for an answer below rows. The
  // return inside the lambda ends only the scan, which is why the answer leaves through this
  // variable.
  std::size_t refused = rows;
  withElementType(column.type, [&](auto zero) {
    using T = decltype(zero);
    const char* p = static_cast<const char*>(column.data);
    for (std::size_t i = 0; i < rows; ++i, p += column.stride) {
      if (!rule.allows(static_cast<double>(loadAs<T>(p)))) {
        refused = i;
        return;
      }
    }
  });
  return refused;
}

// Column `c` of rows [first, first + count) into a member of the records.
template <typename Member>
void scatter(const tc_column& column, std::size_t first, std::size_t count, Member member,
             tc_adm_sample* out) {
  withElementType(column.type, [&](auto zero) {
    using T = decltype(zero);
    // The offset applies to the column only, and out is filled from its start: with first 4096,
    // row 4096 of the column lands in out[0].
    const char* p = static_cast<const char*>(column.data) +
                    static_cast<std::int64_t>(first) * column.stride;
    for (std::size_t k = 0; k < count; ++k, p += column.stride) {
      member(out[k], static_cast<double>(loadAs<T>(p)));
    }
  });
}

// Writes a value the reader gave (within its column's rule, so it fits
// every integer type that can hold the column).
void store(const tc_column& c, std::size_t i, double value) {
  char* p = static_cast<char*>(c.data) + static_cast<std::int64_t>(i) * c.stride;
  switch (c.type) {
    // Any non-zero value becomes 1, so the stored byte is either 0 or 1.
    case TC_TYPE_BOOL: storeAs<std::uint8_t>(p, value != 0.0 ? 1 : 0); break;
    case TC_TYPE_UINT8: storeAs(p, static_cast<std::uint8_t>(value)); break;
    case TC_TYPE_INT8: storeAs(p, static_cast<std::int8_t>(value)); break;
    case TC_TYPE_UINT16: storeAs(p, static_cast<std::uint16_t>(value)); break;
    case TC_TYPE_INT16: storeAs(p, static_cast<std::int16_t>(value)); break;
    case TC_TYPE_UINT32: storeAs(p, static_cast<std::uint32_t>(value)); break;
    case TC_TYPE_INT32: storeAs(p, static_cast<std::int32_t>(value)); break;
    case TC_TYPE_UINT64: storeAs(p, static_cast<std::uint64_t>(value)); break;
    case TC_TYPE_INT64: storeAs(p, static_cast<std::int64_t>(value)); break;
    case TC_TYPE_FLOAT32: storeAs(p, static_cast<float>(value)); break;
    default: storeAs(p, value); break;
  }
}

// The columns' shape: types known, reserved fields 0, the
// required columns present (`required`: when the caller reads them).
int32_t checkShape(const tc_sample_columns* samples, bool required) {
  if (samples == nullptr) return TC_E_NULL_ARGUMENT;
  // The size must match exactly, so a caller built with a different size of the struct is turned
  // away before its columns are read.
  if (samples->struct_size != sizeof(tc_sample_columns)) return TC_E_STRUCT_SIZE;
  if (samples->reserved != 0) return TC_E_INVALID_ARGUMENT;
  for (int c = 0; c < kSampleColumnCount; ++c) {
    const tc_column& column = samples->column[c];
    if (column.reserved != 0) return TC_E_INVALID_ARGUMENT;
    // A null data pointer means that the column is absent. Its type is then not looked at, but its
    // reserved field must still be 0.
    if (column.data == nullptr) {
      if (required && ZORVIN::sampleColumnRequired(c)) return TC_E_INVALID_ARGUMENT;
      continue;
    }
    // Elements are read and written byte-wise, so packed records (a numpy
    // structured array's fields) need no alignment.
    if (typeSize(column.type) == 0) return TC_E_INVALID_ARGUMENT;
  }
  return TC_OK;
}

std::string valueText(const tc_column& c, double value) {
  char text[64];
  // Nine significant digits are enough to identify a float and seventeen a double, so the message
  // names the stored value: 0.1 in a float column reads 0.100000001. Integer columns print without
  // a decimal point.
  if (c.type == TC_TYPE_FLOAT32) {
    tcplat::formatNumbers(text, sizeof text, "%.9g", value);
  } else if (c.type == TC_TYPE_FLOAT64) {
    tcplat::formatNumbers(text, sizeof text, "%.17g", value);
  } else {
    tcplat::formatNumbers(text, sizeof text, "%.0f", value);
  }
  return text;
}

// Every row against the rules, column by column (each column's loop stays in
// one type's branch); then the time order.
int32_t checkRows(const tc_sample_columns& samples, std::size_t n, std::size_t* failedRow,
                  int32_t* failedColumn) {
  std::string expected;
  // Columns form the outer loop, so the report names the first failing column, not the earliest
  // failing row. If column 0 fails at row 900 and column 3 at row 0, the answer is row 900 of
  // column 0.
  for (int c = 0; c < kSampleColumnCount; ++c) {
    const tc_column& column = samples.column[c];
    if (column.data == nullptr) continue;
    // With stride 0 one element stands for all rows and is checked once. With n 0 the minimum is 0
    // and nothing is read.
    const std::size_t rows = column.stride == 0 ? std::min<std::size_t>(n, 1) : n;
    const std::size_t i = firstRefused(column, rows, ZORVIN::sampleColumnRule(c));
    if (i < rows) {
      const double value = load(column, i);
      // The value is already known to be refused; this call is made for the text it puts into
      // expected, and its result is ignored.
      ZORVIN::sampleValueAllowed(c, value, &expected);
      // Both outputs are optional and are written only when a row is refused, so after success or
      // another error they keep what the caller put there.
      if (failedRow != nullptr) *failedRow = i;
      if (failedColumn != nullptr) *failedColumn = c;
      return tccapi::refuseWithText(
          TC_E_RANGE, std::string("samples: column ") + ZORVIN::sampleColumnName(c) + ", row " +
                          std::to_string(i) + ": " + valueText(column, value) + " is not " +
                          expected);
    }
  }
  // From here on the time column is read without a null test, so checkShape must have run first
  // with required set.
  const tc_column& time = samples.column[TC_SAMPLE_TIME_MS];
  // A single time shared by all rows cannot go backwards.
  if (time.stride == 0) return TC_OK;
  std::size_t back = n;
  withElementType(time.type, [&](auto zero) {
    using T = decltype(zero);
    const char* p = static_cast<const char*>(time.data);
    // p stays on row i - 1 while row i is judged. Equal neighbours pass and only a smaller value
    // stops the scan: times 10, 20, 20, 15 give back 3, reported as 15 after 20. With 0 or 1 rows
    // the loop does not run and back stays n.
    for (std::size_t i = 1; i < n; ++i, p += time.stride) {
      if (loadAs<T>(p + time.stride) < loadAs<T>(p)) {
        back = i;
        return;
      }
    }
  });
  if (back < n) {
    if (failedRow != nullptr) *failedRow = back;
    if (failedColumn != nullptr) *failedColumn = TC_SAMPLE_TIME_MS;
    return tccapi::refuseWithText(TC_E_RANGE, "samples: row " + std::to_string(back) +
                                                  ": time_ms goes backwards (" +
                                                  valueText(time, load(time, back)) + " after " +
                                                  valueText(time, load(time, back - 1)) + ")");
  }
  return TC_OK;
}

// Samples [first, first + count) as the batch path's records, column by
// column. The library takes floats: each is rounded from the value given,
// as the file reader rounds the double its text names.
void pack(const tc_sample_columns& samples, std::size_t first, std::size_t count,
          tc_adm_sample* out) {
  // Clearing settles what an absent column means: its member is zero in each record, whatever out
  // held before.
  for (std::size_t k = 0; k < count; ++k) out[k] = tc_adm_sample{};
  const auto column = [&samples](int c) -> const tc_column* {
    return samples.column[c].data != nullptr ? &samples.column[c] : nullptr;
  };
  using S = tc_adm_sample;
  // An absent column is skipped and keeps the zero from above. The setter's type is a template
  // argument, so scatter is compiled separately for each one.
  const auto put = [&](int c, auto member) {
    if (const tc_column* given = column(c)) scatter(*given, first, count, member, out);
  };
  // The casts to integer members depend on checkRows having kept the values in range. The ifm,
  // home age, valid and truth columns have no line here: they are judged when given but do not
  // reach the tracker.
  put(TC_SAMPLE_TIME_MS, [](S& s, double v) { s.raw.time_ms = static_cast<uint32_t>(v); });
  put(TC_SAMPLE_REF, [](S& s, double v) { s.ref = v != 0.0 ? 1 : 0; });
  put(TC_SAMPLE_SOURCE, [](S& s, double v) { s.source = static_cast<uint8_t>(v); });
  put(TC_SAMPLE_USE_ACC, [](S& s, double v) { s.use_acc = v != 0.0 ? 1 : 0; });
  put(TC_SAMPLE_INTENSITY_COUNTS,
      [](S& s, double v) { s.raw.intensity_counts = static_cast<float>(v); });
  put(TC_SAMPLE_TEMPERATURE_V, [](S& s, double v) { s.raw.temperature_v = static_cast<float>(v); });
  put(TC_SAMPLE_THERMAL_RATE_COUNTS,
      [](S& s, double v) { s.raw.thermal_rate_counts = static_cast<float>(v); });
  put(TC_SAMPLE_AUX3, [](S& s, double v) { s.raw.aux3 = static_cast<float>(v); });
  put(TC_SAMPLE_AUX4_COUNTS, [](S& s, double v) { s.raw.aux4_counts = static_cast<float>(v); });
  put(TC_SAMPLE_AUX5_COUNTS, [](S& s, double v) { s.raw.aux5_counts = static_cast<float>(v); });
  put(TC_SAMPLE_DISTANCE_MM, [](S& s, double v) { s.raw.distance_mm = static_cast<float>(v); });
}

// A sample's value of column c as the reader delivers it.
double sampleValue(const ZORVIN::SampleRow& s, int c) {
  // NaN marks a row without an ifm or truth value, so a floating-point column shows the gap where
  // a 0 would look like a measurement.
  const double none = std::numeric_limits<double>::quiet_NaN();
  switch (c) {
    case TC_SAMPLE_TIME_MS: return s.timeMs;
    case TC_SAMPLE_REF: return s.reference ? 1.0 : 0.0;
    case TC_SAMPLE_SOURCE: return s.source;
    case TC_SAMPLE_USE_ACC: return s.useAcc ? 1.0 : 0.0;
    case TC_SAMPLE_INTENSITY_COUNTS: return s.intensityCounts;
    case TC_SAMPLE_TEMPERATURE_V: return s.temperatureV;
    case TC_SAMPLE_THERMAL_RATE_COUNTS: return s.thermalRateCounts;
    case TC_SAMPLE_AUX3: return s.aux3;
    case TC_SAMPLE_AUX4_COUNTS: return s.aux4Counts;
    case TC_SAMPLE_AUX5_COUNTS: return s.aux5Counts;
    case TC_SAMPLE_DISTANCE_MM: return s.distanceMm;
    case TC_SAMPLE_IFM_MM: return s.hasIfm ? s.ifmMm : none;
    case TC_SAMPLE_HOME_AGE_MS: return s.homeAgeMs;
    case TC_SAMPLE_VALID: return s.valid ? 1.0 : 0.0;
    // Truth is the fallback, so a newly added column needs its own case above or it would deliver
    // the truth value.
    default: return s.hasTruth ? s.trueMm : none;
  }
}

// Records packed per call of the batch path: small enough to stay in the cache.
constexpr std::size_t kPackBlock = 4096;

}  // namespace

extern "C" {

// Runs the same shape and row checks as tc_tracker_process_adm_columns but needs no tracker, so
// samples can be judged ahead of time. With n 0 only the shape is checked.
int32_t tc_sample_columns_check(const tc_sample_columns* samples, size_t n, size_t* failed_row,
                                int32_t* failed_column) {
  return tccapi::call("tc_sample_columns_check", [&]() -> int32_t {
    const int32_t shape = checkShape(samples, true);
    if (shape != TC_OK) return shape;
    return checkRows(*samples, n, failed_row, failed_column);
  });
}

// All rows are checked before the first one reaches the tracker, so a refused row means that
// nothing was processed. A failure inside a later block is different: the blocks before it have
// already been through the tracker.
int32_t tc_tracker_process_adm_columns(tc_tracker* tracker, const tc_sample_columns* samples,
                                       tc_adm_result* results, size_t n, uint32_t flags,
                                       size_t* failed_row, int32_t* failed_column) {
  return tccapi::call("tc_tracker_process_adm_columns", [&]() -> int32_t {
    if (tracker == nullptr) return TC_E_NULL_ARGUMENT;
    const int32_t shape = checkShape(samples, true);
    if (shape != TC_OK) return shape;
    // No rows is a success even with null results. Leaving here also keeps n - 1 below from
    // wrapping around to a huge number.
    if (n == 0) return TC_OK;
    if (results == nullptr) return TC_E_NULL_ARGUMENT;
    if (tccapi::misaligned(results)) return TC_E_MISALIGNED;
    for (const tc_column& column : samples->column) {
      if (column.data == nullptr) continue;
      // An output over an input would change the samples while they are read.
      const auto stride = static_cast<std::size_t>(column.stride < 0 ? -column.stride
                                                                       : column.stride);
      // With a negative stride, data is the highest element. For 4 rows of 8-byte elements and
      // stride -8 the range begins 24 bytes before data and spans 32 bytes.
      const char* low = static_cast<const char*>(column.data) -
                        (column.stride < 0 ? stride * (n - 1) : 0);
      // The range includes the gaps between elements, so results placed inside the spacing of a
      // wide stride count as an overlap too.
      if (tccapi::rangesOverlap(results, n * sizeof(tc_adm_result), low,
                                stride * (n - 1) + typeSize(column.type))) {
        return TC_E_OVERLAP;
      }
    }
    const int32_t valid = checkRows(*samples, n, failed_row, failed_column);
    if (valid != TC_OK) return valid;
    std::vector<tc_adm_sample> block(std::min(n, kPackBlock));
    // 10000 rows go through as blocks of 4096, 4096 and 1808. Each block is written at results +
    // first, so a result keeps the index of its row.
    for (std::size_t first = 0; first < n; first += block.size()) {
      const std::size_t count = std::min(block.size(), n - first);
      pack(*samples, first, count, block.data());
      const int32_t status = tc_tracker_process_adm(tracker, block.data(), results + first, count,
                                                    flags);
      // That call left its own text, which stays this call's cause.
      if (status != TC_OK) return status;
    }
    return TC_OK;
  });
}

int32_t tc_sample_reader_open(const char* path_utf8, tc_sample_reader** out) {
  return tccapi::call("tc_sample_reader_open", [&]() -> int32_t {
    if (out == nullptr || path_utf8 == nullptr) return TC_E_NULL_ARGUMENT;
    *out = nullptr;
    // *out is null by now, so a refused file leaves no stale handle with the caller. The
    // unique_ptr destroys the reader on that path, after its message has been handed to
    // refuseWithText.
    auto reader = std::make_unique<tc_sample_reader>(path_utf8);
    using Status = ZORVIN::SampleFileReader::Status;
    const Status status = reader->reader.status();
    if (status != Status::kOk) {
      // Any status other than kOk and kRefused is reported as a failure to open.
      return tccapi::refuseWithText(status == Status::kRefused ? TC_E_BAD_FILE : TC_E_FILE_OPEN,
                                    reader->reader.message());
    }
    *out = reader.release();
    return TC_OK;
  });
}

// Ends the ownership that tc_sample_reader_open handed over. Deleting a null pointer does nothing,
// so a null handle is allowed.
void tc_sample_reader_free(tc_sample_reader* reader) { delete reader; }

int32_t tc_sample_reader_header(const tc_sample_reader* reader, uint32_t* present) {
  return tccapi::call("tc_sample_reader_header", [&]() -> int32_t {
    if (reader == nullptr || present == nullptr) return TC_E_NULL_ARGUMENT;
    uint32_t bits = 0;
    for (int c = 0; c < kSampleColumnCount; ++c) {
      // Bit c stands for column c, so columns 0 and 2 alone give 5. The 32 bits of the result
      // limit this to column numbers 0 to 31.
      if (reader->reader.parser().present(c)) bits |= 1u << c;
    }
    *present = bits;
    return TC_OK;
  });
}

int32_t tc_sample_reader_read(tc_sample_reader* reader, const tc_sample_columns* columns,
                              int64_t* lines, size_t capacity, size_t* count) {
  return tccapi::call("tc_sample_reader_read", [&]() -> int32_t {
    if (reader == nullptr || count == nullptr) return TC_E_NULL_ARGUMENT;
    *count = 0;
    // No column is required here, because the caller lists only where it wants values; a null data
    // pointer means that the column is not wanted.
    const int32_t shape = checkShape(columns, false);
    if (shape != TC_OK) return shape;
    if (lines != nullptr && tccapi::misaligned(lines)) return TC_E_MISALIGNED;
    // Read in the reader's own blocks, each scattered into the columns.
    std::size_t done = 0;
    // *count stays 0 until the loop has finished. If the file proves bad in a later block, the
    // caller sees 0 even though rows of earlier blocks are already in its columns.
    while (done < capacity) {
      const std::size_t want = std::min(capacity - done, kPackBlock);
      reader->batch.resize(want);
      reader->lines.resize(want);
      const std::size_t got = reader->reader.read(reader->batch.data(), reader->lines.data(), want);
      // Tested before anything is stored, so rows of the failing block do not reach the columns.
      if (reader->reader.status() != ZORVIN::SampleFileReader::Status::kOk) {
        return tccapi::refuseWithText(TC_E_BAD_FILE, reader->reader.message());
      }
      for (int c = 0; c < kSampleColumnCount; ++c) {
        const tc_column& column = columns->column[c];
        if (column.data == nullptr) continue;
        for (std::size_t k = 0; k < got; ++k) {
          store(column, done + k, sampleValue(reader->batch[k], c));
        }
      }
      if (lines != nullptr) {
        for (std::size_t k = 0; k < got; ++k) lines[done + k] = reader->lines[k];
      }
      done += got;
      // A short block means that the file has no more rows. If they end exactly at a block's edge,
      // the next round gets 0 and stops here too. A success with *count 0 and a non-zero capacity
      // therefore marks the end.
      if (got < want) break;
    }
    *count = done;
    return TC_OK;
  });
}

}  // extern "C"
