// As if in numeric/: a folder that is no layer at all.
#include "scratch/helpers.h"
