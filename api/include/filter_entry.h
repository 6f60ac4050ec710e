// Shared by the filter modules' entries: nothing is thrown across a module boundary.
#ifndef RUDUZU_FILTER_ENTRY_H
#define RUDUZU_FILTER_ENTRY_H

#include <cstdint>
#include <new>

#include "host_status.h"

// Runs an entry's body and turns an escaping exception into a status: STATUS_NO_MEMORY for
// a refused allocation, `failure` for anything else.
template <typename Body>
std::int32_t GuardEntry(Body&& body, std::int32_t failure) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return STATUS_NO_MEMORY;
  } catch (...) {
    return failure;
  }
}

#endif  // RUDUZU_FILTER_ENTRY_H
