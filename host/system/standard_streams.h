// Standard input and output as files: standard input read whole into memory and served by
// the kernel as the memory file "Memory" (the way the toolkit passes data that has no file),
// and outputs named "-" copied to standard output.
#ifndef RUDUZU_STANDARD_STREAMS_H
#define RUDUZU_STANDARD_STREAMS_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/host_result.h"
#include "settings_table.h"

namespace host {

// The name an input or output takes for standard input or output.
inline constexpr const char* kStandardStreamName = "-";
// The name under which the kernel serves a memory file.
inline constexpr const char* kMemoryFileName = "Memory";

// A memory file holds at most this many bytes (its size is 32 bits): the most of the stdin
// limit setting. Standard input is refused beyond the limit a caller sets.
inline constexpr auto kMaxMemoryFileBytes =
    static_cast<std::uint64_t>(settings::Get("stdin limit").most);
inline constexpr auto kDefaultStandardInputLimit =
    static_cast<std::uint64_t>(settings::Get("stdin limit").fallback);

// Reads the descriptor to its end into `bytes`. More than `limit` bytes is refused with
// STATUS_LIMIT_EXCEEDED and a reason naming the limit: the input is never cut.
HostResult ReadWholeStream(int descriptor, std::uint64_t limit, std::vector<std::uint8_t>* bytes);

// While it lives, opening kMemoryFileName through the kernel on this thread reads `bytes`
// (which must outlive it), and OpenGreySource(kMemoryFileName) reads them too.
class MemoryInput {
 public:
  explicit MemoryInput(const std::vector<std::uint8_t>& bytes);
  ~MemoryInput();
  MemoryInput(const MemoryInput&) = delete;
  MemoryInput& operator=(const MemoryInput&) = delete;

  // Success once the kernel serves the bytes.
  const HostResult& status() const { return status_; }

 private:
  std::int32_t handle_ = 0;
  const std::vector<std::uint8_t>* previous_ = nullptr;
  HostResult status_;
};

// The bytes of this thread's MemoryInput, or null.
const std::vector<std::uint8_t>* CurrentMemoryInput();

// Copies `from` from its start to `to` and flushes `to`; `writeFailure` words a write that
// did not land.
HostResult CopyToStream(std::FILE* from, std::FILE* to, const char* writeFailure);
// The same onto standard output.
HostResult CopyToStandardOutput(std::FILE* stream);

}  // namespace host

#endif  // RUDUZU_STANDARD_STREAMS_H
