// Binary EPS output: the 30-byte header, the EPS text, and a TIFF preview of the image written
// through libtiff (the image codecs module), with the header's offsets and lengths of both
// sections and no checksum.
#ifndef RUDUZU_BINARY_EPS_WRITER_H
#define RUDUZU_BINARY_EPS_WRITER_H

#include <cstdio>

#include "base/host_result.h"
#include "codecs/preview_scaler.h"

namespace host {

// Writes the header, then the bytes of `text` from its start to its end, then the preview as
// an uncompressed TIFF (grey or RGB as the preview's channels), onto `stream`. Fails when a
// read or write comes up short, or when the file would pass the header's 32-bit offsets.
HostResult WriteBinaryEps(std::FILE* text, const PreviewScaler& preview, std::FILE* stream);

}  // namespace host

#endif  // RUDUZU_BINARY_EPS_WRITER_H
