// As if in examples/driver/: a program on the public API reaching a header
// of a library folder instead of include/trackercomp/.
#include "trackercomp/tracker.h"
#include "tracker/tracker_geometry.h"
