// libwmf's buffer input on the kernel's file operations, so a section window shows libwmf
// only its section.
#include "wmf_input.h"

#include <cstdio>

#include "zazuze.h"

namespace ravodu {

HeaderProbe ProbeHeader(FileHandle file) {
  if (V_FileSeek(file, 0, 0, SEEK_ORIGIN_START) != 0) return HeaderProbe::kReadFailed;
  std::uint8_t head[6] = {};
  // A read may come up short before the end of the file: read on until six bytes or the end.
  std::uint32_t have = 0;
  while (have < sizeof head) {
    const std::int32_t got = V_FileRead(file, head + have, sizeof head - have);
    if (got < 0) return HeaderProbe::kReadFailed;
    if (got == 0) return HeaderProbe::kNotWmf;
    have += static_cast<std::uint32_t>(got);
  }
  const bool placeable = head[0] == 0xD7 && head[1] == 0xCD && head[2] == 0xC6 && head[3] == 0x9A;
  const unsigned type = head[0] | (head[1] << 8);
  const unsigned headerWords = head[2] | (head[3] << 8);
  const unsigned version = head[4] | (head[5] << 8);
  const bool plain =
      (type == 1 || type == 2) && headerWords == 9 && (version == 0x0100 || version == 0x0300);
  return placeable || plain ? HeaderProbe::kWmf : HeaderProbe::kNotWmf;
}

bool KernelInput::Rewind() {
  used_ = filled_ = 0;
  position_ = 0;
  return V_FileSeek(file_, 0, 0, SEEK_ORIGIN_START) == 0;
}

int KernelInput::Read(void* context) {
  auto* self = static_cast<KernelInput*>(context);
  if (self->used_ == self->filled_) {
    const std::int32_t got = V_FileRead(self->file_, self->buffer_, sizeof self->buffer_);
    if (got < 0) self->readFailed_ = true;
    if (got <= 0) return EOF;
    self->used_ = 0;
    self->filled_ = static_cast<std::uint32_t>(got);
  }
  ++self->position_;
  return self->buffer_[self->used_++];
}

int KernelInput::Seek(void* context, long offset) {
  auto* self = static_cast<KernelInput*>(context);
  if (offset < 0) return -1;
  // A seek inside the buffered bytes costs nothing.
  const long bufferStart = self->position_ - static_cast<long>(self->used_);
  if (offset >= bufferStart && offset <= bufferStart + static_cast<long>(self->filled_)) {
    self->used_ = static_cast<std::uint32_t>(offset - bufferStart);
    self->position_ = offset;
    return 0;
  }
  const auto target = static_cast<std::uint64_t>(offset);
  if (V_FileSeek(self->file_, static_cast<std::uint32_t>(target),
                 static_cast<std::int32_t>(target >> 32), SEEK_ORIGIN_START) != offset) {
    return -1;
  }
  self->used_ = self->filled_ = 0;
  self->position_ = offset;
  return 0;
}

long KernelInput::Tell(void* context) {
  return static_cast<KernelInput*>(context)->position_;
}

}  // namespace ravodu
