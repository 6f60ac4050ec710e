// Decodes a TIFF's first image and delivers its rows, a band at a time.
#ifndef VUZARI_TIFF_ROWS_H
#define VUZARI_TIFF_ROWS_H

#include <tiffio.h>

#include <chrono>
#include <cstdint>

#include "row_sink.h"
#include "tiff_layout.h"

namespace vuzari {

// Delivers every row in the layout's delivered form. Strips of 1- to 8-bit grey, palette and
// 8-bit RGB(A) are read a scanline at a time; every other form goes through libtiff's RGBA
// reader in bands of whole strips or rows of tiles, each strip or tile decoded once. The
// callback's result when it is not 1; STATUS_CORRUPT when libtiff cannot decode the data;
// STATUS_LIMIT_EXCEEDED when one strip, tile or band is too big to decode within the limits;
// STATUS_RENDER_TIMEOUT once `deadline` has passed (checked before every row and band);
// STATUS_SUCCESS after the last row.
std::int32_t DeliverTiffRows(TIFF* tiff, const TiffLayout& layout, const RowSink& sink,
                             std::chrono::steady_clock::time_point deadline);

}  // namespace vuzari

#endif  // VUZARI_TIFF_ROWS_H
