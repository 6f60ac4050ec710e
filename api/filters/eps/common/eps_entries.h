// The module's exported entries. On Windows the export table names them fltInfo, fltLoad,
// fltSave and _VEXA_Load@0; an ELF symbol cannot carry that decoration, so on Linux the
// registration entry is exported as VEXA_Load.
#ifndef RUDUZU_EPS_ENTRIES_H
#define RUDUZU_EPS_ENTRIES_H

#include <cstdint>

#include "host_records.h"

#if defined(_WIN32)
#define EPS_EXPORT  // exports come from the module's definition file
#else
#define EPS_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
EPS_EXPORT std::int32_t HOST_CALL fltInfo(InfoRequest* request);
EPS_EXPORT std::int32_t HOST_CALL fltLoad(LoadRequest* request);
EPS_EXPORT std::int32_t HOST_CALL fltSave(SaveRequest* request);
EPS_EXPORT std::int32_t HOST_CALL VEXA_Load();
}

#endif  // RUDUZU_EPS_ENTRIES_H
