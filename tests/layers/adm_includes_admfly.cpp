// As if in adm/: the module using the fly code it names, the vocabulary
// headers, a header beside itself and system or third-party headers in
// angle brackets are all in order.
#include <vector>

#include <Eigen/Core>

#include "admfly/adm_fly_calibration.h"
#include "numeric/matrix.h"
#include "trackercomp/result_codes.h"
#include "data_file.h"
