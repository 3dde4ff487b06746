// Links against the installed library and touches one exported symbol.
#include <cstdio>

#include "trackercomp/trackercomp.h"

int main() {
  tcplat::CriticalSection lock(300);
  { tcplat::ScopedLock guard(lock); }
  ZORVIN::REALTIME_INFO_STRUCT info{};
  std::printf("consumer linked trackercomp (%zu-byte snapshot)\n", sizeof info);
  return lock.initialized() ? 0 : 1;
}
