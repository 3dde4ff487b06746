// Fuzz target: the PRM file reader, then the PRM rewrite.
//
// Each input is loaded in both level-tail layouts. The result must be one of
// the reader's codes, and a load that fails must leave the manager
// unloaded. After a successful load every table accessor is called with
// buffers of exactly the sizes the manager reports, and the file is
// rewritten in the scratch directory: an unchanged rewrite must load again,
// unchanged load-and-rewrite cycles must reach a fixed point within a few
// cycles, and a rewrite with new RZT values must load as well. No temporary
// file may be left behind.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

namespace {

using ZORVIN::CPrmManager;

void readEverything(CPrmManager& manager) {
  int count = 0;
  if (manager.getAzParamSize(count) == 0 && count >= 0) {
    std::vector<float> table(2 * static_cast<std::size_t>(count) + 1);
    manager.getAzParam(table.data());
    int handed = 0;
    manager.getAzCalibrationTable(table.data(), handed);
    if (handed != count) tcfuzz::fail("azimuth table count differs between accessors");
  }
  if (manager.getElParamSize(count) == 0 && count >= 0) {
    std::vector<float> table(2 * static_cast<std::size_t>(count) + 1);
    manager.getElParam(table.data());
  }
  unsigned int n = 0;
  if (manager.getLevelXParamSize(n) == 0) {
    std::vector<float> raw(static_cast<std::size_t>(n) + 3);
    std::vector<float> calibrated(static_cast<std::size_t>(n) + 1);
    manager.getLevelXParam(raw.data(), calibrated.data());
  }
  if (manager.getLevelYParamSize(n) == 0) {
    std::vector<float> raw(static_cast<std::size_t>(n) + 3);
    std::vector<float> calibrated(static_cast<std::size_t>(n) + 1);
    manager.getLevelYParam(raw.data(), calibrated.data());
  }
  ZORVIN::F_VECTOR2 limits;
  manager.getLevelLmts(limits);
  float factors[24];
  manager.getCalibrationFactors(factors, count);
  wchar_t name[255];
  manager.getFileName(name);
  wchar_t device[16];
  manager.getDevNumber(device);
  float values[14];
  manager.getADMDistParam(values, count);
  manager.getADMIntensityParam(values, count);
  manager.getADMRotCoefs(values, count);
  ZORVIN::POLAR_REF homes[3];
  manager.getHomePosition(homes, count);
}

// The scratch directory must hold exactly the named files: a rewrite that
// leaves its temporary file behind is a fault.
void checkNoStrayFiles(const std::string& directory, const std::vector<std::string>& allowed) {
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    bool known = false;
    for (const std::string& a : allowed) known |= name == a;
    if (!known) tcfuzz::fail("a rewrite left a file behind");
  }
}

// The angles the writer takes from the kinematic block go from degrees to
// float radians at load and back at each rewrite, printed with six
// decimals; that round trip moves a value by a unit of the last decimal at
// most twice before it settles. More unchanged load-and-rewrite cycles than
// this without a fixed point would be a drift.
constexpr int kCyclesToSettle = 4;

void rewriteAndReload(CPrmManager& manager, const std::string& path, bool levelParams,
                      const std::uint8_t* data, std::size_t size) {
  const std::wstring widePath = tcfuzz::widen(path);
  // Birdbath index 3 changes nothing: a plain rewrite of what was loaded.
  const int plain = manager.updateBirdBathCalib(0.5f, 3);
  if (plain != ZORVIN::kResultOk) tcfuzz::fail("plain rewrite failed", plain);
  std::string previous;
  tcfuzz::readBytes(path, previous);
  tcfuzz::checkMarkKept(data, size, previous);

  bool settled = false;
  for (int cycle = 0; cycle < kCyclesToSettle && !settled; ++cycle) {
    CPrmManager again;
    const int loaded = again.OpenFile(widePath.c_str(), levelParams);
    if (loaded != ZORVIN::kResultOk) tcfuzz::fail("a rewritten PRM file does not load", loaded);
    const int rewritten = again.updateBirdBathCalib(0.5f, 3);
    if (rewritten != ZORVIN::kResultOk) tcfuzz::fail("a rewritten PRM file cannot be rewritten", rewritten);
    std::string current;
    tcfuzz::readBytes(path, current);
    settled = current == previous;
    previous.swap(current);
  }
  if (!settled) tcfuzz::fail("unchanged rewrites of a PRM file do not settle");

  const float rzt[7] = {0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f, 0.07f};
  CPrmManager updated;
  if (updated.OpenFile(widePath.c_str(), levelParams) != ZORVIN::kResultOk ||
      updated.updateRzt(rzt, 7) != ZORVIN::kResultOk) {
    tcfuzz::fail("RZT rewrite failed");
  }
  CPrmManager third;
  if (third.OpenFile(widePath.c_str(), levelParams) != ZORVIN::kResultOk) {
    tcfuzz::fail("a PRM file rewritten with new RZT values does not load");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tcfuzz::ScratchDir& scratch = tcfuzz::ScratchDir::instance();
  const std::string path = scratch.file("tracker.prm");
  const std::wstring widePath = tcfuzz::widen(path);
  for (bool levelParams : {false, true}) {
    if (!tcfuzz::writeBytes(path, data, size)) return 0;
    CPrmManager manager;
    const int result = manager.OpenFile(widePath.c_str(), levelParams);
    if (result != ZORVIN::kResultOk && result != ZORVIN::kResultNoStorage &&
        result != ZORVIN::kResultFileOpenFailed && result != ZORVIN::kResultNotLoaded) {
      tcfuzz::fail("OpenFile returned an undocumented code");
    }
    // The load with findings gives the same result, with findings that
    // name a line of the file and one of the three kinds.
    {
      CPrmManager recorded;
      std::vector<ZORVIN::LoadFinding> findings;
      int layout = levelParams ? 1 : 0;
      if (recorded.OpenFileWithFindings(widePath.c_str(), layout, findings) != result) {
        tcfuzz::fail("OpenFileWithFindings gave another result than OpenFile");
      }
      const long lines = 1 + static_cast<long>(std::count(data, data + size, '\n'));
      for (const ZORVIN::LoadFinding& f : findings) {
        if (f.line < 0 || f.line > lines) tcfuzz::fail("a finding names a line outside the file");
        if (f.kind != "error" && f.kind != "repair" && f.kind != "note") {
          tcfuzz::fail("a finding of an unknown kind");
        }
      }
      if (result != ZORVIN::kResultOk && result != ZORVIN::kResultNoStorage &&
          !ZORVIN::hasErrorFinding(findings)) {
        tcfuzz::fail("a refused load without an error finding");
      }
    }
    if (result != ZORVIN::kResultOk) {
      float version = 0.0f;
      if (manager.getPRMFileVersionNumber(version) != ZORVIN::kResultNotLoaded) {
        tcfuzz::fail("a failed load left the manager loaded");
      }
      continue;
    }
    readEverything(manager);
    rewriteAndReload(manager, path, levelParams, data, size);
    checkNoStrayFiles(scratch.path(), {"tracker.prm"});
  }
  return 0;
}
