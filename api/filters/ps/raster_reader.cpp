// PPM parsing over the renderer's stream with one bounded buffer.
#include "raster_reader.h"

#include <cstring>

#include "host_status.h"
#include "page_limits.h"
#include "ruzivo_limits.h"

namespace ruzivo {
namespace {

// Turns the renderer's stream into a checked image size, then into raw pixel bytes. Header parsing
// takes single bytes from a buffer that Fill reloads, and ReadExact first drains what the header
// left there before it asks the stream for more. ReadHeader therefore runs once and first, on the
// same object: the buffer position is what links the two stages. A failing status from the stream
// is passed up unchanged.
bool IsSpace(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool IsDigit(std::uint8_t c) {
  return c >= '0' && c <= '9';
}

// Header numbers stop growing here: far beyond any accepted size, far below overflow.
constexpr std::int64_t kNumberCeiling = std::int64_t{1} << 40;

}  // namespace

RasterReader::RasterReader(RasterStream* stream) : stream_(stream), buffer_(kRasterReadBytes) {}

// Overwrites the buffer from its start, so it may be called only when begin_ == end_; otherwise
// unread bytes would be lost. On failure both indexes keep their values and the buffer still
// counts as empty.
std::int32_t RasterReader::Fill() {
  std::size_t got = 0;
  const std::int32_t status = stream_->Read(buffer_.data(), buffer_.size(), &got);
  if (status != STATUS_SUCCESS) return status;
  if (got == 0) return STATUS_RENDER_FAILED;  // the stream ended early
  begin_ = 0;
  end_ = got;
  return STATUS_SUCCESS;
}

std::int32_t RasterReader::NextByte(std::uint8_t* byte) {
  // The count runs over the whole header and is never reset. It is what ends an endless comment,
  // run of blanks or word: byte 4096 still passes, the next one fails.
  if (++headerBytes_ > kMaxRasterHeaderBytes) return STATUS_RENDER_FAILED;
  if (begin_ == end_) {
    const std::int32_t status = Fill();
    if (status != STATUS_SUCCESS) return status;
  }
  *byte = buffer_[begin_++];
  return STATUS_SUCCESS;
}

// Skips blanks and "#" comments, then reads decimal digits up to and including the one
// blank that ends them.
std::int32_t RasterReader::ReadNumber(std::int64_t* value) {
  std::uint8_t c = 0;
  std::int32_t status;
  for (;;) {
    if ((status = NextByte(&c)) != STATUS_SUCCESS) return status;
    if (c == '#') {
      while (c != '\n' && c != '\r') {
        if ((status = NextByte(&c)) != STATUS_SUCCESS) return status;
      }
    } else if (!IsSpace(c)) {
      break;
    }
  }
  // A sign is refused here too, so a parsed number is never negative.
  if (!IsDigit(c)) return STATUS_RENDER_FAILED;
  std::int64_t number = 0;
  while (IsDigit(c)) {
    // Past the ceiling, digits are still consumed but no longer added. The largest result is
    // 1099511627775 * 10 + 9, about 1.1e13, which fits easily in 64 bits.
    if (number < kNumberCeiling) number = number * 10 + (c - '0');
    if ((status = NextByte(&c)) != STATUS_SUCCESS) return status;
  }
  // Only one blank is taken, because pixels start right after the one behind maxval and a pixel
  // byte may itself look like a blank. "255#" is refused.
  if (!IsSpace(c)) return STATUS_RENDER_FAILED;
  *value = number;
  return STATUS_SUCCESS;
}

// A blank-separated word, up to and including the one blank that ends it.
std::int32_t RasterReader::ReadWord(std::string* word) {
  word->clear();
  std::uint8_t c = 0;
  std::int32_t status;
  do {
    if ((status = NextByte(&c)) != STATUS_SUCCESS) return status;
  } while (IsSpace(c));
  while (!IsSpace(c)) {
    word->push_back(static_cast<char>(c));
    if ((status = NextByte(&c)) != STATUS_SUCCESS) return status;
  }
  return STATUS_SUCCESS;
}

// The lines of a P7 header up to ENDHDR: only depth 4, maxval 255 and RGB_TAG are taken.
std::int32_t RasterReader::ReadPamHeader(std::int64_t* width, std::int64_t* height) {
  std::int64_t depth = 0, maxval = 0;
  bool tagged = false;
  std::string key, value;
  std::int32_t status;
  for (;;) {
    if ((status = ReadWord(&key)) != STATUS_SUCCESS) return status;
    if (key == "ENDHDR") break;
    // The conditional below selects the variable that receives the number. A repeated key keeps
    // its last number; an absent one stays 0 and is refused, depth and maxval here, width and
    // height in ReadHeader.
    if (key == "WIDTH" || key == "HEIGHT" || key == "DEPTH" || key == "MAXVAL") {
      std::int64_t number = 0;
      if ((status = ReadNumber(&number)) != STATUS_SUCCESS) return status;
      (key == "WIDTH"    ? *width
       : key == "HEIGHT" ? *height
       : key == "DEPTH"  ? depth
                         : maxval) = number;
    } else if (key == "TUPLTYPE") {
      if ((status = ReadWord(&value)) != STATUS_SUCCESS) return status;
      tagged = value == "RGB_TAG";
    } else if (key[0] == '#') {
      for (std::uint8_t c = 0; c != '\n';) {
        if ((status = NextByte(&c)) != STATUS_SUCCESS) return status;
      }
    } else {
      return STATUS_RENDER_FAILED;
    }
  }
  return depth == 4 && maxval == 255 && tagged ? STATUS_SUCCESS : STATUS_RENDER_FAILED;
}

std::int32_t RasterReader::ReadHeader(std::int32_t* width, std::int32_t* height,
                                      std::int32_t* channels) {
  std::uint8_t magic[2];
  std::int32_t status;
  for (std::uint8_t& m : magic) {
    if ((status = NextByte(&m)) != STATUS_SUCCESS) return status;
  }
  if (magic[0] != 'P' || (magic[1] != '6' && magic[1] != '7')) return STATUS_RENDER_FAILED;
  // maxval starts at 255 because ReadPamHeader checks its own, and the shared test below must then
  // pass for P7.
  std::int64_t w = 0, h = 0, maxval = 255;
  if (magic[1] == '7') {
    if ((status = ReadPamHeader(&w, &h)) != STATUS_SUCCESS) return status;
    *channels = 4;
  } else {
    if ((status = ReadNumber(&w)) != STATUS_SUCCESS) return status;
    if ((status = ReadNumber(&h)) != STATUS_SUCCESS) return status;
    if ((status = ReadNumber(&maxval)) != STATUS_SUCCESS) return status;
    *channels = 3;
  }
  if (w < 1 || h < 1 || maxval != 255) return STATUS_RENDER_FAILED;
  // The sides are tested before the product: two numbers near 1.1e13 would overflow 64 bits when
  // multiplied.
  if (w > postscript::kMaxRasterSide || h > postscript::kMaxRasterSide ||
      w * h > postscript::kMaxRasterPixels) {
    return STATUS_LIMIT_EXCEEDED;
  }
  *width = static_cast<std::int32_t>(w);
  *height = static_cast<std::int32_t>(h);
  return STATUS_SUCCESS;
}

std::int32_t RasterReader::ReadExact(std::uint8_t* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    if (begin_ == end_) {
      // Large remainders go straight into the caller's buffer.
      if (count - done >= buffer_.size()) {
        // Taken only when the buffer is empty, so bytes stay in order. A read may come up short,
        // hence the loop.
        std::size_t got = 0;
        const std::int32_t status = stream_->Read(buffer + done, count - done, &got);
        if (status != STATUS_SUCCESS) return status;
        if (got == 0) return STATUS_RENDER_FAILED;
        done += got;
        continue;
      }
      const std::int32_t status = Fill();
      if (status != STATUS_SUCCESS) return status;
    }
    // With "P6 2 1 255" and a newline, the header is 11 bytes. If Fill got 17, begin_ is 11 and
    // the 6 pixel bytes are copied without another read.
    const std::size_t take = std::min(end_ - begin_, count - done);
    std::memcpy(buffer + done, buffer_.data() + begin_, take);
    begin_ += take;
    done += take;
  }
  return STATUS_SUCCESS;
}

}  // namespace ruzivo
