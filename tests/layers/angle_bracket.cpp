// As if in admfly/: the fly code reaching up into the module that owns it,
// written in angle brackets.
#include <vector>
#include <trackercomp/adm_module.h>
