// Memory blocks of the kernel. Each block carries a small header with its size so that the
// live count stays exact; the diagnostic arguments are accepted for the host's logs.
#include <cstdlib>
#include <limits>

#include "kernel_internal.h"
#include "zazuze.h"

namespace {

// Blocks larger than this are refused: no filter of the toolkit needs more, and a size taken
// from a hostile file must not exhaust the machine.
constexpr std::uint64_t kMaxBlockBytes = std::uint64_t{1} << 31;

struct alignas(std::max_align_t) BlockHeader {
  std::uint64_t size;
};

}  // namespace

extern "C" {

void* HOST_CALL V_MemAlloc(std::uint32_t count, std::uint32_t elementSize, std::int32_t,
                           const char* sourceFile) {
  std::uint64_t bytes = 0;
  if (zz::AllocationRefused(count, elementSize, kMaxBlockBytes, sourceFile, &bytes)) {
    return nullptr;
  }
  void* raw = std::malloc(sizeof(BlockHeader) + (bytes == 0 ? 1 : bytes));
  if (raw == nullptr) return nullptr;
  static_cast<BlockHeader*>(raw)->size = bytes;
  ++zz::counters().liveBlocks;
  return static_cast<BlockHeader*>(raw) + 1;
}

void HOST_CALL V_MemFree(void* block, std::int32_t, const char*) {
  if (block == nullptr) return;
  --zz::counters().liveBlocks;
  std::free(static_cast<BlockHeader*>(block) - 1);
}

}  // extern "C"
