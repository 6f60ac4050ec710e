// The signatures that open the files this system reads and writes, and the tests of a file's
// first bytes against them: one owner for the module, the siblings and the host.
#ifndef RUDUZU_FILE_SIGNATURES_H
#define RUDUZU_FILE_SIGNATURES_H

#include <cstddef>
#include <cstdint>

namespace formats {

// A binary EPS file's first four bytes (its header follows: binary_eps_header.h).
inline constexpr std::uint8_t kBinaryEpsSignature[4] = {0xC5, 0xD0, 0xD3, 0xC6};
// PostScript text's first four bytes, compared byte by byte and case-sensitive.
inline constexpr std::uint8_t kPostScriptSignature[4] = {'%', '!', 'P', 'S'};
// A PNG file's first eight bytes.
inline constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// True when the `count` bytes at `bytes` begin with the signature (false when fewer).
bool IsBinaryEps(const std::uint8_t* bytes, std::size_t count);
bool IsPostScriptText(const std::uint8_t* bytes, std::size_t count);

}  // namespace formats

#endif  // RUDUZU_FILE_SIGNATURES_H
