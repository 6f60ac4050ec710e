// TIFF input through libtiff's RGBA interface, one row at a time (any photometric, depth
// and layout it reads: strips or tiles, palettes, 16-bit samples), converted to grey by
// Rec. 601 luma over white. Only the first image of the file is read.
#include <tiffio.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/host_limits.h"
#include "codecs/grey_source.h"
#include "codecs/row_converter.h"
#include "codecs/tiff_stream.h"

namespace host {
namespace {

class TiffSource final : public GreySource {
 public:
  explicit TiffSource(std::FILE* stream) : stream_(stream) {}
  ~TiffSource() override {
    if (started_) TIFFRGBAImageEnd(&image_);
    if (tiff_ != nullptr) TIFFClose(tiff_);
    std::fclose(stream_);
  }

  HostResult ReadHeader() {
    tiff_ = tiff_stream::Open(stream_, "r", &messages_);
    if (tiff_ == nullptr)
      return messages_.Failure(STATUS_CORRUPT, "not a TIFF image libtiff reads");
    std::uint32_t width = 0, height = 0;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK, bits = 8;
    TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bits);
    if (width < 1 || height < 1 || width > static_cast<std::uint32_t>(kMaxImageWidth) ||
        height > static_cast<std::uint32_t>(kMaxImageHeight)) {
      return HostResult::Failure(STATUS_LIMIT_EXCEEDED, "image size " + std::to_string(width) +
                                                            " x " + std::to_string(height) +
                                                            " is beyond the host's limits");
    }
    width_ = static_cast<std::int32_t>(width);
    height_ = static_cast<std::int32_t>(height);
    colour_ = photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE;
    precisionReduced_ = bits > 8;
    char why[1024] = "";
    if (!TIFFRGBAImageOK(tiff_, why) || !TIFFRGBAImageBegin(&image_, tiff_, 0, why)) {
      return HostResult::Failure(STATUS_UNSUPPORTED, std::string("libtiff: ") + why);
    }
    started_ = true;
    image_.req_orientation = ORIENTATION_TOPLEFT;
    rgba_.resize(width);
    return HostResult::Success();
  }

  HostResult ReadRow(std::uint8_t* grey) override {
    if (next_ >= height_) return HostResult::Failure(STATUS_CORRUPT, "read past the last row");
    image_.row_offset = next_++;
    image_.col_offset = 0;
    if (!TIFFRGBAImageGet(&image_, rgba_.data(), static_cast<std::uint32_t>(width_), 1)) {
      return messages_.Failure(STATUS_CORRUPT, "a TIFF row cannot be read");
    }
    for (std::size_t x = 0; x < rgba_.size(); ++x) {
      const std::uint32_t p = rgba_[x];
      const unsigned a = TIFFGetA(p);
      const unsigned luma =
          Luma(static_cast<std::uint8_t>(TIFFGetR(p)), static_cast<std::uint8_t>(TIFFGetG(p)),
               static_cast<std::uint8_t>(TIFFGetB(p)));
      grey[x] = static_cast<std::uint8_t>((luma * a + 255u * (255u - a) + 127u) / 255u);
    }
    return HostResult::Success();
  }

 private:
  std::FILE* stream_;
  TIFF* tiff_ = nullptr;
  TIFFRGBAImage image_{};
  bool started_ = false;
  std::vector<std::uint32_t> rgba_;
  std::int32_t next_ = 0;
  tiff_stream::Messages messages_;
};

}  // namespace

HostResult OpenTiffSource(std::FILE* stream, std::unique_ptr<GreySource>* source) {
  auto tiff = std::make_unique<TiffSource>(stream);
  HostResult r = tiff->ReadHeader();
  if (r.ok()) *source = std::move(tiff);
  return r;
}

}  // namespace host
