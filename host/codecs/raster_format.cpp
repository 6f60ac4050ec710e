// Raster kinds by name and the pixel layout each writer takes.
#include "codecs/raster_format.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace host {
namespace {

// Takes its own copy, so the caller's string keeps its case. The lambda's parameter is unsigned
// char because std::tolower is undefined for negative values, which a plain char above 127 can be.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// Matches the whole name, without a dot; an empty or unknown name gives nullopt.
std::optional<RasterFormat> RasterFormatByName(const std::string& name) {
  const std::string lower = Lower(name);
  if (lower == "png") return RasterFormat::kPng;
  if (lower == "pgm") return RasterFormat::kPgm;
  if (lower == "ppm") return RasterFormat::kPpm;
  if (lower == "pbm") return RasterFormat::kPbm;
  if (lower == "jpg" || lower == "jpeg") return RasterFormat::kJpeg;
  if (lower == "tif" || lower == "tiff") return RasterFormat::kTiff;
  return std::nullopt;
}

std::optional<TiffCompression> TiffCompressionByName(const std::string& name) {
  const std::string lower = Lower(name);
  if (lower == "none") return TiffCompression::kNone;
  if (lower == "lzw") return TiffCompression::kLzw;
  if (lower == "deflate") return TiffCompression::kDeflate;
  return std::nullopt;
}

// Only the last extension counts: "a.tar.PNG" gives ".PNG", so "PNG" is looked up.
std::optional<RasterFormat> RasterFormatForPath(const std::string& path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  // extension() keeps the dot, so a name without one gives "" and "scan." gives "."; neither
  // leaves letters to look up.
  if (extension.size() < 2) return std::nullopt;
  return RasterFormatByName(extension.substr(1));
}

// Each string has no dot and reads back through RasterFormatByName as the same kind.
const char* RasterFormatExtension(RasterFormat format) {
  switch (format) {
    case RasterFormat::kPng:
      return "png";
    case RasterFormat::kPgm:
      return "pgm";
    case RasterFormat::kPpm:
      return "ppm";
    case RasterFormat::kPbm:
      return "pbm";
    case RasterFormat::kJpeg:
      return "jpg";
    case RasterFormat::kTiff:
      return "tif";
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

PixelLayout LayoutFor(RasterFormat format, bool sourceIsGrey, bool sourceHasAlpha) {
  switch (format) {
    case RasterFormat::kPgm:
    case RasterFormat::kPbm:
      return PixelLayout::kGrey8;
    case RasterFormat::kPpm:
      return PixelLayout::kRgb8;
    case RasterFormat::kJpeg:
      return sourceIsGrey ? PixelLayout::kGrey8 : PixelLayout::kRgb8;
    case RasterFormat::kPng:
    case RasterFormat::kTiff:
      // Alpha is tested before grey, so a grey source with alpha is widened to RGBA; no layout
      // here pairs grey with alpha.
      if (sourceHasAlpha) return PixelLayout::kRgba8;
      return sourceIsGrey ? PixelLayout::kGrey8 : PixelLayout::kRgb8;
  }
  return PixelLayout::kGrey8;
}

}  // namespace host
