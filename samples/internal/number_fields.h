// A field of a text file as a number, the same way for every reader of this
// layer: the whole field and nothing else (no blanks, no hexadecimal form),
// an optional leading '+', and no dependence on the process locale.
#ifndef TRACKERCOMP_SAMPLES_NUMBER_FIELDS_H
#define TRACKERCOMP_SAMPLES_NUMBER_FIELDS_H

#include <string_view>

namespace tcsamples {

// A value past the double's range reads as the infinity (or zero) it
// rounds to, as strtod gives it.
bool fieldNumber(std::string_view field, double& value);
bool fieldInteger(std::string_view field, long long& value);

}  // namespace tcsamples

#endif
