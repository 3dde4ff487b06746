// Fuzz target: the keyed INI rewrites (ReadNewIniFile with the servo lines
// from the store, UpdatePsdGainParamsInIniFile with the "[psdGain]" line).
//
// Each operation runs on the input as "svtcker.ini" in a scratch directory,
// with a manager loaded from a small PRM file. A successful rewrite must be
// a fixed point: the same operation on its own output gives the same bytes.
// The photo-sensor rewrite must leave a "[psdGain]" line. No temporary file
// may be left behind.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

namespace {

using Rewrite = int (ZORVIN::CPrmManager::*)(wchar_t*);

void checkOnlyIni(const std::string& directory) {
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().filename() != "svtcker.ini") tcfuzz::fail("a rewrite left a file behind");
  }
}

void run(ZORVIN::CPrmManager& manager, Rewrite rewrite, const std::string& directory,
         const std::uint8_t* data, std::size_t size, bool psdGain) {
  const std::string path = directory + "/svtcker.ini";
  if (!tcfuzz::writeBytes(path, data, size)) return;
  std::wstring wideDirectory = tcfuzz::widen(directory);
  const int result = (manager.*rewrite)(wideDirectory.data());
  if (result != ZORVIN::kResultOk && result != ZORVIN::kResultFileOpenFailed) {
    tcfuzz::fail("a keyed INI rewrite returned an undocumented code");
  }
  checkOnlyIni(directory);
  if (result != ZORVIN::kResultOk) {
    std::string after;
    tcfuzz::readBytes(path, after);
    if (after != std::string(reinterpret_cast<const char*>(data), size)) {
      tcfuzz::fail("a failed INI rewrite changed the file");
    }
    return;
  }
  std::string first;
  tcfuzz::readBytes(path, first);
  tcfuzz::checkMarkKept(data, size, first);
  if (psdGain && first.find("[psdGain] ") == std::string::npos) {
    tcfuzz::fail("the photo-sensor rewrite left no [psdGain] line");
  }
  if ((manager.*rewrite)(wideDirectory.data()) != ZORVIN::kResultOk) {
    tcfuzz::fail("a rewritten INI file cannot be rewritten");
  }
  std::string second;
  tcfuzz::readBytes(path, second);
  if (first != second) tcfuzz::fail("rewriting a rewritten INI file changed it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tcfuzz::ScratchDir& scratch = tcfuzz::ScratchDir::instance();
  static const std::string directory = [&scratch] {
    std::filesystem::create_directory(scratch.file("ini"));
    const std::string text = tcfuzz::minimalPrmText();
    tcfuzz::writeBytes(scratch.file("base.prm"), text.data(), text.size());
    return scratch.file("ini");
  }();
  ZORVIN::CPrmManager manager;
  const std::wstring prmPath = tcfuzz::widen(scratch.file("base.prm"));
  if (manager.OpenFile(prmPath.c_str(), false) != ZORVIN::kResultOk) {
    tcfuzz::fail("the generated PRM file does not load");
  }
  manager.SetPsdGainParams(1.5f, -2.25f, 1e-3f);
  run(manager, &ZORVIN::CPrmManager::ReadNewIniFile, directory, data, size, false);
  run(manager, &ZORVIN::CPrmManager::UpdatePsdGainParamsInIniFile, directory, data, size, true);
  return 0;
}
