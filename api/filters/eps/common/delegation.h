// Delegated information and loading: a sibling's fltInfo or fltLoad run on one section of an
// EPS file through a section window, and the preview road of fltLoad that uses it.
#ifndef RUDUZU_EPS_DELEGATION_H
#define RUDUZU_EPS_DELEGATION_H

#include <cstdint>

#include "host_records.h"

namespace eps {

// Runs the sibling's fltInfo with the same request, a window on request->file showing the
// section [sectionStart, sectionStart + sectionLength) as a whole file. -13 for a null
// request, an index outside 0 to 2 or a section the window cannot reach; the sibling's
// missing status when it cannot be loaded or lacks the entry (no window then); otherwise
// the sibling's own result. Data the sibling left in an ExtraData that was empty at entry
// is given to its fltFreeData before the window is removed, and extra->data cleared when
// that answers 1.
std::int32_t DelegateInfo(InfoRequest* request, std::int32_t index, std::int32_t sectionStart,
                          std::int32_t sectionLength);
// The same for the sibling's fltLoad, the window on epsFile (which the caller opened and
// closes): the sibling's opens of any name yield it at the section's start.
std::int32_t DelegateLoad(LoadRequest* request, FileHandle epsFile, std::int32_t index,
                          std::int32_t sectionStart, std::int32_t sectionLength);

// fltLoad's road for formats 63 and 64: opens request->fileName (-10 when it cannot), reads
// the 30-byte header (-7 when fewer come), and runs DelegateLoad for the TIFF or WMF section
// it names. The file is closed on every road; the result is DelegateLoad's. -13 for a null
// name.
std::int32_t LoadPreview(LoadRequest* request, std::int32_t format);

}  // namespace eps

#endif  // RUDUZU_EPS_DELEGATION_H
