// A byte vector that leaves the bytes it grows by as they are, for buffers written whole
// before they are read (rows copied in, compressed output): a vector's growth would
// otherwise first fill them with zeros, a second write of every byte.
#ifndef RUDUZU_RAW_BYTES_H
#define RUDUZU_RAW_BYTES_H

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace host {

// std::allocator, with the elements a resize adds default-initialized (for bytes: left as
// they are) rather than value-initialized.
template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() = default;
  template <typename U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

  template <typename U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

using RawBytes = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;

}  // namespace host

#endif  // RUDUZU_RAW_BYTES_H
