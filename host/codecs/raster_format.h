// Raster files the host writes and reads: their kinds, the pixel layouts of a row, the
// choice of kind by file name, and the writers' settings.
#ifndef RUDUZU_RASTER_FORMAT_H
#define RUDUZU_RASTER_FORMAT_H

#include <cstdint>
#include <optional>
#include <string>

#include "settings_table.h"

namespace host {

enum class RasterFormat { kPng, kPgm, kPpm, kPbm, kJpeg, kTiff };

enum class TiffCompression { kNone, kLzw, kDeflate };

// Settings of the writers that have any.
struct RasterOptions {
  int jpegQuality = 90;  // 1 to 100
  TiffCompression tiffCompression = TiffCompression::kDeflate;
  // PNG compression: 1 (ISA-L, fastest) to 9 (zlib's best, smallest); see the setting.
  int pngLevel = static_cast<int>(settings::Get("png level").fallback);
};
// The fastest level, and the highest (the png level setting's range).
inline constexpr int kFastPngLevel = 1;
inline constexpr auto kMaxPngLevel = static_cast<int>(settings::Get("png level").most);
// libjpeg's largest width or height.
inline constexpr std::int32_t kMaxJpegDimension = 65500;

// Bytes of one pixel in a row handed to a writer.
enum class PixelLayout { kGrey8 = 1, kRgb8 = 3, kRgba8 = 4 };

struct RasterGeometry {
  std::int32_t width = 0;
  std::int32_t height = 0;
  PixelLayout layout = PixelLayout::kGrey8;
};

// By the name's extension, in any case: .png .pgm .ppm .pbm .jpg .jpeg .tif .tiff.
std::optional<RasterFormat> RasterFormatForPath(const std::string& path);
const char* RasterFormatExtension(RasterFormat format);  // "png", ..., "jpg", "tif"
// "png" "pgm" "ppm" "pbm" "jpeg" (or "jpg") "tiff" (or "tif"), in any case.
std::optional<RasterFormat> RasterFormatByName(const std::string& name);
// "none" "lzw" "deflate".
std::optional<TiffCompression> TiffCompressionByName(const std::string& name);

// The layout a writer of the format takes for an image whose pixels are grey (or colour,
// with or without a fourth byte): PGM and PBM grey, PPM RGB, JPEG grey or RGB, PNG and TIFF
// what the source has.
PixelLayout LayoutFor(RasterFormat format, bool sourceIsGrey, bool sourceHasAlpha);

}  // namespace host

#endif  // RUDUZU_RASTER_FORMAT_H
