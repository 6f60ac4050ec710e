// Ruzivo, the PostScript sibling filter: its exported entries. Nothing is thrown across them.
#include <new>

#include "host_records.h"
#include "ps_filter.h"

extern "C" {

FILTER_EXPORT std::int32_t HOST_CALL fltInfo(InfoRequest* request) {
  try {
    return ruzivo::InfoPostScript(request);
  } catch (const std::bad_alloc&) {
    return STATUS_NO_MEMORY;
  } catch (...) {
    return STATUS_NOT_RECOGNISED;
  }
}

FILTER_EXPORT std::int32_t HOST_CALL fltLoad(LoadRequest* request) {
  try {
    return ruzivo::LoadPostScript(request, ruzivo::LoadSettings{});
  } catch (const std::bad_alloc&) {
    return STATUS_NO_MEMORY;
  } catch (...) {
    return STATUS_RENDER_FAILED;
  }
}

// This sibling renders; it writes no PostScript.
FILTER_EXPORT std::int32_t HOST_CALL fltSave(SaveRequest*) {
  return STATUS_UNSUPPORTED;
}

// fltInfo puts nothing in ExtraData, so there is never anything to release.
FILTER_EXPORT std::int32_t HOST_CALL fltFreeData(void*, std::int32_t) {
  return 0;
}

}  // extern "C"
