// libwmf's buffer input over memory: the player's only source of bytes.
#include "wmf_memory_input.h"

#include <cstdio>

namespace ravodu {

int MemoryInput::Read(void* context) {
  auto* self = static_cast<MemoryInput*>(context);
  if (self->position_ >= self->bytes_.size()) return EOF;
  return self->bytes_[self->position_++];
}

int MemoryInput::Seek(void* context, long offset) {
  auto* self = static_cast<MemoryInput*>(context);
  if (offset < 0 || static_cast<std::size_t>(offset) > self->bytes_.size()) return -1;
  self->position_ = static_cast<std::size_t>(offset);
  return 0;
}

long MemoryInput::Tell(void* context) {
  return static_cast<long>(static_cast<MemoryInput*>(context)->position_);
}

}  // namespace ravodu
