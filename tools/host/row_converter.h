// Turns the rows a filter delivers into the rows a raster writer takes. The source is
// described by the BitmapDesc as the module or sibling set it up: 1, 2, 4 or 8 bits a pixel
// through the palette (packed high bits first), or 24 and 32 bits a pixel in the bitmap's
// component order (the fourth byte of a 32-bit pixel taken as alpha).
#ifndef RUDUZU_ROW_CONVERTER_H
#define RUDUZU_ROW_CONVERTER_H

#include <array>
#include <cstdint>
#include <vector>

#include "host_records.h"
#include "host_result.h"
#include "raster_format.h"

namespace host {

class RowConverter {
 public:
  // Reads the bitmap's bitsPerPixel, width, colors, palette and componentOrder. Palette
  // indexes at or beyond colors (or beyond 256) come out black.
  HostResult Configure(const BitmapDesc& bitmap);

  // True when every colour the source can show is grey (a grey palette).
  bool sourceIsGrey() const { return sourceIsGrey_; }
  bool sourceHasAlpha() const { return bitsPerPixel_ == 32; }
  // Bytes of one source row: width x bitsPerPixel bits, rounded up to whole bytes.
  std::uint32_t sourceRowBytes() const { return sourceRowBytes_; }

  // Converts one source row to `layout`; the result stays valid until the next call.
  const std::uint8_t* Convert(const std::uint8_t* row, PixelLayout layout);

 private:
  struct Rgb {
    std::uint8_t r, g, b;
  };
  std::uint8_t IndexAt(const std::uint8_t* row, std::int32_t x) const;

  std::int32_t width_ = 0;
  std::int32_t bitsPerPixel_ = 0;
  std::uint32_t sourceRowBytes_ = 0;
  bool bgr_ = false;
  bool sourceIsGrey_ = false;
  std::array<Rgb, PALETTE_CAPACITY> colours_{};
  std::array<std::uint8_t, PALETTE_CAPACITY> greys_{};
  std::vector<std::uint8_t> out_;
};

// Rec. 601 luma of a colour, rounded: the grey the host writes for a colour pixel.
inline std::uint8_t Luma(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint8_t>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
}

}  // namespace host

#endif  // RUDUZU_ROW_CONVERTER_H
