// PNG input through libpng, converted to 8-bit grey by its transforms (palette and low
// depths expanded, 16 bits scaled, colour to grey by Rec. 601 weights, or kept as RGB) and
// composited over white where the image has transparency. Non-interlaced images stream row by row;
// an interlaced one is held whole, within kMaxInterlacedPngBytes, read at the first row.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/host_limits.h"
#include "codecs/grey_source.h"
#include "codecs/png_errors.h"
#include "file_signatures.h"

namespace host {
namespace {

constexpr int kSignatureBytes = sizeof formats::kPngSignature;
constexpr png_fixed_point kRedWeight = 29900;    // 0.299, libpng's fixed point (x 100000)
constexpr png_fixed_point kGreenWeight = 58700;  // 0.587; blue takes the rest

class PngSource final : public GreySource {
 public:
  explicit PngSource(std::FILE* stream) : stream_(stream) {}
  ~PngSource() override {
    if (png_ != nullptr) png_destroy_read_struct(&png_, &info_, nullptr);
    std::fclose(stream_);
  }

  HostResult ReadHeader() {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &trap_, &PngErrorTrap::OnError,
                                  &PngErrorTrap::OnWarning);
    if (png_ == nullptr) return HostResult::Failure(STATUS_NO_MEMORY, "libpng set-up failed");
    info_ = png_create_info_struct(png_);
    if (info_ == nullptr) return HostResult::Failure(STATUS_NO_MEMORY, "libpng set-up failed");
    HostResult r = Guarded([&] { SetUp(); });
    if (!r.ok()) return r;
    if (badGeometry_) {
      return HostResult::Failure(STATUS_LIMIT_EXCEEDED, "image size " + std::to_string(width_) +
                                                            " x " + std::to_string(height_) +
                                                            " is beyond the host's limits");
    }
    if (passes_ > 1) {
      const std::uint64_t bytes =
          static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_) * channels_;
      if (bytes > kMaxInterlacedPngBytes) {
        return HostResult::Failure(STATUS_LIMIT_EXCEEDED, "interlaced PNG too large to hold (" +
                                                              std::to_string(bytes) + " bytes)");
      }
      wholeBytes_ = static_cast<std::size_t>(bytes);
    }
    row_.resize(static_cast<std::size_t>(width_) * channels_);
    return HostResult::Success();
  }

  HostResult ReadRow(std::uint8_t* grey) override {
    if (next_ >= height_) return HostResult::Failure(STATUS_CORRUPT, "read past the last row");
    const std::uint8_t* pixels = nullptr;
    if (passes_ > 1) {
      if (whole_.empty()) {
        HostResult r = ReadWhole();
        if (!r.ok()) return r;
      }
      pixels = whole_.data() + static_cast<std::size_t>(next_) * row_.size();
    } else {
      HostResult r = Guarded([&] { png_read_row(png_, row_.data(), nullptr); });
      if (!r.ok()) return r;
      pixels = row_.data();
    }
    ++next_;
    if (rgb_) {
      ToRgbOverWhite(pixels, grey);
      return HostResult::Success();
    }
    for (std::int32_t x = 0; x < width_; ++x) {
      if (channels_ == 1) {
        grey[x] = pixels[x];
      } else {  // grey and alpha, over white
        const unsigned g = pixels[2 * x], a = pixels[2 * x + 1];
        grey[x] = static_cast<std::uint8_t>((g * a + 255u * (255u - a) + 127u) / 255u);
      }
    }
    return HostResult::Success();
  }

 private:
  // Runs inside Guarded() (so it keeps no object with a destructor on its frame): reads the
  // header and sets the transforms up.
  void SetUp() {
    png_init_io(png_, stream_);
    png_set_sig_bytes(png_, kSignatureBytes);  // the caller has read and checked them
    png_set_user_limits(png_, static_cast<png_uint_32>(kMaxImageWidth),
                        static_cast<png_uint_32>(kMaxImageHeight));
    png_read_info(png_, info_);
    const png_uint_32 width = png_get_image_width(png_, info_);
    const png_uint_32 height = png_get_image_height(png_, info_);
    const int colorType = png_get_color_type(png_, info_);
    const int depth = png_get_bit_depth(png_, info_);
    width_ = static_cast<std::int32_t>(width);
    height_ = static_cast<std::int32_t>(height);
    if (width < 1 || height < 1 || width > static_cast<png_uint_32>(kMaxImageWidth) ||
        height > static_cast<png_uint_32>(kMaxImageHeight)) {
      badGeometry_ = true;
      return;
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png_);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png_);
    if (png_get_valid(png_, info_, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png_);
    if (depth == 16) {
      png_set_scale_16(png_);
      precisionReduced_ = true;
    }
    if ((colorType & PNG_COLOR_MASK_COLOR) != 0) {
      colour_ = true;
      rgb_ = keepColour_;
      if (!rgb_) png_set_rgb_to_gray_fixed(png_, 1, kRedWeight, kGreenWeight);
    }
    passes_ = png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    channels_ = png_get_channels(png_, info_);
    const bool layoutExpected = rgb_ ? channels_ == 3 || channels_ == 4 : channels_ <= 2;
    if (png_get_bit_depth(png_, info_) != 8 || channels_ < 1 || !layoutExpected) {
      png_error(png_, "unexpected layout after the transforms");
    }
  }

  // RGB or RGBA samples as RGB, alpha composited over white.
  void ToRgbOverWhite(const std::uint8_t* pixels, std::uint8_t* rgb) const {
    const auto width = static_cast<std::size_t>(width_);
    if (channels_ == 3) {
      std::copy(pixels, pixels + 3 * width, rgb);
      return;
    }
    for (std::size_t x = 0; x < width; ++x, pixels += 4, rgb += 3) {
      const unsigned a = pixels[3];
      for (int c = 0; c < 3; ++c) {
        rgb[c] = static_cast<std::uint8_t>((pixels[c] * a + 255u * (255u - a) + 127u) / 255u);
      }
    }
  }

  // An interlaced image, every pass, into whole_ (at the first row, once the caller has
  // checked the size); the deadline is checked before every row of every pass.
  HostResult ReadWhole() {
    whole_.resize(wholeBytes_);
    std::vector<png_bytep> rows(static_cast<std::size_t>(height_));
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = whole_.data() + y * row_.size();
    for (int pass = 0; pass < passes_; ++pass) {
      for (png_bytep row : rows) {
        if (deadline_.Passed()) return deadline_.Failure();
        HostResult r = Guarded([&] { png_read_row(png_, row, nullptr); });
        if (!r.ok()) return r;
      }
    }
    return HostResult::Success();
  }

  template <typename Action>
  HostResult Guarded(const Action& action) {
    return PngGuarded(png_, trap_, STATUS_CORRUPT, "PNG: ", action);
  }

  std::FILE* stream_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  int passes_ = 1;
  std::size_t channels_ = 1;
  bool badGeometry_ = false;
  std::int32_t next_ = 0;
  std::vector<std::uint8_t> row_;
  std::size_t wholeBytes_ = 0;
  std::vector<std::uint8_t> whole_;
  PngErrorTrap trap_;
};

}  // namespace

HostResult OpenPngSource(std::FILE* stream, std::unique_ptr<GreySource>* source, bool keepColour) {
  return ReadHeaderInto<PngSource>(source, keepColour, stream);
}

}  // namespace host
