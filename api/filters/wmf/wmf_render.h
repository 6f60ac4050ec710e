// Measures and renders a metafile with libwmf's in-memory gd device, at 72 dots per inch,
// on a white background.
#ifndef RAVODU_WMF_RENDER_H
#define RAVODU_WMF_RENDER_H

#include <cstdint>
#include <vector>

#include "host_records.h"

namespace ravodu {

struct WmfRaster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;  // width x height x 3 bytes, top row first (render only)
};

// Scans the metafile on the file (from position 0) for its size. With render set, also
// plays it into raster->rgb. STATUS_SUCCESS; STATUS_CORRUPT for a metafile libwmf cannot
// read; STATUS_LIMIT_EXCEEDED for a picture over the limits; STATUS_NO_MEMORY;
// STATUS_FILE_READ; STATUS_RENDER_FAILED for any other failure of libwmf.
std::int32_t ReadWmf(FileHandle file, bool render, WmfRaster* raster);

}  // namespace ravodu

#endif  // RAVODU_WMF_RENDER_H
