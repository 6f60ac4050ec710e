// Pieces of a zlib stream through zlib (levels 2 to 9) or ISA-L's igzip (level 1).
#include "codecs/png_deflate_piece.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <limits>

namespace host {
namespace {

// Room to begin with: the piece and a little more, what data that does not shrink needs (a
// stored block's five bytes for each 64 KB, and a flush); the room doubles should a piece
// need more. Room the coder does not fill is never written, so costs nothing but addresses.
std::size_t FirstRoomFor(std::size_t size) {
  return size + size / 64 + 1024;
}

// Pieces are at most a few MB (a row and a bit more); counts passed to the compressors as
// 32-bit numbers.
constexpr std::size_t kMaxPieceBytes = std::numeric_limits<std::uint32_t>::max() / 2;

// Filtered rows that shrink below this share of their size are line art or flat fills, where
// zlib's plain strategy's short matches win; elsewhere (photos, scans, textures) libpng's
// choice for filtered rows, which spends them on literals, does.
constexpr std::size_t kFlatShare = 8;

bool ZlibPiece(int level, int strategy, const std::uint8_t* data, std::size_t size,
               std::size_t dictionaryBytes, bool last, RawBytes* out) {
  z_stream z{};
  // Raw deflate (negative window bits): the header and checksum are the stream's, not the
  // piece's. The largest window and hash table zlib has.
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy) != Z_OK) return false;
  bool ok =
      dictionaryBytes == 0 ||
      deflateSetDictionary(&z, data - dictionaryBytes, static_cast<uInt>(dictionaryBytes)) == Z_OK;
  out->resize(FirstRoomFor(size));
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  std::size_t produced = 0;
  while (ok) {
    z.next_out = out->data() + produced;
    z.avail_out = static_cast<uInt>(out->size() - produced);
    const int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    produced = out->size() - z.avail_out;
    if (result == Z_STREAM_END) break;
    // A flush is done when it leaves room over; anything else with room over is a fault.
    if (z.avail_out > 0) {
      ok = !last && (result == Z_OK || result == Z_BUF_ERROR);
      break;
    }
    out->resize(out->size() * 2);
  }
  deflateEnd(&z);
  out->resize(produced);
  return ok;
}

bool IgzipPiece(const std::uint8_t* data, std::size_t size, std::size_t dictionaryBytes, bool last,
                RawBytes* out) {
  // igzip's hash tables and tokens, which it sets up itself: room for 128 K tokens a pass
  // (its largest size), 5% quicker on a megabyte piece than its default's 64 K, and a little
  // smaller, since fewer passes end fewer blocks. Room a small input does not reach is
  // never written.
  RawBytes levelBuffer(ISAL_DEF_LVL1_EXTRA_LARGE);
  isal_zstream z;
  isal_deflate_init(&z);
  z.level = 1;
  z.level_buf = levelBuffer.data();
  z.level_buf_size = static_cast<std::uint32_t>(levelBuffer.size());
  z.gzip_flag = IGZIP_DEFLATE;
  z.flush = last ? NO_FLUSH : SYNC_FLUSH;
  z.end_of_stream = last ? 1 : 0;
  if (dictionaryBytes > 0 &&
      isal_deflate_set_dict(&z, const_cast<std::uint8_t*>(data - dictionaryBytes),
                            static_cast<std::uint32_t>(dictionaryBytes)) != COMP_OK) {
    return false;
  }
  out->resize(FirstRoomFor(size));
  z.next_in = const_cast<std::uint8_t*>(data);
  z.avail_in = static_cast<std::uint32_t>(size);
  std::size_t produced = 0;
  for (;;) {
    z.next_out = out->data() + produced;
    z.avail_out = static_cast<std::uint32_t>(out->size() - produced);
    if (isal_deflate(&z) != COMP_OK) return false;
    produced = out->size() - z.avail_out;
    // Room left over means the input is taken and flushed (or, last, the stream ended).
    if (z.avail_out > 0) {
      if (z.avail_in != 0 || (last && z.internal_state.state != ZSTATE_END)) return false;
      break;
    }
    out->resize(out->size() * 2);
  }
  out->resize(produced);
  return true;
}

// The coders a zlib level's piece may take: the level's search with libpng's strategy for
// filtered rows or zlib's plain one, or a quicker coder where samples of the piece show it
// compressing no worse than the better search.
enum class Coder { kFiltered, kPlain, kRuns, kIgzip };

// Bytes of each of the two samples, and how much smaller than the search's igzip's samples
// must come out (per thousand) for the piece to take it: igzip's matches differ from the
// search's, so that its share scatters more from sample to piece than the runs' (taken when
// no larger).
constexpr std::size_t kSampleBytes = 48 * 1024;
constexpr std::size_t kIgzipShare = 999;
// How much smaller than the runs' (per thousand) igzip's samples must come out for the rows
// to hold repeats beyond runs, which the search may find more of.
constexpr std::size_t kRepeatShare = 980;
// Rows whose igzip samples keep at least this share (per thousand) of their bytes are close to
// noise (grain, textures): matches are few and short, the runs and igzip then code them within
// a few parts in a thousand of each other, and the runs' sample (zlib codes noise's literals at
// a seventh of igzip's speed) would cost more than it could gain. igzip is taken unsampled.
constexpr std::size_t kNoiseShare = 750;
// Samples a sixth of the size, coded by igzip alone, come out within a part in a hundred of
// the full ones on noise (textures, grain, dither): where they keep at least kClearNoiseShare,
// well above kNoiseShare, the rows are noise without the full samples, which cost igzip a
// tenth of what coding a megabyte piece does.
constexpr std::size_t kProbeBytes = 8 * 1024;
constexpr std::size_t kClearNoiseShare = 780;

bool Coded(Coder coder, int level, const std::uint8_t* data, std::size_t size,
           std::size_t dictionaryBytes, bool last, RawBytes* out) {
  if (coder == Coder::kIgzip) return IgzipPiece(data, size, dictionaryBytes, last, out);
  const int strategy = coder == Coder::kRuns    ? Z_RLE
                       : coder == Coder::kPlain ? Z_DEFAULT_STRATEGY
                                                : Z_FILTERED;
  return ZlibPiece(level, strategy, data, size, dictionaryBytes, last, out);
}

struct CoderChoice {
  Coder coder;   // the piece's
  Coder search;  // the better search, should the quicker coder meet flat rows after all
  bool flat;     // the samples shrank below kFlatShare: both searches weighed already
};

// Noise-like rows (photos' grain, scans) give the search almost no matches worth their
// cost: there runs (zlib's run-length strategy) or igzip's quick matches do as well, several
// times faster. Flat rows (line art) are where the plain strategy's short matches can beat
// the filtered one's. Two samples from the piece's second and fourth quarters decide. igzip
// goes first, and rows near noise (kNoiseShare) take it. Else the runs are sampled too: where
// igzip's matches gain less than kRepeatShare over the runs, the rows hold little but runs and
// noise, where the search finds no more than they do (photos, textures, line art), and the
// quicker of the two is taken without sampling the search, the costliest of the coders; else
// the search is sampled too, and the plain strategy where its samples shrink below kFlatShare.
// Clear noise is told from small probes first (kClearNoiseShare).
CoderChoice CoderFor(int level, const std::uint8_t* data, std::size_t size) {
  std::size_t sizes[4] = {0, 0, 0, 0};
  RawBytes scratch;
  // The coder's size of two samples of `bytes` each, from the piece's second and fourth
  // quarters; false when it fails.
  const auto sampled = [&](Coder coder, std::size_t bytes, std::size_t* total) {
    *total = 0;
    for (const std::size_t at : {size / 4, size * 3 / 4 - bytes}) {
      if (!Coded(coder, level, data + at, bytes, 0, false, &scratch)) return false;
      *total += scratch.size();
    }
    return true;
  };
  const auto sample = [&](Coder coder) {
    return sampled(coder, kSampleBytes, &sizes[static_cast<int>(coder)]);
  };
  const auto sized = [&](Coder coder) { return sizes[static_cast<int>(coder)]; };
  CoderChoice choice{Coder::kFiltered, Coder::kFiltered, false};
  std::size_t probe = 0;
  if (!sampled(Coder::kIgzip, kProbeBytes, &probe)) return choice;
  if (probe * 1000 >= 2 * kProbeBytes * kClearNoiseShare) {
    choice.coder = Coder::kIgzip;
    return choice;
  }
  if (!sample(Coder::kIgzip)) return choice;
  if (sized(Coder::kIgzip) * 1000 >= 2 * kSampleBytes * kNoiseShare) {
    choice.coder = Coder::kIgzip;
    return choice;
  }
  if (!sample(Coder::kRuns)) return choice;
  std::size_t search = 0;
  if (sized(Coder::kIgzip) * 1000 >= sized(Coder::kRuns) * kRepeatShare) {
    choice.flat = sized(Coder::kRuns) * kFlatShare < 2 * kSampleBytes;
    search = sized(Coder::kRuns);
    choice.coder = Coder::kRuns;
  } else {
    if (!sample(Coder::kFiltered)) return choice;
    if (sized(Coder::kFiltered) * kFlatShare < 2 * kSampleBytes) {
      choice.flat = true;
      if (!sample(Coder::kPlain)) return choice;
      if (sized(Coder::kPlain) < sized(Coder::kFiltered)) choice.search = Coder::kPlain;
    }
    search = sized(choice.search);
    choice.coder = sized(Coder::kRuns) <= search ? Coder::kRuns : choice.search;
  }
  if (sized(Coder::kIgzip) * 1000 <= search * kIgzipShare) choice.coder = Coder::kIgzip;
  return choice;
}

}  // namespace

bool DeflatePiece(int level, const std::uint8_t* data, std::size_t size,
                  std::size_t dictionaryBytes, bool last, RawBytes* out) {
  if (size > kMaxPieceBytes || dictionaryBytes > kDeflateWindowBytes) return false;
  if (level <= 1) return IgzipPiece(data, size, dictionaryBytes, last, out);
  level = std::min(level, 9);
  RawBytes other;
  if (size < 4 * kSampleBytes) {
    // Too small to sample: the filtered search, and for flat rows the plain one too.
    if (!Coded(Coder::kFiltered, level, data, size, dictionaryBytes, last, out)) return false;
    if (out->size() * kFlatShare > size) return true;
    if (!Coded(Coder::kPlain, level, data, size, dictionaryBytes, last, &other)) return false;
    if (other.size() < out->size()) out->swap(other);
    return true;
  }
  const CoderChoice choice = CoderFor(level, data, size);
  if (!Coded(choice.coder, level, data, size, dictionaryBytes, last, out)) return false;
  if (choice.coder == choice.search || choice.flat || out->size() * kFlatShare > size) {
    return true;
  }
  // The quicker coder met flat rows the samples missed: the search may do far better there.
  if (!Coded(choice.search, level, data, size, dictionaryBytes, last, &other)) return false;
  if (other.size() < out->size()) out->swap(other);
  return true;
}

void ZlibHeader(int level, std::uint8_t header[2]) {
  // CMF: deflate, 32 KB window. FLG: the level's class (fastest, fast, default, best) and
  // the check bits that make the pair a multiple of 31.
  const int levelClass = level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
  header[0] = 0x78;
  int flags = levelClass << 6;
  flags += 31 - ((0x78 * 256 + flags) % 31);
  header[1] = static_cast<std::uint8_t>(flags);
}

std::uint32_t Adler32(const std::uint8_t* data, std::size_t size) {
  return Adler32Continued(1, data, size);
}

std::uint32_t Adler32Continued(std::uint32_t adler, const std::uint8_t* data, std::size_t size) {
  // ISA-L's, several times quicker than zlib's over a piece.
  return isal_adler32(adler, data, size);
}

std::uint32_t Adler32Joined(std::uint32_t first, std::uint32_t second, std::size_t secondSize) {
  return static_cast<std::uint32_t>(
      adler32_combine(first, second, static_cast<z_off_t>(secondSize)));
}

}  // namespace host
