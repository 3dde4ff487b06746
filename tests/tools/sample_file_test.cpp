// The sample file: what it accepts and the message for what it does not.
#include "tools/io/sample_file.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/tools/tool_test_util.h"
#include "tools/text/errors.h"

namespace {

const char* const kHeader = "time_ms\tintensity_counts\ttemperature_v\tdistance_mm\n";

// Writes two samples with the formatter and reads them back. The float fields are compared with
// plain equality, so the text must carry enough digits (nine significant ones suffice for any
// float) for values such as 0.1f to return as the same bits.
TEST(SampleFile, RoundTripKeepsEveryValueExactly) {
  tcsupport::TempDir dir;
  tctools::AdmSample a;
  // The largest time the reader takes: its range is 0 to 4294967295.
  a.timeMs = 4294967295u;
  a.reference = true;
  a.source = 5;
  a.useAcc = true;
  a.intensityCounts = 16384.123f;
  a.temperatureV = 1.1999999f;
  a.thermalRateCounts = -3.5f;
  a.aux3 = 7.25f;
  a.aux4Counts = 0.1f;
  a.aux5Counts = 1e-7f;
  a.distanceMm = 12345.678f;
  a.hasIfm = true;
  a.ifmMm = 12345.6789;
  a.homeAgeMs = 250;
  a.valid = false;
  tctools::AdmSample b;  // defaults: no IFM, no truth
  b.timeMs = 0;
  b.distanceMm = 160.0f;
  const std::string path = dir.file("s.tsv");
  // The order is b, then a, because the reader refuses a time that goes backwards: 0 must come
  // before 4294967295. That makes a the second sample read.
  tcsupport::writeFile(path, tctools::formatSampleFile({b, a}, "two samples"));
  const tctools::SampleFile file = tctools::readSampleFile(path);
  ASSERT_EQ(file.samples.size(), 2u);
  const tctools::AdmSample& r = file.samples[1];
  EXPECT_EQ(r.timeMs, a.timeMs);
  EXPECT_TRUE(r.reference);
  EXPECT_EQ(r.source, 5);
  EXPECT_TRUE(r.useAcc);
  EXPECT_EQ(r.intensityCounts, a.intensityCounts);
  EXPECT_EQ(r.temperatureV, a.temperatureV);
  EXPECT_EQ(r.thermalRateCounts, a.thermalRateCounts);
  EXPECT_EQ(r.aux3, a.aux3);
  EXPECT_EQ(r.aux4Counts, a.aux4Counts);
  EXPECT_EQ(r.aux5Counts, a.aux5Counts);
  EXPECT_EQ(r.distanceMm, a.distanceMm);
  EXPECT_TRUE(r.hasIfm);
  // Needs double precision on the whole path: floats near 12345 are about 0.001 apart, so a detour
  // through float would already fail here.
  EXPECT_DOUBLE_EQ(r.ifmMm, 12345.6789);
  EXPECT_EQ(r.homeAgeMs, 250.0);
  EXPECT_FALSE(r.valid);
  // The first sample has no interferometer value although the second has one, so presence is kept
  // per sample and not only per file.
  EXPECT_FALSE(file.samples[0].hasIfm);
  EXPECT_FALSE(file.samples[0].hasTruth);
  EXPECT_EQ(file.lineNumbers[0], 3);  // after the comment and the header
}

TEST(SampleFile, MinimalColumnsAnyOrderCrLfAndComments) {
  tcsupport::TempDir dir;
  const std::string path = dir.file("s.tsv");
  // With CR LF ends, a carriage return left in place would turn the last column name into an
  // unknown one, spoil the last field of each row and make the blank line look like data.
  tcsupport::writeFile(path,
                       "# recorded on the bench\r\n"
                       "distance_mm\ttime_ms\ttemperature_v\tintensity_counts\tref\r\n"
                       "\r\n"
                       "1000.5\t100\t1.0\t20000\t0\r\n"
                       "# the beam on the reference\r\n"
                       "210.25\t200\t1.0\t18000\t1\r\n");
  const tctools::SampleFile file = tctools::readSampleFile(path);
  ASSERT_EQ(file.samples.size(), 2u);
  EXPECT_EQ(file.samples[0].distanceMm, 1000.5f);
  EXPECT_EQ(file.samples[0].timeMs, 100u);
  EXPECT_TRUE(file.samples[1].reference);
  // Columns the header leaves out keep their defaults: source 0 and valid true.
  EXPECT_EQ(file.samples[1].source, 0);
  EXPECT_TRUE(file.samples[1].valid);
  EXPECT_FALSE(file.hasIfm);
}

struct BadFile {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  std::string content;
  // Starts with a space when the fault concerns the whole file, and with the line number when it
  // concerns one line, as in "3: 3 fields".
  std::string message;  // after "<path>:"
};

class SampleFileErrors : public ::testing::TestWithParam<BadFile> {};

// Compares the whole message, not a part of it, so any change of wording in the reader needs the
// same change in the table below.
TEST_P(SampleFileErrors, NamesFileAndLine) {
  tcsupport::TempDir dir;
  const std::string path = dir.file("s.tsv");
  tcsupport::writeFile(path, GetParam().content);
  try {
    tctools::readSampleFile(path);
    // Reached only if the reader throws nothing; FAIL records the failure and returns from the
    // test.
    FAIL() << "accepted";
  } catch (const tctools::ToolError& e) {
    EXPECT_EQ(e.exitCode(), 1);
    EXPECT_EQ(std::string(e.what()), path + ":" + GetParam().message);
  }
}

// Some cases also fix which check comes first. RepeatedColumn lacks three required columns too,
// yet the repetition is reported; UnknownColumn has no samples, yet the column is named. 1e40 does
// not fit a float, while 1e30 does and is stopped by the ADC range instead. A long field is cut in
// the message: of 400 digits 60 are shown and 340 counted.
INSTANTIATE_TEST_SUITE_P(
    Samples, SampleFileErrors,
    ::testing::Values(
        BadFile{"Empty", "", " is empty: no header line and no samples"},
        BadFile{"HeaderOnly", kHeader, " has a header but no samples"},
        BadFile{"NoHeader", "100\t20000\t1.0\t1000\n",
                "1: expected the header line naming the columns (time_ms, intensity_counts, ...), "
                "found a data row"},
        BadFile{"UnknownColumn", "time_ms\tintensity_counts\ttemperature_v\tdistance_mm\tspeed\n",
                "1: unknown column 'speed'"},
        BadFile{"MissingColumn", "time_ms\tintensity_counts\tdistance_mm\n1\t2\t3\n",
                "1: required column 'temperature_v' is missing"},
        BadFile{"RepeatedColumn", "time_ms\ttime_ms\n", "1: column 'time_ms' appears twice"},
        BadFile{"TooFewFields", std::string(kHeader) + "100\t20000\t1.0\t1000\n200\t20000\t1.0\n",
                "3: 3 fields, but the header names 4 columns"},
        BadFile{"TooManyFields", std::string(kHeader) + "100\t20000\t1.0\t1000\t5\n",
                "2: 5 fields, but the header names 4 columns"},
        BadFile{"NotANumber", std::string(kHeader) + "100\t20000\t1.0x\t1000\n",
                "2: column temperature_v: '1.0x' is not a finite number"},
        BadFile{"TooLargeForAFloat", std::string(kHeader) + "100\t1e40\t1.0\t1000\n",
                "2: column intensity_counts: '1e40' is not a finite number"},
        BadFile{"IntensityNoAdcCanRead", std::string(kHeader) + "100\t1e30\t1.0\t1000\n",
                "2: column intensity_counts: '1e30' is not an ADC reading in counts (-65536 to "
                "65536)"},
        BadFile{"InfiniteDistance", std::string(kHeader) + "100\t1\t1.0\t-inf\n",
                "2: column distance_mm: '-inf' is not a finite number"},
        BadFile{"DistanceOf400Digits", std::string(kHeader) + "100\t1\t1.0\t" +
                                           std::string(400, '9') + "\n",
                "2: column distance_mm: '" + std::string(60, '9') +
                    "... (340 more bytes)' is not a finite number"},
        BadFile{"TruthBeyondAKilometre",
                "time_ms\tintensity_counts\ttemperature_v\tdistance_mm\ttrue_mm\n1\t1\t1\t1\t2e6\n",
                "2: column true_mm: '2e6' is not a distance in mm (-1e+06 to 1e+06)"},
        BadFile{"NegativeTime", std::string(kHeader) + "-5\t20000\t1.0\t1000\n",
                "2: column time_ms: '-5' is not a whole number of milliseconds (0 to 4294967295)"},
        BadFile{"TimeBackwards", std::string(kHeader) + "200\t1\t1\t1\n100\t1\t1\t1\n",
                "3: time_ms goes backwards (100 after 200)"},
        BadFile{"FlagNotBinary",
                "time_ms\tintensity_counts\ttemperature_v\tdistance_mm\tref\n1\t1\t1\t1\t2\n",
                "2: column ref: '2' is not 0 or 1"},
        BadFile{"SourceOutOfRange",
                "time_ms\tintensity_counts\ttemperature_v\tdistance_mm\tsource\n1\t1\t1\t1\t256\n",
                "2: column source: '256' is not a whole number from 0 to 255"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// NaN is the one non-finite distance accepted; the InfiniteDistance case above shows -inf refused.
// The check uses isnan because NaN never compares equal, even to itself.
TEST(SampleFile, LostReadingMayBeNaN) {
  tcsupport::TempDir dir;
  const std::string path = dir.file("s.tsv");
  tcsupport::writeFile(path, std::string(kHeader) + "100\t0\t1.0\tnan\n");
  EXPECT_TRUE(std::isnan(tctools::readSampleFile(path).samples[0].distanceMm));
}

}  // namespace
