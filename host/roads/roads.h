// The roads from an EPS file to its pixels, decided here rather than in the module (whose
// answers stay as stored files and hosts know them), in a fixed order of fallbacks:
// - format 16 in a file that is PostScript text, whose hex data does not decode (in any
//   row), does not start after the operator's line or is read through a filter: the host
//   renders the text (format 300);
// - binary EPS: the PostScript section first (unless skipped); when it fails to render or
//   the renderer is missing, the TIFF preview, then the WMF preview; a declared section the
//   module passes over (past the file's end, or not "%!PS") is named as a fallback too;
// - any "%!PS" text the module does not take: the host renders it at its bounding box
//   (%%HiResBoundingBox, else %%BoundingBox, "(atend)" included), or without one on the
//   default paper.
// Each fallback taken adds a warning; LoadSettings::strict turns them all off, so that the
// first road's failure is the result.
#ifndef RUDUZU_ROADS_H
#define RUDUZU_ROADS_H

#include <string>

#include "roads/eps_module.h"
#include "roads/identification.h"
#include "roads/row_sink.h"

namespace host {

// After fltInfo and ReadFileFacts: sets the road, the size a load will give at the
// resolution asked (from the DSC comments, never by rendering), the warnings of the
// fallbacks taken and the refusal when a load is known to fail. The hex road's first row is
// probed (the module's own decoder, stopped at that row); nothing else is loaded.
void ChooseRoad(const EpsModule& module, const std::u16string& name, const LoadSettings& settings,
                Identification* id);

// Loads along the chosen road into `sink`, falling back in the same order when a road fails
// before its first row; hex data that fails in a later row falls back too when the sink can
// discard what it wrote (RowSink::DiscardRows), else the load fails as before (rows that
// reached standard output or a caller's writer cannot be taken back). Warnings are added
// to `id`.
// A cancelled call (system/cancellation.h) takes no further road and answers REASON_CANCELLED.
HostResult LoadAlongRoad(const EpsModule& module, const std::u16string& name,
                         const LoadSettings& settings, Identification* id, RowSink* sink);

}  // namespace host

#endif  // RUDUZU_ROADS_H
