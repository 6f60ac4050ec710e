// The row filter's AVX2 loop (png_row_filter_lanes.h): the SSE2 loop's arithmetic on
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

RUDUZU_LANES void Store(std::uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Where x == y, all ones.
RUDUZU_LANES __m256i Equal(__m256i x, __m256i y) {
  return _mm256_cmpeq_epi8(x, y);
}

// Paeth's predictor in bytes: pa = |b - c| and pb = |a - c|, each the larger of the two
// saturated differences, whose zeros tell which of b and c, a and c, is the larger; pc =
// |(b - c) + (a - c)| is pa + pb where the two differences share a sign, else |pa - pb|. A
// sum above 255 saturates there, which leaves it above pa and pb, as it is. a is taken where
// pa is the least of the three, else b where pb <= pc, else c.
RUDUZU_LANES __m256i PaethBytes(__m256i a, __m256i b, __m256i c) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i cOverB = _mm256_subs_epu8(c, b);
  const __m256i cOverA = _mm256_subs_epu8(c, a);
  const __m256i pa = _mm256_or_si256(_mm256_subs_epu8(b, c), cOverB);
  const __m256i pb = _mm256_or_si256(_mm256_subs_epu8(a, c), cOverA);
  const __m256i sameSign = Equal(Equal(cOverB, zero), Equal(cOverA, zero));
  const __m256i apart = _mm256_or_si256(_mm256_subs_epu8(pa, pb), _mm256_subs_epu8(pb, pa));
  const __m256i pc = _mm256_blendv_epi8(apart, _mm256_adds_epu8(pa, pb), sameSign);
  const __m256i leastOfBc = _mm256_min_epu8(pb, pc);
  const __m256i takeA = Equal(_mm256_min_epu8(pa, leastOfBc), pa);
  const __m256i bOrC = _mm256_blendv_epi8(c, b, Equal(leastOfBc, pb));
  return _mm256_blendv_epi8(bOrC, a, takeA);
}

// (a + b) >> 1: the rounding-up average less the bit it rounded up by.
RUDUZU_LANES __m256i AverageBytes(__m256i a, __m256i b) {
  const __m256i odd = _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1));
  return _mm256_sub_epi8(_mm256_avg_epu8(a, b), odd);
}

// The bytes' magnitudes summed into the four 64-bit quarters.
RUDUZU_LANES __m256i AddMagnitudes(__m256i sums, __m256i bytes) {
  return _mm256_add_epi64(sums, _mm256_sad_epu8(bytes, _mm256_setzero_si256()));
}

std::uint64_t Total(__m256i sums) {
  const __m128i half =
      _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(half)) +
         static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
}

// The five filters' sums of magnitudes so far.
struct Sums {
  __m256i none = _mm256_setzero_si256(), sub = none, up = none, average = none, paeth = none;
};

// The thirty-two bytes from i: their filtered bytes stored, their magnitudes added, only in
// the lanes `counted` keeps where kMasked.
template <bool kMasked>
RUDUZU_LANES void Lanes(const std::uint8_t* row, const std::uint8_t* prior, std::size_t i,
                        std::size_t step, std::uint8_t* const filtered[4], __m256i counted,
                        Sums& sums) {
  const __m256i x = Load(row + i);
  const __m256i a = Load(row + i - step);
  const __m256i b = Load(prior + i);
  const __m256i c = Load(prior + i - step);
  const __m256i bySub = _mm256_sub_epi8(x, a);
  const __m256i byUp = _mm256_sub_epi8(x, b);
  const __m256i byAverage = _mm256_sub_epi8(x, AverageBytes(a, b));
  const __m256i byPaeth = _mm256_sub_epi8(x, PaethBytes(a, b, c));
  Store(filtered[0] + i, bySub);
  Store(filtered[1] + i, byUp);
  Store(filtered[2] + i, byAverage);
  Store(filtered[3] + i, byPaeth);
  const auto magnitudes = [counted](__m256i bytes) {
    const __m256i m = _mm256_abs_epi8(bytes);
    return kMasked ? _mm256_and_si256(m, counted) : m;
  };
  sums.none = AddMagnitudes(sums.none, magnitudes(x));
  sums.sub = AddMagnitudes(sums.sub, magnitudes(bySub));
  sums.up = AddMagnitudes(sums.up, magnitudes(byUp));
  sums.average = AddMagnitudes(sums.average, magnitudes(byAverage));
  sums.paeth = AddMagnitudes(sums.paeth, magnitudes(byPaeth));
}

#undef RUDUZU_LANES

}  // namespace

std::size_t FilterLanesAvx2(const std::uint8_t* row, const std::uint8_t* prior, std::size_t from,
                            std::size_t n, std::size_t step, std::uint64_t scores[5],
                            std::uint8_t* const filtered[4]) {
  if (n < from || n - from < 32) return from;
  Sums sums;
  const __m256i all = _mm256_set1_epi8(-1);
  std::size_t i = from;
  for (; n - i >= 32; i += 32) Lanes<false>(row, prior, i, step, filtered, all, sums);
  if (i < n) {
    // The last thirty-two end at the row's end; the lanes before i are counted already.
    const std::size_t last = n - 32;
    const __m256i lane =
        _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                         21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    const __m256i counted =
        _mm256_cmpgt_epi8(lane, _mm256_set1_epi8(static_cast<char>(i - last - 1)));
    Lanes<true>(row, prior, last, step, filtered, counted, sums);
  }
  scores[0] += Total(sums.none);
  scores[1] += Total(sums.sub);
  scores[2] += Total(sums.up);
  scores[3] += Total(sums.average);
  scores[4] += Total(sums.paeth);
  return n;
}

}  // namespace host
#endif
