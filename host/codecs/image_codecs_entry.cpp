// The entry of the image module: its table of writers, the PNG reader and library versions.
#include <png.h>
#include <tiffio.h>

#include <cstdio>
// jpeglib.h needs FILE declared first.
#include <jpeglib.h>

#include "codecs/grey_source.h"
#include "codecs/image_codecs.h"

namespace host {
namespace {

#define RUDUZU_TEXT_OF(x) #x
#define RUDUZU_TEXT(x) RUDUZU_TEXT_OF(x)
#ifdef LIBJPEG_TURBO_VERSION
constexpr const char* kJpegVersion = RUDUZU_TEXT(LIBJPEG_TURBO_VERSION);
#else
constexpr const char* kJpegVersion = "(version unknown)";
#endif

// "4.5.0" out of libtiff's "LIBTIFF, Version 4.5.0\n...".
std::string TiffVersion() {
  std::string text = TIFFGetVersion();
  const std::size_t at = text.find("Version ");
  if (at == std::string::npos) return text.substr(0, text.find('\n'));
  text = text.substr(at + 8);
  return text.substr(0, text.find_first_of(" \n"));
}

std::string LibraryVersions() {
  return std::string("libpng ") + png_get_libpng_ver(nullptr) + "\nlibtiff " + TiffVersion() +
         "\nlibjpeg-turbo " + kJpegVersion + "\n";
}

std::unique_ptr<RasterWriter> MakeLevelPngWriter(std::FILE* stream, std::int32_t level) {
  return MakePngWriter(stream, level);
}

constexpr ImageCodecs kCodecs = {&MakeLevelPngWriter, &MakeJpegWriter, &MakeTiffWriter,
                                 &OpenPngSource,      &OpenJpegSource, &OpenTiffSource,
                                 &LibraryVersions};

}  // namespace
}  // namespace host

extern "C" __attribute__((visibility("default"))) const host::ImageCodecs* RuduzuImageCodecs() {
  return &host::kCodecs;
}
