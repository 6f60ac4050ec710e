// Bitmaps: geometry, zeroed pixel storage and palettes of host BitmapDesc records.
#include <cstdlib>
#include <cstring>

#include "kernel_internal.h"
#include "zazuze.h"

namespace {

// Pixel storage above this is refused; hosts that need more take rows as they come.
constexpr std::uint64_t kMaxPixelBytes = std::uint64_t{1} << 31;

bool SupportedDepth(std::int32_t bits) {
  switch (bits) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
    case 48:
    case 64:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" {

std::int32_t HOST_CALL V_BitmapInit(BitmapDesc* bitmap, std::uint32_t, std::int32_t width,
                                    std::int32_t height, std::int32_t bitsPerPixel) {
  if (bitmap == nullptr || width < 0 || height < 0 || !SupportedDepth(bitsPerPixel)) {
    return STATUS_INVALID_PARAMETER;
  }
  // Storage from an earlier call is released first, so a record can be initialised again. This
  // reads pixels, so a fresh record must hold null there and not stray bytes.
  V_BitmapFree(bitmap);
  const std::uint64_t rowBytes = zz::SetBitmapGeometry(bitmap, width, height, bitsPerPixel);
  // A rows-only record gets its geometry but no storage from here, and is not counted as live.
  if (bitmap->flags & BITMAP_FLAG_ROWS_ONLY) return STATUS_SUCCESS;
  const std::uint64_t total = rowBytes * static_cast<std::uint64_t>(height);
  const std::uint64_t testLimit = zz::counters().allocationLimit;
  const std::uint64_t limit = testLimit != 0 ? testLimit : kMaxPixelBytes;
  // The row is tested as well as the total because the product could wrap: a row within the limit,
  // times a height below 2^31, stays below 2^63. A refusal comes after the geometry is set, so the
  // sizes are filled in without storage.
  if (rowBytes > limit || total > limit) return STATUS_NO_MEMORY;
  if (total == 0) return STATUS_SUCCESS;
  bitmap->pixels = static_cast<std::uint8_t*>(std::calloc(1, total));
  if (bitmap->pixels == nullptr) return STATUS_NO_MEMORY;
  bitmap->pixelBytes = static_cast<std::uint32_t>(total);
  ++zz::counters().liveBitmaps;
  return STATUS_SUCCESS;
}

std::int32_t HOST_CALL V_BitmapSetPalette(BitmapDesc* bitmap, const PaletteEntry* palette,
                                          std::int32_t count) {
  if (bitmap == nullptr || palette == nullptr || count < 0) return STATUS_INVALID_PARAMETER;
  // Surplus entries are dropped and reported, yet the first PALETTE_CAPACITY are stored. With a
  // shorter palette the entries from count on keep their old values.
  const std::int32_t taken = count > PALETTE_CAPACITY ? PALETTE_CAPACITY : count;
  std::memcpy(bitmap->palette, palette, static_cast<std::size_t>(taken) * sizeof(PaletteEntry));
  return count > PALETTE_CAPACITY ? STATUS_LIMIT_EXCEEDED : STATUS_SUCCESS;
}

void HOST_CALL V_BitmapFree(BitmapDesc* bitmap) {
  // A second call finds pixels null and returns, which keeps liveBitmaps balanced.
  if (bitmap == nullptr || bitmap->pixels == nullptr) return;
  std::free(bitmap->pixels);
  bitmap->pixels = nullptr;
  bitmap->pixelBytes = 0;
  --zz::counters().liveBitmaps;
}

}  // extern "C"
