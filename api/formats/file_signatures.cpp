// A file's first bytes compared with the signatures.
#include "file_signatures.h"

#include <cstring>

namespace formats {
namespace {

template <std::size_t N>
bool BeginsWith(const std::uint8_t* bytes, std::size_t count, const std::uint8_t (&signature)[N]) {
  return count >= N && std::memcmp(bytes, signature, N) == 0;
}

}  // namespace

bool IsBinaryEps(const std::uint8_t* bytes, std::size_t count) {
  return BeginsWith(bytes, count, kBinaryEpsSignature);
}

bool IsPostScriptText(const std::uint8_t* bytes, std::size_t count) {
  return BeginsWith(bytes, count, kPostScriptSignature);
}

}  // namespace formats
