// TIFF output through libtiff, one TIFFWriteScanline per row: 8-bit grey, RGB or RGBA (with
// unassociated alpha), in strips, uncompressed or LZW or Deflate with the horizontal
// predictor. libtiff seeks back to write its directory, so the stream must be a file.
#include <tiffio.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "base/host_limits.h"
#include "base/write_failure.h"
#include "codecs/raster_writer.h"
#include "codecs/tiff_stream.h"

namespace host {
namespace {

// Rows of about this many bytes make one strip.
constexpr std::uint32_t kStripBytes = 64 * 1024;

// A value outside the enumerators falls through the switch to the last return and is written
// uncompressed.
std::uint16_t TiffCompressionTag(TiffCompression compression) {
  switch (compression) {
    case TiffCompression::kNone:
      return COMPRESSION_NONE;
    case TiffCompression::kLzw:
      return COMPRESSION_LZW;
    case TiffCompression::kDeflate:
      return COMPRESSION_ADOBE_DEFLATE;
  }
  return COMPRESSION_NONE;
}

// Calls go Begin, then WriteRow once per row from the top, then End. A null tiff_ means not begun
// or already ended, and both WriteRow and End refuse it.
class TiffWriter final : public RasterWriter {
 public:
  TiffWriter(std::FILE* stream, TiffCompression compression)
      : stream_(stream), compression_(compression) {}
  // Releases a TIFF that End never finished. The stream stays open, since KeepOpen is its close
  // procedure.
  ~TiffWriter() override {
    if (tiff_ != nullptr) TIFFCleanup(tiff_);
  }

  HostResult Begin(const RasterGeometry& geometry) override {
    // Must come before the arithmetic below: a width of 0 would make rowBytes 0 and the strip
    // division a division by zero.
    if (geometry.width <= 0 || geometry.height <= 0 || geometry.width > kMaxImageWidth ||
        geometry.height > kMaxImageHeight) {
      return HostResult::Failure(STATUS_INVALID_PARAMETER, "bad TIFF geometry");
    }
    // "w8": BigTIFF when the image may pass 4 GiB, classic TIFF otherwise.
    const std::uint64_t bytes = static_cast<std::uint64_t>(geometry.width) *
                                static_cast<std::uint64_t>(geometry.height) *
                                static_cast<std::uint64_t>(geometry.layout);
    // The switch comes at 2 GiB of raw samples, half the classic limit, which leaves room for data
    // that compression enlarges. An RGB image of 30000 x 30000 has 2,700,000,000 bytes and gets
    // "w8"; the same size in grey has 900,000,000 and gets "w".
    const char* mode = bytes >= (std::uint64_t{1} << 31) ? "w8" : "w";
    tiff_ = tiff_stream::Open(stream_, mode, &messages_);
    if (tiff_ == nullptr) return Failed("cannot start the TIFF");
    const auto samples = static_cast<std::uint16_t>(geometry.layout);
    const std::uint32_t rowBytes = static_cast<std::uint32_t>(geometry.width) * samples;
    // A strip needs at least one row, so rows of 64 KiB or more get one each. 1000 RGB pixels make
    // 3000 bytes, and 65536 / 3000 gives 21 rows.
    const std::uint32_t rowsPerStrip = rowBytes >= kStripBytes ? 1 : kStripBytes / rowBytes;
    bool set =
        TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(geometry.width)) &&
        TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(geometry.height)) &&
        TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, 8) &&
        TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, samples) &&
        TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
        TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC,
                     samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB) &&
        TIFFSetField(tiff_, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
        TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) &&
        TIFFSetField(tiff_, TIFFTAG_COMPRESSION, TiffCompressionTag(compression_));
    // libtiff knows the predictor tag only once the LZW or Deflate codec is chosen, so it follows
    // the compression tag and is left out for uncompressed output.
    if (set && compression_ != TiffCompression::kNone) {
      set = TIFFSetField(tiff_, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    }
    // Photometric RGB accounts for three samples; this tag declares the fourth as alpha not
    // multiplied into the colours.
    if (set && geometry.layout == PixelLayout::kRgba8) {
      const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
      set = TIFFSetField(tiff_, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (!set) return Failed("cannot describe the TIFF");
    return HostResult::Success();
  }

  HostResult WriteRow(const std::uint8_t* pixels) override {
    if (tiff_ == nullptr) return HostResult::Failure(STATUS_INVALID_PARAMETER, "TIFF not begun");
    errno = 0;  // a write the system refuses inside libtiff says why in Failed()
    if (TIFFWriteScanline(tiff_, const_cast<std::uint8_t*>(pixels), row_++, 0) != 1) {
      return Failed("writing a TIFF row failed");
    }
    return HostResult::Success();
  }

  HostResult End() override {
    if (tiff_ == nullptr) return HostResult::Failure(STATUS_INVALID_PARAMETER, "TIFF not begun");
    errno = 0;
    // Flushed separately because TIFFCleanup returns nothing and could not report a failed write.
    const bool flushed = TIFFFlush(tiff_) == 1;
    TIFFCleanup(tiff_);
    // Keeps the destructor from releasing the handle a second time.
    tiff_ = nullptr;
    if (!flushed) return Failed("writing the TIFF failed");
    errno = 0;
    // libtiff's writes may still sit in stdio's buffer, so only this flush shows whether the
    // system took them.
    if (std::fflush(stream_) != 0 || std::ferror(stream_)) {
      return StreamWriteFailure(stream_, errno, "writing the TIFF failed");
    }
    return HostResult::Success();
  }

 private:
  // Saves errno first, as building the message may change it. A stream error is reported with the
  // system's reason, anything else with libtiff's last message.
  HostResult Failed(const char* what) const {
    const int error = errno;
    const HostResult failed = messages_.Failure(STATUS_FILE_WRITE, what);
    return std::ferror(stream_) ? StreamWriteFailure(stream_, error, failed.message) : failed;
  }

  std::FILE* stream_;
  TiffCompression compression_;
  TIFF* tiff_ = nullptr;
  std::uint32_t row_ = 0;
  // libtiff holds a pointer to this while tiff_ is open, so it must not move.
  tiff_stream::Messages messages_;
};

}  // namespace

std::unique_ptr<RasterWriter> MakeTiffWriter(std::FILE* stream, TiffCompression compression) {
  return std::make_unique<TiffWriter>(stream, compression);
}

}  // namespace host
