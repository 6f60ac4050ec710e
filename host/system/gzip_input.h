// Compressed input as the roads read it: gzip data (every member, as gunzip takes them)
// inflated whole into memory, bounded as standard input is, before it takes its road.
#ifndef RUDUZU_GZIP_INPUT_H
#define RUDUZU_GZIP_INPUT_H

#include <cstdint>
#include <vector>

#include "base/host_result.h"
#include "system/input_source.h"

namespace host {

// Inflates the gzip data of `source` into *bytes. REASON_INFLATED_LIMIT once more than
// `limit` bytes would come out (nothing is cut), REASON_INFLATE_FAILED for damaged or cut
// data, a read failure as the source answers it.
HostResult InflateGzip(InputSource& source, std::uint64_t limit, std::vector<std::uint8_t>* bytes);

}  // namespace host

#endif  // RUDUZU_GZIP_INPUT_H
