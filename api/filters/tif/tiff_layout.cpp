// Reads a TIFF's geometry, decides the delivered row form and fills FileInfo.
#include "tiff_layout.h"

#include "tiff_limits.h"

namespace vuzari {
namespace {

// Owns the state of TIFFRGBAImageBegin, used here only for the decisions it makes.
struct RgbaProbe {
  TIFFRGBAImage image{};
  // Set only when TIFFRGBAImageBegin succeeded, so that the destructor releases nothing that was
  // not built.
  bool begun = false;
  ~RgbaProbe() {
    if (begun) TIFFRGBAImageEnd(&image);
  }
};

}  // namespace

// Checks run from cheap to costly: geometry, limits, codec, then libtiff's RGBA set-up. The layout
// is written only after all of these pass, but the row size is checked last, so on that refusal it
// is already filled in.
std::int32_t ReadLayout(TIFF* tiff, TiffLayout* layout) {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 ||
      TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) != 1 || width == 0 || height == 0) {
    return STATUS_CORRUPT;
  }
  // Each side is checked first and the product is taken in 64 bits. 65536 x 65536 is exactly 2^32
  // pixels and passes; one more row is refused.
  if (width > kMaxDimension || height > kMaxDimension ||
      static_cast<std::uint64_t>(width) * height > kMaxPixels) {
    return STATUS_LIMIT_EXCEEDED;
  }
  std::uint16_t bitsPerSample = 1;
  std::uint16_t samplesPerPixel = 1;
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);

  // The RGBA reader's own check does not ask whether the codec is built in.
  if (TIFFIsCODECConfigured(compression) != 1) return STATUS_UNSUPPORTED;
  // libtiff's RGBA calls write their reason into a buffer that must hold 1024 characters. The text
  // goes no further; only the status is returned.
  char message[1024] = {};
  if (TIFFRGBAImageOK(tiff, message) != 1) return STATUS_UNSUPPORTED;
  RgbaProbe probe;
  probe.begun = TIFFRGBAImageBegin(&probe.image, tiff, 1, message) == 1;
  if (!probe.begun) return STATUS_UNSUPPORTED;

  std::uint16_t extraSamples = 0;
  std::uint16_t* extraKinds = nullptr;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraSamples, &extraKinds);
  // libtiff's own choice of photometric and alpha, so that both readers agree with it.
  const std::uint16_t photometric = probe.image.photometric;
  const bool greyPhotometric =
      photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  // An extra-sample count that is not below the sample count is ignored, so the result cannot drop
  // to zero. Four samples with one extra leave 3 colour samples; grey with one extra leaves 1.
  const int colourSamples = samplesPerPixel - (extraSamples < samplesPerPixel ? extraSamples : 0);

  layout->width = width;
  layout->height = height;
  // This is the file's own depth, for display: a bilevel image has 1 here although its rows are
  // delivered with 8 bits per pixel.
  layout->fileBitsPerPixel = static_cast<std::int32_t>(bitsPerSample) * samplesPerPixel;
  layout->compression = compression;
  layout->alpha = probe.image.alpha != 0;
  layout->alphaPremultiplied = probe.image.alpha == EXTRASAMPLE_ASSOCALPHA;
  layout->greyPhotometric = greyPhotometric;
  // Grey with alpha has one colour sample too, but needs the 32-bit form to keep its alpha.
  layout->grey = greyPhotometric && colourSamples == 1 && !layout->alpha;
  layout->deliveredBitsPerPixel = layout->grey ? 8 : layout->alpha ? 32 : 24;
  // The size is without padding: 1000 pixels with alpha make 4000 bytes, and 1001 pixels of 24
  // bits make 3003.
  layout->rowBytes = static_cast<std::uint64_t>(width) * (layout->deliveredBitsPerPixel / 8);
  if (layout->rowBytes > kMaxRowBytes) return STATUS_LIMIT_EXCEEDED;
  return STATUS_SUCCESS;
}

// The depth is the file's and the image size is that of the delivered rows, so the two need not
// agree: a bilevel image of 1000 x 10 reports 1 bit per pixel and 10,000 bytes. The limits in
// ReadLayout make the narrowing casts exact.
void FillFileInfo(const TiffLayout& layout, FileInfo* info) {
  info->format = SIBLING_FORMAT_TIFF;
  info->width = static_cast<std::int32_t>(layout.width);
  info->height = static_cast<std::int32_t>(layout.height);
  info->bitsPerPixel = layout.fileBitsPerPixel;
  SetFileInfoImageSize(*info, layout.rowBytes * layout.height);
  const char* name = CompressionName(layout.compression);
  std::size_t i = 0;
  // The loop stops one short of the array so the closing zero fits. The names are plain ASCII, so
  // widening each character is enough.
  for (; name[i] != 0 && i + 1 < sizeof info->compression / sizeof info->compression[0]; ++i) {
    info->compression[i] = static_cast<char16_t>(name[i]);
  }
  info->compression[i] = 0;
}

// Returns a string literal in every case, never null, so callers can read it without a check and
// need not free it.
const char* CompressionName(std::uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
      return "None";
    case COMPRESSION_CCITTRLE:
      return "CCITT RLE";
    case COMPRESSION_CCITTFAX3:
      return "CCITT G3";
    case COMPRESSION_CCITTFAX4:
      return "CCITT G4";
    case COMPRESSION_LZW:
      return "LZW";
    case COMPRESSION_OJPEG:
      return "Old JPEG";
    case COMPRESSION_JPEG:
      return "JPEG";
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return "Deflate";
    case COMPRESSION_NEXT:
      return "NeXT";
    case COMPRESSION_CCITTRLEW:
      return "CCITT RLEW";
    case COMPRESSION_PACKBITS:
      return "PackBits";
    case COMPRESSION_THUNDERSCAN:
      return "ThunderScan";
    case COMPRESSION_JBIG:
      return "JBIG";
    case COMPRESSION_PIXARLOG:
      return "PixarLog";
    case COMPRESSION_SGILOG:
      return "SGILog";
    case COMPRESSION_SGILOG24:
      return "SGILog24";
    case COMPRESSION_LZMA:
      return "LZMA";
    case COMPRESSION_ZSTD:
      return "ZSTD";
    case COMPRESSION_WEBP:
      return "WebP";
    case COMPRESSION_JXL:
      return "JPEG XL";
    case COMPRESSION_LERC:
      return "LERC";
    default:
      return "Other";
  }
}

}  // namespace vuzari
