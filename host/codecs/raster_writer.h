// Writers that stream an image row by row to an open file: PNG (fast, or through libpng),
// JPEG through libjpeg-turbo, TIFF through libtiff, and the raw netpbm kinds P4 (PBM), P5
// (PGM) and P6 (PPM) written exactly.
#ifndef RUDUZU_RASTER_WRITER_H
#define RUDUZU_RASTER_WRITER_H

#include <cstdio>
#include <memory>

#include "base/host_result.h"
#include "codecs/raster_format.h"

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
// writes grey below 128 as black. A TIFF stream must be a seekable file.
std::unique_ptr<RasterWriter> MakeRasterWriter(RasterFormat format, std::FILE* stream,
                                               const RasterOptions& options = {});

// The PNG writer alone (png_writer.cpp): each row's filter chosen adaptively, compressed at
// `level` (1, ISA-L's igzip, the fastest; 2 to 9 zlib at that level, or a quicker coder
// where samples show it no larger: png_deflate_piece.h) in pieces of about
// `pieceBytes` of rows (0: the writer's own size, a small image one piece) on the
// processors that other writers leave free. An ordinary PNG file.
std::unique_ptr<RasterWriter> MakePngWriter(std::FILE* stream, std::int32_t level,
                                            std::size_t pieceBytes = 0);
// JPEG through libjpeg-turbo at that quality (1 to 100); grey or RGB rows, at most
// kMaxJpegDimension pixels a side.
std::unique_ptr<RasterWriter> MakeJpegWriter(std::FILE* stream, int quality);
// TIFF through libtiff, in strips; grey, RGB or RGBA rows.
std::unique_ptr<RasterWriter> MakeTiffWriter(std::FILE* stream, TiffCompression compression);

}  // namespace host

#endif  // RUDUZU_RASTER_WRITER_H
