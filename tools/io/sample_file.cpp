/*
 * Turns sample text into rows and rows back into text. Reading goes through one State per reader:
 * the constructor takes lines up to the header, and each later call goes on from there, so the
 * order of calls is the order of the file. Reading a whole file is a loop over that same reader,
 * while writing only builds strings and leaves the output to the caller.
 */
#include "tools/io/sample_file.h"

#include "tools/io/files.h"
#include "tools/text/errors.h"
#include "tools/text/text.h"

namespace tctools {

const std::vector<std::string>& sampleColumns() {
  static const std::vector<std::string> columns = [] {
    std::vector<std::string> names;
    for (int c = 0; c < ZORVIN::kSampleColumnCount; ++c) names.push_back(ZORVIN::sampleColumnName(c));
    return names;
  }();
  return columns;
}

// The tool's inputs (files, "-", pipes) line by line, judged by the
// library's parser: one set of rules for the tool and every caller of the
// library.
struct SampleReader::State {
  explicit State(const std::filesystem::path& path) : file(displayPath(path)), lines(path) {}
  std::string file;
  InputLines lines;
  ZORVIN::SampleParser parser;

  [[noreturn]] void failed() const { failIn(file, parser.fault().line, parser.fault().message); }

  // The next line the parser takes as `wanted`; false at the end of the input.
  bool advance(ZORVIN::SampleParser::Line wanted, AdmSample& sample) {
    std::string_view text;
    while (lines.next(text)) {
      const ZORVIN::SampleParser::Line kind = parser.take(text, lines.lineNumber(), sample);
      if (kind == ZORVIN::SampleParser::Line::kFailed) failed();
      // Lines of other kinds are passed over, so one call may take several lines.
      if (kind == wanted) return true;
    }
    // The end of the input is judged too: false is returned only when the parser accepts what it
    // has seen as a whole.
    if (!parser.finish()) failed();
    return false;
  }
};

SampleReader::SampleReader(const std::filesystem::path& path)
    : state_(std::make_unique<State>(path)) {
  AdmSample unused;
  state_->advance(ZORVIN::SampleParser::Line::kHeader, unused);
}

// Defined here because unique_ptr can delete State only where the type is complete.
SampleReader::~SampleReader() = default;

long SampleReader::lineNumber() const { return state_->lines.lineNumber(); }
bool SampleReader::hasIfm() const { return state_->parser.present(ZORVIN::kSampleIfm); }
bool SampleReader::hasTruth() const { return state_->parser.present(ZORVIN::kSampleTrue); }

bool SampleReader::next(AdmSample& sample) {
  return state_->advance(ZORVIN::SampleParser::Line::kSample, sample);
}

SampleFile readSampleFile(const std::filesystem::path& path) {
  SampleReader reader(path);
  SampleFile result;
  result.hasIfm = reader.hasIfm();
  result.hasTruth = reader.hasTruth();
  AdmSample sample;
  while (reader.next(sample)) {
    result.samples.push_back(sample);
    // Taken before the next read moves the count on; entry i here belongs to sample i.
    result.lineNumbers.push_back(reader.lineNumber());
  }
  return result;
}

std::string formatSampleHeader(const std::string& comment) {
  std::string text;
  if (!comment.empty()) text += "# " + comment + "\n";
  for (int c = 0; c < ZORVIN::kSampleColumnCount; ++c) {
    text += ZORVIN::sampleColumnName(c);
    text += c + 1 < ZORVIN::kSampleColumnCount ? "\t" : "\n";
  }
  return text;
}

// The fields must follow the library's column order, since the header takes its names from there
// and nothing here compares the two.
void appendSampleRow(std::string& text, const AdmSample& s) {
  text += std::to_string(s.timeMs);
  text += format("\t%d\t%u\t%d\t", s.reference ? 1 : 0, static_cast<unsigned>(s.source),
                 s.useAcc ? 1 : 0);
  text += exactFloat(s.intensityCounts) + "\t" + exactFloat(s.temperatureV) + "\t" +
          exactFloat(s.thermalRateCounts) + "\t" + exactFloat(s.aux3) + "\t" +
          exactFloat(s.aux4Counts) + "\t" + exactFloat(s.aux5Counts) + "\t" +
          exactFloat(s.distanceMm) + "\t";
  // A dash keeps the column filled when there is no value, so the fields after it do not shift.
  text += s.hasIfm ? format("%.6f", s.ifmMm) : std::string("-");
  // The age is rounded to a whole number: 12.7 is written as 13.
  text += format("\t%.0f\t%d\t", s.homeAgeMs, s.valid ? 1 : 0);
  text += s.hasTruth ? format("%.6f", s.trueMm) : std::string("-");
  text += "\n";
}

std::string formatSampleFile(const std::vector<AdmSample>& samples, const std::string& comment) {
  std::string text = formatSampleHeader(comment);
  for (const AdmSample& s : samples) appendSampleRow(text, s);
  return text;
}

}  // namespace tctools
