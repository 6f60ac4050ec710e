// Limits the host layer enforces on untrusted images before it allocates or multiplies.
#ifndef RUDUZU_HOST_LIMITS_H
#define RUDUZU_HOST_LIMITS_H

#include <cstdint>

#include "call_settings.h"
#include "settings_table.h"

namespace host {

// Widest and tallest image the host reads or writes. A row of the widest image at 32 bits
// per pixel stays below 1 GiB, and every row size below fits 32 bits.
inline constexpr std::int32_t kMaxImageWidth = 1 << 20;   // 1,048,576 pixels
inline constexpr std::int32_t kMaxImageHeight = 1 << 30;  // rows streamed, never held

// Digits a netpbm header number may have (65535 and 1048576 need at most 7).
inline constexpr int kMaxHeaderDigits = 9;
// Longest comment line skipped in a netpbm header.
inline constexpr int kMaxCommentBytes = 1 << 16;
// Largest netpbm maxval (16-bit samples).
inline constexpr std::int32_t kMaxNetpbmMaxval = 65535;

// An interlaced PNG cannot be read row by row: its pixels are held whole, up to this many
// bytes of 8-bit grey.
inline constexpr std::uint64_t kMaxInterlacedPngBytes = std::uint64_t{1} << 28;  // 256 MiB

// Scans a JPEG input may have. A progressive image has about ten, and one refining every
// coefficient bit by bit a few hundred at most; each scan costs a pass over the whole image's
// coefficients, so thousands of near-empty scans in a few hundred KB took minutes.
inline constexpr int kMaxJpegScans = 500;

// A TIFF input read through libtiff's RGBA interface is decoded a band at a time, each band
// a whole strip or row of tiles, so that each is decoded once; a band beyond this many bytes
// of RGBA is refused.
inline constexpr std::uint64_t kMaxTiffBandBytes = std::uint64_t{256} << 20;  // 256 MiB

// LoadRequest.bufferSize by default (its range is the buffer size setting's). Reads
// of 32 KiB stay in the core's caches as they are decoded, and the kernel reads a large
// file ahead in 1 MiB pieces behind them.
inline constexpr auto kDefaultBufferSize =
    static_cast<std::int32_t>(settings::Get("buffer size").fallback);

// Pixels one image may have, loaded or saved, unless the caller raises it (the max pixels
// setting): a 10000 x 10000 page loads; a few hundred bytes of G4 TIFF or PostScript claiming
// gigapixels of output do not.
inline constexpr auto kDefaultMaxPixels =
    static_cast<std::uint64_t>(settings::Get("max pixels").fallback);

// Memory of one run (the memory limit setting): each job needs at least kMinJobMemoryBytes; a
// renderer gets at most kMaxRendererMemoryBytes of address space whatever the share.
inline constexpr std::uint64_t kMinJobMemoryBytes = std::uint64_t{640} << 20;
inline constexpr std::uint64_t kMaxRendererMemoryBytes = limits::kMaxRendererMemoryBytes;
inline constexpr std::uint64_t kAssumedMachineMemoryBytes = std::uint64_t{8} << 30;

}  // namespace host

#endif  // RUDUZU_HOST_LIMITS_H
