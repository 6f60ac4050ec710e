// Colour EPS text written by the host: the module's writer's layout (its header lines, hex
// rows cut at 120 digits, CR LF line ends, its trailer) with a 24-bit "colorimage" in place of
// the 8-bit "image", so that the module's hex road loads it back as it was written.
#ifndef RUDUZU_COLOUR_EPS_WRITER_H
#define RUDUZU_COLOUR_EPS_WRITER_H

#include <cstdio>

#include "base/host_result.h"
#include "codecs/grey_source.h"
#include "codecs/preview_scaler.h"

namespace host {

// Writes every row of `source` (rgb(): 3 bytes a pixel) to `stream` as colour EPS text. Fails
// when a write comes up short (the system's words), at the source's deadline, on cancel, or
// with the source's own failure. Flushing and closing are the stream owner's. Every row read
// is also given to `preview` when there is one.
HostResult WriteColourEps(GreySource& source, std::FILE* stream, PreviewScaler* preview = nullptr);

}  // namespace host

#endif  // RUDUZU_COLOUR_EPS_WRITER_H
