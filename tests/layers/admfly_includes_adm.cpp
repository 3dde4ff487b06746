// As if in admfly/: the fly code reaching up into the module that owns it.
#include "trackercomp/landform.h"
