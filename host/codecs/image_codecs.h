// The host's image writers and readers that need libpng, libjpeg-turbo, libtiff and ISA-L
// live in a module of their own (ruduzu_images.so, next to the kernel), loaded on first use:
// a command that reads and writes no such image (info, or a load to PGM) starts without
// those libraries.
#ifndef RUDUZU_IMAGE_CODECS_H
#define RUDUZU_IMAGE_CODECS_H

#include <cstdio>
#include <memory>
#include <string>

#include "base/host_result.h"
#include "codecs/raster_format.h"
#include "codecs/raster_writer.h"

namespace host {

class GreySource;  // grey_source.h: what the readers open

// The module's table: the writers and the PNG reader of raster_writer.h and grey_source.h,
// and the versions of the libraries it runs.
struct ImageCodecs {
  std::unique_ptr<RasterWriter> (*makePngWriter)(std::FILE* stream, std::int32_t level);
  std::unique_ptr<RasterWriter> (*makeJpegWriter)(std::FILE* stream, int quality);
  std::unique_ptr<RasterWriter> (*makeTiffWriter)(std::FILE* stream, TiffCompression compression);
  HostResult (*openPngSource)(std::FILE* stream, std::unique_ptr<GreySource>* source,
                              bool keepColour);
  HostResult (*openJpegSource)(std::FILE* stream, std::unique_ptr<GreySource>* source,
                               bool keepColour);
  HostResult (*openTiffSource)(std::FILE* stream, std::unique_ptr<GreySource>* source,
                               bool keepColour);
  // "libpng 1.6.39\nlibtiff 4.5.0\nlibjpeg-turbo 2.1.5\n" and so on, one library a line.
  std::string (*libraryVersions)();
};

// The module's file name, and the name of its one entry: extern "C" const ImageCodecs* ().
inline constexpr const char* kImageCodecsFileName = "ruduzu_images.so";
inline constexpr const char* kImageCodecsEntry = "RuduzuImageCodecs";

// The process's table, loaded on first use (thread-safe) from the folders of ModuleFolders();
// it stays loaded until the process ends. On failure the result says why (every later call
// answers the same) and *codecs is null.
HostResult GetImageCodecs(const ImageCodecs** codecs);

}  // namespace host

#endif  // RUDUZU_IMAGE_CODECS_H
