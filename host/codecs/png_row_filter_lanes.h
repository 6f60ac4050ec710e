// The row filter's loops over thirty-two bytes at a time, built for AVX2 in a file of their
// own (png_row_filter_avx2.cpp) and called only where the processor has it. The build
// defines RUDUZU_PNG_AVX2_LANES where it compiles that file for AVX2 (64-bit x86).
#ifndef RUDUZU_PNG_ROW_FILTER_LANES_H
#define RUDUZU_PNG_ROW_FILTER_LANES_H

#include <cstddef>
#include <cstdint>

namespace host {

#if defined(RUDUZU_PNG_AVX2_LANES)
// Both run over the row's bytes from `from` (at least `step`, so that every byte has its
// left neighbour) in whole thirty-twos, and return where they stopped. The first adds each
// of the five filters' sums of magnitudes (None, Sub, Up, Average, Paeth) to scores[]; the
// second writes the filter `type`'s bytes to out[i].
std::size_t ScoreLanesAvx2(const std::uint8_t* row, const std::uint8_t* prior, std::size_t from,
                           std::size_t n, std::size_t step, std::uint64_t scores[5]);
std::size_t WriteLanesAvx2(int type, const std::uint8_t* row, const std::uint8_t* prior,
                           std::size_t from, std::size_t n, std::size_t step, std::uint8_t* out);
#endif

}  // namespace host

#endif  // RUDUZU_PNG_ROW_FILTER_LANES_H
