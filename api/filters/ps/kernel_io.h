// Reads through the kernel's file operations; the kernel's resource guards for the filter.
#ifndef RUZIVO_KERNEL_IO_H
#define RUZIVO_KERNEL_IO_H

#include <cstdint>

#include "internal/kernel_guards.h"
#include "ruzivo_limits.h"
#include "zazuze.h"

namespace ruzivo {

// A block of `bytes` bytes from the kernel, released when the holder goes.
inline zazuze::Block KernelBlock(std::uint32_t bytes, std::int32_t line = __builtin_LINE()) {
  return zazuze::Block(bytes, 1, kMemSourceFile, line);
}

// Reads up to count bytes at the current position through the kernel, looping over short
// reads; the number read, or -1 when a read fails.
std::int64_t ReadUpTo(FileHandle file, std::uint8_t* buffer, std::uint32_t count);

}  // namespace ruzivo

#endif  // RUZIVO_KERNEL_IO_H
