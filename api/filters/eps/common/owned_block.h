// A kernel block of the module, released when its holder ends (the module's diagnostic
// source file on both calls). Used by the delegation roads for their buffers.
#ifndef RUDUZU_EPS_OWNED_BLOCK_H
#define RUDUZU_EPS_OWNED_BLOCK_H

#include <cstdint>

#include "eps_internal.h"

namespace eps {

class OwnedBlock {
 public:
  // Takes ownership of a block already allocated (may be null).
  explicit OwnedBlock(void* block) : block_(block) {}
  // Allocates count x elementSize bytes; Get() is null when the kernel refused.
  OwnedBlock(std::uint32_t count, std::uint32_t elementSize)
      : block_(V_MemAlloc(count, elementSize, __LINE__, kSourceFile)) {}
  ~OwnedBlock() { Release(); }
  OwnedBlock(const OwnedBlock&) = delete;
  OwnedBlock& operator=(const OwnedBlock&) = delete;

  template <typename T = std::uint8_t>
  T* Get() const {
    return static_cast<T*>(block_);
  }
  void Release() {
    if (block_ == nullptr) return;
    V_MemFree(block_, __LINE__, kSourceFile);
    block_ = nullptr;
  }

 private:
  void* block_;
};

}  // namespace eps

#endif  // RUDUZU_EPS_OWNED_BLOCK_H
