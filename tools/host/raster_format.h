// Raster files the host writes and reads: their kinds, the pixel layouts of a row, and the
// choice of kind by file name.
#ifndef RUDUZU_RASTER_FORMAT_H
#define RUDUZU_RASTER_FORMAT_H

#include <cstdint>
#include <optional>
#include <string>

namespace host {

enum class RasterFormat { kPng, kPgm, kPpm, kPbm };

// Bytes of one pixel in a row handed to a writer.
enum class PixelLayout { kGrey8 = 1, kRgb8 = 3, kRgba8 = 4 };

struct RasterGeometry {
  std::int32_t width = 0;
  std::int32_t height = 0;
  PixelLayout layout = PixelLayout::kGrey8;
};

// By the name's extension, in any case: .png .pgm .ppm .pbm.
std::optional<RasterFormat> RasterFormatForPath(const std::string& path);
const char* RasterFormatExtension(RasterFormat format);                   // "png", ...
std::optional<RasterFormat> RasterFormatByName(const std::string& name);  // "png", ...

// The layout a writer of the format takes for an image whose pixels are grey (or colour,
// with or without a fourth byte): PGM and PBM grey, PPM RGB, PNG what the source has.
PixelLayout LayoutFor(RasterFormat format, bool sourceIsGrey, bool sourceHasAlpha);

}  // namespace host

#endif  // RUDUZU_RASTER_FORMAT_H
