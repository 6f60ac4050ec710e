// Size limits of the WMF sibling, checked before any product that could overflow.
#ifndef RAVODU_WMF_LIMITS_H
#define RAVODU_WMF_LIMITS_H

#include <cstdint>

#include "call_settings.h"

namespace ravodu {

// The picture is rendered at this resolution, in dots per inch, whatever resolution a host's
// load options ask: the size fltInfo reports must be the size fltLoad delivers.
constexpr double kRenderDpi = 72.0;
// Largest width or height rendered, in pixels.
constexpr std::uint32_t kMaxDimension = 10000;
// Largest picture rendered, in pixels: the renderer holds the whole raster (4 bytes a pixel,
// and 3 more for the shared copy that rows are delivered from).
constexpr std::uint64_t kMaxPixels = 32ull << 20;
// Largest metafile read, in bytes (the whole metafile is held in memory while it plays).
constexpr std::uint64_t kMaxMetafileBytes = 32ull << 20;
// Longest time one metafile may take to play, in seconds, before its process is stopped. A
// host sets another for its calls (call_settings.h), up to kMaxSettablePlaySeconds; the
// player is told it as its one argument.
constexpr unsigned kMaxPlaySeconds = limits::kDefaultWmfSeconds;
constexpr unsigned kMaxSettablePlaySeconds = limits::kMaxLimitSeconds;
// Largest total of the blocks libwmf itself holds at once while playing one metafile.
constexpr std::uint64_t kMaxLibraryBytes = 64ull << 20;

}  // namespace ravodu

#endif  // RAVODU_WMF_LIMITS_H
