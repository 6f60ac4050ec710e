// Standard input into a memory file, and files copied to standard output.
#include "system/standard_streams.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/write_failure.h"
#include "zazuze.h"

namespace host {
namespace {

// Moves whole streams in chunks: a descriptor into a byte vector, a vector into a kernel memory
// file, and one stdio stream into another. The thread's current input is shared state, set and
// restored by MemoryInput and read through CurrentMemoryInput().
constexpr std::size_t kChunkBytes = 1 << 16;

thread_local const std::vector<std::uint8_t>* currentInput = nullptr;

}  // namespace

HostResult ReadWholeStream(int descriptor, std::uint64_t limit, std::vector<std::uint8_t>* bytes) {
  bytes->clear();
  if (limit > kMaxMemoryFileBytes) limit = kMaxMemoryFileBytes;
  for (;;) {
    const std::size_t had = bytes->size();
    // Checked only after a chunk has been added, so input of exactly `limit` bytes passes: the
    // next read finds the end. The vector may exceed the limit by up to one chunk before the
    // refusal.
    if (had > limit) {
      return HostResult::Because(REASON_STANDARD_INPUT_LIMIT, {std::to_string(limit)});
    }
    bytes->resize(had + kChunkBytes);
    const ssize_t got = ::read(descriptor, bytes->data() + had, kChunkBytes);
    if (got < 0 && errno == EINTR) {
      bytes->resize(had);
      continue;
    }
    if (got < 0) {
      const int error = errno;
      bytes->resize(had);
      return HostResult::Failure(
          STATUS_FILE_READ, std::string("reading standard input failed: ") + std::strerror(error));
    }
    bytes->resize(had + static_cast<std::size_t>(got));
    if (got == 0) return HostResult::Success();
  }
}

MemoryInput::MemoryInput(const std::vector<std::uint8_t>& bytes) : previous_(currentInput) {
  const std::int32_t made =
      V_MemFileCreate(&handle_, 0, 4, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  if (made != STATUS_SUCCESS) {
    handle_ = 0;
    status_ = HostResult::Failure(made, "the kernel cannot make a memory file");
    return;
  }
  currentInput = &bytes;
}

MemoryInput::~MemoryInput() {
  // Zero marks a failed creation, which never changed currentInput, so there is nothing to
  // restore.
  if (handle_ == 0) return;
  V_MemFileRelease(handle_, 0, 0);
  // Nested inputs must end in reverse order, or this brings back the wrong one.
  currentInput = previous_;
}

const std::vector<std::uint8_t>* CurrentMemoryInput() {
  return currentInput;
}

HostResult CopyToStream(std::FILE* from, std::FILE* to, const char* writeFailure) {
  if (std::fflush(from) != 0 || std::fseek(from, 0, SEEK_SET) != 0) {
    return HostResult::Failure(STATUS_FILE_READ, "cannot read back the output");
  }
  char buffer[kChunkBytes];
  int error = 0;  // what the system said of the write that failed
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, from)) > 0;) {
    errno = 0;
    if (std::fwrite(buffer, 1, got, to) != got) {
      // Saved at once, because the calls below may change errno.
      error = errno;
      break;
    }
  }
  if (std::ferror(from))
    return HostResult::Failure(STATUS_FILE_READ, "cannot read back the output");
  // Clears what the reads left behind, so that a failing flush reports its own error.
  if (error == 0) errno = 0;
  if (std::fflush(to) != 0 || std::ferror(to)) {
    return StreamWriteFailure(to, error != 0 ? error : errno, writeFailure);
  }
  return HostResult::Success();
}

HostResult CopyToStandardOutput(std::FILE* stream) {
  return CopyToStream(stream, stdout, "writing standard output failed");
}

}  // namespace host
