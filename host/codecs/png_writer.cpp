// PNG output through libpng at a chosen zlib level, one png_write_row per row: 8-bit grey,
// RGB or RGBA.
#include <png.h>

#include <cerrno>
#include <string>

#include "base/host_limits.h"
#include "base/write_failure.h"
#include "codecs/png_errors.h"
#include "codecs/raster_writer.h"

namespace host {
namespace {

// libpng reports errors by longjmp; every call into it happens inside Guarded(), whose frame
// holds no object with a destructor.
class PngWriter final : public RasterWriter {
 public:
  PngWriter(std::FILE* stream, std::int32_t zlibLevel) : stream_(stream), zlibLevel_(zlibLevel) {}
  ~PngWriter() override {
    if (png_ != nullptr) png_destroy_write_struct(&png_, &info_);
  }

  HostResult Begin(const RasterGeometry& geometry) override {
    if (geometry.width <= 0 || geometry.height <= 0 || geometry.width > kMaxImageWidth ||
        geometry.height > kMaxImageHeight) {
      return HostResult::Failure(STATUS_INVALID_PARAMETER, "bad PNG geometry");
    }
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &trap_, &PngErrorTrap::OnError,
                                   &PngErrorTrap::OnWarning);
    if (png_ == nullptr) return HostResult::Failure(STATUS_NO_MEMORY, "libpng set-up failed");
    info_ = png_create_info_struct(png_);
    if (info_ == nullptr) return HostResult::Failure(STATUS_NO_MEMORY, "libpng set-up failed");
    int colorType = PNG_COLOR_TYPE_GRAY;
    if (geometry.layout == PixelLayout::kRgb8) colorType = PNG_COLOR_TYPE_RGB;
    if (geometry.layout == PixelLayout::kRgba8) colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    const png_uint_32 width = static_cast<png_uint_32>(geometry.width);
    const png_uint_32 height = static_cast<png_uint_32>(geometry.height);
    return Guarded([&] {
      png_init_io(png_, stream_);
      png_set_compression_level(png_, zlibLevel_);
      png_set_IHDR(png_, info_, width, height, 8, colorType, PNG_INTERLACE_NONE,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      png_write_info(png_, info_);
    });
  }

  HostResult WriteRow(const std::uint8_t* pixels) override {
    return Guarded([&] { png_write_row(png_, const_cast<png_bytep>(pixels)); });
  }

  HostResult End() override {
    HostResult ended = Guarded([&] { png_write_end(png_, info_); });
    errno = 0;
    if (ended.ok() && (std::fflush(stream_) != 0 || std::ferror(stream_))) {
      return StreamWriteFailure(stream_, errno, "writing the PNG failed");
    }
    return ended;
  }

 private:
  template <typename Action>
  HostResult Guarded(const Action& action) {
    if (png_ == nullptr) return HostResult::Failure(STATUS_INVALID_PARAMETER, "PNG not begun");
    errno = 0;  // a write the system refuses inside libpng says why here
    HostResult r = PngGuarded(png_, trap_, STATUS_FILE_WRITE, "libpng: ", action);
    if (!r.ok() && std::ferror(stream_)) r = StreamWriteFailure(stream_, errno, r.message);
    return r;
  }

  std::FILE* stream_;
  std::int32_t zlibLevel_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  PngErrorTrap trap_;
};

}  // namespace

std::unique_ptr<RasterWriter> MakePngWriter(std::FILE* stream, std::int32_t zlibLevel) {
  return std::make_unique<PngWriter>(stream, zlibLevel);
}

}  // namespace host
