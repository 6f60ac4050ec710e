// The mark of a plain EPS file in its first bytes, read alike by the module's PostScript
// hand-off and by the host that decides a file's road.
#ifndef RUDUZU_EPSF_MARKER_H
#define RUDUZU_EPSF_MARKER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace formats {

// True when "EPSF" lies wholly within the first `count` bytes, before any zero byte (the
// bytes are searched as text that ends at its first zero).
inline bool HasEpsfMarker(const std::uint8_t* bytes, std::size_t count) {
  static constexpr char kMarker[4] = {'E', 'P', 'S', 'F'};
  const auto* zero = static_cast<const std::uint8_t*>(std::memchr(bytes, 0, count));
  const std::uint8_t* end = zero != nullptr ? zero : bytes + count;
  return std::search(bytes, end, kMarker, kMarker + sizeof kMarker) != end;
}

}  // namespace formats

#endif  // RUDUZU_EPSF_MARKER_H
