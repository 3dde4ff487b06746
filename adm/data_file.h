// The ADM module's data-collection and trend files: opening one, and writing
// a line of it from inside sample processing.
//
// Output to these files is best effort and must never stop a sample: a file
// that cannot be opened (also for want of storage for its name) is null and
// its lines are skipped, and a line is formatted on the stack, so that
// writing it allocates nothing and cannot throw.
#ifndef TRACKERCOMP_ADM_DATA_FILE_H
#define TRACKERCOMP_ADM_DATA_FILE_H

#include <cstdint>
#include <cstdio>

#include "trackercomp/adm_module.h"

namespace tcadm {

// The file named by nameFormat with the tick count (one %d) in the current
// directory, created anew; null when it cannot be created.
CADMModule::DataFile openDataFile(const char* nameFormat, std::uint32_t tick);

// printf of one or more lines, each line end written as CR LF. A result
// longer than a line of these files can be (about 1000 bytes) is not written.
void writeDataLines(std::FILE* file, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

}  // namespace tcadm

#endif
