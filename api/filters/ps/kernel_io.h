// The kernel's blocks and reads for the filter (reads: internal/kernel_reads.h).
#ifndef RUZIVO_KERNEL_IO_H
#define RUZIVO_KERNEL_IO_H

#include <cstdint>

#include "internal/kernel_guards.h"
#include "internal/kernel_reads.h"
#include "ruzivo_limits.h"
#include "zazuze.h"

namespace ruzivo {

// A block of `bytes` bytes from the kernel, released when the holder goes.
inline zazuze::Block KernelBlock(std::uint32_t bytes, std::int32_t line = __builtin_LINE()) {
  return zazuze::Block(bytes, 1, kMemSourceFile, line);
}

}  // namespace ruzivo

#endif  // RUZIVO_KERNEL_IO_H
