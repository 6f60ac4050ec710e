// One fltLoad attempt of the module or of a sibling into the host's row sink, and the probe
// that asks whether a load gets as far as its first row.
#ifndef RUDUZU_FILTER_LOAD_H
#define RUDUZU_FILTER_LOAD_H

#include <cstdint>
#include <string>

#include "base/host_result.h"
#include "host_records.h"
#include "roads/row_sink.h"

namespace host {

// The records of one load; the caller keeps them alive across the call.
struct FilterCall {
  FilterLoadEntry entry = nullptr;
  const std::u16string* name = nullptr;
  FileInfo* info = nullptr;
  ExtraData* extra = nullptr;
  LoadOptions* options = nullptr;
  std::int32_t bufferSize = 0;  // 0: the default
};

// Runs the entry into `sink` and checks that every row arrived. A failure carries the
// sink's own failure when the sink stopped the load, else the filter's status with the
// reason its sibling left (FilterResult).
HostResult RunFilterLoad(const FilterCall& call, RowSink* sink);

// Runs the entry on a copy of call.info and stops at the first row: success when a row
// arrived, else the filter's failure. No output is made.
HostResult ProbeFirstRow(const FilterCall& call);

}  // namespace host

#endif  // RUDUZU_FILTER_LOAD_H
