// As if in examples/driver/, capi/ or tools/: an outer face reaching a
// header of a library folder instead of include/trackercomp/.
#include "trackercomp/tracker.h"
#include "tracker/tracker_geometry.h"
