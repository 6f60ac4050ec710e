// Placeholder until this road is built: answers a status of its own, never crashes.
#include "eps_internal.h"

namespace eps {

std::int32_t LoadHexImage(LoadRequest* request, FileInfo*) {
  if (request == nullptr) return STATUS_INVALID_PARAMETER;
  return STATUS_INVALID_FORMAT;
}

}  // namespace eps
