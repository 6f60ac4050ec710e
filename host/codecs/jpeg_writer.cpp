// JPEG output through libjpeg-turbo, one jpeg_write_scanlines per row: 8-bit grey or RGB.
#include <cerrno>
#include <cstdio>
#include <string>

#include "base/host_limits.h"
#include "base/write_failure.h"
#include "codecs/jpeg_errors.h"
#include "codecs/raster_writer.h"

namespace host {
namespace {

// Encodes rows into a JPEG on the caller's stream, which it leaves open. Begin sets up the
// compressor, WriteRow passes on one row a call, and End completes the file; the latter two refuse
// until Begin has succeeded. The libjpeg calls of these three run through Guarded, which turns
// libjpeg's jump out of an error into a HostResult.
class JpegWriter final : public RasterWriter {
 public:
  JpegWriter(std::FILE* stream, int quality) : stream_(stream), quality_(quality) {}
  ~JpegWriter() override {
    if (created_) jpeg_destroy_compress(&codec_);
  }

  HostResult Begin(const RasterGeometry& geometry) override {
    if (geometry.width <= 0 || geometry.height <= 0 || geometry.width > kMaxJpegDimension ||
        geometry.height > kMaxJpegDimension) {
      return HostResult::Failure(STATUS_LIMIT_EXCEEDED, "JPEG takes at most " +
                                                            std::to_string(kMaxJpegDimension) +
                                                            " pixels a side; this image is " +
                                                            std::to_string(geometry.width) + " x " +
                                                            std::to_string(geometry.height));
    }
    if (geometry.layout == PixelLayout::kRgba8) {
      return HostResult::Failure(STATUS_INVALID_PARAMETER, "JPEG has no alpha");
    }
    // Comes before jpeg_create_compress, which can itself raise an error and keeps the err pointer
    // set here.
    trap_.Install(reinterpret_cast<j_common_ptr>(&codec_));
    const bool grey = geometry.layout == PixelLayout::kGrey8;
    return Guarded([&] {
      jpeg_create_compress(&codec_);
      created_ = true;
      jpeg_stdio_dest(&codec_, stream_);
      codec_.image_width = static_cast<JDIMENSION>(geometry.width);
      codec_.image_height = static_cast<JDIMENSION>(geometry.height);
      codec_.input_components = grey ? 1 : 3;
      codec_.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
      // The defaults depend on in_color_space, so it is set first; they also set a quality, so
      // ours must follow.
      jpeg_set_defaults(&codec_);
      jpeg_set_quality(&codec_, quality_, TRUE);
      jpeg_start_compress(&codec_, TRUE);
      // Reached only if no call above jumped out, so a failed Begin leaves the writer refusing
      // rows.
      started_ = true;
    });
  }

  HostResult WriteRow(const std::uint8_t* pixels) override {
    if (!started_) return HostResult::Failure(STATUS_INVALID_PARAMETER, "JPEG not begun");
    // libjpeg's row type is not const, though the compressor only reads the samples.
    JSAMPROW row = const_cast<JSAMPROW>(pixels);
    return Guarded([&] { jpeg_write_scanlines(&codec_, &row, 1); });
  }

  HostResult End() override {
    if (!started_) return HostResult::Failure(STATUS_INVALID_PARAMETER, "JPEG not begun");
    // Fewer rows than image_height is an error to libjpeg, so an image cut short fails here.
    HostResult ended = Guarded([&] { jpeg_finish_compress(&codec_); });
    errno = 0;
    if (ended.ok() && (std::fflush(stream_) != 0 || std::ferror(stream_))) {
      return StreamWriteFailure(stream_, errno, "writing the JPEG failed");
    }
    return ended;
  }

 private:
  template <typename Action>
  HostResult Guarded(const Action& action) {
    errno = 0;  // a write the system refuses inside libjpeg says why here
    HostResult r = JpegGuarded(trap_, STATUS_FILE_WRITE, action);
    // A stream error outranks libjpeg's own report: the result is rebuilt from errno, with
    // libjpeg's message passed along.
    if (!r.ok() && std::ferror(stream_)) r = StreamWriteFailure(stream_, errno, r.message);
    return r;
  }

  std::FILE* stream_;
  int quality_;
  jpeg_compress_struct codec_{};
  JpegErrorTrap trap_;
  bool created_ = false;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<RasterWriter> MakeJpegWriter(std::FILE* stream, int quality) {
  return std::make_unique<JpegWriter>(stream, quality);
}

}  // namespace host
