// The ADM sample file of the tool: read through the library's rules
// (trackercomp/sample_file.h, which documents the format and its columns)
// from any input the tool reads (files, "-", pipes), and written back.
#ifndef TRACKERCOMP_TOOLS_SAMPLE_FILE_H
#define TRACKERCOMP_TOOLS_SAMPLE_FILE_H

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "trackercomp/sample_file.h"

namespace tctools {

using AdmSample = ZORVIN::SampleRow;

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
// The same in pieces, for a file written as its samples are made: the
// comment and header lines, then one row per sample appended to `text`.
std::string formatSampleHeader(const std::string& comment);
void appendSampleRow(std::string& text, const AdmSample& sample);

// The documented column names in the order formatSampleFile writes them.
const std::vector<std::string>& sampleColumns();

}  // namespace tctools

#endif
