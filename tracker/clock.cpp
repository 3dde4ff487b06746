// The public face of the platform's replaceable clock.
#include "trackercomp/clock.h"

#include "platform/platform.h"

namespace ZORVIN {

void setTickSource(std::uint32_t (*source)(void* user), void* user) {
  tcplat::setTickSource(source, user);
}

}  // namespace ZORVIN
