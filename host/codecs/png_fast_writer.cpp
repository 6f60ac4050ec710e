// PNG output made for speed: every row Sub-filtered and compressed by ISA-L's igzip (zlib
// wrapper, level 1), in chunks written here. The file is an ordinary PNG of one IHDR, IDAT
// chunks of at most kIdatBytes and IEND.
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/host_limits.h"
#include "base/write_failure.h"
#include "codecs/raster_writer.h"
#include "file_signatures.h"

namespace host {
namespace {

constexpr std::uint8_t kFilterSub = 1;
constexpr std::uint32_t kIgzipLevel = 1;
// Filtered rows are gathered up to this many bytes before each call of the compressor (a
// row longer than that goes alone), and compressed data leaves in IDAT chunks of this size.
constexpr std::size_t kPendingBytes = std::size_t{1} << 18;
constexpr std::size_t kIdatBytes = std::size_t{1} << 18;

// PNG's Sub filter of one row of `count` bytes, `step` bytes a pixel, 16 bytes at a time
// (GCC and Clang vectors: SSE2 on x86-64, NEON on ARM). The row and its filtered copy never
// overlap.
void SubFilter(const std::uint8_t* row, std::uint8_t* out, std::size_t count, std::size_t step) {
  using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
  std::size_t i = std::min(step, count);
  std::memcpy(out, row, i);
  for (; i + sizeof(Bytes16) <= count; i += sizeof(Bytes16)) {
    Bytes16 here, left;
    std::memcpy(&here, row + i, sizeof here);
    std::memcpy(&left, row + i - step, sizeof left);
    here -= left;
    std::memcpy(out + i, &here, sizeof here);
  }
  for (; i < count; ++i) out[i] = static_cast<std::uint8_t>(row[i] - row[i - step]);
}

void PutBigEndian(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

class FastPngWriter final : public RasterWriter {
 public:
  explicit FastPngWriter(std::FILE* stream) : stream_(stream) {}

  HostResult Begin(const RasterGeometry& geometry) override {
    if (geometry.width <= 0 || geometry.height <= 0 || geometry.width > kMaxImageWidth ||
        geometry.height > kMaxImageHeight) {
      return HostResult::Failure(STATUS_INVALID_PARAMETER, "bad PNG geometry");
    }
    std::uint8_t colourType = 0;  // grey
    if (geometry.layout == PixelLayout::kRgb8) colourType = 2;
    if (geometry.layout == PixelLayout::kRgba8) colourType = 6;
    pixelBytes_ = static_cast<std::size_t>(geometry.layout);
    rowBytes_ = static_cast<std::size_t>(geometry.width) * pixelBytes_;
    pending_.reserve(std::max(kPendingBytes, rowBytes_ + 1));
    idat_.resize(kIdatBytes);
    levelBuffer_.resize(ISAL_DEF_LVL1_DEFAULT);
    isal_deflate_init(&compressor_);
    compressor_.level = kIgzipLevel;
    compressor_.level_buf = levelBuffer_.data();
    compressor_.level_buf_size = static_cast<std::uint32_t>(levelBuffer_.size());
    compressor_.gzip_flag = IGZIP_ZLIB;
    compressor_.flush = NO_FLUSH;
    ResetOutput();

    std::array<std::uint8_t, 13> header{};
    PutBigEndian(header.data(), static_cast<std::uint32_t>(geometry.width));
    PutBigEndian(header.data() + 4, static_cast<std::uint32_t>(geometry.height));
    header[8] = 8;  // bits a sample
    header[9] = colourType;
    // compression, filter method and interlace: 0 each
    const auto& signature = formats::kPngSignature;
    errno = 0;
    if (std::fwrite(signature, 1, sizeof signature, stream_) != sizeof signature) {
      return WriteFailure();
    }
    return Chunk("IHDR", header.data(), header.size());
  }

  HostResult WriteRow(const std::uint8_t* pixels) override {
    if (rowBytes_ == 0) return HostResult::Failure(STATUS_INVALID_PARAMETER, "PNG not begun");
    if (!pending_.empty() && pending_.size() + rowBytes_ + 1 > kPendingBytes) {
      HostResult r = Compress(false);
      if (!r.ok()) return r;
    }
    const std::size_t start = pending_.size();
    pending_.resize(start + rowBytes_ + 1);
    std::uint8_t* out = pending_.data() + start;
    out[0] = kFilterSub;
    SubFilter(pixels, out + 1, rowBytes_, pixelBytes_);
    return HostResult::Success();
  }

  HostResult End() override {
    if (rowBytes_ == 0) return HostResult::Failure(STATUS_INVALID_PARAMETER, "PNG not begun");
    HostResult r = Compress(true);
    if (r.ok()) r = Chunk("IEND", nullptr, 0);
    errno = 0;
    if (r.ok() && (std::fflush(stream_) != 0 || std::ferror(stream_))) return WriteFailure();
    return r;
  }

 private:
  // What the system said of the write just refused (errno, cleared before it).
  HostResult WriteFailure() const {
    return StreamWriteFailure(stream_, errno, "writing the PNG failed");
  }

  void ResetOutput() {
    compressor_.next_out = idat_.data();
    compressor_.avail_out = static_cast<std::uint32_t>(idat_.size());
  }

  // Compresses the pending rows; with `last`, ends the stream. A full output buffer leaves
  // as an IDAT chunk, and at the end whatever is left.
  HostResult Compress(bool last) {
    isal_zstream& z = compressor_;
    z.next_in = pending_.data();
    z.avail_in = static_cast<std::uint32_t>(pending_.size());
    z.end_of_stream = last ? 1 : 0;
    while (true) {
      const std::uint32_t inBefore = z.avail_in;
      const std::uint32_t outBefore = z.avail_out;
      if (isal_deflate(&z) != COMP_OK) {
        return HostResult::Failure(STATUS_FILE_WRITE, "the PNG compressor failed");
      }
      const bool finished = last ? z.internal_state.state == ZSTATE_END : z.avail_in == 0;
      const std::size_t produced = idat_.size() - z.avail_out;
      if (produced > 0 && (z.avail_out == 0 || (finished && last))) {
        HostResult r = Chunk("IDAT", idat_.data(), produced);
        if (!r.ok()) return r;
        ResetOutput();
      }
      if (finished) break;
      if (z.avail_in == inBefore && z.avail_out == outBefore && z.avail_out > 0) {
        return HostResult::Failure(STATUS_FILE_WRITE, "the PNG compressor stopped");
      }
    }
    pending_.clear();
    return HostResult::Success();
  }

  HostResult Chunk(const char* type, const std::uint8_t* data, std::size_t size) {
    std::array<std::uint8_t, 8> head{};
    PutBigEndian(head.data(), static_cast<std::uint32_t>(size));
    std::memcpy(head.data() + 4, type, 4);
    std::uint32_t crc = crc32_gzip_refl(0, head.data() + 4, 4);
    if (size > 0) crc = crc32_gzip_refl(crc, data, size);
    std::array<std::uint8_t, 4> tail{};
    PutBigEndian(tail.data(), crc);
    errno = 0;
    if (std::fwrite(head.data(), 1, head.size(), stream_) != head.size() ||
        (size > 0 && std::fwrite(data, 1, size, stream_) != size) ||
        std::fwrite(tail.data(), 1, tail.size(), stream_) != tail.size()) {
      return WriteFailure();
    }
    return HostResult::Success();
  }

  std::FILE* stream_;
  std::size_t pixelBytes_ = 0;
  std::size_t rowBytes_ = 0;
  std::vector<std::uint8_t> pending_;  // filtered rows not yet compressed
  std::vector<std::uint8_t> idat_;     // compressed bytes not yet written
  std::vector<std::uint8_t> levelBuffer_;
  isal_zstream compressor_{};
};

}  // namespace

std::unique_ptr<RasterWriter> MakeFastPngWriter(std::FILE* stream) {
  return std::make_unique<FastPngWriter>(stream);
}

}  // namespace host
