// Limits of reading a PostScript page's DSC comments and of the page a render gives, checked
// before the arithmetic they guard; the same for the PostScript sibling and for the host.
#ifndef RUDUZU_POSTSCRIPT_PAGE_LIMITS_H
#define RUDUZU_POSTSCRIPT_PAGE_LIMITS_H

#include <cstddef>
#include <cstdint>

#include "settings_table.h"

namespace postscript {

// Diagnostic source name passed to the kernel's allocator.
inline constexpr const char* kMemSourceFile = "api/postscript";

// Header comments are looked for in the first bytes of the file, an "(atend)" box in the
// last bytes; DSC lines are at most 255 characters, longer ones are skipped.
inline constexpr std::uint32_t kHeaderScanBytes = 64 * 1024;
inline constexpr std::uint32_t kTrailerScanBytes = 64 * 1024;
inline constexpr std::size_t kMaxCommentLine = 256;
// Media of %%DocumentMedia kept; a page names one of the first.
inline constexpr std::size_t kMaxMedia = 16;

// Resolution: 0 means the default; anything outside the range is refused (-13). The range is
// the table of settings' own.
inline constexpr auto kDefaultResolution = static_cast<std::int32_t>(settings::kDefaultResolution);
inline constexpr auto kMaxResolution = static_cast<std::int32_t>(settings::kMaxResolution);

// Box coordinates beyond this many points are refused before any rounding or scaling.
inline constexpr double kMaxBoxCoordinate = 1.0e7;

// The raster we accept, whatever the box or the renderer claim: one side at most (the table
// of settings' own, the sides a page may be fitted to), and in all. A row is then at most
// 3 x kMaxRasterSide bytes.
inline constexpr auto kMaxRasterSide = static_cast<std::int64_t>(settings::kMaxRasterSide);
// A page fitted to a pixel size (LOADRENDER_FIT_SIZE) may need a finer scale than
// kMaxResolution for a tiny box: at most a one-point side made kMaxRasterSide pixels, in
// thousandths of a dot per inch. The raster limits still bound the page.
inline constexpr std::int64_t kMaxFitMilli = 72 * 1000 * kMaxRasterSide;
inline constexpr std::int64_t kMaxRasterPixels = std::int64_t{1} << 28;  // 268 M pixels

}  // namespace postscript

#endif  // RUDUZU_POSTSCRIPT_PAGE_LIMITS_H
