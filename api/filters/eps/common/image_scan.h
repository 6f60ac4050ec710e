// The image operator scan: the "%!PS" road of the identify worker.
#ifndef RUDUZU_EPS_IMAGE_SCAN_H
#define RUDUZU_EPS_IMAGE_SCAN_H

#include <cstdint>

#include "host_records.h"
#include "internal/kernel_guards.h"

namespace eps {

// Reads logical lines from offset 0, keeps "/" definitions, and stops at the line whose
// last word is "image" or "colorimage" (through the definitions); then resolves width,
// height and bits from that line (or from the last line read when none was found) and fills
// FileInfo with format 16, width, height, bits per pixel, image size and "None". 1 then; 0
// when a value cannot be resolved or the definitions form a cycle; -1 when a definition
// cannot be allocated; -13 for a bad request or an empty work buffer. Takes the work buffer
// (the line buffer) and releases it before the definitions. foundOperator, when given, tells
// whether the scan stopped at the operator line: only then does the position stand at the
// first byte after it.
std::int32_t ScanPostScriptImage(InfoRequest* request, zazuze::Block workBuffer,
                                 bool* foundOperator = nullptr);

}  // namespace eps

#endif  // RUDUZU_EPS_IMAGE_SCAN_H
