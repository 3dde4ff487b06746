// Fuzz target: the ADM B-spline file reader.
//
// A manager is loaded with a small PRM file whose fourth header token is the
// identifier the corpus files carry, then reads the input as its B-spline
// file. The result must be a documented code; the segment count is then
// handed out and the factors copied into buffers of exactly the size it
// implies (count + 1 breakpoints, at least one, and 4 count coefficients).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tcfuzz::ScratchDir& scratch = tcfuzz::ScratchDir::instance();
  static const bool prmWritten = [&scratch] {
    const std::string text = tcfuzz::minimalPrmText();
    return tcfuzz::writeBytes(scratch.file("base.prm"), text.data(), text.size());
  }();
  if (!prmWritten) return 0;

  ZORVIN::CPrmManager manager;
  const std::wstring prmPath = tcfuzz::widen(scratch.file("base.prm"));
  if (manager.OpenFile(prmPath.c_str(), false) != ZORVIN::kResultOk) {
    tcfuzz::fail("the generated PRM file does not load");
  }

  const std::string path = scratch.file("adm.bsp");
  if (!tcfuzz::writeBytes(path, data, size)) return 0;
  const std::wstring widePath = tcfuzz::widen(path);
  const int result = manager.OpenBSplineFile(widePath.c_str());
  if (result != ZORVIN::kResultOk && result != ZORVIN::kResultFileOpenFailed &&
      result != ZORVIN::kResultBSplineIdMismatch && result != ZORVIN::kResultNoStorage) {
    tcfuzz::fail("OpenBSplineFile returned an undocumented code");
  }
  int count = -1;
  if (manager.getADMPiecewisePolyfitSize(count) != ZORVIN::kResultOk) {
    tcfuzz::fail("the segment count is not handed out on a loaded manager");
  }
  if (count < 0 || count > 199) tcfuzz::fail("segment count outside 0..199");
  if (result != ZORVIN::kResultOk && count != 0) tcfuzz::fail("a failed load left segments");
  std::vector<float> breakpoints(static_cast<std::size_t>(count) + 1);
  // One more than needed: an empty vector's data() may be null.
  std::vector<float> coefficients(4 * static_cast<std::size_t>(count) + 1);
  if (manager.getADMPiecewisePolyfitFactors(breakpoints.data(), coefficients.data()) !=
      ZORVIN::kResultOk) {
    tcfuzz::fail("the factors are not handed out on a loaded manager");
  }
  return 0;
}
