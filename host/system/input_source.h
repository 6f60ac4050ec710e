// A load's input as the road engine reads it: bytes at any offset and a size, whether they
// lie in an open file, in memory or behind a caller's reader (host/public). One source serves
// every open of the input during a load (ServedInput), so the input is opened once.
#ifndef RUDUZU_INPUT_SOURCE_H
#define RUDUZU_INPUT_SOURCE_H

#include <cstdint>
#include <memory>
#include <string>

#include "base/host_result.h"
#include "page_limits.h"

namespace host {

class InputSource {
 public:
  virtual ~InputSource() = default;
  // Up to `count` bytes at `offset` into `buffer`: the number read (0 at or past the end),
  // or -1 when the read fails. Calls come one at a time.
  virtual std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count) = 0;
  // The input's size in bytes.
  virtual std::uint64_t Size() const = 0;
};

// Bytes in memory, which stay the caller's and must outlive the source.
class MemorySource final : public InputSource {
 public:
  MemorySource(const std::uint8_t* bytes, std::uint64_t size) : bytes_(bytes), size_(size) {}
  std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count) override;
  std::uint64_t Size() const override { return size_; }

 private:
  const std::uint8_t* bytes_;
  std::uint64_t size_;
};

// The bytes of another source from `offset` on (which must outlive this one): a file read
// from where its PostScript begins.
class WindowSource final : public InputSource {
 public:
  WindowSource(InputSource& inner, std::uint64_t offset)
      : inner_(inner), offset_(offset < inner.Size() ? offset : inner.Size()) {}
  std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count) override {
    return offset > Size() ? 0 : inner_.ReadAt(offset_ + offset, buffer, count);
  }
  std::uint64_t Size() const override { return inner_.Size() - offset_; }

 private:
  InputSource& inner_;
  std::uint64_t offset_;
};

// One regular file, opened once and read by position; closed when the source goes. Its
// first kHeadBytes are read once and kept: identifying a file reads its header window from
// the start several times over (the host's facts, the module's identify, its first-row probe
// and its load), each then served from memory.
class FileSource final : public InputSource {
 public:
  ~FileSource() override;
  // Opens `path` for reading into *source. Fails as the open does (no such file, a
  // directory, the system's words). A file that is not a regular one (a device such as
  // /dev/stdin, which a pipe cannot serve by position) succeeds with *source null: the
  // kernel then opens it by name, as any file.
  static HostResult Open(const std::string& path, std::unique_ptr<FileSource>* source);

  std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count) override;
  std::uint64_t Size() const override { return size_; }

 private:
  FileSource(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}

  // The header window the readers scan, each from the start.
  static constexpr std::uint32_t kHeadBytes = postscript::kHeaderScanBytes;

  std::int64_t ReadFile(std::uint64_t offset, void* buffer, std::uint32_t count) const;

  int descriptor_;
  std::uint64_t size_;
  std::unique_ptr<std::uint8_t[]> head_;  // the file's first headBytes_, once read
  std::uint32_t headBytes_ = 0;
  bool headRead_ = false;  // tried: a failed or empty read leaves head_ null
};

}  // namespace host

#endif  // RUDUZU_INPUT_SOURCE_H
