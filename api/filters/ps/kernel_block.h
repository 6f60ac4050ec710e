// A block from the kernel's allocator, released when the holder goes.
#ifndef RUZIVO_KERNEL_BLOCK_H
#define RUZIVO_KERNEL_BLOCK_H

#include <cstdint>

#include "ruzivo_limits.h"
#include "zazuze.h"

namespace ruzivo {

class KernelBlock {
 public:
  explicit KernelBlock(std::uint32_t bytes)
      : data_(static_cast<std::uint8_t*>(V_MemAlloc(bytes, 1, __LINE__, kMemSourceFile))) {}
  ~KernelBlock() {
    if (data_ != nullptr) V_MemFree(data_, __LINE__, kMemSourceFile);
  }
  KernelBlock(const KernelBlock&) = delete;
  KernelBlock& operator=(const KernelBlock&) = delete;

  std::uint8_t* get() const { return data_; }

 private:
  std::uint8_t* data_;
};

// A file opened through the kernel, closed when the holder goes.
class KernelFile {
 public:
  explicit KernelFile(FileHandle handle) : handle_(handle) {}
  ~KernelFile() {
    if (handle_ != INVALID_FILE_HANDLE) V_FileClose(handle_);
  }
  KernelFile(const KernelFile&) = delete;
  KernelFile& operator=(const KernelFile&) = delete;

  FileHandle get() const { return handle_; }

 private:
  FileHandle handle_;
};

// Reads up to count bytes at the current position through the kernel, looping over short
// reads; the number read, or -1 when a read fails.
std::int64_t ReadUpTo(FileHandle file, std::uint8_t* buffer, std::uint32_t count);

}  // namespace ruzivo

#endif  // RUZIVO_KERNEL_BLOCK_H
