// Decoding of hex digit runs: the loader's fast path for image data with no white space
// inside a block of digits.
#ifndef RUDUZU_EPS_HEX_RUNS_H
#define RUDUZU_EPS_HEX_RUNS_H

#include <cstdint>

namespace eps {

// Decodes whole blocks of digits from text (textBytes bytes delivered) into out, high digit
// first, for as long as every byte of a block is a hex digit of either case, and no more than
// outBytes bytes. The number of bytes written to out; text[0, 2 * result) was consumed. A
// block holding any other byte (white space, an invalid byte) is left for the caller's byte
// by byte decoding, so the result never depends on which implementation ran.
using HexRunDecoder = std::uint32_t (*)(const std::uint8_t* text, std::uint32_t textBytes,
                                        std::uint8_t* out, std::uint32_t outBytes);

// The decoder for this processor, chosen once: 64-digit blocks where the processor has
// AVX2, else 32-digit blocks of SSE2, else a decoder that decodes nothing.
HexRunDecoder ChosenHexRunDecoder();

// Each implementation this build has (nullptr where it has not, or the processor lacks it),
// for the tests that hold them to one another.
HexRunDecoder BaselineHexRunDecoder();
HexRunDecoder Avx2HexRunDecoder();

}  // namespace eps

#endif  // RUDUZU_EPS_HEX_RUNS_H
