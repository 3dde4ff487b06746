// As if in sensors/: a public header that no layer has claimed.
#include "trackercomp/unclaimed.h"
