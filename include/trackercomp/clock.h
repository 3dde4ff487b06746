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
/// Replaying a session:
/// @code
///   std::atomic<std::uint32_t> now{0};
///   ZORVIN::setTickSource([](void* user) {
///     return static_cast<std::atomic<std::uint32_t>*>(user)->load();
///   }, &now);
///   now = samples.front().timeStamp;
///   tracker.setDataFile(true, 100, false);   // files named by the session's time
///   for (const auto& s : samples) { now = s.timeStamp; adm.setRawData(&s, 0, false, 0); }
///   tracker.setDataFile(false, 0, false);
///   ZORVIN::setTickSource(nullptr, nullptr);  // back to the system's tick count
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

}  // namespace ZORVIN

#endif
