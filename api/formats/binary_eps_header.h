// The file formats the module reads: the binary EPS header (its magic, its size and where its
// section words stand) and the PostScript magic.
#ifndef RUDUZU_EPS_FORMAT_H
#define RUDUZU_EPS_FORMAT_H

#include <cstdint>

namespace eps {

// The binary header's first four bytes, and the same read as a little-endian word.
inline constexpr std::uint8_t kBinaryEpsMagicBytes[4] = {0xC5, 0xD0, 0xD3, 0xC6};
inline constexpr std::uint32_t kBinaryEpsMagic = 0xC6D3D0C5u;
inline constexpr int kHeaderBytes = 30;  // binary EPS header

// Header byte offsets of the section words.
inline constexpr int kPostScriptOffsetAt = 4;
inline constexpr int kPostScriptLengthAt = 8;
inline constexpr int kWmfOffsetAt = 12;
inline constexpr int kWmfLengthAt = 16;
inline constexpr int kTiffOffsetAt = 20;
inline constexpr int kTiffLengthAt = 24;

// The first four bytes of PostScript text, compared byte by byte and case-sensitive.
inline constexpr char kPostScriptMagic[4] = {'%', '!', 'P', 'S'};

// Little-endian 32-bit word at header byte `offset` (offset + 4 <= kHeaderBytes).
inline std::uint32_t HeaderWord(const std::uint8_t* header, int offset) {
  return static_cast<std::uint32_t>(header[offset]) |
         (static_cast<std::uint32_t>(header[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(header[offset + 2]) << 16) |
         (static_cast<std::uint32_t>(header[offset + 3]) << 24);
}

}  // namespace eps

#endif  // RUDUZU_EPS_FORMAT_H
