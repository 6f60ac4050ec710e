// Shared helper classes of the toolkit's filters. V_BufferHolder owns one kernel block for
// the lifetime of a frame: it is released when the holder ends, on every road out.
#ifndef RUDUZU_VTCLASSES__H
#define RUDUZU_VTCLASSES__H

#include <cstdint>
#include <cstring>

#include "zazuze.h"

// Diagnostic source file of the holder's V_MemAlloc / V_MemFree calls.
#define VTCLASSES_SOURCE_FILE "api/include/internal/vtclasses_"

// Holds one block of `byteCount` bytes from V_MemAlloc (element size 1). Buffer() is null
// when the allocation failed. Release() frees the block (once) and leaves the holder empty;
// the destructor runs Release().
class V_BufferHolder {
 public:
  explicit V_BufferHolder(std::uint32_t byteCount)
      : buffer_(
            static_cast<std::uint8_t*>(V_MemAlloc(byteCount, 1, __LINE__, VTCLASSES_SOURCE_FILE))) {
  }
  ~V_BufferHolder() { Release(); }
  V_BufferHolder(const V_BufferHolder&) = delete;
  V_BufferHolder& operator=(const V_BufferHolder&) = delete;

  std::uint8_t* Buffer() const { return buffer_; }

  // Moves the first `keep` bytes into a new block of `byteCount` bytes and frees the old
  // one. False, with the old block kept, when the new one cannot be allocated.
  bool Grow(std::uint32_t byteCount, std::uint32_t keep) {
    auto* grown =
        static_cast<std::uint8_t*>(V_MemAlloc(byteCount, 1, __LINE__, VTCLASSES_SOURCE_FILE));
    if (grown == nullptr) return false;
    if (keep > 0) std::memcpy(grown, buffer_, keep);
    Release();
    buffer_ = grown;
    return true;
  }

  void Release() {
    if (buffer_ == nullptr) return;
    V_MemFree(buffer_, __LINE__, VTCLASSES_SOURCE_FILE);
    buffer_ = nullptr;
  }

 private:
  std::uint8_t* buffer_;
};

#endif  // RUDUZU_VTCLASSES__H
