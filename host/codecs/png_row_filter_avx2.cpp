// The row filter's AVX2 loops (png_row_filter_lanes.h): the SSE2 loops' arithmetic on
// thirty-two bytes. Built with AVX2 enabled, this file uses nothing inline from outside it,
// so that no shared inline function is compiled here for AVX2 and then taken by the rest.
#include "codecs/png_row_filter_lanes.h"

#if defined(RUDUZU_PNG_AVX2_LANES) && defined(__AVX2__)
#include <immintrin.h>

namespace host {
namespace {

#define RUDUZU_LANES [[gnu::always_inline]] inline

RUDUZU_LANES __m256i Load(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Paeth's predictor for sixteen bytes widened to words (the widening and narrowing below
// both work within each 128-bit half, so bytes keep their places).
RUDUZU_LANES __m256i PaethWords(__m256i a, __m256i b, __m256i c) {
  const __m256i bc = _mm256_sub_epi16(b, c);
  const __m256i ac = _mm256_sub_epi16(a, c);
  const __m256i pa = _mm256_abs_epi16(bc);
  const __m256i pb = _mm256_abs_epi16(ac);
  const __m256i pc = _mm256_abs_epi16(_mm256_add_epi16(bc, ac));
  const __m256i notA = _mm256_or_si256(_mm256_cmpgt_epi16(pa, pb), _mm256_cmpgt_epi16(pa, pc));
  const __m256i bOrC = _mm256_blendv_epi8(b, c, _mm256_cmpgt_epi16(pb, pc));
  return _mm256_blendv_epi8(a, bOrC, notA);
}

RUDUZU_LANES __m256i PaethBytes(__m256i a, __m256i b, __m256i c) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low = PaethWords(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero),
                                 _mm256_unpacklo_epi8(c, zero));
  const __m256i high = PaethWords(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero),
                                  _mm256_unpackhi_epi8(c, zero));
  return _mm256_packus_epi16(low, high);
}

// (a + b) >> 1: the rounding-up average less the bit it rounded up by.
RUDUZU_LANES __m256i AverageBytes(__m256i a, __m256i b) {
  const __m256i odd = _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1));
  return _mm256_sub_epi8(_mm256_avg_epu8(a, b), odd);
}

RUDUZU_LANES __m256i AddMagnitudes(__m256i sums, __m256i bytes) {
  return _mm256_add_epi64(sums, _mm256_sad_epu8(_mm256_abs_epi8(bytes), _mm256_setzero_si256()));
}

std::uint64_t Total(__m256i sums) {
  const __m128i half =
      _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(half)) +
         static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
}

template <int kType>
std::size_t WriteAs(const std::uint8_t* row, const std::uint8_t* prior, std::size_t i,
                    std::size_t n, std::size_t step, std::uint8_t* out) {
  for (; i + 32 <= n; i += 32) {
    const __m256i x = Load(row + i);
    __m256i filtered = x;
    if (kType == 1) filtered = _mm256_sub_epi8(x, Load(row + i - step));
    if (kType == 2) filtered = _mm256_sub_epi8(x, Load(prior + i));
    if (kType == 3)
      filtered = _mm256_sub_epi8(x, AverageBytes(Load(row + i - step), Load(prior + i)));
    if (kType == 4) {
      filtered = _mm256_sub_epi8(
          x, PaethBytes(Load(row + i - step), Load(prior + i), Load(prior + i - step)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), filtered);
  }
  return i;
}

#undef RUDUZU_LANES

}  // namespace

std::size_t ScoreLanesAvx2(const std::uint8_t* row, const std::uint8_t* prior, std::size_t from,
                           std::size_t n, std::size_t step, std::uint64_t scores[5]) {
  __m256i none = _mm256_setzero_si256(), sub = none, up = none, average = none, paeth = none;
  std::size_t i = from;
  for (; i + 32 <= n; i += 32) {
    const __m256i x = Load(row + i);
    const __m256i a = Load(row + i - step);
    const __m256i b = Load(prior + i);
    const __m256i c = Load(prior + i - step);
    none = AddMagnitudes(none, x);
    sub = AddMagnitudes(sub, _mm256_sub_epi8(x, a));
    up = AddMagnitudes(up, _mm256_sub_epi8(x, b));
    average = AddMagnitudes(average, _mm256_sub_epi8(x, AverageBytes(a, b)));
    paeth = AddMagnitudes(paeth, _mm256_sub_epi8(x, PaethBytes(a, b, c)));
  }
  scores[0] += Total(none);
  scores[1] += Total(sub);
  scores[2] += Total(up);
  scores[3] += Total(average);
  scores[4] += Total(paeth);
  return i;
}

std::size_t WriteLanesAvx2(int type, const std::uint8_t* row, const std::uint8_t* prior,
                           std::size_t from, std::size_t n, std::size_t step, std::uint8_t* out) {
  switch (type) {
    case 0:
      return WriteAs<0>(row, prior, from, n, step, out);
    case 1:
      return WriteAs<1>(row, prior, from, n, step, out);
    case 2:
      return WriteAs<2>(row, prior, from, n, step, out);
    case 3:
      return WriteAs<3>(row, prior, from, n, step, out);
    default:
      return WriteAs<4>(row, prior, from, n, step, out);
  }
}

}  // namespace host
#endif
