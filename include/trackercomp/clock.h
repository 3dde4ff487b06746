/// @file
/// The library's millisecond clock, which a driver or an analysis program
/// may drive itself.
///
/// The ADM module reads the clock for two things only: the names of the
/// data-collection and trend files ("ADMSignalData_<tick>.dat" and the
/// like) and the minimum interval between two signal-file rows. By default
/// the clock is the system's 32-bit tick count (milliseconds since an
/// arbitrary start, wrapping after about 49.7 days). A program that replays
/// a recorded session sets its own source that returns the recorded time of
/// the sample being fed, so that files are named and rows spaced by the
/// session's time, not by how fast the replay runs.
///
/// Replaying a session: SessionClock below does the switching, and
/// CTracker::processAdm with kAdmDriveClock sets it from each sample.
/// @code
///   ZORVIN::SessionClock clock;
///   clock.set(samples.front().raw.timeStamp);
///   tracker.setDataFile(true, 100, false);   // files named by the session's time
///   tracker.processAdm(samples.data(), samples.size(), results.data(),
///                      ZORVIN::CTracker::kAdmDriveClock);
///   tracker.setDataFile(false, 0, false);
///   // the clock in force before comes back with the end of `clock`
/// @endcode
#ifndef TRACKERCOMP_CLOCK_H
#define TRACKERCOMP_CLOCK_H

#include <cstdint>

#include "trackercomp/export.h"

namespace ZORVIN {

/// Replaces the library's millisecond clock for the whole process.
///
/// @param source Called with @p user whenever the library reads the clock;
///   returns milliseconds as 32 bits that may wrap (the library subtracts
///   ticks modulo 2^32). Null restores the system's tick count. It is called
///   on the thread that feeds the ADM module, possibly while the module's
///   lock is held: it must be fast, must not throw and must not call back
///   into the library.
/// @param user Passed to @p source unchanged; owned by the caller, who keeps
///   it alive until the source is replaced and no sample is being processed.
///
/// Thread-safe: a concurrent reader sees either the old source with its user
/// pointer or the new one with its own. If storage for the switch cannot be
/// obtained the clock stays as it was.
TRACKERCOMP_API void setTickSource(std::uint32_t (*source)(void* user), void* user);

/// The library's clock following recorded time while the object lives: it
/// reads what set() stored last (0 at first). When the last SessionClock of
/// the process goes, the source in force before the first one came (one
/// set with setTickSource, or the system's tick count) is back. Clocks may
/// nest (a replay around processAdm's own); they share one time, since the
/// clock is the whole process's: only one session may be fed at a time.
/// If the switch cannot be made (no storage, no lock), the clock stays as
/// it was and set() has no effect on it.
class TRACKERCOMP_API SessionClock {
 public:
  SessionClock();
  ~SessionClock();
  SessionClock(const SessionClock&) = delete;
  SessionClock& operator=(const SessionClock&) = delete;
  /// The time the library's clock reads from now on, ms.
  void set(std::uint32_t milliseconds);

 private:
  bool engaged_;
};

}  // namespace ZORVIN

#endif
