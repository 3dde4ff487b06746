// Fuzz target: the XML ADM parameter table, read and written the way the
// library uses it: AdmFlyInit loads the table and initialises the fly
// calibration from it, a short rest of samples runs through AdmFlySet,
// AdmFlyUpdate moves the curve, AdmFlyExit writes points and curve back.
//
// AdmFlyInit and AdmFlyExit must return 0 or -1. An AdmFlyExit that fails
// must leave the file byte for byte as it was; one that succeeds must leave
// a table that loads and initialises the fly calibration again.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "admfly/adm_parameter_table.h"
#include "fuzz/fuzz_support.h"
#include "trackercomp/adm_module.h"

namespace {

void checkOnlyTable(const std::string& directory) {
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().filename() != "table.xml") tcfuzz::fail("a save left a file behind");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tcfuzz::ScratchDir& scratch = tcfuzz::ScratchDir::instance();
  static const std::string directory = [&scratch] {
    std::filesystem::create_directory(scratch.file("xml"));
    return scratch.file("xml");
  }();
  const std::string path = directory + "/table.xml";
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (!tcfuzz::writeBytes(path, data, size)) return 0;
  std::wstring widePath = tcfuzz::widen(path);

  CADMModule module;
  const int init = module.AdmFlyInit(&widePath[0]);
  if (init != 0 && init != -1) tcfuzz::fail("AdmFlyInit returned neither 0 nor -1", init);
  if (init != 0) return 0;

  // A target resting at 5 m, then at 20 m: stable points at the eleventh and
  // twelfth sample of each rest when the table's settings allow them.
  double time = 7300000.0;
  for (double ifm : {5000.0, 20000.0}) {
    for (int i = 0; i < 13; ++i) {
      time += 100.0;
      const int set = module.AdmFlySet(time, 1000.0, ifm + 0.001 * (i % 3), 1.0,
                                       ifm + 0.35 + 0.001 * (i % 3), true);
      if (set != 0 && set != -1) tcfuzz::fail("AdmFlySet returned neither 0 nor -1", set);
    }
  }
  const int update = module.AdmFlyUpdate();
  if (update != 0 && update != -1) tcfuzz::fail("AdmFlyUpdate returned neither 0 nor -1", update);

  const int exit = module.AdmFlyExit();
  checkOnlyTable(directory);
  std::string after;
  tcfuzz::readBytes(path, after);
  if (exit == -1) {
    if (after != input) tcfuzz::fail("a failed AdmFlyExit changed the table on disk");
    return 0;
  }
  if (exit != 0) tcfuzz::fail("AdmFlyExit returned neither 0 nor -1", exit);
  CAdmParameterTable saved;
  if (saved.Load(path.c_str()) != 1) tcfuzz::fail("a saved table does not load");
  CADMModule again;
  if (again.AdmFlyInit(&widePath[0]) != 0) tcfuzz::fail("a saved table does not initialise again");
  return 0;
}
