// Fuzz target for the host's image readers (netpbm P1 to P6, PNG, JPEG and TIFF), the
// untrusted input of `ruduzu save`: arbitrary bytes are opened as an image and read row by row.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/grey_source.h"

namespace {

// Keeps the rows read of a hostile size bounded in the fuzzer's time.
constexpr std::int64_t kMaxFuzzPixels = std::int64_t{1} << 22;
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The reader for the input's magic on a stream over the rest of it, or null.
std::unique_ptr<host::GreySource> OpenReader(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<host::GreySource> source;
  const bool png =
      size > sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0;
  const bool netpbm = size > 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6';
  const bool jpeg = size > 2 && data[0] == 0xFF && data[1] == 0xD8;
  const bool tiff =
      size > 4 && (std::memcmp(data, "II*", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0);
  if (!png && !netpbm && !jpeg && !tiff) return nullptr;
  // JPEG and TIFF readers take the stream at its start, the others after their magic.
  const std::size_t skip = png ? sizeof kPngSignature : netpbm ? 2 : 0;
  std::FILE* stream =
      fmemopen(const_cast<std::uint8_t*>(data + skip), size - skip, "rb");  // owned by the reader
  if (stream == nullptr) return nullptr;
  const host::HostResult opened = png    ? host::OpenPngSource(stream, &source)
                                  : jpeg ? host::OpenJpegSource(stream, &source)
                                  : tiff ? host::OpenTiffSource(stream, &source)
                                         : host::OpenNetpbmSource(stream, data[1] - '0', &source);
  return opened.ok() ? std::move(source) : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<host::GreySource> source = OpenReader(data, size);
  if (source == nullptr || source->width() <= 0 ||
      static_cast<std::int64_t>(source->width()) * source->height() > kMaxFuzzPixels) {
    return 0;
  }
  std::vector<std::uint8_t> row(static_cast<std::size_t>(source->width()));
  for (std::int32_t y = 0; y < source->height(); ++y) {
    if (!source->ReadRow(row.data()).ok()) break;
  }
  return 0;
}
