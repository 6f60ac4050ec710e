// The PostScript hand-off's pieces, open to the tests.
#ifndef RUDUZU_EPS_POSTSCRIPT_HANDOFF_H
#define RUDUZU_EPS_POSTSCRIPT_HANDOFF_H

#include <cstdint>

#include "host_records.h"

namespace eps {

// fltLoad's road for format 300. A binary EPS file's PostScript section is read whole and
// handed to the PostScript sibling as the memory file "Memory" (a copy of the request naming
// it); any other file with "EPSF" in its first 30 bytes is handed over by a copy of its own
// name. -13 for a null request or name; -10 when the file cannot be opened; -7 when fewer
// than 30 bytes, or fewer than the section's length, can be read; -9 for a binary header
// without a PostScript section, or a plain file without "EPSF"; -1 when a buffer is refused;
// V_MemFileCreate's answer when not 1; -358 when the sibling cannot be loaded or lacks
// fltLoad; otherwise the sibling's own result. The file is closed and every buffer and the
// memory file released on every road.
std::int32_t PostScriptHandOff(LoadRequest* request);

// The PostScript sibling's fltLoad called with `copy`; STATUS_PDF_FILTER_MISSING when the
// sibling cannot be loaded or lacks the entry.
std::int32_t CallPostScriptLoad(LoadRequest* copy);

}  // namespace eps

#endif  // RUDUZU_EPS_POSTSCRIPT_HANDOFF_H
