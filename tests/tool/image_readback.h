// Reads the tool's JPEG and TIFF outputs back through libjpeg and libtiff themselves, so
// tests compare what those libraries see.
#ifndef RUDUZU_TESTS_IMAGE_READBACK_H
#define RUDUZU_TESTS_IMAGE_READBACK_H

#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
// jpeglib.h needs FILE declared first.
#include <jpeglib.h>

namespace testsupport {

// Rows are packed without padding, width * channels bytes each. Test width for success first: a
// TIFF that fails partway keeps its pixels and channels but has width 0.
struct DecodedImage {
  int width = 0;
  int height = 0;
  int channels = 0;  // 1 grey, 3 RGB, 4 RGBA
  std::vector<std::uint8_t> pixels;
  std::uint16_t compression = 0;  // TIFF only
};

// Empty image (width 0) when libtiff cannot read it.
inline DecodedImage ReadTiff(const std::string& path) {
  DecodedImage image;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (tiff == nullptr) return image;
  std::uint32_t w = 0, h = 0;
  std::uint16_t samples = 1, bits = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
  // The Defaulted calls supply the TIFF default when a tag is absent, where the plain call would
  // leave the variable untouched.
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &image.compression);
  // Other sample depths are not unpacked and come back with width 0.
  if (bits == 8) {
    // Widening the first factor makes the whole product std::size_t instead of 32-bit.
    image.pixels.resize(std::size_t{w} * h * samples);
    bool ok = true;
    for (std::uint32_t y = 0; y < h && ok; ++y) {
      ok = TIFFReadScanline(tiff, image.pixels.data() + std::size_t{y} * w * samples, y) == 1;
    }
    // The size is set only once every row has been read, as it doubles as the success mark.
    if (ok) image.width = static_cast<int>(w), image.height = static_cast<int>(h);
    image.channels = samples;
  }
  TIFFClose(tiff);
  return image;
}

// libjpeg's default error_exit ends the process, and a replacement must not return to the library;
// throwing the message code as an int leaves it and lands in ReadJpeg's handler.
struct JpegQuietErrors {
  jpeg_error_mgr manager{};
  static void Fail(j_common_ptr codec) { throw codec->err->msg_code; }
};

// Empty image (width 0) when libjpeg cannot read it.
inline DecodedImage ReadJpeg(const std::string& path) {
  DecodedImage image;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return image;
  jpeg_decompress_struct codec{};
  JpegQuietErrors errors;
  codec.err = jpeg_std_error(&errors.manager);
  // Must follow jpeg_std_error, which fills in the whole manager, error_exit included.
  errors.manager.error_exit = &JpegQuietErrors::Fail;
  try {
    jpeg_create_decompress(&codec);
    jpeg_stdio_src(&codec, file);
    jpeg_read_header(&codec, TRUE);
    jpeg_start_decompress(&codec);
    const int w = static_cast<int>(codec.output_width), h = static_cast<int>(codec.output_height);
    const int channels = codec.output_components;
    // The output dimensions are valid only after jpeg_start_decompress.
    image.pixels.resize(static_cast<std::size_t>(w) * h * channels);
    while (codec.output_scanline < codec.output_height) {
      // jpeg_read_scanlines advances output_scanline, so the target row is worked out anew each
      // time.
      JSAMPROW row = image.pixels.data() + std::size_t{codec.output_scanline} * w * channels;
      jpeg_read_scanlines(&codec, &row, 1);
    }
    jpeg_finish_decompress(&codec);
    image.width = w, image.height = h, image.channels = channels;
  } catch (int) {
    image = DecodedImage{};
  }
  // Success and failure both come through here, so the codec and the file are released either way.
  jpeg_destroy_decompress(&codec);
  std::fclose(file);
  return image;
}

}  // namespace testsupport

#endif  // RUDUZU_TESTS_IMAGE_READBACK_H
