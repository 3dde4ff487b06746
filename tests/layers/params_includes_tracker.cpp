// As if in params/: the store reaching the tracker through its public header.
#include "trackercomp/prm_manager.h"
#include "trackercomp/tracker.h"
