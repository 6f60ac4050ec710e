// The binary EPS writer: the preview's TIFF made first in a temporary file, so that both
// sections' lengths are known when the header is written.
#include "codecs/binary_eps_writer.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/write_failure.h"
#include "binary_eps_header.h"
#include "codecs/image_codecs.h"

namespace host {
namespace {

// Closing a stream from tmpfile also deletes its file, so every return from WriteBinaryEps cleans
// up the preview.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The length of a stream that can seek, its position left at the start; -1 when unknown.
long LengthOf(std::FILE* stream) {
  if (std::fseek(stream, 0, SEEK_END) != 0) return -1;
  const long length = std::ftell(stream);
  // The rewind matters as much as the length, because Copy reads from the current position. A -1
  // from ftell passes through as the unknown length.
  return std::fseek(stream, 0, SEEK_SET) == 0 ? length : -1;
}

HostResult MakePreviewTiff(const PreviewScaler& preview, std::FILE* tiff) {
  const ImageCodecs* codecs = nullptr;
  HostResult r = GetImageCodecs(&codecs);
  if (!r.ok()) return r;
  const std::unique_ptr<RasterWriter> writer = codecs->makeTiffWriter(tiff, TiffCompression::kNone);
  const PixelLayout layout = preview.channels() == 3 ? PixelLayout::kRgb8 : PixelLayout::kGrey8;
  r = writer->Begin(RasterGeometry{preview.width(), preview.height(), layout});
  // Rows lie packed without padding, and the product is taken in std::size_t so that a wide
  // preview cannot overflow 32 bits. At 256 pixels and 3 channels a row is 768 bytes, and row 2
  // starts at byte 1536.
  const std::size_t rowBytes =
      static_cast<std::size_t>(preview.width()) * static_cast<std::size_t>(preview.channels());
  for (std::int32_t y = 0; r.ok() && y < preview.height(); ++y) {
    r = writer->WriteRow(preview.pixels().data() + static_cast<std::size_t>(y) * rowBytes);
  }
  // End is called only after every row went in; an earlier failure is returned unchanged.
  return r.ok() ? writer->End() : r;
}

// Copies `length` bytes of `from` (at its position) onto `to`.
HostResult Copy(std::FILE* from, long length, std::FILE* to) {
  std::vector<char> buffer(1 << 16);
  while (length > 0) {
    // The last block is cut to what remains: 150000 bytes go as 65536, 65536 and 18928.
    const std::size_t want = std::min<std::size_t>(buffer.size(), static_cast<std::size_t>(length));
    if (std::fread(buffer.data(), 1, want, from) != want) {
      return HostResult::Failure(STATUS_FILE_READ, "cannot read the EPS back");
    }
    // Cleared first, so that a short write that sets no errno is not blamed on an older error.
    errno = 0;
    if (std::fwrite(buffer.data(), 1, want, to) != want) {
      return StreamWriteFailure(to, errno, "cannot write the EPS");
    }
    length -= static_cast<long>(want);
  }
  return HostResult::Success();
}

}  // namespace

// Everything that can fail without output is done first: the preview is encoded and both sections
// are measured before the first byte reaches `stream`. `text` must be able to seek; `stream` is
// only written forwards.
HostResult WriteBinaryEps(std::FILE* text, const PreviewScaler& preview, std::FILE* stream) {
  const std::unique_ptr<std::FILE, FileCloser> tiff(std::tmpfile());
  if (tiff == nullptr) {
    return SystemCreateFailure(errno, "cannot make the TIFF preview's temporary file");
  }
  HostResult r = MakePreviewTiff(preview, tiff.get());
  if (!r.ok()) return r;
  const long textLength = LengthOf(text), tiffLength = LengthOf(tiff.get());
  if (textLength < 0 || tiffLength < 0) {
    return HostResult::Failure(STATUS_FILE_READ, "cannot measure the EPS's sections");
  }
  // Every offset and length must fit the header's 32-bit words.
  const std::uint64_t total = static_cast<std::uint64_t>(formats::kBinaryHeaderBytes) +
                              static_cast<std::uint64_t>(textLength) +
                              static_cast<std::uint64_t>(tiffLength);
  // The sum is taken in 64 bits. Since it bounds each offset and length, the 32-bit casts below
  // lose nothing once this check has passed.
  if (total > 0xFFFFFFFFu) {
    return HostResult::Failure(STATUS_LIMIT_EXCEEDED,
                               "the EPS and its preview pass the 4 GiB a binary EPS file holds");
  }
  // The sections follow each other without gaps: with a 30-byte header and 1000 bytes of text, the
  // text is at offset 30 and the TIFF at 1030. The copies below must keep this order.
  formats::BinaryEpsHeader sections;
  sections.postScript = {static_cast<std::uint32_t>(formats::kBinaryHeaderBytes),
                         static_cast<std::uint32_t>(textLength)};
  sections.tiff = {sections.postScript.offset + sections.postScript.length,
                   static_cast<std::uint32_t>(tiffLength)};
  std::uint8_t header[formats::kBinaryHeaderBytes];
  formats::WriteBinaryEpsHeader(sections, header);
  errno = 0;
  if (std::fwrite(header, 1, sizeof header, stream) != sizeof header) {
    return StreamWriteFailure(stream, errno, "cannot write the EPS");
  }
  // LengthOf left both sources at their start, so each copy covers its whole section.
  r = Copy(text, textLength, stream);
  return r.ok() ? Copy(tiff.get(), tiffLength, stream) : r;
}

}  // namespace host
