// Reads the first page of a PPM ("P6", maxval 255) stream: the header, then whole rows.
#ifndef RUZIVO_RASTER_READER_H
#define RUZIVO_RASTER_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "renderer.h"

namespace ruzivo {

class RasterReader {
 public:
  explicit RasterReader(RasterStream* stream);

  // STATUS_SUCCESS with the size; STATUS_RENDER_FAILED for a stream that ends before a
  // header or holds a malformed one; STATUS_LIMIT_EXCEEDED beyond kMaxRasterSide or
  // kMaxRasterPixels; the stream's status otherwise.
  // A P6 header gives 3 channels (R, G, B); a P7 header of depth 4, maxval 255 and tuple type
  // RGB_TAG gives 4 (tag, R, G, B).
  std::int32_t ReadHeader(std::int32_t* width, std::int32_t* height, std::int32_t* channels);
  // Exactly count bytes, or STATUS_RENDER_FAILED when the stream ends first.
  std::int32_t ReadExact(std::uint8_t* buffer, std::size_t count);

 private:
  std::int32_t Fill();
  std::int32_t NextByte(std::uint8_t* byte);
  std::int32_t ReadNumber(std::int64_t* value);
  std::int32_t ReadWord(std::string* word);
  std::int32_t ReadPamHeader(std::int64_t* width, std::int64_t* height);

  RasterStream* stream_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::size_t headerBytes_ = 0;
};

}  // namespace ruzivo

#endif  // RUZIVO_RASTER_READER_H
