// PNG output: each row's filter chosen by PngRowFilter, the filtered rows compressed in
// pieces of about kPieceBytes on job threads (as many as the processors shared among the
// process's writers leave free, up to kMaxThreads: png_thread_share.h), the pieces joined
// in order into one zlib stream (png_deflate_piece.h) and written as IDAT chunks of at most
// kIdatBytes. At most one piece a thread and the one filling are held, so
// memory stays flat in the image's height. The file is an ordinary PNG: IHDR, IDATs, IEND.
#include <isa-l/crc.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/host_limits.h"
#include "base/write_failure.h"
#include "codecs/png_deflate_piece.h"
#include "codecs/png_row_filter.h"
#include "codecs/png_thread_share.h"
#include "codecs/raster_writer.h"
#include "file_signatures.h"
#include "internal/job_thread.h"

namespace host {
namespace {

constexpr std::size_t kPieceBytes = std::size_t{1} << 19;
// An image of at most this many bytes is one piece, compressed on the caller's thread: handing
// a piece of so small an image to another thread gains little and, on a busy machine, costs
// more than it gains, and each piece pays for its samples (png_deflate_piece.h).
constexpr std::size_t kOnePieceBytes = std::size_t{2} << 20;
constexpr std::size_t kIdatBytes = std::size_t{1} << 18;
constexpr unsigned kMaxThreads = 16;

void PutBigEndian(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

// Rows of the image, as they came, for one piece, each behind a byte for its filter type
// and filtered there in place: first the `leadRows` rows before the piece (the last of the
// piece before it), then its own. A lead row is filtered again here only to give the piece
// its dictionary (filters depend on a row and the one above alone, so it comes out as the
// piece before it wrote it), the first lead row only as the row above. The buffer, once
// sized for a whole piece, keeps its size as it passes from piece to piece.
struct Piece {
  RawBytes rows;
  std::size_t leadRows = 0;
  std::size_t ownRows = 0;
  bool last = false;
  bool filtered = false;  // the rows were filtered as they came, and `adler` built with them
  // The job's results: compressed bytes, the Adler-32 and length of the piece's own data.
  RawBytes packed;
  std::uint32_t adler = 1;
  std::size_t dataBytes = 0;
  bool ok = false;
};

class PngWriter final : public RasterWriter {
 public:
  PngWriter(std::FILE* stream, int level, std::size_t pieceBytes)
      : stream_(stream),
        level_(level),
        pieceBytes_(pieceBytes == 0 ? kPieceBytes : pieceBytes),
        ownPieceSize_(pieceBytes == 0) {}

  HostResult Begin(const RasterGeometry& geometry) override {
    if (geometry.width <= 0 || geometry.height <= 0 || geometry.width > kMaxImageWidth ||
        geometry.height > kMaxImageHeight) {
      return HostResult::Failure(STATUS_INVALID_PARAMETER, "bad PNG geometry");
    }
    std::uint8_t colourType = 0;  // grey
    if (geometry.layout == PixelLayout::kRgb8) colourType = 2;
    if (geometry.layout == PixelLayout::kRgba8) colourType = 6;
    const auto pixelBytes = static_cast<std::size_t>(geometry.layout);
    rowBytes_ = static_cast<std::size_t>(geometry.width) * pixelBytes;
    pixelBytes_ = pixelBytes;
    rowsPerPiece_ = std::max<std::size_t>(1, pieceBytes_ / rowBytes_);
    const auto height = static_cast<std::size_t>(geometry.height);
    if (ownPieceSize_ && height * (rowBytes_ + 1) <= kOnePieceBytes) rowsPerPiece_ = height;
    // Enough filtered rows before a piece to fill the window, and the one above them.
    contextRows_ = (kDeflateWindowBytes + rowBytes_) / (rowBytes_ + 1) + 1;
    pieceRowBytes_ = (contextRows_ + rowsPerPiece_) * (rowBytes_ + 1);
    // The last piece is compressed on the caller's thread; the others take job threads from
    // the process's share, or else are compressed there too, one at a time.
    const std::size_t pieces = (height + rowsPerPiece_ - 1) / rowsPerPiece_;
    // An image of one piece is filtered here row by row as the rows come, while each is
    // still in the processor's nearest cache, instead of on a second pass over the piece.
    if (pieces == 1) {
      arrivalFilter_.emplace(rowBytes_, pixelBytes_);
      above_.resize(rowBytes_);
    }
    share_.emplace(static_cast<unsigned>(std::min<std::size_t>(pieces - 1, kMaxThreads)));
    onThreads_ = share_->threads() > 0;
    threads_ = std::max(1u, share_->threads());
    slots_ = std::make_unique<Slot[]>(threads_);
    idat_.reserve(kIdatBytes);
    idat_.resize(2);
    ZlibHeader(level_, idat_.data());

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
    if (filling_.ownRows == rowsPerPiece_) {
      HostResult r = Dispatch(false);
      if (!r.ok()) return r;
    }
    Ready(filling_);
    const std::size_t held = filling_.leadRows + filling_.ownRows;
    std::uint8_t* const at = filling_.rows.data() + held * (rowBytes_ + 1);
    if (arrivalFilter_) {
      arrivalFilter_->Filter(pixels, held > 0 ? above_.data() : nullptr, at);
      filling_.adler = Adler32Continued(filling_.adler, at, rowBytes_ + 1);
      std::memcpy(above_.data(), pixels, rowBytes_);
    } else {
      std::memcpy(at + 1, pixels, rowBytes_);
    }
    ++filling_.ownRows;
    return HostResult::Success();
  }

  HostResult End() override {
    if (rowBytes_ == 0) return HostResult::Failure(STATUS_INVALID_PARAMETER, "PNG not begun");
    HostResult r = Dispatch(true);
    for (unsigned i = 0; i < threads_ && r.ok(); ++i) r = Emit(slots_[(next_ + i) % threads_]);
    if (!r.ok()) return r;
    std::uint8_t check[4];
    PutBigEndian(check, adler_);
    idat_.insert(idat_.end(), check, check + 4);
    r = Chunk("IDAT", idat_.data(), idat_.size());
    if (r.ok()) r = Chunk("IEND", nullptr, 0);
    errno = 0;
    if (r.ok() && (std::fflush(stream_) != 0 || std::ferror(stream_))) return WriteFailure();
    return r;
  }

 private:
  // A piece and the thread compressing it. The thread goes first when a slot ends, so that
  // its job never outlives the piece.
  struct Slot {
    Piece piece;
    bool pending = false;  // holds a piece not yet written
    zazuze::JobThread thread;
  };

  // What the system said of the write just refused (errno, cleared before it).
  HostResult WriteFailure() const {
    return StreamWriteFailure(stream_, errno, "writing the PNG failed");
  }

  // Makes the piece's buffer hold a whole piece's rows.
  void Ready(Piece& piece) const {
    if (piece.rows.size() < pieceRowBytes_) piece.rows.resize(pieceRowBytes_);
  }

  // Filters and compresses a piece (on a job thread, or here). The rows, unless filtered as
  // they came, are filtered in place from the bottom up, so that the row above each is still
  // as it came.
  void Compress(Piece& piece) const {
    const std::size_t stride = rowBytes_ + 1;
    std::uint8_t* const base = piece.rows.data();
    const std::size_t firstFiltered = piece.leadRows > 0 ? 1 : 0;
    if (!piece.filtered) {
      PngRowFilter filter(rowBytes_, pixelBytes_);
      for (std::size_t row = piece.leadRows + piece.ownRows; row-- > firstFiltered;) {
        std::uint8_t* const at = base + row * stride;
        filter.Filter(at + 1, row > 0 ? at + 1 - stride : nullptr, at);
      }
    }
    const std::size_t dataBytes = piece.ownRows * stride;
    const std::uint8_t* data = base + piece.leadRows * stride;
    const std::size_t dictionary =
        std::min(kDeflateWindowBytes, (piece.leadRows - firstFiltered) * stride);
    piece.dataBytes = dataBytes;
    if (!piece.filtered) piece.adler = Adler32(data, dataBytes);
    piece.ok = DeflatePiece(level_, data, dataBytes, dictionary, piece.last, &piece.packed);
  }

  // Hands the filling piece to the next slot (writing out that slot's last piece first) and
  // starts the next piece with the rows before it.
  HostResult Dispatch(bool last) {
    Slot& slot = slots_[next_];
    HostResult r = Emit(slot);
    if (!r.ok()) return r;
    std::swap(slot.piece.rows, filling_.rows);
    slot.piece.leadRows = filling_.leadRows;
    slot.piece.ownRows = filling_.ownRows;
    slot.piece.last = last;
    slot.piece.filtered = arrivalFilter_.has_value();
    slot.piece.adler = filling_.adler;
    slot.pending = true;
    if (!last) {
      const std::size_t held = slot.piece.leadRows + slot.piece.ownRows;
      filling_.leadRows = std::min(contextRows_, held);
      filling_.ownRows = 0;
      const std::size_t stride = rowBytes_ + 1;
      Ready(filling_);
      std::memcpy(filling_.rows.data(),
                  slot.piece.rows.data() + (held - filling_.leadRows) * stride,
                  filling_.leadRows * stride);
    }
    // The last piece (a small image's only one) is compressed here, where the caller would
    // otherwise only wait for it.
    Piece* piece = &slot.piece;
    next_ = (next_ + 1) % threads_;
    if (last || !onThreads_ || !slot.thread.Start([this, piece] {
          Compress(*piece);
          return std::int64_t{0};
        })) {
      Compress(*piece);
    }
    return HostResult::Success();
  }

  // Writes out the slot's piece, if it holds one, once compressed: IDAT chunks of kIdatBytes
  // straight from its bytes, the first led by what the chunk filling holds, the rest left in
  // the chunk filling.
  HostResult Emit(Slot& slot) {
    slot.thread.Wait();
    if (!slot.pending) return HostResult::Success();
    slot.pending = false;
    Piece& piece = slot.piece;
    if (!piece.ok) return HostResult::Failure(STATUS_FILE_WRITE, "the PNG compressor failed");
    adler_ = Adler32Joined(adler_, piece.adler, piece.dataBytes);
    const std::uint8_t* bytes = piece.packed.data();
    std::size_t left = piece.packed.size();
    while (idat_.size() + left >= kIdatBytes) {
      const std::size_t take = kIdatBytes - idat_.size();
      HostResult r = Chunk("IDAT", idat_.data(), idat_.size(), bytes, take);
      if (!r.ok()) return r;
      idat_.clear();
      bytes += take;
      left -= take;
    }
    idat_.insert(idat_.end(), bytes, bytes + left);
    return HostResult::Success();
  }

  // Writes a chunk whose data are the two spans, one after the other.
  HostResult Chunk(const char* type, const std::uint8_t* data, std::size_t size,
                   const std::uint8_t* more = nullptr, std::size_t moreSize = 0) {
    std::array<std::uint8_t, 8> head{};
    PutBigEndian(head.data(), static_cast<std::uint32_t>(size + moreSize));
    std::memcpy(head.data() + 4, type, 4);
    std::uint32_t crc = crc32_gzip_refl(0, head.data() + 4, 4);
    if (size > 0) crc = crc32_gzip_refl(crc, data, size);
    if (moreSize > 0) crc = crc32_gzip_refl(crc, more, moreSize);
    std::array<std::uint8_t, 4> tail{};
    PutBigEndian(tail.data(), crc);
    errno = 0;
    if (std::fwrite(head.data(), 1, head.size(), stream_) != head.size() ||
        (size > 0 && std::fwrite(data, 1, size, stream_) != size) ||
        (moreSize > 0 && std::fwrite(more, 1, moreSize, stream_) != moreSize) ||
        std::fwrite(tail.data(), 1, tail.size(), stream_) != tail.size()) {
      return WriteFailure();
    }
    return HostResult::Success();
  }

  std::FILE* stream_;
  int level_;
  std::size_t pieceBytes_;
  bool ownPieceSize_;  // not the caller's: small images are then one piece
  std::size_t rowBytes_ = 0;
  std::size_t rowsPerPiece_ = 1;
  std::size_t contextRows_ = 1;
  std::size_t pieceRowBytes_ = 0;  // a piece's rows and the rows before it, with type bytes
  std::size_t pixelBytes_ = 1;
  std::uint32_t adler_ = 1;                    // of the data in the pieces written
  std::vector<std::uint8_t> idat_;             // the IDAT chunk filling
  Piece filling_;                              // rows not yet handed to a slot
  std::optional<PngRowFilter> arrivalFilter_;  // an image of one piece's
  RawBytes above_;                             // its last row as it came
  unsigned threads_ = 1;  // slots: one a job thread of the share, or one compressed here
  bool onThreads_ = false;
  unsigned next_ = 0;                    // the slot the next piece goes to
  std::optional<PngThreadShare> share_;  // the job threads', given back once they end
  std::unique_ptr<Slot[]> slots_;        // last, so that its threads end first
};

}  // namespace

std::unique_ptr<RasterWriter> MakePngWriter(std::FILE* stream, std::int32_t level,
                                            std::size_t pieceBytes) {
  return std::make_unique<PngWriter>(stream, level, pieceBytes);
}

}  // namespace host
