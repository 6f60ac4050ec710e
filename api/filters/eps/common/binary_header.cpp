// Placeholder until this road is built: answers a status of its own, never crashes.
#include "eps_internal.h"

namespace eps {

std::int32_t IdentifyBinaryEps(InfoRequest*, std::uint8_t* workBuffer) {
  V_MemFree(workBuffer, __LINE__, kSourceFile);
  return STATUS_EPS_NO_SECTION;
}

}  // namespace eps
