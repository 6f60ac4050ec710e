// Netpbm input, P1 to P6: header numbers with comments between them, plain (ASCII) and raw
// rasters, any maxval up to 65535 scaled to 8 bits. Raw 8-bit grey and colour rows skip the
// per-sample checks and scaling, which cannot change them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/host_limits.h"
#include "codecs/grey_source.h"
#include "codecs/row_converter.h"
#include "internal/job_thread.h"

namespace host {
namespace {

constexpr std::int32_t kEightBitMaxval = 255;
// Raw rasters are read in blocks of this size; from this many raster bytes on, the next block
// is read on a thread of the reader's own while the last is converted.
constexpr std::size_t kRasterBlockBytes = std::size_t{1} << 20;
constexpr std::uint64_t kReadAheadRasterBytes = std::uint64_t{4} << 20;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

class NetpbmSource final : public GreySource {
 public:
  NetpbmSource(std::FILE* stream, int kind) : stream_(stream), kind_(kind) {}

  HostResult ReadHeader() {
    if (kind_ < 1 || kind_ > 6) return Corrupt("not a netpbm image");
    HostResult r = ReadNumber(&width_, "width");
    if (r.ok()) r = ReadNumber(&height_, "height");
    maxval_ = 1;
    if (r.ok() && kind_ != 1 && kind_ != 4) r = ReadNumber(&maxval_, "maxval");
    if (!r.ok()) return r;
    if (width_ < 1 || width_ > kMaxImageWidth || height_ < 1 || height_ > kMaxImageHeight) {
      return HostResult::Failure(STATUS_LIMIT_EXCEEDED, "image size " + std::to_string(width_) +
                                                            " x " + std::to_string(height_) +
                                                            " is outside 1 x 1 to " +
                                                            std::to_string(kMaxImageWidth) + " x " +
                                                            std::to_string(kMaxImageHeight));
    }
    if (maxval_ < 1 || maxval_ > kMaxNetpbmMaxval) {
      return Corrupt("maxval " + std::to_string(maxval_) + " is outside 1 to 65535");
    }
    // Exactly one white-space byte separates the header from a raw raster.
    if (kind_ >= 4 && !IsSpace(std::getc(stream_.get()))) return Corrupt("bad header end");
    precisionReduced_ = maxval_ > kEightBitMaxval;
    colour_ = kind_ == 3 || kind_ == 6;
    rgb_ = colour_ && keepColour_;
    const std::size_t samples = kind_ == 3 || kind_ == 6 ? 3 : 1;
    if (kind_ >= 4) block_.resize(kRasterBlockBytes);
    const std::size_t sampleBytes = maxval_ > kEightBitMaxval ? 2 : 1;
    const std::size_t rowBytes = kind_ == 4
                                     ? (static_cast<std::size_t>(width_) + 7) / 8
                                     : static_cast<std::size_t>(width_) * samples * sampleBytes;
    if (kind_ >= 4 && static_cast<std::uint64_t>(rowBytes) * static_cast<std::uint64_t>(height_) >=
                          kReadAheadRasterBytes) {
      next_.resize(kRasterBlockBytes);
      readAhead_ = true;
    }
    if (kind_ == 5 && maxval_ == kEightBitMaxval) return HostResult::Success();  // read in place
    rawRow_.resize(rowBytes);
    return HostResult::Success();
  }

  HostResult ReadRow(std::uint8_t* grey) override {
    if (row_ >= height_) return Corrupt("read past the last row");
    HostResult r = kind_ >= 4 ? ReadRawRow(grey) : ReadPlainRow(grey);
    if (r.ok()) ++row_;
    return r;
  }

 private:
  static bool IsSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }
  HostResult Corrupt(const std::string& what) const {
    return HostResult::Failure(STATUS_CORRUPT, "netpbm: " + what);
  }
  HostResult Truncated() const {
    return Corrupt("the data ends in row " + std::to_string(row_ + 1) + " of " +
                   std::to_string(height_));
  }

  // Skips white space and comments ("#" to the end of the line); the next byte, or EOF.
  int SkipSpaceAndComments() {
    int c = std::getc(stream_.get());
    while (true) {
      if (IsSpace(c)) {
        c = std::getc(stream_.get());
      } else if (c == '#') {
        int skipped = 0;
        do {
          c = std::getc(stream_.get());
        } while (c != EOF && c != '\n' && c != '\r' && ++skipped < kMaxCommentBytes);
        if (skipped >= kMaxCommentBytes) return EOF;
      } else {
        return c;
      }
    }
  }

  HostResult ReadNumber(std::int32_t* value, const char* what) {
    int c = SkipSpaceAndComments();
    if (c < '0' || c > '9') return Corrupt(std::string("no ") + what);
    std::int64_t number = 0;
    int digits = 0;
    while (c >= '0' && c <= '9') {
      if (++digits > kMaxHeaderDigits) return Corrupt(std::string(what) + " too long");
      number = number * 10 + (c - '0');
      c = std::getc(stream_.get());
    }
    // The byte after the number: white space (kept for the raster check) or a comment.
    if (c == '#') {
      std::ungetc(c, stream_.get());
    } else if (c != EOF && !IsSpace(c)) {
      return Corrupt(std::string("bad ") + what);
    } else if (c != EOF) {
      std::ungetc(c, stream_.get());
    }
    *value = static_cast<std::int32_t>(number);
    return HostResult::Success();
  }

  // Fills `out` with the next `count` bytes of a raw raster, through block_ (a block a system
  // call); false when the file ends first.
  bool ReadRaster(std::uint8_t* out, std::size_t count) {
    while (count > 0) {
      if (blockUsed_ == blockFilled_) {
        if (!readAhead_ && count >= block_.size()) {
          return std::fread(out, 1, count, stream_.get()) == count;
        }
        if (!NextBlock()) return false;
      }
      const std::size_t take = std::min(count, blockFilled_ - blockUsed_);
      std::memcpy(out, block_.data() + blockUsed_, take);
      blockUsed_ += take;
      out += take;
      count -= take;
    }
    return true;
  }

  // The next block of the raster into block_, read ahead where the raster is large; false
  // at the end of the file.
  bool NextBlock() {
    if (ahead_.InFlight()) {
      blockFilled_ = static_cast<std::size_t>(ahead_.Wait());
      block_.swap(next_);
    } else {
      blockFilled_ = std::fread(block_.data(), 1, block_.size(), stream_.get());
    }
    blockUsed_ = 0;
    if (blockFilled_ == 0) return false;
    if (readAhead_ && blockFilled_ == block_.size()) {
      const auto read = [this] {
        return static_cast<std::int64_t>(std::fread(next_.data(), 1, next_.size(), stream_.get()));
      };
      if (!ahead_.Start(read)) readAhead_ = false;  // no thread: read here from now on
    }
    return true;
  }

  // Pixel x of a colour row: its three samples when colour is kept, else its luma.
  void PutColour(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t* row,
                 std::size_t x) const {
    if (rgb_) {
      row[3 * x] = r, row[3 * x + 1] = g, row[3 * x + 2] = b;
    } else {
      row[x] = Luma(r, g, b);
    }
  }

  std::uint8_t Scale(std::uint32_t sample) const {
    if (maxval_ == kEightBitMaxval) return static_cast<std::uint8_t>(sample);
    const std::uint32_t m = static_cast<std::uint32_t>(maxval_);
    return static_cast<std::uint8_t>((sample * 255u + m / 2) / m);
  }

  HostResult ReadRawRow(std::uint8_t* grey) {
    const std::size_t width = static_cast<std::size_t>(width_);
    // 8-bit grey: the file's bytes are the row (no sample can exceed a maxval of 255).
    if (kind_ == 5 && maxval_ == kEightBitMaxval) {
      return ReadRaster(grey, width) ? HostResult::Success() : Truncated();
    }
    // 8-bit colour kept as it is: the file's bytes are the row too.
    if (kind_ == 6 && maxval_ == kEightBitMaxval && rgb_) {
      return ReadRaster(grey, 3 * width) ? HostResult::Success() : Truncated();
    }
    if (!ReadRaster(rawRow_.data(), rawRow_.size())) return Truncated();
    if (kind_ == 6 && maxval_ == kEightBitMaxval) {
      const std::uint8_t* in = rawRow_.data();
      for (std::size_t x = 0; x < width; ++x, in += 3) grey[x] = TableLuma(in[0], in[1], in[2]);
      return HostResult::Success();
    }
    if (kind_ == 4) {
      for (std::size_t x = 0; x < width; ++x) {
        grey[x] = (rawRow_[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
      }
      return HostResult::Success();
    }
    const bool wide = maxval_ > kEightBitMaxval;
    const std::uint8_t* in = rawRow_.data();
    const auto next = [&]() -> std::uint32_t {
      const std::uint32_t v = wide ? (static_cast<std::uint32_t>(in[0]) << 8) | in[1] : in[0];
      in += wide ? 2 : 1;
      return v;
    };
    const std::uint32_t limit = static_cast<std::uint32_t>(maxval_);
    for (std::size_t x = 0; x < width; ++x) {
      if (kind_ == 5) {
        const std::uint32_t v = next();
        if (v > limit) return Corrupt("sample above maxval");
        grey[x] = Scale(v);
      } else {
        const std::uint32_t r = next(), g = next(), b = next();
        if (r > limit || g > limit || b > limit) return Corrupt("sample above maxval");
        PutColour(Scale(r), Scale(g), Scale(b), grey, x);
      }
    }
    return HostResult::Success();
  }

  HostResult ReadPlainSample(std::uint32_t* sample) {
    int c = SkipSpaceAndComments();
    if (c == EOF) return Truncated();
    if (kind_ == 1) {  // one digit a pixel, blanks optional
      if (c != '0' && c != '1') return Corrupt("bad bit");
      *sample = static_cast<std::uint32_t>(c - '0');
      return HostResult::Success();
    }
    if (c < '0' || c > '9') return Corrupt("bad sample");
    std::uint32_t v = 0;
    int digits = 0;
    while (c >= '0' && c <= '9') {
      if (++digits > kMaxHeaderDigits) return Corrupt("sample too long");
      v = v * 10 + static_cast<std::uint32_t>(c - '0');
      c = std::getc(stream_.get());
    }
    if (c != EOF) std::ungetc(c, stream_.get());
    if (v > static_cast<std::uint32_t>(maxval_)) return Corrupt("sample above maxval");
    *sample = v;
    return HostResult::Success();
  }

  HostResult ReadPlainRow(std::uint8_t* grey) {
    for (std::int32_t x = 0; x < width_; ++x) {
      std::uint32_t s[3] = {};
      const int count = kind_ == 3 ? 3 : 1;
      for (int k = 0; k < count; ++k) {
        HostResult r = ReadPlainSample(&s[k]);
        if (!r.ok()) return r;
      }
      if (kind_ == 1) {
        grey[x] = s[0] ? 0 : 255;
      } else if (kind_ == 2) {
        grey[x] = Scale(s[0]);
      } else {
        PutColour(Scale(s[0]), Scale(s[1]), Scale(s[2]), grey, static_cast<std::size_t>(x));
      }
    }
    return HostResult::Success();
  }

  std::unique_ptr<std::FILE, FileCloser> stream_;
  int kind_;
  std::int32_t maxval_ = kEightBitMaxval;
  std::int32_t row_ = 0;
  std::vector<std::uint8_t> rawRow_;
  std::vector<std::uint8_t> block_;
  std::size_t blockUsed_ = 0;
  std::size_t blockFilled_ = 0;
  bool readAhead_ = false;
  std::vector<std::uint8_t> next_;  // the block being read ahead
  zazuze::JobThread ahead_;         // destroyed first, waiting for its read
};

}  // namespace

HostResult OpenNetpbmSource(std::FILE* stream, int kind, std::unique_ptr<GreySource>* source,
                            bool keepColour) {
  return ReadHeaderInto<NetpbmSource>(source, keepColour, stream, kind);
}

}  // namespace host
