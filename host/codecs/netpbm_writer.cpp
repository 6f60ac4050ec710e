// Raw netpbm output: P4 bits, P5 grey and P6 RGB, one maxval of 255. Rows are written in
// blocks, on the writer's own thread while the next block fills.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/host_limits.h"
#include "base/write_failure.h"
#include "codecs/block_writer.h"
#include "codecs/image_codecs.h"
#include "codecs/raster_writer.h"

namespace host {
namespace {

constexpr std::uint8_t kBlackThreshold = 128;  // PBM: grey below this is black (bit 1)

// Allocates the blocks of a fresh, empty regular file's whole image before it is written,
// without changing its size: writes into allocated blocks cost the page cache a third less
// than writes that each reserve their own (16 MB: 3.1 ms against 4.7 ms on ext4). Anything
// else (a pipe, a file with bytes in it, a system without the call) is written as it is.
void AllocateAhead(std::FILE* stream, std::uint64_t bytes) {
#if defined(__linux__)
  const int fd = ::fileno(stream);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0 ||
      std::ftell(stream) != 0) {
    return;
  }
  ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));  // a refusal changes nothing
#else
  (void)stream;
  (void)bytes;
#endif
}
// Rows are gathered into blocks of this size before they are written: a row of a wide image
// handed to the stream alone costs it two or three system calls. A full block is written
// while the load goes on (writing a file costs about a third of a load to PGM). 256 KiB
// writes land as fast as 1 MiB ones, and the two buffers cost a quarter of the page faults.
constexpr std::size_t kOutputBlockBytes = std::size_t{256} << 10;

class NetpbmWriter final : public RasterWriter {
 public:
  NetpbmWriter(RasterFormat format, std::FILE* stream)
      : format_(format), stream_(stream), blocks_(stream) {}

  HostResult Begin(const RasterGeometry& geometry) override {
    const PixelLayout wanted =
        format_ == RasterFormat::kPpm ? PixelLayout::kRgb8 : PixelLayout::kGrey8;
    if (geometry.layout != wanted || geometry.width <= 0 || geometry.height <= 0 ||
        geometry.width > kMaxImageWidth || geometry.height > kMaxImageHeight) {
      return HostResult::Failure(STATUS_INVALID_PARAMETER, "bad netpbm geometry");
    }
    geometry_ = geometry;
    block_.reserve(kOutputBlockBytes);
    // The header opens the first block, so that every block lands at a multiple of the block
    // size in the file: the page cache takes aligned writes in large folios.
    char header[64];
    int length = 0;
    switch (format_) {
      case RasterFormat::kPbm:
        length =
            std::snprintf(header, sizeof header, "P4\n%d %d\n", geometry.width, geometry.height);
        packed_.resize((static_cast<std::size_t>(geometry.width) + 7) / 8);
        break;
      case RasterFormat::kPgm:
        length = std::snprintf(header, sizeof header, "P5\n%d %d\n255\n", geometry.width,
                               geometry.height);
        break;
      default:
        length = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", geometry.width,
                               geometry.height);
        break;
    }
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof header) return WriteFailure(0);
    const std::uint64_t rowBytes = format_ == RasterFormat::kPbm
                                       ? packed_.size()
                                       : static_cast<std::uint64_t>(geometry.width) *
                                             static_cast<std::uint64_t>(geometry.layout);
    AllocateAhead(stream_, static_cast<std::uint64_t>(length) +
                               rowBytes * static_cast<std::uint64_t>(geometry.height));
    return Put(reinterpret_cast<const std::uint8_t*>(header), static_cast<std::size_t>(length));
  }

  HostResult WriteRow(const std::uint8_t* pixels) override {
    const std::size_t width = static_cast<std::size_t>(geometry_.width);
    if (format_ == RasterFormat::kPbm) {
      std::fill(packed_.begin(), packed_.end(), 0);
      for (std::size_t x = 0; x < width; ++x) {
        if (pixels[x] < kBlackThreshold)
          packed_[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
      }
      return Put(packed_.data(), packed_.size());
    }
    return Put(pixels, width * static_cast<std::size_t>(geometry_.layout));
  }

  HostResult End() override {
    if (!blocks_.HandOver(block_) || !blocks_.Settle()) return WriteFailure(blocks_.error());
    errno = 0;
    return std::fflush(stream_) == 0 && !std::ferror(stream_) ? HostResult::Success()
                                                              : WriteFailure(errno);
  }

 private:
  // Fills blocks of exactly kOutputBlockBytes (rows may straddle two), each handed to the
  // writer's thread when full.
  HostResult Put(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
      const std::size_t take = std::min(count, kOutputBlockBytes - block_.size());
      block_.insert(block_.end(), bytes, bytes + take);
      bytes += take;
      count -= take;
      if (block_.size() == kOutputBlockBytes) {
        if (!blocks_.HandOver(block_)) return WriteFailure(blocks_.error());
        if (block_.capacity() < kOutputBlockBytes) block_.reserve(kOutputBlockBytes);
      }
    }
    return HostResult::Success();
  }
  HostResult WriteFailure(int error) const {
    return StreamWriteFailure(stream_, error, "writing the image failed");
  }

  RasterFormat format_;
  std::FILE* stream_;
  RasterGeometry geometry_;
  std::vector<std::uint8_t> packed_;
  std::vector<std::uint8_t> block_;  // rows not yet handed to the stream
  BlockWriter blocks_;               // destroyed first: waits for the block in flight
};

// Stands for a writer whose module could not be loaded: every call answers why.
class FailedWriter final : public RasterWriter {
 public:
  explicit FailedWriter(HostResult why) : why_(std::move(why)) {}
  HostResult Begin(const RasterGeometry&) override { return why_; }
  HostResult WriteRow(const std::uint8_t*) override { return why_; }
  HostResult End() override { return why_; }

 private:
  HostResult why_;
};

}  // namespace

std::unique_ptr<RasterWriter> MakeRasterWriter(RasterFormat format, std::FILE* stream,
                                               const RasterOptions& options) {
  if (format == RasterFormat::kPng || format == RasterFormat::kJpeg ||
      format == RasterFormat::kTiff) {
    const ImageCodecs* codecs = nullptr;
    HostResult loaded = GetImageCodecs(&codecs);
    if (!loaded.ok()) return std::make_unique<FailedWriter>(std::move(loaded));
    if (format == RasterFormat::kJpeg) return codecs->makeJpegWriter(stream, options.jpegQuality);
    if (format == RasterFormat::kTiff) {
      return codecs->makeTiffWriter(stream, options.tiffCompression);
    }
    return codecs->makePngWriter(stream, std::clamp(options.pngLevel, 1, kMaxPngLevel));
  }
  return std::make_unique<NetpbmWriter>(format, stream);
}

}  // namespace host
