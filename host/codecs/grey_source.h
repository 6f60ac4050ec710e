// Images the host saves as EPS, read row by row as 8-bit grey: netpbm (P1 to P6) and PNG,
// told apart by their first bytes. Inputs are untrusted: sizes are checked against the
// host's limits before anything is allocated, and every malformed or short file ends in a
// status with a message.
#ifndef RUDUZU_GREY_SOURCE_H
#define RUDUZU_GREY_SOURCE_H

#include <cstdint>
#include <memory>
#include <string>

#include "base/host_result.h"

namespace host {

class GreySource {
 public:
  virtual ~GreySource() = default;
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  // True when samples had more than 8 bits and were scaled down to 8.
  bool precisionReduced() const { return precisionReduced_; }
  // True when the image is in colour, read here as its grey (luma).
  bool colour() const { return colour_; }
  // Fills `grey` (width bytes) with the next row, top row first.
  virtual HostResult ReadRow(std::uint8_t* grey) = 0;

 protected:
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  bool precisionReduced_ = false;
  bool colour_ = false;
};

// Opens the file and reads its header. Netpbm colour becomes grey by Rec. 601 luma, PBM
// black is 0 and white 255, samples with another maxval are scaled to 0..255 (16-bit ones
// included, with precisionReduced set). PNG palette, colour, 16-bit and low-depth images are
// converted by libpng's transforms; transparency is composited over white.
HostResult OpenGreySource(const std::string& path, std::unique_ptr<GreySource>* source);

// The readers alone, on an open stream that they own: netpbm after its two magic bytes
// ("P" and the kind digit, kind 1 to 6), PNG after its 8-byte signature.
HostResult OpenNetpbmSource(std::FILE* stream, int kind, std::unique_ptr<GreySource>* source);
HostResult OpenPngSource(std::FILE* stream, std::unique_ptr<GreySource>* source);
// JPEG through libjpeg (colour to grey by its Rec. 601 luma) and TIFF through libtiff (any
// layout libtiff's RGBA interface reads, over white): both on a stream at its start.
HostResult OpenJpegSource(std::FILE* stream, std::unique_ptr<GreySource>* source);
HostResult OpenTiffSource(std::FILE* stream, std::unique_ptr<GreySource>* source);

}  // namespace host

#endif  // RUDUZU_GREY_SOURCE_H
