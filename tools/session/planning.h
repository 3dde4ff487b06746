// The simulated session for a set of loaded parameter files.
#ifndef TRACKERCOMP_TOOLS_PLANNING_H
#define TRACKERCOMP_TOOLS_PLANNING_H

#include <cstdint>
#include <filesystem>

#include "tools/session/simulator.h"

namespace tctools {

class ToolTracker;

// The fly run starts a few minutes after the table's warm-up time and
// rests over its position range; without a table there is none.
SimulationPlan planFor(ToolTracker& tracker, const std::filesystem::path& flyTable, double hours,
                       double rateHz, std::uint32_t seed, bool fly);

}  // namespace tctools

#endif
