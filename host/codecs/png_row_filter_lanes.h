// The row filter's loops over thirty-two bytes at a time, built for AVX2 in a file of their
// own (png_row_filter_avx2.cpp) and called only where the processor has it. The build
// defines RUDUZU_PNG_AVX2_LANES where it compiles that file for AVX2 (64-bit x86).
#ifndef RUDUZU_PNG_ROW_FILTER_LANES_H
#define RUDUZU_PNG_ROW_FILTER_LANES_H

#include <cstddef>
#include <cstdint>

namespace host {

#if defined(RUDUZU_PNG_AVX2_LANES)
// Runs over the row's bytes from `from` (at least `step`, so that every byte has its left
// neighbour) to n in thirty-twos, the last overlapping the one before it where the rest is
// shorter, and returns where it stopped (n, or `from` for a row too short). Adds each of the
// five filters' sums of magnitudes (None, Sub, Up, Average, Paeth) to scores[], each byte
// once, and writes the last four filters' bytes to filtered[type - 1][i].
std::size_t FilterLanesAvx2(const std::uint8_t* row, const std::uint8_t* prior, std::size_t from,
                            std::size_t n, std::size_t step, std::uint64_t scores[5],
                            std::uint8_t* const filtered[4]);
#endif

}  // namespace host

#endif  // RUDUZU_PNG_ROW_FILTER_LANES_H
