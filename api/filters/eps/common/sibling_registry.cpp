// Placeholder until this road is built: answers a status of its own, never crashes.
#include "eps_internal.h"

namespace eps {

std::int32_t EnsureSiblingLoaded(std::int32_t) { return 0; }
std::int32_t FreeSiblingData(std::int32_t, void*) { return 0; }
std::int32_t SiblingMissingStatus(std::int32_t index) {
  static constexpr std::int32_t kMissing[kSiblingCount] = {
      STATUS_PDF_FILTER_MISSING, STATUS_TIFF_FILTER_MISSING, STATUS_WMF_FILTER_MISSING};
  return index >= 0 && index < kSiblingCount ? kMissing[index] : STATUS_INVALID_PARAMETER;
}

}  // namespace eps
