// Size limits of the TIFF sibling, checked before any product that could overflow.
#ifndef VUZARI_TIFF_LIMITS_H
#define VUZARI_TIFF_LIMITS_H

#include <chrono>
#include <cstdint>

#include "call_settings.h"

namespace vuzari {

// Largest width or height accepted (the host's records hold them as 32-bit ints).
constexpr std::uint32_t kMaxDimension = 1u << 24;
// Largest image accepted, in pixels: rows stream, so this bounds time, not memory.
constexpr std::uint64_t kMaxPixels = 1ull << 32;
// Largest delivered row, in bytes.
constexpr std::uint64_t kMaxRowBytes = 1ull << 28;
// Largest band of RGBA pixels decoded at once, in bytes. A band is a whole strip or a whole
// row of tiles, so that each is decoded once: the RGBA reader decodes a strip or tile again
// for every band that cuts it, which made a 66 KB tiled file cost minutes. A strip or row of
// tiles beyond this is refused.
constexpr std::uint64_t kMaxBandBytes = 256ull << 20;
// Largest strip or tile that libtiff may decode for one band, in bytes.
constexpr std::uint64_t kMaxDecodedStripBytes = 64ull << 20;
// Wall-clock time one load may take, from the layout to the last row delivered (the host's
// row callbacks included); a host sets another for its calls (call_settings.h), up to
// kMaxDecodeSeconds.
constexpr std::uint64_t kDefaultDecodeSeconds = limits::kDefaultTiffSeconds;
constexpr std::uint64_t kMaxDecodeSeconds = limits::kMaxLimitSeconds;
// Pixels out against bytes in: an image of more than kExpansionFreePixels must have at least
// one byte of file for every kMaxPixelsPerByte pixels. Real previews stay far below (an
// 8-bit preview that deflate shrinks a thousandfold is already rare); a bomb of a few hundred
// bytes that claims gigapixels does not.
constexpr std::uint64_t kExpansionFreePixels = 4ull << 20;
constexpr std::uint64_t kMaxPixelsPerByte = 4096;
// Largest single allocation libtiff may make for one file.
constexpr std::uint64_t kMaxLibraryAllocation = 256ull << 20;

}  // namespace vuzari

#endif  // VUZARI_TIFF_LIMITS_H
