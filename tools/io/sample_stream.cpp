#include "tools/io/sample_stream.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tctools {

namespace {

constexpr std::size_t kBatch = 4096;
constexpr std::size_t kBatchesAhead = 4;

}  // namespace

struct SampleStream::Shared {
  std::unique_ptr<SampleReader> reader;
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::vector<AdmSample>> ready;
  std::exception_ptr failure;
  bool ended = false;     // the reader is done (end of input or failure)
  bool stopped = false;   // the consumer wants no more
  std::thread thread;
  // The consumer's batch and its place in it.
  std::vector<AdmSample> current;
  std::size_t at = 0;
};

SampleStream::SampleStream(const std::filesystem::path& path)
    : shared_(std::make_shared<Shared>()) {
  shared_->reader = std::make_unique<SampleReader>(path);
  hasIfm_ = shared_->reader->hasIfm();
  // The thread keeps the shared state alive on its own: it may still be
  // waiting for input when the consumer gives up.
  shared_->thread = std::thread([state = shared_] {
    try {
      while (true) {
        std::vector<AdmSample> batch;
        batch.reserve(kBatch);
        AdmSample sample;
        while (batch.size() < kBatch && state->reader->next(sample)) batch.push_back(sample);
        const bool last = batch.size() < kBatch;
        std::unique_lock<std::mutex> guard(state->lock);
        state->changed.wait(guard, [&state] {
          return state->stopped || state->ready.size() < kBatchesAhead;
        });
        if (state->stopped) break;
        if (!batch.empty()) state->ready.push_back(std::move(batch));
        if (last) break;
        state->changed.notify_all();
      }
    } catch (...) {
      const std::lock_guard<std::mutex> guard(state->lock);
      state->failure = std::current_exception();
    }
    const std::lock_guard<std::mutex> guard(state->lock);
    state->ended = true;
    state->changed.notify_all();
  });
}

SampleStream::~SampleStream() {
  {
    const std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->stopped = true;
    shared_->changed.notify_all();
  }
  // A reader blocked on a pipe that stays open would hold the join for
  // ever; it then ends on its own, with its own share of the state.
  std::unique_lock<std::mutex> guard(shared_->lock);
  const bool ended = shared_->changed.wait_for(guard, std::chrono::seconds(2),
                                               [this] { return shared_->ended; });
  guard.unlock();
  if (ended) {
    shared_->thread.join();
  } else {
    shared_->thread.detach();
  }
}

bool SampleStream::next(AdmSample& sample) {
  Shared& s = *shared_;
  if (s.at == s.current.size()) {
    std::unique_lock<std::mutex> guard(s.lock);
    s.changed.wait(guard, [&s] { return !s.ready.empty() || s.ended; });
    if (s.ready.empty()) {
      if (s.failure) std::rethrow_exception(s.failure);
      return false;
    }
    s.current = std::move(s.ready.front());
    s.ready.pop_front();
    s.at = 0;
    s.changed.notify_all();
  }
  sample = s.current[s.at++];
  return true;
}

}  // namespace tctools
