// Reads through the kernel's file operations that go on after short reads, for the filters
// and the pieces they share with the host.
#ifndef RUDUZU_KERNEL_READS_H
#define RUDUZU_KERNEL_READS_H

#include <cstdint>

#include "zazuze.h"

namespace zazuze {

// Reads up to count bytes at the current position, looping over short reads until the count
// or the end of the file; the number read, or -1 when a read fails.
inline std::int64_t ReadUpTo(FileHandle file, std::uint8_t* buffer, std::uint32_t count) {
  std::uint32_t done = 0;
  while (done < count) {
    const std::int32_t got = V_FileRead(file, buffer + done, count - done);
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::uint32_t>(got);
  }
  return done;
}

}  // namespace zazuze

#endif  // RUDUZU_KERNEL_READS_H
