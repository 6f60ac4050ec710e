// Size limits of the TIFF sibling, checked before any product that could overflow.
#ifndef VUZARI_TIFF_LIMITS_H
#define VUZARI_TIFF_LIMITS_H

#include <cstdint>

namespace vuzari {

// Largest width or height accepted (the host's records hold them as 32-bit ints).
constexpr std::uint32_t kMaxDimension = 1u << 24;
// Largest image accepted, in pixels: rows stream, so this bounds time, not memory.
constexpr std::uint64_t kMaxPixels = 1ull << 32;
// Largest delivered row, in bytes.
constexpr std::uint64_t kMaxRowBytes = 1ull << 28;
// Largest band of RGBA pixels decoded at once, in bytes (at least one row is always taken).
constexpr std::uint64_t kMaxBandBytes = 16ull << 20;
// Largest strip or tile that libtiff may decode for one band, in bytes: the RGBA reader
// decodes a strip from its start up to the band, so this bounds its memory.
constexpr std::uint64_t kMaxDecodedStripBytes = 64ull << 20;
// Largest single allocation libtiff may make for one file.
constexpr std::uint64_t kMaxLibraryAllocation = 256ull << 20;

}  // namespace vuzari

#endif  // VUZARI_TIFF_LIMITS_H
