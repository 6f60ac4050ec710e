// The binary EPS header's section words, read and written.
#include "binary_eps_header.h"

#include "file_signatures.h"

namespace formats {
namespace {

// Built byte by byte, so neither the host's byte order nor the alignment of `at` matters: 1E 00 00
// 00 gives 30.
std::uint32_t LittleWord(const std::uint8_t* at) {
  // Widened before shifting: as an int, a top byte of 0x80 or more would not fit.
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

Section SectionAt(const std::uint8_t* header, int offsetAt) {
  return Section{LittleWord(header + offsetAt), LittleWord(header + offsetAt + 4)};
}

// Lowest byte first; `bytes` may be at most 4, since shifting a 32-bit value by 32 is undefined.
void PutLittle(std::uint32_t value, int bytes, std::uint8_t* at) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutSection(const Section& section, std::uint8_t* at) {
  PutLittle(section.offset, 4, at);
  PutLittle(section.length, 4, at + 4);
}

}  // namespace

BinaryEpsHeader ReadBinaryEpsHeader(const std::uint8_t* header) {
  // Values pass through unchecked, so callers must compare them with the file's size.
  return BinaryEpsHeader{SectionAt(header, 4), SectionAt(header, 12), SectionAt(header, 20)};
}

void WriteBinaryEpsHeader(const BinaryEpsHeader& sections, std::uint8_t* header) {
  for (int i = 0; i < 4; ++i) header[i] = kBinaryEpsSignature[i];
  PutSection(sections.postScript, header + 4);
  PutSection(sections.wmf, header + 12);
  PutSection(sections.tiff, header + 20);
  // Fills bytes 28 and 29, the header's last two.
  PutLittle(kNoChecksum, 2, header + 28);
}

}  // namespace formats
