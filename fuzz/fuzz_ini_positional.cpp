// Fuzz target: the positional INI rewrite, reached as a driver reaches it:
// SetSystemParams with a positional tracker type on a loaded manager, which
// rewrites the PRM file and then the INI file.
//
// The result must be a documented code, a failed INI rewrite must leave the
// file as it was, and a successful one must be a fixed point: the same call
// on its own output gives the same bytes. No temporary file may be left.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

namespace {

void checkOnly(const std::string& directory, const char* name) {
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().filename() != name) tcfuzz::fail("a rewrite left a file behind");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tcfuzz::ScratchDir& scratch = tcfuzz::ScratchDir::instance();
  static const bool prepared = [&scratch] {
    std::filesystem::create_directory(scratch.file("prm"));
    std::filesystem::create_directory(scratch.file("ini"));
    return true;
  }();
  (void)prepared;
  const std::string prmDirectory = scratch.file("prm");
  const std::string iniDirectory = scratch.file("ini");
  const std::string prmPath = prmDirectory + "/tracker.prm";
  const std::string iniPath = iniDirectory + "/svtcker.ini";

  const std::string prm = tcfuzz::minimalPrmText();
  if (!tcfuzz::writeBytes(prmPath, prm.data(), prm.size())) return 0;
  ZORVIN::CPrmManager manager;
  const std::wstring widePrm = tcfuzz::widen(prmPath);
  if (manager.OpenFile(widePrm.c_str(), false) != ZORVIN::kResultOk) {
    tcfuzz::fail("the generated PRM file does not load");
  }

  if (!tcfuzz::writeBytes(iniPath, data, size)) return 0;
  std::wstring wideDirectory = tcfuzz::widen(iniDirectory);
  ZORVIN::PIDBLK block = {{1.25f, -0.5f, 3.0e-4f, 42.0f}};
  const int result = manager.SetSystemParams(&block, 2, wideDirectory.data(), ZORVIN::TRACKER_TYPE_20);
  if (result != ZORVIN::kResultOk && result != ZORVIN::kResultFileOpenFailed) {
    tcfuzz::fail("SetSystemParams returned an undocumented code");
  }
  checkOnly(prmDirectory, "tracker.prm");
  checkOnly(iniDirectory, "svtcker.ini");
  std::string first;
  tcfuzz::readBytes(iniPath, first);
  if (result != ZORVIN::kResultOk) {
    if (first != std::string(reinterpret_cast<const char*>(data), size)) {
      tcfuzz::fail("a failed INI rewrite changed the file");
    }
    return 0;
  }
  tcfuzz::checkMarkKept(data, size, first);
  if (manager.SetSystemParams(&block, 2, wideDirectory.data(), ZORVIN::TRACKER_TYPE_20) !=
      ZORVIN::kResultOk) {
    tcfuzz::fail("a rewritten positional INI file cannot be rewritten");
  }
  std::string second;
  tcfuzz::readBytes(iniPath, second);
  if (first != second) tcfuzz::fail("rewriting a rewritten positional INI file changed it");
  return 0;
}
