// The binary EPS header's section words.
#include "binary_eps_header.h"

namespace formats {
namespace {

std::uint32_t LittleWord(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

Section SectionAt(const std::uint8_t* header, int offsetAt) {
  return Section{LittleWord(header + offsetAt), LittleWord(header + offsetAt + 4)};
}

}  // namespace

BinaryEpsHeader ReadBinaryEpsHeader(const std::uint8_t* header) {
  return BinaryEpsHeader{SectionAt(header, 4), SectionAt(header, 12), SectionAt(header, 20)};
}

}  // namespace formats
