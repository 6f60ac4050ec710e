// PNG's five row filters, scored in one pass over the row (thirty-two or sixteen bytes at a
// time where AVX2 or SSE2 is there) by the sum of their bytes' magnitudes; the winner alone is then
// written out.
#include "codecs/png_row_filter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/png_row_filter_lanes.h"

// SSE2 lanes on 64-bit x86, where every processor has them.
#if defined(__SSE2__) && defined(__x86_64__)
#define RUDUZU_PNG_SSE2_LANES 1
#include <emmintrin.h>
#endif

namespace host {
namespace {

enum FilterType : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };
constexpr int kFilterCount = 5;

// A byte's magnitude read as signed (0 and 255 the smallest): its part of a row's score.
std::uint32_t Magnitude(std::uint8_t byte) {
  const int v = static_cast<std::int8_t>(byte);
  return static_cast<std::uint32_t>(v < 0 ? -v : v);
}

// Paeth's predictor: of the left, above and upper-left bytes, the nearest to left + above -
// upper left, ties going to left, then above.
std::uint8_t PaethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c);  // |p - a| for p = a + b - c
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  return static_cast<std::uint8_t>((pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c));
}

// Byte i of each filter, from the row's byte x, its left neighbour a, the byte above b and
// that one's left neighbour c (bytes left of the row taken as zeros).
void FilteredBytes(int x, int a, int b, int c, std::uint8_t out[kFilterCount]) {
  out[kNone] = static_cast<std::uint8_t>(x);
  out[kSub] = static_cast<std::uint8_t>(x - a);
  out[kUp] = static_cast<std::uint8_t>(x - b);
  out[kAverage] = static_cast<std::uint8_t>(x - ((a + b) >> 1));
  out[kPaeth] = static_cast<std::uint8_t>(x - PaethPredictor(a, b, c));
}

#if defined(RUDUZU_PNG_SSE2_LANES)
// The vector helpers are inlined into the row loops, which they would otherwise call for
// every sixteen bytes.
#define RUDUZU_LANES [[gnu::always_inline]] inline

RUDUZU_LANES __m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

RUDUZU_LANES __m128i AbsoluteWords(__m128i v) {
  return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

// Paeth's predictor for eight bytes widened to words.
RUDUZU_LANES __m128i PaethWords(__m128i a, __m128i b, __m128i c) {
  const __m128i bc = _mm_sub_epi16(b, c);
  const __m128i ac = _mm_sub_epi16(a, c);
  const __m128i pa = AbsoluteWords(bc);
  const __m128i pb = AbsoluteWords(ac);
  const __m128i pc = AbsoluteWords(_mm_add_epi16(bc, ac));
  const __m128i all = _mm_set1_epi16(-1);
  const __m128i takeA =
      _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)), all);
  const __m128i takeB = _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), all);
  const __m128i bOrC = _mm_or_si128(_mm_and_si128(takeB, b), _mm_andnot_si128(takeB, c));
  return _mm_or_si128(_mm_and_si128(takeA, a), _mm_andnot_si128(takeA, bOrC));
}

RUDUZU_LANES __m128i PaethBytes(__m128i a, __m128i b, __m128i c) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = PaethWords(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                 _mm_unpacklo_epi8(c, zero));
  const __m128i high = PaethWords(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                  _mm_unpackhi_epi8(c, zero));
  return _mm_packus_epi16(low, high);
}

// (a + b) >> 1: the rounding-up average less the bit it rounded up by.
RUDUZU_LANES __m128i AverageBytes(__m128i a, __m128i b) {
  const __m128i odd = _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1));
  return _mm_sub_epi8(_mm_avg_epu8(a, b), odd);
}

// The sixteen bytes from i (i >= step) of the filter kType.
template <int kType>
RUDUZU_LANES __m128i FilteredLanes(const std::uint8_t* row, const std::uint8_t* prior,
                                   std::size_t i, std::size_t step) {
  const __m128i x = Load(row + i);
  if (kType == kNone) return x;
  if (kType == kSub) return _mm_sub_epi8(x, Load(row + i - step));
  if (kType == kUp) return _mm_sub_epi8(x, Load(prior + i));
  if (kType == kAverage)
    return _mm_sub_epi8(x, AverageBytes(Load(row + i - step), Load(prior + i)));
  return _mm_sub_epi8(x, PaethBytes(Load(row + i - step), Load(prior + i), Load(prior + i - step)));
}

// The sixteen bytes' magnitudes summed into the two 64-bit halves of `sums`.
RUDUZU_LANES __m128i AddMagnitudes(__m128i sums, __m128i bytes) {
  const __m128i magnitudes = _mm_min_epu8(bytes, _mm_sub_epi8(_mm_setzero_si128(), bytes));
  return _mm_add_epi64(sums, _mm_sad_epu8(magnitudes, _mm_setzero_si128()));
}

std::uint64_t Total(__m128i sums) {
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
         static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}
#undef RUDUZU_LANES
#endif

#if defined(RUDUZU_PNG_AVX2_LANES)
bool HasAvx2() {
  static const bool answer = __builtin_cpu_supports("avx2");
  return answer;
}
#endif

// Each filter's score over the row: the bytes without a left neighbour one at a time, then
// thirty-two (AVX2) and sixteen (SSE2) at a time, the rest one at a time.
void Scores(const std::uint8_t* row, const std::uint8_t* prior, std::size_t n, std::size_t step,
            std::uint64_t scores[kFilterCount]) {
  std::uint8_t bytes[kFilterCount];
  std::fill(scores, scores + kFilterCount, 0);
  const auto addScalar = [&](std::size_t i) {
    const bool left = i >= step;
    FilteredBytes(row[i], left ? row[i - step] : 0, prior[i], left ? prior[i - step] : 0, bytes);
    for (int f = 0; f < kFilterCount; ++f) scores[f] += Magnitude(bytes[f]);
  };
  std::size_t i = 0;
  for (; i < std::min(step, n); ++i) addScalar(i);
#if defined(RUDUZU_PNG_AVX2_LANES)
  if (HasAvx2()) i = ScoreLanesAvx2(row, prior, i, n, step, scores);
#endif
#if defined(RUDUZU_PNG_SSE2_LANES)
  __m128i none = _mm_setzero_si128(), sub = none, up = none, average = none, paeth = none;
  for (; i + 16 <= n; i += 16) {
    const __m128i x = Load(row + i);
    const __m128i a = Load(row + i - step);
    const __m128i b = Load(prior + i);
    const __m128i c = Load(prior + i - step);
    none = AddMagnitudes(none, x);
    sub = AddMagnitudes(sub, _mm_sub_epi8(x, a));
    up = AddMagnitudes(up, _mm_sub_epi8(x, b));
    average = AddMagnitudes(average, _mm_sub_epi8(x, AverageBytes(a, b)));
    paeth = AddMagnitudes(paeth, _mm_sub_epi8(x, PaethBytes(a, b, c)));
  }
  scores[kNone] += Total(none);
  scores[kSub] += Total(sub);
  scores[kUp] += Total(up);
  scores[kAverage] += Total(average);
  scores[kPaeth] += Total(paeth);
#endif
  for (; i < n; ++i) addScalar(i);
}

// Writes the row through the filter kType into out[0..n), in the same steps as Scores.
template <int kType>
void WriteAs(const std::uint8_t* row, const std::uint8_t* prior, std::size_t n, std::size_t step,
             std::uint8_t* out) {
  std::uint8_t bytes[kFilterCount];
  const auto writeScalar = [&](std::size_t i) {
    const bool left = i >= step;
    FilteredBytes(row[i], left ? row[i - step] : 0, prior[i], left ? prior[i - step] : 0, bytes);
    out[i] = bytes[kType];
  };
  std::size_t i = 0;
  for (; i < std::min(step, n); ++i) writeScalar(i);
#if defined(RUDUZU_PNG_AVX2_LANES)
  if (HasAvx2()) i = WriteLanesAvx2(kType, row, prior, i, n, step, out);
#endif
#if defined(RUDUZU_PNG_SSE2_LANES)
  for (; i + 16 <= n; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     FilteredLanes<kType>(row, prior, i, step));
  }
#endif
  for (; i < n; ++i) writeScalar(i);
}

void Write(int type, const std::uint8_t* row, const std::uint8_t* prior, std::size_t n,
           std::size_t step, std::uint8_t* out) {
  switch (type) {
    case kNone:
      return WriteAs<kNone>(row, prior, n, step, out);
    case kSub:
      return WriteAs<kSub>(row, prior, n, step, out);
    case kUp:
      return WriteAs<kUp>(row, prior, n, step, out);
    case kAverage:
      return WriteAs<kAverage>(row, prior, n, step, out);
    default:
      return WriteAs<kPaeth>(row, prior, n, step, out);
  }
}

}  // namespace

PngRowFilter::PngRowFilter(std::size_t rowBytes, std::size_t pixelBytes)
    : rowBytes_(rowBytes), pixelBytes_(std::min(pixelBytes, rowBytes)), zeros_(rowBytes, 0) {}

void PngRowFilter::Filter(const std::uint8_t* row, const std::uint8_t* prior, std::uint8_t* out) {
  const std::size_t n = rowBytes_;
  if (prior != nullptr && std::memcmp(row, prior, n) == 0) {
    // A row like the one above: Up makes it all zeros, the least score there is.
    out[0] = kUp;
    std::memset(out + 1, 0, n);
    return;
  }
  if (prior == nullptr) prior = zeros_.data();
  std::uint64_t scores[kFilterCount];
  Scores(row, prior, n, pixelBytes_, scores);
  // The least score; of equal ones, the filter first in PNG's order.
  int best = kNone;
  for (int f = kSub; f < kFilterCount; ++f) {
    if (scores[f] < scores[best]) best = f;
  }
  out[0] = static_cast<std::uint8_t>(best);
  Write(best, row, prior, n, pixelBytes_, out + 1);
}

}  // namespace host
