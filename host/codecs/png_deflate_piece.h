// One piece of a zlib stream compressed on its own, as parallel compressors cut a stream:
// raw deflate blocks, primed with the 32 KB of data before the piece as the dictionary (so
// matches reach back across the cut), ending byte-aligned on an empty stored block (a sync
// flush) unless it is the last piece, whose final block ends the deflate data. Pieces
// written one after another, behind a zlib header and before the Adler-32 of all their data
// (combined piece by piece), make one ordinary zlib stream.
#ifndef RUDUZU_PNG_DEFLATE_PIECE_H
#define RUDUZU_PNG_DEFLATE_PIECE_H

#include <cstddef>
#include <cstdint>

#include "base/raw_bytes.h"

namespace host {

// Deflate's window: the most history a piece's matches may reach.
inline constexpr std::size_t kDeflateWindowBytes = 32768;

// Compresses `size` bytes at `data`, behind `dictionaryBytes` bytes of history that end at
// `data` (at most kDeflateWindowBytes), into *out (replaced). Level 1 is ISA-L's igzip,
// 2 to 9 zlib at that level with the strategy made for filtered images, or zlib's runs or
// igzip where two samples of the piece show them no larger (the search is sampled only
// where igzip's samples show repeats beyond runs); a piece that shrinks below an eighth
// (flat rows) is also tried with zlib's plain strategy, the smallest kept. False when the
// compressor fails.
bool DeflatePiece(int level, const std::uint8_t* data, std::size_t size,
                  std::size_t dictionaryBytes, bool last, RawBytes* out);

// The zlib header (two bytes) of a stream at that level, and Adler-32 over data or of two
// spans joined (the first's checksum, the second's, the second's length).
void ZlibHeader(int level, std::uint8_t header[2]);
std::uint32_t Adler32(const std::uint8_t* data, std::size_t size);
// Adler-32 of the span `adler` was taken over, followed by `data`.
std::uint32_t Adler32Continued(std::uint32_t adler, const std::uint8_t* data, std::size_t size);
std::uint32_t Adler32Joined(std::uint32_t first, std::uint32_t second, std::size_t secondSize);

}  // namespace host

#endif  // RUDUZU_PNG_DEFLATE_PIECE_H
