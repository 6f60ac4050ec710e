// The PostScript hand-off's pieces, open to the tests.
#ifndef RUDUZU_EPS_POSTSCRIPT_HANDOFF_H
#define RUDUZU_EPS_POSTSCRIPT_HANDOFF_H

#include <cstdint>

#include "eps_internal.h"

namespace eps {

// The PostScript sibling's fltLoad called with `copy`; STATUS_PDF_FILTER_MISSING when the
// sibling cannot be loaded or lacks the entry.
std::int32_t CallPostScriptLoad(LoadRequest* copy);

// True when "EPSF" lies wholly within the first `count` bytes, before any zero byte.
bool HasEpsfMarker(const std::uint8_t* bytes, std::uint32_t count);

}  // namespace eps

#endif  // RUDUZU_EPS_POSTSCRIPT_HANDOFF_H
