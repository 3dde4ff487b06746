#include "sensors/internal/sensor_storage.h"

#include <atomic>

namespace tcsensors {

namespace {
// Requests still to pass before the refused one; 0 means disarmed.
std::atomic<int> gRefusalCountdown{0};
}  // namespace

bool storageRefusedNow() {
  int remaining = gRefusalCountdown.load();
  while (remaining > 0) {
    if (gRefusalCountdown.compare_exchange_weak(remaining, remaining - 1)) {
      return remaining == 1;
    }
  }
  return false;
}

void refuseStorage(int occurrence) { gRefusalCountdown.store(occurrence < 1 ? 1 : occurrence); }

void clearStorageRefusal() { gRefusalCountdown.store(0); }

}  // namespace tcsensors
