// Placeholder until this road is built: answers a status of its own, never crashes.
#include "eps_internal.h"

namespace eps {

std::int32_t WriteEps(SaveRequest* request) {
  if (request == nullptr || request->fileName == nullptr || request->bitmap == nullptr) {
    return STATUS_INVALID_PARAMETER;
  }
  if (request->bitsPerPixel != 8) return STATUS_BITS_PER_PIXEL;
  return STATUS_FILE_CREATE;
}

}  // namespace eps
