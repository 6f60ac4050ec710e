// Bounded reads through the kernel's file operations.
#include "kernel_io.h"

namespace ruzivo {

std::int64_t ReadUpTo(FileHandle file, std::uint8_t* buffer, std::uint32_t count) {
  std::uint32_t done = 0;
  while (done < count) {
    const std::int32_t got = V_FileRead(file, buffer + done, count - done);
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::uint32_t>(got);
  }
  return done;
}

}  // namespace ruzivo
