// The field check's public functions return their record and never throw:
// storage that cannot be obtained becomes kResultNoStorage.
#ifndef TRACKERCOMP_FIELDCHECK_NO_STORAGE_H
#define TRACKERCOMP_FIELDCHECK_NO_STORAGE_H

#include <new>

#include "trackercomp/result_codes.h"

namespace ZORVIN {
namespace fieldcheck {

// Runs body(); a std::bad_alloc gives a Result (a record with `status` and
// `message`) that says so. The text fits the string's own storage, so
// making it needs none.
template <typename Result, typename Body>
Result orNoStorage(Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    Result result;
    result.status = kResultNoStorage;
    result.message = "out of storage";
    return result;
  }
}

}  // namespace fieldcheck
}  // namespace ZORVIN

#endif
