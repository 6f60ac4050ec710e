// Row conversion from the filter's bitmap layout to grey, RGB or RGBA bytes: fast roads for
// the common layouts, and the general one pixel by pixel.
#include "codecs/row_converter.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/host_limits.h"

namespace host {

// Every check comes before the first member is written, so a failure leaves the previous
// configuration whole. Convert needs one successful call first: this sizes its output buffer and
// fills the tables it looks pixels up in.
HostResult RowConverter::Configure(const BitmapDesc& bitmap) {
  const std::int32_t bits = bitmap.bitsPerPixel;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
    return HostResult::Failure(STATUS_BITS_PER_PIXEL,
                               std::to_string(bits) + " bits per pixel cannot be written");
  }
  if (bitmap.width <= 0 || bitmap.width > kMaxImageWidth) {
    return HostResult::Failure(STATUS_LIMIT_EXCEEDED,
                               "image width " + std::to_string(bitmap.width) + " is outside 1 to " +
                                   std::to_string(kMaxImageWidth));
  }
  if (bitmap.componentOrder != COMPONENT_ORDER_RGB &&
      bitmap.componentOrder != COMPONENT_ORDER_BGR) {
    return HostResult::Failure(STATUS_UNSUPPORTED,
                               "unknown component order " + std::to_string(bitmap.componentOrder));
  }
  width_ = bitmap.width;
  bitsPerPixel_ = bits;
  bgr_ = bitmap.componentOrder == COMPONENT_ORDER_BGR;
  // Both factors are bounded above, so the product fits 64 bits and the result 32.
  sourceRowBytes_ = static_cast<std::uint32_t>(
      (static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(bits) + 7) / 8);
  // Stays false for 24 and 32 bits, whose colours are known only once the rows arrive.
  sourceIsGrey_ = false;
  if (bits <= 8) {
    const std::int32_t entries = 1 << bits;
    // A negative count becomes 0 and a large one the capacity, so the palette is never read
    // outside its array.
    const std::int32_t known = std::clamp(bitmap.colors, 0, PALETTE_CAPACITY);
    sourceIsGrey_ = true;
    // The whole table is written, not just the depth's entries, so no colours remain from an
    // earlier bitmap.
    for (std::int32_t i = 0; i < PALETTE_CAPACITY; ++i) {
      Rgb c{0, 0, 0};
      if (i < known && i < entries) {
        const PaletteEntry& p = bitmap.palette[i];
        c = {p.red, p.green, p.blue};
      }
      colours_[static_cast<std::size_t>(i)] = c;
      greys_[static_cast<std::size_t>(i)] = Luma(c.r, c.g, c.b);
      // Only indexes the depth can hold count. Missing entries are black, which is grey, so a
      // short grey palette still passes.
      if (i < entries && (c.r != c.g || c.g != c.b)) sourceIsGrey_ = false;
    }
    identityGrey_ = bits == 8;
    // One entry off the identity is enough to fail: with 255 grey colours, index 255 is black
    // instead of 255, and rows must go through greys_.
    for (std::int32_t i = 0; i < PALETTE_CAPACITY && identityGrey_; ++i) {
      const Rgb& c = colours_[static_cast<std::size_t>(i)];
      identityGrey_ = c.r == i && c.g == i && c.b == i;
    }
    if (bits < 8) {
      const std::int32_t perByte = 8 / bits;
      // Needs bitsPerPixel_ and greys_ already set, since IndexAt unpacks by the one and the other
      // gives the value. At 2 bits, byte 0x1B holds indexes 0, 1, 2, 3, so its entry is the greys
      // of those four in that order.
      for (std::int32_t value = 0; value < 256; ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        for (std::int32_t k = 0; k < perByte; ++k) {
          packedGreys_[static_cast<std::size_t>(value)][static_cast<std::size_t>(k)] =
              greys_[IndexAt(&byte, k)];
        }
      }
    }
  }
  // Four bytes a pixel is the widest layout, so one buffer serves whichever layout Convert is
  // asked for.
  out_.assign(static_cast<std::size_t>(width_) * 4, 0);
  return HostResult::Success();
}

// The leftmost pixel sits in the high bits. At 1 bit, x = 10 reads row[1] shifted right by 5; at 4
// bits, x = 3 reads the low half of row[1].
std::uint8_t RowConverter::IndexAt(const std::uint8_t* row, std::int32_t x) const {
  switch (bitsPerPixel_) {
    case 1:
      return (row[x >> 3] >> (7 - (x & 7))) & 0x1;
    case 2:
      return (row[x >> 2] >> (6 - 2 * (x & 3))) & 0x3;
    case 4:
      return (row[x >> 1] >> (x & 1 ? 0 : 4)) & 0xF;
    default:
      return row[x];
  }
}

const std::uint8_t* RowConverter::Convert(const std::uint8_t* row, PixelLayout layout) {
  const auto width = static_cast<std::size_t>(width_);
  std::uint8_t* out = out_.data();
  if (bitsPerPixel_ == 8 && layout == PixelLayout::kGrey8) {
    if (identityGrey_) return row;
    for (std::size_t x = 0; x < width; ++x) out[x] = greys_[row[x]];
    return out;
  }
  if (bitsPerPixel_ == 8 && layout == PixelLayout::kRgb8) {
    for (std::size_t x = 0; x < width; ++x, out += 3) {
      const Rgb& c = colours_[row[x]];
      out[0] = c.r, out[1] = c.g, out[2] = c.b;
    }
    return out_.data();
  }
  if (bitsPerPixel_ < 8 && layout == PixelLayout::kGrey8) {
    const auto perByte = static_cast<std::size_t>(8 / bitsPerPixel_);
    // At 1 bit and width 10, one whole byte gives 8 greys and the next byte the last 2.
    const std::size_t whole = width / perByte;
    for (std::size_t i = 0; i < whole; ++i, out += perByte) {
      std::memcpy(out, packedGreys_[row[i]].data(), perByte);
    }
    const std::size_t rest = width - whole * perByte;
    // Copies only the pixels inside the width, leaving out the padding bits. With no remainder
    // row[whole] would lie past the row's end, hence the test.
    if (rest > 0) std::memcpy(out, packedGreys_[row[whole]].data(), rest);
    return out_.data();
  }
  if (bitsPerPixel_ >= 24 && layout == PixelLayout::kGrey8) {
    // Steps 3 or 4 bytes a pixel; the fourth byte is skipped, so alpha has no effect on the grey.
    const std::size_t in = static_cast<std::size_t>(bitsPerPixel_ / 8);
    const std::size_t red = bgr_ ? 2 : 0;
    const std::size_t blue = bgr_ ? 0 : 2;
    for (std::size_t x = 0; x < width; ++x, row += in) {
      out[x] = TableLuma(row[red], row[1], row[blue]);
    }
    return out;
  }
  // Only this order and size already match the output; BGR needs its ends swapped and 32-bit
  // pixels a byte dropped.
  if (bitsPerPixel_ == 24 && layout == PixelLayout::kRgb8 && !bgr_) return row;
  // Left for here are RGBA output from every depth, RGB from packed palettes, and RGB from BGR or
  // 32-bit pixels.
  return ConvertPixelByPixel(row, layout);
}

const std::uint8_t* RowConverter::ConvertPixelByPixel(const std::uint8_t* row, PixelLayout layout) {
  std::uint8_t* out = out_.data();
  // The enumerators' values are their bytes per pixel: 1, 3 or 4.
  const std::size_t step = static_cast<std::size_t>(layout);
  if (bitsPerPixel_ <= 8) {
    for (std::int32_t x = 0; x < width_; ++x, out += step) {
      const std::uint8_t index = IndexAt(row, x);
      if (layout == PixelLayout::kGrey8) {
        *out = greys_[index];
        continue;
      }
      const Rgb& c = colours_[index];
      out[0] = c.r, out[1] = c.g, out[2] = c.b;
      // The palette's colours are taken without alpha, so each pixel is opaque.
      if (layout == PixelLayout::kRgba8) out[3] = 255;
    }
    return out_.data();
  }
  const std::size_t in = static_cast<std::size_t>(bitsPerPixel_ / 8);
  for (std::int32_t x = 0; x < width_; ++x, out += step, row += in) {
    const std::uint8_t r = bgr_ ? row[2] : row[0];
    const std::uint8_t g = row[1];
    const std::uint8_t b = bgr_ ? row[0] : row[2];
    if (layout == PixelLayout::kGrey8) {
      *out = Luma(r, g, b);
      continue;
    }
    out[0] = r, out[1] = g, out[2] = b;
    // A 32-bit source passes its fourth byte on unchanged, and the colours are not multiplied by
    // it; a 24-bit one has none and comes out opaque.
    if (layout == PixelLayout::kRgba8) out[3] = in == 4 ? row[3] : 255;
  }
  return out_.data();
}

}  // namespace host
