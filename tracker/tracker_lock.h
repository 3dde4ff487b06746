// The tracker's scoped lock guard.
//
// The tracker's locks exist only between InitTrackerData and Destroy. An
// object built with CTracker(unsigned long) and not yet created, or one
// already destroyed, is used by one thread at most, so an operation then
// runs without the lock instead of entering a lock that does not exist.
#ifndef TRACKERCOMP_TRACKER_TRACKER_LOCK_H
#define TRACKERCOMP_TRACKER_TRACKER_LOCK_H

#include "trackercomp/critical_section.h"

namespace ZORVIN {

class TrackerLockGuard {
 public:
  explicit TrackerLockGuard(tcplat::CriticalSection& lock)
      : lock_(lock.initialized() ? &lock : nullptr) {
    if (lock_ != nullptr) lock_->enter();
  }
  ~TrackerLockGuard() {
    if (lock_ != nullptr) lock_->leave();
  }
  TrackerLockGuard(const TrackerLockGuard&) = delete;
  TrackerLockGuard& operator=(const TrackerLockGuard&) = delete;

 private:
  tcplat::CriticalSection* lock_;
};

}  // namespace ZORVIN

#endif
