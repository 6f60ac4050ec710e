// PNG's five row filters, worked out and scored in one pass over the row (thirty-two or
// sixteen bytes at a time where AVX2 or SSE2 is there) by the sum of their bytes' magnitudes;
// the filtered rows are kept in a scratch row each (the likely winner's written out already),
// and the winner's copied out.
#include "codecs/png_row_filter.h"

#include <algorithm>
#include <cstdint>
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
// The vector helpers are inlined into the row loop, which would otherwise call them for
// every sixteen bytes.
#define RUDUZU_LANES [[gnu::always_inline]] inline

RUDUZU_LANES __m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

RUDUZU_LANES void Store(std::uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

RUDUZU_LANES __m128i Equal(__m128i x, __m128i y) {
  return _mm_cmpeq_epi8(x, y);
}

// Where `take`, y; else x.
RUDUZU_LANES __m128i Choose(__m128i x, __m128i y, __m128i take) {
  return _mm_or_si128(_mm_and_si128(take, y), _mm_andnot_si128(take, x));
}

// Paeth's predictor in bytes, worked out as in the AVX2 loop (png_row_filter_avx2.cpp).
RUDUZU_LANES __m128i PaethBytes(__m128i a, __m128i b, __m128i c) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i cOverB = _mm_subs_epu8(c, b);
  const __m128i cOverA = _mm_subs_epu8(c, a);
  const __m128i pa = _mm_or_si128(_mm_subs_epu8(b, c), cOverB);
  const __m128i pb = _mm_or_si128(_mm_subs_epu8(a, c), cOverA);
  const __m128i sameSign = Equal(Equal(cOverB, zero), Equal(cOverA, zero));
  const __m128i apart = _mm_or_si128(_mm_subs_epu8(pa, pb), _mm_subs_epu8(pb, pa));
  const __m128i pc = Choose(apart, _mm_adds_epu8(pa, pb), sameSign);
  const __m128i leastOfBc = _mm_min_epu8(pb, pc);
  const __m128i takeA = Equal(_mm_min_epu8(pa, leastOfBc), pa);
  return Choose(Choose(c, b, Equal(leastOfBc, pb)), a, takeA);
}

// (a + b) >> 1: the rounding-up average less the bit it rounded up by.
RUDUZU_LANES __m128i AverageBytes(__m128i a, __m128i b) {
  const __m128i odd = _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1));
  return _mm_sub_epi8(_mm_avg_epu8(a, b), odd);
}

// The bytes' magnitudes, in the lanes `counted` keeps, summed into the two 64-bit halves.
RUDUZU_LANES __m128i AddMagnitudes(__m128i sums, __m128i bytes, __m128i counted) {
  const __m128i magnitudes = _mm_min_epu8(bytes, _mm_sub_epi8(_mm_setzero_si128(), bytes));
  return _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(magnitudes, counted), _mm_setzero_si128()));
}

std::uint64_t Total(__m128i sums) {
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
         static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}

// The AVX2 loop's work (png_row_filter_lanes.h) sixteen bytes at a time.
std::size_t FilterLanesSse2(const std::uint8_t* row, const std::uint8_t* prior, std::size_t from,
                            std::size_t n, std::size_t step, std::uint64_t scores[kFilterCount],
                            std::uint8_t* const filtered[4]) {
  if (n < from || n - from < 16) return from;
  __m128i none = _mm_setzero_si128(), sub = none, up = none, average = none, paeth = none;
  const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  __m128i counted = _mm_set1_epi8(-1);
  std::size_t i = from;
  for (;;) {
    const __m128i x = Load(row + i);
    const __m128i a = Load(row + i - step);
    const __m128i b = Load(prior + i);
    const __m128i c = Load(prior + i - step);
    const __m128i bySub = _mm_sub_epi8(x, a);
    const __m128i byUp = _mm_sub_epi8(x, b);
    const __m128i byAverage = _mm_sub_epi8(x, AverageBytes(a, b));
    const __m128i byPaeth = _mm_sub_epi8(x, PaethBytes(a, b, c));
    none = AddMagnitudes(none, x, counted);
    sub = AddMagnitudes(sub, bySub, counted);
    up = AddMagnitudes(up, byUp, counted);
    average = AddMagnitudes(average, byAverage, counted);
    paeth = AddMagnitudes(paeth, byPaeth, counted);
    Store(filtered[0] + i, bySub);
    Store(filtered[1] + i, byUp);
    Store(filtered[2] + i, byAverage);
    Store(filtered[3] + i, byPaeth);
    i += 16;
    if (i == n) break;
    if (n - i < 16) {
      // The last sixteen end at the row's end; the lanes before i are counted already.
      const std::size_t last = n - 16;
      counted = _mm_cmpgt_epi8(lane, _mm_set1_epi8(static_cast<char>(i - last - 1)));
      i = last;
    }
  }
  scores[kNone] += Total(none);
  scores[kSub] += Total(sub);
  scores[kUp] += Total(up);
  scores[kAverage] += Total(average);
  scores[kPaeth] += Total(paeth);
  return n;
}
#undef RUDUZU_LANES
#endif

#if defined(RUDUZU_PNG_AVX2_LANES)
bool HasAvx2() {
  static const bool answer = __builtin_cpu_supports("avx2");
  return answer;
}
#endif

// The same work one byte at a time, over [from, to).
void FilterBytes(const std::uint8_t* row, const std::uint8_t* prior, std::size_t from,
                 std::size_t to, std::size_t step, std::uint64_t scores[kFilterCount],
                 std::uint8_t* const filtered[4]) {
  std::uint8_t bytes[kFilterCount];
  for (std::size_t i = from; i < to; ++i) {
    const bool left = i >= step;
    FilteredBytes(row[i], left ? row[i - step] : 0, prior[i], left ? prior[i - step] : 0, bytes);
    for (int f = 0; f < kFilterCount; ++f) scores[f] += Magnitude(bytes[f]);
    for (int f = kSub; f < kFilterCount; ++f) filtered[f - 1][i] = bytes[f];
  }
}

}  // namespace

PngRowFilter::PngRowFilter(std::size_t rowBytes, std::size_t pixelBytes, PngRowLanes lanes)
    : rowBytes_(rowBytes),
      pixelBytes_(std::min(pixelBytes, rowBytes)),
      lanes_(lanes),
      zeros_(rowBytes, 0),
      filtered_((kFilterCount - 1) * rowBytes) {}

void PngRowFilter::Filter(const std::uint8_t* row, const std::uint8_t* prior, std::uint8_t* out) {
  const std::size_t n = rowBytes_;
  if (prior != nullptr && std::memcmp(row, prior, n) == 0) {
    // A row like the one above: Up makes it all zeros, the least score there is.
    out[0] = kUp;
    std::memset(out + 1, 0, n);
    return;
  }
  if (prior == nullptr) prior = zeros_.data();
  const std::size_t step = pixelBytes_;
  // Each filter's bytes go to a scratch row, but the likely winner's (the row above's, as
  // rows mostly keep their filter) straight to `out` when it is apart from the row: the
  // loops read the row's bytes to the left of those they write.
  std::uint8_t* filtered[kFilterCount - 1];
  for (int f = kSub; f < kFilterCount; ++f) filtered[f - 1] = filtered_.data() + (f - 1) * n;
  const auto at = [](const std::uint8_t* p) { return reinterpret_cast<std::uintptr_t>(p); };
  const bool apart = at(out + 1) + n <= at(row) || at(row) + n <= at(out + 1);
  if (apart) filtered[likely_ - 1] = out + 1;
  std::uint64_t scores[kFilterCount] = {};
  // The bytes without a left neighbour one at a time, then the vector loops, the rest (of a
  // row too short for them) one at a time.
  std::size_t i = std::min(step, n);
  FilterBytes(row, prior, 0, i, step, scores, filtered);
#if defined(RUDUZU_PNG_AVX2_LANES)
  if (lanes_ == PngRowLanes::kWidest && HasAvx2()) {
    i = FilterLanesAvx2(row, prior, i, n, step, scores, filtered);
  }
#endif
#if defined(RUDUZU_PNG_SSE2_LANES)
  if (lanes_ != PngRowLanes::kBytes) i = FilterLanesSse2(row, prior, i, n, step, scores, filtered);
#endif
  FilterBytes(row, prior, i, n, step, scores, filtered);
  // The least score; of equal ones, the filter first in PNG's order.
  int best = kNone;
  for (int f = kSub; f < kFilterCount; ++f) {
    if (scores[f] < scores[best]) best = f;
  }
  out[0] = static_cast<std::uint8_t>(best);
  // The row is read whole by now, so that `out` may be its own place, one byte before it.
  if (best == kNone) {
    if (out + 1 != row) std::memmove(out + 1, row, n);
  } else {
    if (filtered[best - 1] != out + 1) std::memcpy(out + 1, filtered[best - 1], n);
    likely_ = best;
  }
}

}  // namespace host
