// The hex image loader: fltLoad's road for format 16.
#ifndef RUDUZU_EPS_HEX_LOADER_H
#define RUDUZU_EPS_HEX_LOADER_H

#include <cstdint>

#include "host_records.h"

namespace eps {

// Opens request->fileName, scans it again to stand after the operator line, sets the bitmap
// up (unless the host did) with a grey palette for 1, 4 and 8 bits, and decodes the hex
// digits that follow into rows of the depth `info` gives, each delivered to rowCallback
// with its row flags. 1 when every row was delivered; the callback's answer when it is not
// 1; -7 when the data ends first or the scan stopped inside the text; -9 for a byte that is
// neither digit nor white space, an unsupported depth, negative or over-wide sizes, or a file
// no longer "%!PS"; -10 when the file cannot be opened; -1 when a buffer is refused; -13 for
// a bad request or a bufferSize of 0.
std::int32_t LoadHexImage(LoadRequest* request, FileInfo* info);

}  // namespace eps

#endif  // RUDUZU_EPS_HEX_LOADER_H
