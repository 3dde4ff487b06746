// Fuzz target: the list reader of the XML parameter table (comma and space
// separated numbers, as the fly calibration reads its lists).
//
// Invariant checked beyond memory safety: the count returned is the number
// of values stored, and it never exceeds the number of tokens the text can
// hold (one per two characters, rounded up).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "admfly/adm_parameter_table.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The reader takes a C string: stop at the first NUL as the XML text would.
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<double> values{1.0, 2.0};  // stale content must be replaced
  const std::size_t count = ParseList(text.c_str(), values);
  if (count != values.size()) tcfuzz::fail("ParseList count differs from the values stored");
  const std::size_t length = std::string(text.c_str()).size();
  if (count > (length + 1) / 2) tcfuzz::fail("ParseList found more tokens than the text holds");
  if (ParseList(nullptr, values) != 0 || !values.empty()) tcfuzz::fail("null text is not empty");
  return 0;
}
