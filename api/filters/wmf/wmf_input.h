// A kernel file as libwmf's buffer input: byte reads, seeks and tells, with a small buffer.
#ifndef RAVODU_WMF_INPUT_H
#define RAVODU_WMF_INPUT_H

#include <cstdint>

#include "host_records.h"

namespace ravodu {

// What the first bytes of a file say.
enum class HeaderProbe { kWmf, kNotWmf, kReadFailed };

// Reads the first bytes from position 0: a placeable header's key, or a plain metafile
// header (type 1 or 2, 9 words, version 1 or 3). Leaves the position unspecified.
HeaderProbe ProbeHeader(FileHandle file);

class KernelInput {
 public:
  explicit KernelInput(FileHandle file) : file_(file) {}
  KernelInput(const KernelInput&) = delete;
  KernelInput& operator=(const KernelInput&) = delete;

  // Moves the kernel file to 0 and forgets the buffer; false when the seek fails.
  bool Rewind();

  // libwmf's callbacks; the context is the KernelInput.
  static int Read(void* self);               // a byte, or EOF
  static int Seek(void* self, long offset);  // 0, or -1
  static long Tell(void* self);

  // True when a read of the kernel file failed (not merely ended).
  bool readFailed() const { return readFailed_; }

 private:
  FileHandle file_;
  std::uint8_t buffer_[4096] = {};
  std::uint32_t used_ = 0;
  std::uint32_t filled_ = 0;
  long position_ = 0;  // logical position of buffer_[used_]
  bool readFailed_ = false;
};

}  // namespace ravodu

#endif  // RAVODU_WMF_INPUT_H
