// Module registration: the kernel records the address a module hands it.
#include "kernel_internal.h"
#include "zazuze.h"

extern "C" std::int32_t HOST_CALL V_RegisterModule(void* entryAddress) {
  if (entryAddress == nullptr) return STATUS_INVALID_PARAMETER;
  auto& c = zz::counters();
  ++c.registerCount;
  c.lastRegistered = entryAddress;
  return STATUS_SUCCESS;
}
