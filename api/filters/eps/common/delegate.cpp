// Placeholder until this road is built: answers a status of its own, never crashes.
#include "eps_internal.h"

namespace eps {

std::int32_t DelegateInfo(InfoRequest*, std::int32_t index, std::int32_t, std::int32_t) {
  return SiblingMissingStatus(index);
}
std::int32_t DelegateLoad(LoadRequest*, FileHandle, std::int32_t index, std::int32_t, std::int32_t) {
  return SiblingMissingStatus(index);
}

}  // namespace eps
