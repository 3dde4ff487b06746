// The sample file's rules in the library: the field syntax, the file reader
// in batches, samples given as columns, and the fly curve's evaluation.
#include "trackercomp/sample_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "support/test_support.h"
#include "trackercomp/fly_curve.h"
#include "trackercomp/trackercomp_c.h"

namespace {

const std::string kExamples = TRACKERCOMP_EXAMPLES_DIR;
const char* const kHeader = "time_ms\tintensity_counts\ttemperature_v\tdistance_mm\n";

// Runs the content through SampleFileReader and returns what is wrong with it, or "accepted" when
// the reader ends without a message. The samples themselves are thrown away; the eight-row buffer
// is reused for each batch.
std::string refusal(const std::string& content) {
  tcsupport::TempDir dir;
  const std::string path = dir.file("s.tsv");
  tcsupport::writeFile(path, content);
  ZORVIN::SampleFileReader reader(path);
  std::vector<ZORVIN::SampleRow> samples(8);
  // The status is tested before the first read as well, so a file that the constructor has refused
  // is not read on. The loop also ends when a read returns 0.
  while (reader.status() == ZORVIN::SampleFileReader::Status::kOk &&
         reader.read(samples.data(), nullptr, samples.size()) > 0) {
  }
  const std::string& message = reader.message();
  // The message starts with the path, which differs with the temporary directory. Cutting it off
  // leaves text such as ":2: column ..." that can be compared with a constant.
  return message.empty() ? "accepted" : message.substr(path.size());
}

TEST(SampleFields, AFieldIsTheNumberAndNothingElse) {
  struct Case {
    const char* field;
    const char* outcome;
  };
  // The two ends of the range are treated differently: 1e-400 becomes 0 and is accepted, while
  // 1e400 has no finite double and is refused. The quotes in the messages make leading and
  // trailing blanks visible.
  const Case cases[] = {
      {"1.5", "accepted"},
      {"+1.5", "accepted"},
      {"1e-400", "accepted"},  // underflows to 0, as strtod gives it
      {" 1.5", ":2: column temperature_v: ' 1.5' is not a finite number"},
      {"1.5 ", ":2: column temperature_v: '1.5 ' is not a finite number"},
      {"0x1p0", ":2: column temperature_v: '0x1p0' is not a finite number"},
      {"+-1", ":2: column temperature_v: '+-1' is not a finite number"},
      {"", ":2: column temperature_v: '' is not a finite number"},
      {"1_0", ":2: column temperature_v: '1_0' is not a finite number"},
      {"1e400", ":2: column temperature_v: '1e400' is not a finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(refusal(std::string(kHeader) + "100\t20000\t" + c.field + "\t1000\n"), c.outcome);
  }
}

TEST(SampleFields, ALineSplitsAtEveryTabAndKeepsItsBlanks) {
  struct Case {
    const char* line;
    std::vector<std::string_view> fields;
  };
  // The number of fields is the number of tabs plus one: "a\t\tb\t" has three tabs and gives four
  // fields, two of them empty. An empty line therefore gives one empty field, not none.
  const Case cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a\tb", {"a", "b"}},
      {"\t", {"", ""}},
      {"a\t\tb\t", {"a", "", "b", ""}},
      {" a \t b\r", {" a ", " b\r"}},  // the readers refuse blanks, not the splitter
  };
  // One vector serves all the cases and starts with an entry in it, so the comparison fails if
  // splitFields appends to its output instead of replacing it.
  std::vector<std::string_view> fields{"left from the line before"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ZORVIN::splitFields(c.line, fields);
    EXPECT_EQ(fields, c.fields);
  }
}

TEST(SampleFile, NulBytesAreRefusedWhereTheyShow) {
  EXPECT_EQ(refusal(std::string(4096, '\0')), ":1: holds a NUL byte: not a text file");
  EXPECT_EQ(refusal(std::string(kHeader) + "100\t20000\t1\t1000\n" + std::string("1\0" "0\n", 4)),
            ":3: holds a NUL byte: not a text file");
}

// Writes n samples of a small replay with every column and CR LF ends.
std::string session(int n) {
  std::string text = "# a comment\r\ntime_ms\tref\tintensity_counts\ttemperature_v\tdistance_mm\t"
                     "ifm_mm\thome_age_ms\r\n";
  for (int i = 0; i < n; ++i) {
    // The marks repeat with periods 7, 3 and 5, which share no factor, so they meet in every
    // combination within 105 rows. Row 0 has all of them: ref 1 and a "-" in both optional
    // columns. The fractions .5 and .25 are exact in binary and survive the six decimals of
    // std::to_string, which lets the test compare with ==.
    text += std::to_string(100 * i) + "\t" + (i % 7 == 0 ? "1" : "0") + "\t" +
            std::to_string(20000 + i) + "\t1.25\t" + std::to_string(1000.5 + i) + "\t" +
            (i % 3 == 0 ? "-" : std::to_string(999.25 + i)) + "\t" + (i % 5 == 0 ? "-" : "40") +
            "\r\n";
  }
  return text;
}

// Holds the storage for seven columns together with the C struct that points into it. The pointers
// are taken once, in the constructor, so the vectors must not be resized afterwards, and a copy of
// this object would still point at the vectors of the first one.
struct Columns {
  explicit Columns(std::size_t n)
      : time(n), ref(n), intensity(n), temperature(n), distance(n), ifm(n), age(n) {
    // Columns that are not set below, such as TC_SAMPLE_AUX3, stay zeroed. The size is stored
    // after the memset, which would otherwise clear it.
    std::memset(&c, 0, sizeof c);
    c.struct_size = sizeof c;
    set(TC_SAMPLE_TIME_MS, time.data(), TC_TYPE_UINT32, sizeof(uint32_t));
    set(TC_SAMPLE_REF, ref.data(), TC_TYPE_BOOL, 1);
    set(TC_SAMPLE_INTENSITY_COUNTS, intensity.data(), TC_TYPE_FLOAT32, sizeof(float));
    set(TC_SAMPLE_TEMPERATURE_V, temperature.data(), TC_TYPE_FLOAT32, sizeof(float));
    set(TC_SAMPLE_DISTANCE_MM, distance.data(), TC_TYPE_FLOAT32, sizeof(float));
    set(TC_SAMPLE_IFM_MM, ifm.data(), TC_TYPE_FLOAT64, sizeof(double));
    set(TC_SAMPLE_HOME_AGE_MS, age.data(), TC_TYPE_FLOAT64, sizeof(double));
  }
  // The stride is the distance in bytes from one row's value to the next; 0 makes one value serve
  // for every row. The data is only pointed at and has to outlive the use of c.
  void set(int column, void* data, int32_t type, int64_t stride) {
    c.column[column].data = data;
    c.column[column].type = type;
    c.column[column].stride = stride;
  }
  tc_sample_columns c;
  std::vector<uint32_t> time;
  std::vector<uint8_t> ref;
  std::vector<float> intensity, temperature, distance;
  std::vector<double> ifm, age;
};

TEST(SampleReader, BatchesOfAnySizeGiveTheWholeFile) {
  tcsupport::TempDir dir;
  const std::string path = dir.file("s.tsv");
  const int n = 1000;
  tcsupport::writeFile(path, session(n));
  // One row at a time, a size that does not divide 1000 (142 batches of 7 and a last one of 6),
  // and a batch larger than the file.
  for (std::size_t batch : {std::size_t(1), std::size_t(7), std::size_t(5000)}) {
    SCOPED_TRACE(batch);
    tc_sample_reader* reader = nullptr;
    ASSERT_EQ(tc_sample_reader_open(path.c_str(), &reader), TC_OK);
    uint32_t present = 0;
    ASSERT_EQ(tc_sample_reader_header(reader, &present), TC_OK);
    // The bit for a column is 1 shifted by its TC_SAMPLE_ number, so the mask does not depend on
    // the order of the columns in the file.
    EXPECT_EQ(present, (1u << TC_SAMPLE_TIME_MS) | (1u << TC_SAMPLE_REF) |
                           (1u << TC_SAMPLE_INTENSITY_COUNTS) | (1u << TC_SAMPLE_TEMPERATURE_V) |
                           (1u << TC_SAMPLE_DISTANCE_MM) | (1u << TC_SAMPLE_IFM_MM) |
                           (1u << TC_SAMPLE_HOME_AGE_MS));
    Columns all(n);
    std::vector<int64_t> lines(n);
    std::size_t total = 0;
    while (true) {
      // New arrays for each batch, so a value left from the batch before cannot pass for one that
      // was read.
      Columns part(batch);
      std::vector<int64_t> partLines(batch);
      std::size_t count = 0;
      ASSERT_EQ(tc_sample_reader_read(reader, &part.c, partLines.data(), batch, &count), TC_OK);
      // The end of the file is TC_OK with a count of 0. A batch that is merely short does not end
      // the loop; the next read does.
      if (count == 0) break;
      for (std::size_t k = 0; k < count; ++k) {
        all.time[total + k] = part.time[k];
        all.ifm[total + k] = part.ifm[k];
        all.age[total + k] = part.age[k];
        all.distance[total + k] = part.distance[k];
        lines[total + k] = partLines[k];
      }
      total += count;
    }
    tc_sample_reader_free(reader);
    ASSERT_EQ(total, static_cast<std::size_t>(n));
    EXPECT_EQ(all.time[999], 99900u);
    // Row 0 has "-" in both optional columns, and they read differently: a missing ifm_mm is NaN,
    // a missing home_age_ms is 0. Row 1 has the values 999.25 + 1 and 40.
    EXPECT_TRUE(std::isnan(all.ifm[0]));
    EXPECT_EQ(all.ifm[1], 1000.25);
    EXPECT_EQ(all.age[0], 0.0);  // "-": no age
    EXPECT_EQ(all.age[1], 40.0);
    EXPECT_EQ(all.distance[2], 1002.5f);
    // Line numbers count from 1 and include the comment and the header.
    EXPECT_EQ(lines[0], 3);
  }
}

TEST(SampleReader, OpenNamesWhatIsWrong) {
  tc_sample_reader* reader = nullptr;
  EXPECT_EQ(tc_sample_reader_open("/no/such/samples.tsv", &reader), TC_E_FILE_OPEN);
  EXPECT_STREQ(tc_last_error_message(), "/no/such/samples.tsv: no such file");
  EXPECT_EQ(reader, nullptr);
  tcsupport::TempDir dir;
  const std::string path = dir.file("s.tsv");
  tcsupport::writeFile(path, "time_ms\tspeed\n");
  // The file has a header and no samples, so the unknown column is found by the open itself,
  // before any read.
  EXPECT_EQ(tc_sample_reader_open(path.c_str(), &reader), TC_E_BAD_FILE);
  EXPECT_EQ(std::string(tc_last_error_message()), path + ":1: unknown column 'speed'");
}

TEST(SampleColumns, EveryValueIsJudgedByTheFilesRules) {
  struct Case {
    int column;
    double value;
    const char* message;
  };
  const Case cases[] = {
      {TC_SAMPLE_INTENSITY_COUNTS, 1e20, "column intensity_counts, row 1: 1.00000002e+20 is not "
                                         "an ADC reading in counts (-65536 to 65536)"},
      {TC_SAMPLE_DISTANCE_MM, INFINITY, "column distance_mm, row 1: inf is not a finite number"},
      {TC_SAMPLE_TEMPERATURE_V, NAN, "column temperature_v, row 1: nan is not a finite number"},
      {TC_SAMPLE_IFM_MM, 1e308,
       "column ifm_mm, row 1: 1e+308 is not a distance in mm (-1e+06 to 1e+06)"},
      {TC_SAMPLE_REF, 2, "column ref, row 1: 2 is not 0 or 1"},
      {TC_SAMPLE_TIME_MS, 50, "row 1: time_ms goes backwards (50 after 100)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Three rows that are valid at 100, 200 and 300 ms; the bad value then goes into the middle
    // one. The reported row 1, counted from 0, is thus neither the first row nor the last.
    Columns s(3);
    for (int i = 0; i < 3; ++i) {
      s.time[i] = 100 * (i + 1);
      s.intensity[i] = 20000.0f;
      s.temperature[i] = 1.0f;
      s.distance[i] = 1000.0f;
      // NaN stands for a missing ifm_mm and passes the check, whereas a NaN temperature is
      // refused.
      s.ifm[i] = NAN;
    }
    s.time[0] = 100;
    switch (c.column) {
      // The narrowing to float shows in the message: the float nearest to 1e20 prints as
      // 1.00000002e+20, while 1e308 in the double column ifm_mm prints unchanged.
      case TC_SAMPLE_INTENSITY_COUNTS: s.intensity[1] = static_cast<float>(c.value); break;
      case TC_SAMPLE_DISTANCE_MM: s.distance[1] = static_cast<float>(c.value); break;
      case TC_SAMPLE_TEMPERATURE_V: s.temperature[1] = static_cast<float>(c.value); break;
      case TC_SAMPLE_IFM_MM: s.ifm[1] = c.value; break;
      case TC_SAMPLE_REF: s.ref[1] = static_cast<uint8_t>(c.value); break;
      // The time case puts 50 after row 0's 100, so the value is wrong only in relation to the row
      // before it.
      default: s.time[1] = static_cast<uint32_t>(c.value); break;
    }
    // Starting values that no case expects, so the check has to write both outputs.
    size_t row = 99;
    int32_t column = -1;
    EXPECT_EQ(tc_sample_columns_check(&s.c, 3, &row, &column), TC_E_RANGE);
    EXPECT_EQ(std::string(tc_last_error_message()),
              std::string("samples: ") + c.message);
    EXPECT_EQ(row, 1u);
    EXPECT_EQ(column, c.column);
  }
}

TEST(SampleColumns, ColumnsGiveTheRecordsResultsToTheBit) {
  const int n = 500;
  Columns s(n);
  std::vector<tc_adm_sample> records(n);
  for (int i = 0; i < n; ++i) {
    s.time[i] = 125u * i;
    s.ref[i] = i % 9 == 0;
    s.intensity[i] = 15000.0f + i;
    s.temperature[i] = 1.1f + 0.001f * i;
    s.distance[i] = s.ref[i] ? 160.0f : 2500.0f + i;
    // Clears the fields that have no counterpart among the columns. The others are copied from the
    // column arrays, not computed again, so both forms hold the same bits.
    records[i] = tc_adm_sample{};
    records[i].raw.time_ms = s.time[i];
    records[i].ref = s.ref[i];
    records[i].raw.intensity_counts = s.intensity[i];
    records[i].raw.temperature_v = s.temperature[i];
    records[i].raw.distance_mm = s.distance[i];
  }
  // A double column with a stride of 0: one value for every row.
  const double aux3 = 0.5;
  // The const_cast is there because set takes a plain void pointer. The value 0.5 is exact in
  // float and in double, so the records' 0.5f is the same input.
  s.set(TC_SAMPLE_AUX3, const_cast<double*>(&aux3), TC_TYPE_FLOAT64, 0);
  for (auto& r : records) r.raw.aux3 = 0.5f;
  std::vector<tc_adm_result> fromColumns(n), fromRecords(n);
  // Each pass creates and loads a tracker of its own, so the second run does not start from state
  // left by the first.
  for (int pass = 0; pass < 2; ++pass) {
    tc_tracker* tracker = nullptr;
    ASSERT_EQ(tc_tracker_create(nullptr, &tracker, nullptr), TC_OK);
    ASSERT_EQ(tc_tracker_load(tracker, (kExamples + "/example.prm").c_str(),
                              (kExamples + "/example_bspline.dat").c_str(),
                              (kExamples + "/landform.dat").c_str(), nullptr, TC_LEVEL_PARAMS_AUTO,
                              nullptr, 0, nullptr),
              TC_OK);
    const int32_t status =
        pass == 0 ? tc_tracker_process_adm_columns(tracker, &s.c, fromColumns.data(), n,
                                                   TC_ADM_DRIVE_CLOCK, nullptr, nullptr)
                  : tc_tracker_process_adm(tracker, records.data(), fromRecords.data(), n,
                                           TC_ADM_DRIVE_CLOCK);
    EXPECT_EQ(status, TC_OK);
    tc_tracker_free(tracker);
  }
  // Comparing bytes treats NaNs with the same bits as equal and tells -0 from 0. Both vectors
  // start zeroed, so bytes that neither call writes agree as well.
  EXPECT_EQ(std::memcmp(fromColumns.data(), fromRecords.data(), n * sizeof(tc_adm_result)), 0);
}

TEST(FlyCurveEval, CAndCppAgreeAndRefuseOutsideTheKnots) {
  // Three intervals need four knots and six coefficients, n + 1 and n + 3. The knots are
  // deliberately uneven.
  FlyCurve curve;
  curve.n = 3;
  curve.knots = {100.0, 1000.0, 20000.0, 50000.0};
  curve.coefficients = {0.01, -0.02, 0.03, 0.005, -0.01, 0.02};
  // At a knot the basis values are 1/6, 4/6, 1/6 of three neighbouring
  // coefficients, whatever the knots' spacing.
  double y = 0.0;
  ASSERT_TRUE(curve.eval(1000.0, y));
  // 1000 is the second knot, so the second to fourth coefficients apply: (-0.02 + 0.12 + 0.005) /
  // 6 = 0.0175.
  EXPECT_NEAR(y, (-0.02 + 4 * 0.03 + 0.005) / 6.0, 1e-15);
  // Both end knots belong to the curve. 99 and NaN do not, and the C call still returns TC_OK for
  // the batch and puts NaN in those two places, where the C++ eval returns false.
  const double x[] = {100.0, 1000.0, 33333.0, 50000.0, 99.0, NAN};
  double c[6];
  ASSERT_EQ(tc_fly_curve_eval(curve.knots.data(), 4, curve.coefficients.data(), 6, x, c, 6), TC_OK);
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(curve.eval(x[i], y));
    EXPECT_EQ(c[i], y);
  }
  EXPECT_TRUE(std::isnan(c[4]));
  EXPECT_TRUE(std::isnan(c[5]));
  EXPECT_FALSE(curve.eval(50000.5, y));
  // Five coefficients for four knots: the counts do not fit together, so the call is refused as a
  // whole.
  EXPECT_EQ(tc_fly_curve_eval(curve.knots.data(), 4, curve.coefficients.data(), 5, x, c, 6),
            TC_E_INVALID_ARGUMENT);
}

}  // namespace

namespace {

TEST(FileKind, AFileOfAnotherKindIsNamedAsWhatItIs) {
  struct Case {
    const char* file;
    int32_t expected;
    const char* message;  // after "<path>: "; empty: accepted
  };
  const Case cases[] = {
      {"example.prm", TC_FILE_KIND_LANDFORM, "this is a PRM file, not a landform file"},
      {"landform.dat", TC_FILE_KIND_PRM, "this is a landform file, not a PRM file"},
      {"adm_parameter_table.xml", TC_FILE_KIND_BSPLINE,
       "this is an XML ADM parameter table, not an ADM B-spline file"},
      {"example_bspline.dat", TC_FILE_KIND_BSPLINE, ""},
      {"example.prm", TC_FILE_KIND_PRM, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = kExamples + "/" + c.file;
    const int32_t status = tc_file_kind_check(path.c_str(), c.expected);
    if (*c.message == '\0') {
      EXPECT_EQ(status, TC_OK);
      // Cases before this one have failed and left a message, so this also checks that a success
      // clears it.
      EXPECT_STREQ(tc_last_error_message(), "");
    } else {
      EXPECT_EQ(status, TC_E_BAD_FILE);
      EXPECT_EQ(std::string(tc_last_error_message()), path + ": " + c.message);
    }
  }
  // A file that cannot be opened and a kind that does not exist have codes of their own, distinct
  // from TC_E_BAD_FILE for a file of the wrong kind.
  EXPECT_EQ(tc_file_kind_check("/no/such/file", TC_FILE_KIND_PRM), TC_E_FILE_OPEN);
  EXPECT_EQ(tc_file_kind_check((kExamples + "/example.prm").c_str(), 9), TC_E_INVALID_ARGUMENT);
}

}  // namespace
