// Samples read ahead on a thread of their own.
//
// A replay spends about as long parsing its sample file as compensating
// the samples; reading the next batch while the tracker works on this one
// nearly halves the time of a long replay. At most a few batches wait, so
// the memory stays bounded whatever the file's length. A failure of the
// reader (a malformed line) reaches the consumer at the sample where it
// happened, as the exception the reader threw.
#ifndef TRACKERCOMP_TOOLS_SAMPLE_STREAM_H
#define TRACKERCOMP_TOOLS_SAMPLE_STREAM_H

#include <filesystem>
#include <memory>

#include "tools/io/sample_file.h"

namespace tctools {

class SampleStream {
 public:
  // Reads the header here (its failures are thrown here), then the rows
  // on the reading thread.
  explicit SampleStream(const std::filesystem::path& path);
  ~SampleStream();
  SampleStream(const SampleStream&) = delete;
  SampleStream& operator=(const SampleStream&) = delete;

  bool hasIfm() const { return hasIfm_; }
  // The next sample; false after the last one.
  bool next(AdmSample& sample);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  bool hasIfm_ = false;
};

}  // namespace tctools

#endif
