// The identify worker behind fltInfo and the binary EPS road it dispatches to. Both answer
// fltInfo's statuses: 1 recognised (FileInfo filled), 0 not this module's, negative codes for
// failures.
#ifndef RUDUZU_EPS_IDENTIFY_H
#define RUDUZU_EPS_IDENTIFY_H

#include <cstdint>

#include "host_records.h"
#include "internal/kernel_guards.h"

namespace eps {

// Checks the request (-13 for a null request or info, or file -1), moves the file to offset
// 0, allocates the 5000-byte work buffer (-1 when refused) and reads the 30-byte header into
// it (0 when fewer come). The binary magic goes to IdentifyBinaryEps, "%!PS" to
// ScanPostScriptImage (both given the buffer); anything else is 0. The file stays open.
std::int32_t IdentifyFile(InfoRequest* request);

// The binary EPS road: asks the PostScript sibling about the PostScript section (unless the
// options skip it), then the TIFF sibling about the TIFF preview or, when the header names
// none, the WMF sibling about the WMF preview, and stores 300, 63 or 64 in FileInfo.format
// for the first that answers exactly 1. 0 when the PostScript section's first 30 bytes
// cannot be read, -1 when its probe cannot be allocated, -520 when no section serves.
// Takes the work buffer (which holds the header) and releases it before it returns.
std::int32_t IdentifyBinaryEps(InfoRequest* request, zazuze::Block workBuffer);

}  // namespace eps

#endif  // RUDUZU_EPS_IDENTIFY_H
