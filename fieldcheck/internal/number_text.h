// Numbers in the field check's messages: the shortest text that reads back
// as the same double, independent of the process locale.
#ifndef TRACKERCOMP_FIELDCHECK_NUMBER_TEXT_H
#define TRACKERCOMP_FIELDCHECK_NUMBER_TEXT_H

#include <charconv>
#include <string>

namespace ZORVIN {
namespace fieldcheck {

inline std::string numberText(double value) {
  char text[32];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
  return std::string(text, r.ptr);
}

}  // namespace fieldcheck
}  // namespace ZORVIN

#endif
