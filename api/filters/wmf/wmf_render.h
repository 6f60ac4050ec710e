// Measures and renders a metafile with libwmf's in-memory gd device, at 72 dots per inch,
// on a white background. Runs libwmf in the calling process: see wmf_isolation.h for the
// road the entries take.
#ifndef RAVODU_WMF_RENDER_H
#define RAVODU_WMF_RENDER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host_records.h"

namespace ravodu {

struct WmfSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Scans the metafile for its size; when rgb is not null, also plays it into rgb as
// width x height x 3 bytes, top row first (rgbCapacity must hold them).
// STATUS_SUCCESS; STATUS_CORRUPT for a metafile libwmf cannot read; STATUS_LIMIT_EXCEEDED
// for a picture over the limits; STATUS_NO_MEMORY; STATUS_RENDER_FAILED for any other
// failure of libwmf.
std::int32_t PlayMetafile(const std::vector<std::uint8_t>& metafile, WmfSize* size,
                          std::uint8_t* rgb, std::size_t rgbCapacity);

}  // namespace ravodu

#endif  // RAVODU_WMF_RENDER_H
