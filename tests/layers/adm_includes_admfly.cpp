// As if in adm/: the module using the fly code below it, the vocabulary
// headers and a header beside itself are all in order.
#include "admfly/points_set.h"
#include "numeric/matrix.h"
#include "trackercomp/result_codes.h"
#include "data_file.h"
