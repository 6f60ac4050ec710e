// Writers that stream an image row by row to an open file: PNG through libpng, and the raw
// netpbm kinds P4 (PBM), P5 (PGM) and P6 (PPM) written exactly.
#ifndef RUDUZU_RASTER_WRITER_H
#define RUDUZU_RASTER_WRITER_H

#include <cstdio>
#include <memory>

#include "host_result.h"
#include "raster_format.h"

namespace host {

class RasterWriter {
 public:
  virtual ~RasterWriter() = default;
  // Writes the header. The geometry's layout must be one the format takes (LayoutFor).
  virtual HostResult Begin(const RasterGeometry& geometry) = 0;
  // One row of geometry.width pixels in the layout given to Begin, top row first.
  virtual HostResult WriteRow(const std::uint8_t* pixels) = 0;
  // After the last row; the stream still belongs to the caller.
  virtual HostResult End() = 0;
};

// A writer of the format onto the stream (which must outlive it). PBM takes grey rows and
// writes grey below 128 as black.
std::unique_ptr<RasterWriter> MakeRasterWriter(RasterFormat format, std::FILE* stream);

// The PNG writer alone (MakeRasterWriter's choice for RasterFormat::kPng).
std::unique_ptr<RasterWriter> MakePngWriter(std::FILE* stream);

}  // namespace host

#endif  // RUDUZU_RASTER_WRITER_H
