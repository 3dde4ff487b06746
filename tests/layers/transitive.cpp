// As if in tracker/: numeric/ is reached through adm/, which the tracker
// names; the tracker itself does not name numeric/.
#include "trackercomp/adm_module.h"
#include "numeric/matrix.h"
