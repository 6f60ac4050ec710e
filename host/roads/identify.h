// Identification of a file through the module's fltInfo, with the host's fall-back for plain
// EPSF files that the module's own scan does not take (they load with format 300, rendered
// by the PostScript sibling).
#ifndef RUDUZU_IDENTIFY_H
#define RUDUZU_IDENTIFY_H

#include <cstdint>
#include <string>

#include "base/host_result.h"
#include "roads/identification.h"
#include "roads/road_input.h"

namespace host {

// Opens the input (RoadInput::Serve: once, then served to every open of its name), runs
// fltInfo on it through the kernel and chooses the road (ChooseRoad), without rendering. The
// result fails only when the input cannot be asked at all (no module, a name that is not
// UTF-8, the file cannot be opened); the module's answer, whatever it is, is in `out`, with
// the road, its size at the resolution asked and any known failure. The input stays served
// for a load that follows on the same thread.
HostResult Identify(RoadInput& input, const LoadSettings& settings, Identification* out);
// The same for the file at `path`, served for the identification only.
HostResult Identify(const std::string& path, const LoadSettings& settings, Identification* out);

// True when the first 30 bytes begin with "%!PS" and hold "EPSF" before any zero byte.
bool IsPlainEpsf(const std::uint8_t* start, std::size_t count);

// Why the file at `path` cannot be opened: no such file, a directory, or the system's words.
HostResult OpenFailure(const std::string& path);

}  // namespace host

#endif  // RUDUZU_IDENTIFY_H
