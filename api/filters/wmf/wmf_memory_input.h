// libwmf's buffer input over bytes in memory.
#ifndef RAVODU_WMF_MEMORY_INPUT_H
#define RAVODU_WMF_MEMORY_INPUT_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ravodu {

// libwmf's buffer input (read a byte, seek, tell) over bytes in memory.
class MemoryInput {
 public:
  explicit MemoryInput(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

  static int Read(void* self);               // a byte, or EOF
  static int Seek(void* self, long offset);  // 0, or -1
  static long Tell(void* self);

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t position_ = 0;
};

}  // namespace ravodu

#endif  // RAVODU_WMF_MEMORY_INPUT_H
