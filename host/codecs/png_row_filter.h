// PNG's row filters (None, Sub, Up, Average, Paeth) and the choice of one for each row: the
// filter whose bytes, read as signed, have the least sum of magnitudes, as most PNG encoders
// choose (a row like the one above takes Up, all zeros, unscored). Compressors find such
// rows, small numbers clustered near zero, the easiest.
#ifndef RUDUZU_PNG_ROW_FILTER_H
#define RUDUZU_PNG_ROW_FILTER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// The widest vector loops the filter may take: the processor's widest (AVX2 where it has it,
// else SSE2 on 64-bit x86), at most SSE2, or none. Each gives the same bytes; the narrower
// are there for tests on processors that have the wider.
enum class PngRowLanes { kWidest, kSse2, kBytes };

class PngRowFilter {
 public:
  // Rows of `rowBytes` bytes, `pixelBytes` a pixel (1 grey, 3 RGB, 4 RGBA).
  PngRowFilter(std::size_t rowBytes, std::size_t pixelBytes,
               PngRowLanes lanes = PngRowLanes::kWidest);

  // Writes the filter's type byte and the filtered row (rowBytes + 1 bytes) to `out`, which
  // may be the row's own place less one byte (out + 1 == row) or apart from it. `prior` is
  // the row above, as it came, or null for the image's first row (taken as zeros).
  void Filter(const std::uint8_t* row, const std::uint8_t* prior, std::uint8_t* out);

 private:
  std::size_t rowBytes_;
  std::size_t pixelBytes_;
  [[maybe_unused]] PngRowLanes lanes_;  // read only where there are vector loops
  std::vector<std::uint8_t> zeros_;     // the row above the first
  std::vector<std::uint8_t> filtered_;  // the row by Sub, Up, Average and Paeth, in turn
  int likely_ = 4;                      // the filter the last row took (Paeth at first)
};

}  // namespace host

#endif  // RUDUZU_PNG_ROW_FILTER_H
