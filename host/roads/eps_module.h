// The EPS module as the host sees it: Ruduzu.so loaded once per process from the kernel's
// directory (or the executable's), its four entries resolved and VEXA_Load called once.
#ifndef RUDUZU_EPS_MODULE_H
#define RUDUZU_EPS_MODULE_H

#include <string>

#include "base/host_result.h"
#include "host_records.h"

namespace host {

struct EpsModule {
  FilterInfoEntry info = nullptr;
  FilterLoadEntry load = nullptr;
  FilterSaveEntry save = nullptr;
  std::string path;  // where it was loaded from
};

// The process's module, loaded on first use (thread-safe). The module stays loaded until
// the process ends: its sibling loaders unload with it then. On failure, the result says
// why and every later call answers the same.
HostResult GetEpsModule(const EpsModule** module);

// The file name of the module ("Ruduzu.so").
const char* EpsModuleFileName();

}  // namespace host

#endif  // RUDUZU_EPS_MODULE_H
