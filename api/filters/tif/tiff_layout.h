// The geometry of a TIFF's first image and the form its rows are delivered in.
#ifndef VUZARI_TIFF_LAYOUT_H
#define VUZARI_TIFF_LAYOUT_H

#include <tiffio.h>

#include <cstdint>

#include "host_records.h"

namespace vuzari {

struct TiffLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t fileBitsPerPixel = 0;  // bits per sample x samples per pixel
  std::uint16_t compression = COMPRESSION_NONE;
  // Delivered rows: 8-bit grey (grey and bilevel), 24-bit R,G,B, or 32-bit R,G,B,A.
  bool grey = false;
  bool alpha = false;
  bool alphaPremultiplied = false;  // the file's colours are multiplied by alpha
  bool greyPhotometric = false;     // min-is-black or min-is-white samples
  std::int32_t deliveredBitsPerPixel = 0;
  std::uint64_t rowBytes = 0;  // meaningful bytes of one delivered row
};

// Reads the current directory's tags into layout and checks that libtiff can decode the
// image within the limits: STATUS_SUCCESS, STATUS_CORRUPT (missing or zero geometry),
// STATUS_UNSUPPORTED (a form libtiff cannot turn into RGBA) or STATUS_LIMIT_EXCEEDED.
std::int32_t ReadLayout(TIFF* tiff, TiffLayout* layout);

// Fills info with the TIFF's own size, depth and compression, and the delivered row bytes.
void FillFileInfo(const TiffLayout& layout, FileInfo* info);

// The wide name of a compression scheme, at most 19 characters.
const char* CompressionName(std::uint16_t compression);

}  // namespace vuzari

#endif  // VUZARI_TIFF_LAYOUT_H
