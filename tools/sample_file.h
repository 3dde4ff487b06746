// The ADM sample file: raw ADM samples as tab-separated text.
//
// `trackercomp simulate` writes it, `adm replay` and `fly fit` read it. A
// file is one header line naming the columns, then one row per sample in
// time order. Lines starting with "#" and empty lines are ignored; lines may
// end with CR LF or LF. Columns may come in any order; the required ones are
// time_ms, intensity_counts, temperature_v and distance_mm, the others take
// the defaults below when absent. A field "-" means "no value" where a
// column allows it (ifm_mm, true_mm).
//
// Values beyond what the quantity can be (an ADC reading past 16 bits, a
// distance past a kilometre) are refused with their line.
//
//   column               unit / range          default  meaning
//   time_ms              0 .. 4294967295       (req.)   sample time stamp, ms
//   ref                  0 or 1                0        1: beam on the optical reference
//   source               0 .. 255              0        source code passed with the sample
//   use_acc              0 or 1                0        1: subtract the accumulated offset
//   intensity_counts     ADC counts            (req.)   ADM intensity (32768 = 2.5 V)
//   temperature_v        volts                 (req.)   ADM temperature reading
//   thermal_rate_counts  ADC counts            0        ADM thermal rate reading
//   aux3                 as received           0        third auxiliary reading
//   aux4_counts          ADC counts            0        fourth auxiliary reading
//   aux5_counts          ADC counts            0        fifth auxiliary reading
//   distance_mm          mm                    (req.)   uncompensated ADM distance
//   ifm_mm               mm or "-"             -        interferometer distance (fly calibration)
//   home_age_ms          ms                    0        age of the interferometer's home reference
//   valid                0 or 1                1        the fly calibration may use it
//   true_mm              mm or "-"             -        true distance (simulated files)
#ifndef TRACKERCOMP_TOOLS_SAMPLE_FILE_H
#define TRACKERCOMP_TOOLS_SAMPLE_FILE_H

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tctools {

struct AdmSample {
  std::uint32_t timeMs = 0;
  bool reference = false;
  unsigned char source = 0;
  bool useAcc = false;
  float intensityCounts = 0.0f;
  float temperatureV = 0.0f;
  float thermalRateCounts = 0.0f;
  float aux3 = 0.0f;
  float aux4Counts = 0.0f;
  float aux5Counts = 0.0f;
  float distanceMm = 0.0f;
  bool hasIfm = false;
  double ifmMm = 0.0;
  double homeAgeMs = 0.0;
  bool valid = true;
  bool hasTruth = false;
  double trueMm = 0.0;
};

struct SampleFile {
  std::vector<AdmSample> samples;
  std::vector<long> lineNumbers;  // the file line of each sample
  bool hasIfm = false;            // the file has an ifm_mm column
  bool hasTruth = false;          // the file has a true_mm column
};

// Reads a sample file; a failure names the file, the line and the column.
SampleFile readSampleFile(const std::filesystem::path& path);

// A sample file read one sample at a time, for logs too long to hold; the
// same checks and messages as readSampleFile.
class SampleReader {
 public:
  // Reads up to the header line.
  explicit SampleReader(const std::filesystem::path& path);
  ~SampleReader();
  SampleReader(const SampleReader&) = delete;
  SampleReader& operator=(const SampleReader&) = delete;
  // The next sample; false after the last one (a failure when there was none).
  bool next(AdmSample& sample);
  long lineNumber() const;
  bool hasIfm() const;
  bool hasTruth() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The text of a sample file (LF line ends), all columns.
std::string formatSampleFile(const std::vector<AdmSample>& samples, const std::string& comment);

// The documented column names in the order formatSampleFile writes them.
const std::vector<std::string>& sampleColumns();

}  // namespace tctools

#endif
