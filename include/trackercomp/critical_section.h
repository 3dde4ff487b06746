/// @file
/// A re-entrant lock that the exported classes hold as members.
///
/// It behaves like a Windows critical section: the owning thread may enter it
/// again, every enter is matched by a leave, and it has an explicit
/// initialise / delete lifecycle so that a class can create its locks later
/// than its constructor (the tracker does it in InitTrackerData). The spin
/// count is passed on to Windows and ignored elsewhere. The storage is opaque
/// so that no OS header reaches the library's users.
#ifndef TRACKERCOMP_CRITICAL_SECTION_H
#define TRACKERCOMP_CRITICAL_SECTION_H

#include "trackercomp/export.h"

namespace tcplat {

/// A re-entrant lock: a Windows critical section, a recursive mutex elsewhere.
class TRACKERCOMP_API CriticalSection {
 public:
  /// Not initialised: init() must run before enter().
  CriticalSection() = default;
  /// Initialised at once with the given spin count.
  explicit CriticalSection(unsigned long spinCount);
  ~CriticalSection();

  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  /// Initialises the lock; a second init() on an initialised lock does nothing
  /// and returns true. False when the system refused.
  bool init(unsigned long spinCount);
  /// Deletes the lock; does nothing when it is not initialised.
  void destroy();
  /// Whether init() succeeded and destroy() has not run.
  bool initialized() const { return initialized_; }

  /// Precondition for both: initialized().
  void enter();
  /// Releases one level of the owning thread's hold.
  void leave();

 private:
  /// Large enough for a Windows CRITICAL_SECTION and a std::recursive_mutex;
  /// the implementation asserts it at compile time.
  alignas(8) unsigned char storage_[64] = {};
  bool initialized_ = false;
};

/// Holds the lock for the guard's lifetime.
class ScopedLock {
 public:
  /// Enters `lock`; the destructor leaves it.
  explicit ScopedLock(CriticalSection& lock) : lock_(lock) { lock_.enter(); }
  ~ScopedLock() { lock_.leave(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CriticalSection& lock_;
};

}  // namespace tcplat

#endif
