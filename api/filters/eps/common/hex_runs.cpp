// Hex digit runs in blocks: SSE2 on every x86 build that has it, AVX2 chosen at run time.
#include "hex_runs.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(_WIN32)
#include <cpuid.h>
#include <immintrin.h>
#define RUDUZU_HEX_AVX2 1
#endif

namespace eps {

namespace {

// Moves `at` past the line break that begins there ("\n", "\r\n", or a "\r" alone, also at
// the end of the text); false when none begins there.
inline bool SkipLineBreak(const std::uint8_t* text, std::uint32_t textBytes, std::uint32_t& at) {
  if (text[at] == '\n') {
    ++at;
    return true;
  }
  if (text[at] != '\r') return false;
  ++at;
  if (at < textBytes && text[at] == '\n') ++at;
  return true;
}

// After a window whose first byte that is not a digit lies `digits` characters in: takes the
// pairs before that byte and passes a line break there. False when the decoding ends at it
// (another byte, or a break inside a pair).
inline bool PassForeignByte(std::uint32_t digits, const std::uint8_t* text, std::uint32_t textBytes,
                            std::uint32_t& done, std::uint32_t& at) {
  done += digits / 2;
  at += digits & ~1u;
  return digits % 2 == 0 && SkipLineBreak(text, textBytes, at);
}

#if defined(__SSE2__)
// Sixteen characters' digit values, and a mask of those that are not hex digits. '0'-'9' give
// their low four bits; letters (folded to lower case) give those plus 9.
inline std::uint32_t ForeignMask(__m128i c, __m128i& values) {
  const __m128i folded = _mm_or_si128(c, _mm_set1_epi8(0x20));
  const __m128i isDigit = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)),
                                        _mm_cmpgt_epi8(_mm_set1_epi8('9' + 1), c));
  const __m128i isLetter = _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)),
                                         _mm_cmpgt_epi8(_mm_set1_epi8('f' + 1), folded));
  values = _mm_add_epi8(_mm_and_si128(c, _mm_set1_epi8(0x0F)),
                        _mm_and_si128(isLetter, _mm_set1_epi8(9)));
  return ~static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter))) & 0xFFFF;
}

inline std::uint32_t ForeignMask16(const std::uint8_t* text, __m128i& values) {
  return ForeignMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)), values);
}
// Digit values of 16 (or, from a 64-bit load, 8) characters, or false when any is not a digit.
inline bool HexValues16(const std::uint8_t* text, __m128i& values) {
  return ForeignMask16(text, values) == 0;
}
inline bool HexValues8(const std::uint8_t* text, __m128i& values) {
  return (ForeignMask(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(text)), values) & 0xFF) == 0;
}

// The low four bytes of v at out.
inline void StoreLow4(__m128i v, std::uint8_t* out) {
  const int word = _mm_cvtsi128_si32(v);
  std::memcpy(out, &word, sizeof word);
}

// Pairs of digit values (high digit first) to bytes, in the low half of each 16-bit lane.
inline __m128i PackPairs(__m128i values) {
  const __m128i joined = _mm_or_si128(_mm_slli_epi16(values, 4), _mm_srli_epi16(values, 8));
  return _mm_and_si128(joined, _mm_set1_epi16(0x00FF));
}

HexRun DecodeRunsSse2(const std::uint8_t* text, std::uint32_t textBytes, std::uint8_t* out,
                      std::uint32_t outBytes) {
  std::uint32_t done = 0, at = 0;
  __m128i first, second;
  // Windows of 32 digits. One that holds another byte still gives the pairs before it; a
  // line break there is passed over, anything else ends the decoding.
  while (outBytes - done >= 16 && textBytes - at >= 32) {
    const std::uint32_t foreign =
        ForeignMask16(text + at, first) | ForeignMask16(text + at + 16, second) << 16;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done),
                     _mm_packus_epi16(PackPairs(first), PackPairs(second)));
    if (foreign == 0) {
      done += 16;
      at += 32;
      continue;
    }
    const auto digits = static_cast<std::uint32_t>(__builtin_ctz(foreign));
    if (!PassForeignByte(digits, text, textBytes, done, at)) return {done, at};
  }
  if (outBytes - done >= 8 && textBytes - at >= 16 && HexValues16(text + at, first)) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + done),
                     _mm_packus_epi16(PackPairs(first), _mm_setzero_si128()));
    done += 8;
    at += 16;
  }
  if (outBytes - done >= 4 && textBytes - at >= 8 && HexValues8(text + at, first)) {
    StoreLow4(_mm_packus_epi16(PackPairs(first), _mm_setzero_si128()), out + done);
    done += 4;
    at += 8;
  }
  return {done, at};
}

#else
HexRun DecodeNoRuns(const std::uint8_t*, std::uint32_t, std::uint8_t*, std::uint32_t) {
  return {0, 0};
}
#endif

#if defined(RUDUZU_HEX_AVX2)
// Each byte's class by its high and by its low four bits: bit 0 for '0'-'9', bit 1 for
// 'A'-'F' and 'a'-'f'. A byte is a digit exactly when its two classes share a bit; bytes from
// 0x80 up index the high table at 8-15, all 0.
#define RUDUZU_HEX_CLASS_HIGH 0, 0, 0, 1, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0
#define RUDUZU_HEX_CLASS_LOW 1, 3, 3, 3, 3, 3, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0
// What a letter adds to its low four bits, by its high four bits.
#define RUDUZU_HEX_LETTER_ADD 0, 0, 0, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0

// Thirty-two characters' digit values, and a mask of those that are not hex digits.
__attribute__((target("avx2"))) inline std::uint32_t ForeignMask32(const std::uint8_t* text,
                                                                   __m256i& values) {
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(c, 4), nibble);
  const __m256i low = _mm256_and_si256(c, nibble);
  const __m256i classes = _mm256_and_si256(
      _mm256_shuffle_epi8(_mm256_setr_epi8(RUDUZU_HEX_CLASS_HIGH, RUDUZU_HEX_CLASS_HIGH), high),
      _mm256_shuffle_epi8(_mm256_setr_epi8(RUDUZU_HEX_CLASS_LOW, RUDUZU_HEX_CLASS_LOW), low));
  values = _mm256_add_epi8(
      low,
      _mm256_shuffle_epi8(_mm256_setr_epi8(RUDUZU_HEX_LETTER_ADD, RUDUZU_HEX_LETTER_ADD), high));
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(classes, _mm256_setzero_si256())));
}

__attribute__((target("avx2"))) inline bool HexValues32(const std::uint8_t* text, __m256i& values) {
  return ForeignMask32(text, values) == 0;
}

// `lanes` marks the characters that count (the low 8 of a 64-bit load).
__attribute__((target("avx2"))) inline bool HexValuesAvx(__m128i c, int lanes, __m128i& values) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(c, 4), nibble);
  const __m128i low = _mm_and_si128(c, nibble);
  const __m128i classes =
      _mm_and_si128(_mm_shuffle_epi8(_mm_setr_epi8(RUDUZU_HEX_CLASS_HIGH), high),
                    _mm_shuffle_epi8(_mm_setr_epi8(RUDUZU_HEX_CLASS_LOW), low));
  if ((_mm_movemask_epi8(_mm_cmpeq_epi8(classes, _mm_setzero_si128())) & lanes) != 0) {
    return false;
  }
  values = _mm_add_epi8(low, _mm_shuffle_epi8(_mm_setr_epi8(RUDUZU_HEX_LETTER_ADD), high));
  return true;
}

// Digit values to 16-bit lanes of high * 16 + low.
__attribute__((target("avx2"))) inline __m256i JoinPairs(__m256i values) {
  return _mm256_maddubs_epi16(values, _mm256_set1_epi16(0x0110));
}
__attribute__((target("avx2"))) inline __m128i JoinPairs(__m128i values) {
  return _mm_maddubs_epi16(values, _mm_set1_epi16(0x0110));
}

__attribute__((target("avx2"))) HexRun DecodeRunsAvx2(const std::uint8_t* text,
                                                      std::uint32_t textBytes, std::uint8_t* out,
                                                      std::uint32_t outBytes) {
  std::uint32_t done = 0, at = 0;
  __m256i first, second;
  // Windows of 64 digits. One that holds another byte still gives the pairs before it; a
  // line break there is passed over, anything else ends the decoding.
  while (outBytes - done >= 32 && textBytes - at >= 64) {
    const std::uint64_t foreign = ForeignMask32(text + at, first) |
                                  std::uint64_t{ForeignMask32(text + at + 32, second)} << 32;
    // The pack interleaves the halves of each 128-bit lane; the permute restores the order.
    const __m256i packed = _mm256_packus_epi16(JoinPairs(first), JoinPairs(second));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done),
                        _mm256_permute4x64_epi64(packed, 0xD8));
    if (foreign == 0) {
      done += 32;
      at += 64;
      continue;
    }
    const auto digits = static_cast<std::uint32_t>(__builtin_ctzll(foreign));
    if (!PassForeignByte(digits, text, textBytes, done, at)) return {done, at};
  }
  if (outBytes - done >= 16 && textBytes - at >= 32 && HexValues32(text + at, first)) {
    const __m256i packed = _mm256_packus_epi16(JoinPairs(first), _mm256_setzero_si256());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done),
                     _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0xD8)));
    done += 16;
    at += 32;
  }
  __m128i half;
  if (outBytes - done >= 8 && textBytes - at >= 16 &&
      HexValuesAvx(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at)), 0xFFFF, half)) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + done),
                     _mm_packus_epi16(JoinPairs(half), _mm_setzero_si128()));
    done += 8;
    at += 16;
  }
  if (outBytes - done >= 4 && textBytes - at >= 8 &&
      HexValuesAvx(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + at)), 0xFF, half)) {
    StoreLow4(_mm_packus_epi16(JoinPairs(half), _mm_setzero_si128()), out + done);
    done += 4;
    at += 8;
  }
  return {done, at};
}
#endif

}  // namespace

HexRunDecoder BaselineHexRunDecoder() {
#if defined(__SSE2__)
  return DecodeRunsSse2;
#else
  return DecodeNoRuns;
#endif
}

#if defined(RUDUZU_HEX_AVX2)
// True when the processor has AVX2 and the system saves its registers. Asked with three
// instructions on first use, not with the compiler's processor model, whose constructor asks
// some twenty questions at every load of the module: each one is a trip to the hypervisor on
// a virtual machine, a tenth of a millisecond of a process that identifies one file.
bool HasAvx2() {
  constexpr unsigned kOsSavesState = 1u << 27, kAvx = 1u << 28, kAvx2 = 1u << 5;
  constexpr unsigned kSseAndAvxState = 0x6;
  unsigned eax, ebx, ecx, edx;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  if ((ecx & (kOsSavesState | kAvx)) != (kOsSavesState | kAvx)) return false;
  unsigned stateLow, stateHigh;
  __asm__("xgetbv" : "=a"(stateLow), "=d"(stateHigh) : "c"(0));
  if ((stateLow & kSseAndAvxState) != kSseAndAvxState) return false;
  return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & kAvx2) != 0;
}
#endif

HexRunDecoder Avx2HexRunDecoder() {
#if defined(RUDUZU_HEX_AVX2)
  static const bool hasAvx2 = HasAvx2();
  if (hasAvx2) return DecodeRunsAvx2;
#endif
  return nullptr;
}

HexRunDecoder ChosenHexRunDecoder() {
  static const HexRunDecoder chosen = [] {
    const HexRunDecoder avx2 = Avx2HexRunDecoder();
    return avx2 != nullptr ? avx2 : BaselineHexRunDecoder();
  }();
  return chosen;
}

}  // namespace eps
