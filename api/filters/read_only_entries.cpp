// The two entries every read-only sibling filter exports alike: saving is not theirs, and
// their fltInfo leaves no data behind, so there is never anything of theirs to release.
#include "host_records.h"
#include "host_status.h"

extern "C" {

FILTER_EXPORT std::int32_t HOST_CALL fltSave(SaveRequest*) {
  return STATUS_UNSUPPORTED;
}

FILTER_EXPORT std::int32_t HOST_CALL fltFreeData(void*, std::int32_t) {
  return 0;
}

}  // extern "C"
