// TIFF input through libtiff (any photometric, depth and layout it reads: strips or tiles,
// palettes, 16-bit samples), converted to grey by Rec. 601 luma over white (or to RGB over
// white when colour is kept). Only the first
// image of the file is read, and each strip or tile is decoded once: opaque grey, palette
// and 8-bit RGB strips a scanline at a time, every other form through libtiff's RGBA
// interface in bands of whole strips or rows of tiles (asking that interface for one row at a
// time decoded the row's strip again for each row: minutes for 16 KB of deflate).
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/host_limits.h"
#include "codecs/grey_source.h"
#include "codecs/row_converter.h"
#include "codecs/tiff_stream.h"

namespace host {
namespace {

// The forms read a scanline at a time: no alpha, so that the grey is the luma alone.
enum class ScanForm { kNone, kGrey, kPalette, kRgb };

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
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bits_);
    if (width < 1 || height < 1 || width > static_cast<std::uint32_t>(kMaxImageWidth) ||
        height > static_cast<std::uint32_t>(kMaxImageHeight)) {
      return HostResult::Failure(STATUS_LIMIT_EXCEEDED, "image size " + std::to_string(width) +
                                                            " x " + std::to_string(height) +
                                                            " is beyond the host's limits");
    }
    width_ = static_cast<std::int32_t>(width);
    height_ = static_cast<std::int32_t>(height);
    colour_ = photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE;
    precisionReduced_ = bits_ > 8;
    rgb_ = colour_ && keepColour_;
    form_ = ChooseScanForm(photometric);
    // Kept colour: RGB scanlines as they are, every other colour form through the RGBA bands.
    if (rgb_ && form_ == ScanForm::kPalette) form_ = ScanForm::kNone;
    return form_ != ScanForm::kNone ? SetUpScanlines(photometric) : SetUpBands();
  }

  HostResult ReadRow(std::uint8_t* grey) override {
    if (next_ >= height_) return HostResult::Failure(STATUS_CORRUPT, "read past the last row");
    return form_ != ScanForm::kNone ? ReadScanline(grey) : ReadBandRow(grey);
  }

 private:
  ScanForm ChooseScanForm(std::uint16_t photometric) const {
    std::uint16_t samples = 1, planar = PLANARCONFIG_CONTIG, orientation = ORIENTATION_TOPLEFT;
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_COMPRESSION, &compression);
    // Scanlines come in file order, top row first only in a top-left image.
    if (TIFFIsTiled(tiff_) || orientation != ORIENTATION_TOPLEFT ||
        compression == COMPRESSION_OJPEG || planar != PLANARCONFIG_CONTIG) {
      return ScanForm::kNone;
    }
    const bool smallBits = bits_ == 1 || bits_ == 2 || bits_ == 4 || bits_ == 8;
    if ((photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
        samples == 1 && smallBits) {
      return ScanForm::kGrey;
    }
    if (photometric == PHOTOMETRIC_PALETTE && samples == 1 && smallBits) return ScanForm::kPalette;
    if (photometric == PHOTOMETRIC_RGB && samples == 3 && bits_ == 8) return ScanForm::kRgb;
    return ScanForm::kNone;
  }

  // The greys of every sample value, as libtiff's RGBA interface gives them: grey levels
  // scaled to 0..255 (inverted for min-is-white), palette colours by their luma (a colour
  // map whose entries all stay below 256 taken as 8-bit values, as libtiff does).
  HostResult SetUpScanlines(std::uint16_t photometric) {
    const tmsize_t lineBytes = TIFFScanlineSize(tiff_);
    const std::uint64_t needed =
        (static_cast<std::uint64_t>(width_) * bits_ * (form_ == ScanForm::kRgb ? 3 : 1) + 7) / 8;
    if (lineBytes <= 0 || static_cast<std::uint64_t>(lineBytes) < needed) {
      return messages_.Failure(STATUS_CORRUPT, "the TIFF's scanlines are shorter than its rows");
    }
    line_.resize(static_cast<std::size_t>(lineBytes));
    if (form_ == ScanForm::kRgb) return HostResult::Success();
    const unsigned levels = 1u << bits_;
    greys_.resize(levels);
    if (form_ == ScanForm::kGrey) {
      const unsigned top = levels - 1;
      for (unsigned v = 0; v < levels; ++v) {
        const unsigned level = photometric == PHOTOMETRIC_MINISWHITE ? top - v : v;
        greys_[v] = static_cast<std::uint8_t>(level * 255u / top);
      }
      return HostResult::Success();
    }
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (TIFFGetField(tiff_, TIFFTAG_COLORMAP, &red, &green, &blue) != 1) {
      return HostResult::Failure(STATUS_CORRUPT, "a palette TIFF without its colour map");
    }
    bool sixteen = false;
    for (unsigned v = 0; v < levels; ++v) {
      if (red[v] >= 256 || green[v] >= 256 || blue[v] >= 256) sixteen = true;
    }
    const int shift = sixteen ? 8 : 0;
    for (unsigned v = 0; v < levels; ++v) {
      greys_[v] = Luma(static_cast<std::uint8_t>(red[v] >> shift),
                       static_cast<std::uint8_t>(green[v] >> shift),
                       static_cast<std::uint8_t>(blue[v] >> shift));
    }
    return HostResult::Success();
  }

  HostResult ReadScanline(std::uint8_t* grey) {
    if (TIFFReadScanline(tiff_, line_.data(), static_cast<std::uint32_t>(next_), 0) != 1) {
      return messages_.Failure(STATUS_CORRUPT, "a TIFF row cannot be read");
    }
    ++next_;
    const std::uint8_t* in = line_.data();
    if (form_ == ScanForm::kRgb && rgb_) {
      std::copy(in, in + 3 * static_cast<std::size_t>(width_), grey);
      return HostResult::Success();
    }
    if (form_ == ScanForm::kRgb) {
      for (std::int32_t x = 0; x < width_; ++x, in += 3) grey[x] = Luma(in[0], in[1], in[2]);
      return HostResult::Success();
    }
    const unsigned mask = (1u << bits_) - 1u;
    for (std::int32_t x = 0; x < width_; ++x) {
      const std::uint64_t bit = static_cast<std::uint64_t>(x) * bits_;
      const unsigned shift = 8u - bits_ - static_cast<unsigned>(bit % 8);
      grey[x] = greys_[(in[bit / 8] >> shift) & mask];
    }
    return HostResult::Success();
  }

  // Bands of whole strips or rows of tiles, within kMaxTiffBandBytes of RGBA.
  HostResult SetUpBands() {
    char why[1024] = "";
    if (!TIFFRGBAImageOK(tiff_, why) || !TIFFRGBAImageBegin(&image_, tiff_, 0, why)) {
      return HostResult::Failure(STATUS_UNSUPPORTED, std::string("libtiff: ") + why);
    }
    started_ = true;
    image_.req_orientation = ORIENTATION_TOPLEFT;
    const auto height = static_cast<std::uint32_t>(height_);
    std::uint32_t unitRows = height;
    if (TIFFIsTiled(tiff_)) {
      if (TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &unitRows) != 1 || unitRows == 0) {
        return HostResult::Failure(STATUS_CORRUPT, "a tiled TIFF without its tile length");
      }
    } else {
      TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &unitRows);
    }
    bandRows_ = std::clamp<std::uint32_t>(unitRows, 1, height);
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_ORIENTATION, &orientation);
    bottomUp_ = orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT ||
                orientation == ORIENTATION_RIGHTBOT || orientation == ORIENTATION_LEFTBOT;
    // libtiff multiplies unassociated colour samples by alpha, but hands grey samples with
    // alpha as the file holds them.
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK, extraCount = 0;
    std::uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    const bool associated =
        extraCount > 0 && extra != nullptr && extra[0] == EXTRASAMPLE_ASSOCALPHA;
    premultiplied_ = associated || (photometric != PHOTOMETRIC_MINISBLACK &&
                                    photometric != PHOTOMETRIC_MINISWHITE);
    return HostResult::Success();
  }

  // Decodes the band holding row next_: the picture's rows [top, top + rows). A picture
  // stored bottom up starts with the file's last, possibly partial, band, which libtiff
  // flips as it reads it. The band's memory is checked and allocated with the first band,
  // after the caller has checked the size.
  HostResult ReadBand() {
    if (deadline_.Passed()) return deadline_.Failure();
    if (raster_.empty()) {
      const std::uint64_t rasterRow = 4ull * static_cast<std::uint64_t>(width_);
      if (bandRows_ > kMaxTiffBandBytes / rasterRow) {
        return HostResult::Because(REASON_TIFF_BAND_LIMIT, {std::to_string(kMaxTiffBandBytes)});
      }
      raster_.resize(static_cast<std::size_t>(bandRows_) * static_cast<std::size_t>(width_));
    }
    const auto height = static_cast<std::uint32_t>(height_);
    const auto top = static_cast<std::uint32_t>(next_);
    const std::uint32_t firstRows =
        bottomUp_ && height % bandRows_ != 0 ? height % bandRows_ : bandRows_;
    const std::uint32_t rows = std::min(top == 0 ? firstRows : bandRows_, height - top);
    image_.row_offset = static_cast<int>(bottomUp_ ? height - top - rows : top);
    image_.col_offset = 0;
    if (!TIFFRGBAImageGet(&image_, raster_.data(), static_cast<std::uint32_t>(width_), rows)) {
      return messages_.Failure(STATUS_CORRUPT, "a TIFF row cannot be read");
    }
    bandTop_ = next_;
    bandEnd_ = next_ + static_cast<std::int32_t>(rows);
    return HostResult::Success();
  }

  HostResult ReadBandRow(std::uint8_t* grey) {
    if (next_ >= bandEnd_) {
      HostResult r = ReadBand();
      if (!r.ok()) return r;
    }
    const std::uint32_t* rgba = raster_.data() + static_cast<std::size_t>(next_ - bandTop_) *
                                                     static_cast<std::size_t>(width_);
    ++next_;
    if (rgb_) {
      for (std::int32_t x = 0; x < width_; ++x, grey += 3) {
        const std::uint32_t p = rgba[x];
        const unsigned a = TIFFGetA(p);
        const unsigned rgb[3] = {TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)};
        for (int c = 0; c < 3; ++c) grey[c] = OverWhite(rgb[c], a);
      }
      return HostResult::Success();
    }
    for (std::int32_t x = 0; x < width_; ++x) {
      const std::uint32_t p = rgba[x];
      const unsigned a = TIFFGetA(p);
      const unsigned luma =
          Luma(static_cast<std::uint8_t>(TIFFGetR(p)), static_cast<std::uint8_t>(TIFFGetG(p)),
               static_cast<std::uint8_t>(TIFFGetB(p)));
      grey[x] = OverWhite(luma, a);
    }
    return HostResult::Success();
  }

  // A sample over white: a multiplied one takes the white's part as it is.
  std::uint8_t OverWhite(unsigned sample, unsigned a) const {
    return premultiplied_
               ? static_cast<std::uint8_t>(std::min(255u, sample + 255u - a))
               : static_cast<std::uint8_t>((sample * a + 255u * (255u - a) + 127u) / 255u);
  }

  std::FILE* stream_;
  TIFF* tiff_ = nullptr;
  std::uint16_t bits_ = 8;
  ScanForm form_ = ScanForm::kNone;
  std::int32_t next_ = 0;
  tiff_stream::Messages messages_;
  // Scanline forms: one line of the file, and the grey of each sample value.
  std::vector<std::uint8_t> line_;
  std::vector<std::uint8_t> greys_;
  // The RGBA interface: its state, and the band decoded, picture rows [bandTop_, bandEnd_).
  TIFFRGBAImage image_{};
  bool started_ = false;
  bool bottomUp_ = false;
  bool premultiplied_ = false;  // the RGBA interface's colours come multiplied by alpha
  std::uint32_t bandRows_ = 0;
  std::vector<std::uint32_t> raster_;
  std::int32_t bandTop_ = 0;
  std::int32_t bandEnd_ = 0;
};

}  // namespace

HostResult OpenTiffSource(std::FILE* stream, std::unique_ptr<GreySource>* source, bool keepColour) {
  return ReadHeaderInto<TiffSource>(source, keepColour, stream);
}

}  // namespace host
