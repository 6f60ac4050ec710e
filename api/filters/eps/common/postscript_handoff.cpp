// Placeholder until this road is built: answers a status of its own, never crashes.
#include "eps_internal.h"

namespace eps {

std::int32_t PostScriptHandOff(LoadRequest* request) {
  if (request == nullptr || request->fileName == nullptr) return STATUS_INVALID_PARAMETER;
  return STATUS_PDF_FILTER_MISSING;
}

}  // namespace eps
