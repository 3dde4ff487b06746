// A driver as a user writes it against the installed package: derive from
// CTracker, load the example PRM file through the tracker's parameter
// manager and correct one angle.
#include <cstdio>
#include <string>

#include "trackercomp/trackercomp.h"

namespace {

class ConsumerTracker : public ZORVIN::CTracker {
 public:
  int loadPrm(const char* narrowPath) {
    if (prmManager == nullptr) return -1;
    std::wstring path;
    for (const char* p = narrowPath; *p != '\0'; ++p) path.push_back(static_cast<wchar_t>(*p));
    return prmManager->OpenFile(&path[0], true);
  }
};

}  // namespace

int main(int argc, char** argv) {
  ConsumerTracker tracker;
  wchar_t name[11] = {};
  tracker.getTrackerApiObject(name);
  if (name[0] == L'\0') return 1;
  if (argc > 1) {
    const int rc = tracker.loadPrm(argv[1]);
    if (rc != 0) {
      std::printf("consumer: OpenFile failed with %d\n", rc);
      return 1;
    }
  }
  std::printf("consumer linked trackercomp: azimuth 30 -> %.6f\n", tracker.getAzCalib(30.0f));
  return 0;
}
