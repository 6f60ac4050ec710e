// The binary EPS header: the 30 bytes at the start of a binary EPS file that say where its
// PostScript, its WMF preview and its TIFF preview lie. One reading of it for the module and
// the host.
#ifndef RUDUZU_BINARY_EPS_HEADER_H
#define RUDUZU_BINARY_EPS_HEADER_H

#include <cstdint>

namespace formats {

inline constexpr int kBinaryHeaderBytes = 30;

// One section as its two header words give it: the byte where it starts and the bytes it
// claims, as written. What counts as absent, or as beyond reach, is each reader's own rule.
struct Section {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// After the signature (bytes 0 to 3, file_signatures.h), little-endian 32-bit words: the
// PostScript's offset and length (bytes 4 and 8), the WMF preview's (12 and 16) and the TIFF
// preview's (20 and 24). Bytes 28 and 29 hold a checksum that nothing here reads.
struct BinaryEpsHeader {
  Section postScript, wmf, tiff;
};

// The header's checksum field when it holds none.
inline constexpr std::uint16_t kNoChecksum = 0xFFFF;

// The sections named by the kBinaryHeaderBytes bytes at `header`; the signature is not looked
// at (IsBinaryEps does that).
BinaryEpsHeader ReadBinaryEpsHeader(const std::uint8_t* header);

// The kBinaryHeaderBytes bytes of `sections` into `header`: the signature, the six words
// little-endian, and kNoChecksum (little-endian) as the checksum.
void WriteBinaryEpsHeader(const BinaryEpsHeader& sections, std::uint8_t* header);

}  // namespace formats

#endif  // RUDUZU_BINARY_EPS_HEADER_H
