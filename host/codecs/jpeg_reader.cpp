// JPEG input through libjpeg-turbo, decoded row by row straight to 8-bit grey: libjpeg's own
// colour conversion takes the luma (Rec. 601) of YCbCr and RGB images; CMYK is refused.
#include <cstdio>
#include <string>
#include <vector>

#include "base/host_limits.h"
#include "codecs/grey_source.h"
#include "codecs/jpeg_errors.h"

namespace host {
namespace {

class JpegSource final : public GreySource {
 public:
  explicit JpegSource(std::FILE* stream) : stream_(stream) {}
  ~JpegSource() override {
    if (created_) jpeg_destroy_decompress(&codec_);
    std::fclose(stream_);
  }

  HostResult ReadHeader() {
    trap_.Install(reinterpret_cast<j_common_ptr>(&codec_));
    HostResult r = Guarded([&] {
      jpeg_create_decompress(&codec_);
      created_ = true;
      jpeg_stdio_src(&codec_, stream_);
      jpeg_read_header(&codec_, TRUE);
    });
    if (!r.ok()) return r;
    if (codec_.jpeg_color_space == JCS_CMYK || codec_.jpeg_color_space == JCS_YCCK) {
      return HostResult::Failure(STATUS_UNSUPPORTED, "CMYK JPEG images are not read");
    }
    width_ = static_cast<std::int32_t>(codec_.image_width);
    height_ = static_cast<std::int32_t>(codec_.image_height);
    if (codec_.image_width > static_cast<JDIMENSION>(kMaxImageWidth) ||
        codec_.image_height > static_cast<JDIMENSION>(kMaxImageHeight)) {
      return HostResult::Failure(STATUS_LIMIT_EXCEEDED, "image size " + std::to_string(width_) +
                                                            " x " + std::to_string(height_) +
                                                            " is beyond the host's limits");
    }
    colour_ = codec_.num_components >= 3;
    codec_.out_color_space = JCS_GRAYSCALE;
    return Guarded([&] { jpeg_start_decompress(&codec_); });
  }

  HostResult ReadRow(std::uint8_t* grey) override {
    if (codec_.output_scanline >= codec_.output_height) {
      return HostResult::Failure(STATUS_CORRUPT, "read past the last row");
    }
    JSAMPROW row = grey;
    return Guarded([&] { jpeg_read_scanlines(&codec_, &row, 1); });
  }

 private:
  template <typename Action>
  HostResult Guarded(const Action& action) {
    return JpegGuarded(trap_, STATUS_CORRUPT, action);
  }

  std::FILE* stream_;
  jpeg_decompress_struct codec_{};
  JpegErrorTrap trap_;
  bool created_ = false;
};

}  // namespace

HostResult OpenJpegSource(std::FILE* stream, std::unique_ptr<GreySource>* source) {
  auto jpeg = std::make_unique<JpegSource>(stream);
  HostResult r = jpeg->ReadHeader();
  if (r.ok()) *source = std::move(jpeg);
  return r;
}

}  // namespace host
