// As if in tracker/: a private header of a layer the tracker names.
#include "adm/internal/data_file.h"
