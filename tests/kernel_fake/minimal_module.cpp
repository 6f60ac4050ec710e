// A minimal filter module for the kernel's loader test: fltInfo answers 1, nothing else.
#include "host_records.h"

extern "C" FILTER_EXPORT std::int32_t HOST_CALL fltInfo(InfoRequest*) {
  return 1;
}
