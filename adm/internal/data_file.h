// Opening the ADM module's data-collection and trend files.
//
// Output to these files is best effort and must never stop a sample: a file
// that cannot be opened (also for want of storage for its name) is null and
// its lines are skipped. Lines are written with tcplat::printfCrLf, which
// formats an ordinary line on the stack, so writing one allocates nothing
// and cannot throw.
#ifndef TRACKERCOMP_ADM_DATA_FILE_H
#define TRACKERCOMP_ADM_DATA_FILE_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "trackercomp/adm_module.h"

namespace tcadm {

// The file named by nameFormat with the tick count (one %d) in `folder`
// (empty: the current directory), created anew; null when it cannot be
// created.
CADMModule::DataFile openDataFile(const std::wstring& folder, const char* nameFormat,
                                  std::uint32_t tick);

}  // namespace tcadm

#endif
