// Decoding of hex digit runs: the loader's fast path for image data with no white space
// inside a block of digits.
#ifndef RUDUZU_EPS_HEX_RUNS_H
#define RUDUZU_EPS_HEX_RUNS_H

#include <cstdint>

namespace eps {

// What a block decoder did: bytes decoded into out, and bytes of text consumed.
struct HexRun {
  std::uint32_t bytes;
  std::uint32_t textBytes;
};

// Decodes pairs of hex digits of either case from text (textBytes bytes delivered) into out,
// high digit first, no more than outBytes bytes, a window of digits at a time. A window that
// holds another byte still gives the pairs before that byte. A line break there ("\n",
// "\r\n" or "\r") between two pairs is passed over and the decoding goes on; any other byte,
// or a break inside a pair, ends it there. Near the end of text or of out, where no whole
// window fits, it goes on in smaller blocks, and a block holding another byte is left whole.
// text[0, result.textBytes) holds exactly the digits decoded and the line breaks passed.
// Whatever is left is for the caller's byte by byte decoding, so the image never depends on
// which implementation ran. Bytes of out past result.bytes, up to outBytes, may have been
// written over.
using HexRunDecoder = HexRun (*)(const std::uint8_t* text, std::uint32_t textBytes,
                                 std::uint8_t* out, std::uint32_t outBytes);

// The decoder for this processor, chosen once: 64-digit windows where the processor has
// AVX2, else 32-digit windows of SSE2, else a decoder that decodes nothing.
HexRunDecoder ChosenHexRunDecoder();

// Each implementation this build has (nullptr where it has not, or the processor lacks it),
// for the tests that hold them to one another.
HexRunDecoder BaselineHexRunDecoder();
HexRunDecoder Avx2HexRunDecoder();

}  // namespace eps

#endif  // RUDUZU_EPS_HEX_RUNS_H
