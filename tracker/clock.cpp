// The public face of the platform's replaceable clock, and the clock that
// follows a recorded session.
#include "trackercomp/clock.h"

#include <atomic>
#include <mutex>

#include "platform/platform.h"

namespace ZORVIN {

namespace {

// One time for every SessionClock: the source is bound once to this
// address, so switching to it never makes a new binding.
std::atomic<std::uint32_t> gSessionTime{0};

std::uint32_t sessionTime(void* time) {
  return static_cast<std::atomic<std::uint32_t>*>(time)->load(std::memory_order_relaxed);
}

// The clocks alive and the source the first of them replaced.
struct SessionClocks {
  std::mutex mutex;
  int alive = 0;
  tcplat::TickSourceToken before = nullptr;
};

SessionClocks& sessionClocks() {
  // Never destroyed: a clock may end during static destruction.
  static auto* clocks = new SessionClocks();
  return *clocks;
}

}  // namespace

void setTickSource(std::uint32_t (*source)(void* user), void* user) {
  tcplat::setTickSource(source, user);
}

SessionClock::SessionClock() : engaged_(false) {
  try {
    SessionClocks& clocks = sessionClocks();
    std::lock_guard<std::mutex> guard(clocks.mutex);
    if (clocks.alive == 0) {
      const tcplat::TickSourceToken before = tcplat::currentTickSource();
      tcplat::setTickSource(&sessionTime, &gSessionTime);
      // Without storage for the binding the switch did not happen.
      if (tcplat::currentTickSource() == before) return;
      clocks.before = before;
    }
    ++clocks.alive;
    engaged_ = true;
  } catch (...) {
    // A lock that cannot be taken leaves the clock as it was.
  }
}

SessionClock::~SessionClock() {
  if (!engaged_) return;
  try {
    SessionClocks& clocks = sessionClocks();
    std::lock_guard<std::mutex> guard(clocks.mutex);
    if (--clocks.alive == 0) tcplat::restoreTickSource(clocks.before);
  } catch (...) {
    // Nothing to do without the lock; the session's clock stays.
  }
}

void SessionClock::set(std::uint32_t milliseconds) {
  if (engaged_) gSessionTime.store(milliseconds, std::memory_order_relaxed);
}

}  // namespace ZORVIN
