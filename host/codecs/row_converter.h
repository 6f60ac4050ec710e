// Turns the rows a filter delivers into the rows a raster writer takes. The source is
// described by the BitmapDesc as the module or sibling set it up: 1, 2, 4 or 8 bits a pixel
// through the palette (packed high bits first), or 24 and 32 bits a pixel in the bitmap's
// component order (the fourth byte of a 32-bit pixel taken as alpha).
#ifndef RUDUZU_ROW_CONVERTER_H
#define RUDUZU_ROW_CONVERTER_H

#include <array>
#include <cstdint>
#include <vector>

#include "base/host_result.h"
#include "codecs/raster_format.h"
#include "host_records.h"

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

  // Converts one source row to `layout`; the result stays valid until the next call and while
  // `row` is (a row that needs no conversion comes back as it is). Common layouts take a
  // faster road: 8-bit grey through an identity palette unchanged, other palettes through
  // tables made by Configure, direct colour to grey by LumaWeights.
  const std::uint8_t* Convert(const std::uint8_t* row, PixelLayout layout);

  // The general road, pixel by pixel, for every layout: the bytes Convert gives. Convert
  // takes it where no faster road applies.
  const std::uint8_t* ConvertPixelByPixel(const std::uint8_t* row, PixelLayout layout);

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
  // 8 bits a pixel through a palette that maps every index to its own grey.
  bool identityGrey_ = false;
  // 1, 2 and 4 bits a pixel: the greys of the pixels packed in each byte value, first pixel
  // first (8 / bitsPerPixel of each row's 8 used).
  std::array<std::array<std::uint8_t, 8>, 256> packedGreys_{};
  std::vector<std::uint8_t> out_;
};

// Rec. 601 luma of a colour, rounded: the grey the host writes for a colour pixel.
inline std::uint8_t Luma(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint8_t>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
}

// The weighted components of Luma, one table each (the rounding half in blue's), so that a
// row of colour turns grey by three look-ups a pixel.
struct LumaWeights {
  std::array<std::uint32_t, 256> red, green, blue;
};
inline constexpr LumaWeights kLumaWeights = [] {
  LumaWeights w{};
  for (std::uint32_t v = 0; v < 256; ++v) {
    w.red[v] = 299u * v;
    w.green[v] = 587u * v;
    w.blue[v] = 114u * v + 500u;
  }
  return w;
}();

// Luma by the tables: the same grey for every colour.
inline std::uint8_t TableLuma(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint8_t>(
      (kLumaWeights.red[r] + kLumaWeights.green[g] + kLumaWeights.blue[b]) / 1000u);
}

}  // namespace host

#endif  // RUDUZU_ROW_CONVERTER_H
