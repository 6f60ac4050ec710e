// The PostScript sibling as the host calls it itself, for PostScript text that the module
// does not hand over (no "EPSF" in its first line, no bounding box, or hex data that does
// not decode). It is found as the module finds it: through the kernel's loader, by library
// number, so the same file serves both.
#ifndef RUDUZU_POSTSCRIPT_SIBLING_H
#define RUDUZU_POSTSCRIPT_SIBLING_H

#include "base/host_result.h"
#include "drawn_images.h"
#include "host_records.h"

namespace host {

// The sibling's fltLoad, loaded on first use (thread-safe) and kept until the process ends;
// REASON_POSTSCRIPT_FILTER_MISSING when the sibling or its entry is not there.
HostResult GetPostScriptLoad(FilterLoadEntry* entry);

// The sibling's fltDrawnImages (drawn_images.h), loaded and kept the same way.
HostResult GetDrawnImages(DrawnImagesEntry* entry);

}  // namespace host

#endif  // RUDUZU_POSTSCRIPT_SIBLING_H
