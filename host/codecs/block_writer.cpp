// The block writer: one thread per writer, started with its first block, so that a load
// costs one thread and not one per block.
#include "codecs/block_writer.h"

#include <cerrno>

namespace host {

bool BlockWriter::Settle() {
  if (thread_.InFlight() && thread_.Wait() == 0) failed_ = true;
  return !failed_;
}

bool BlockWriter::HandOver(std::vector<std::uint8_t>& block) {
  if (!Settle()) return false;
  if (block.empty()) return true;
  inFlight_.swap(block);
  block.clear();
  const auto write = [this] {
    errno = 0;
    const bool whole =
        std::fwrite(inFlight_.data(), 1, inFlight_.size(), stream_) == inFlight_.size();
    if (!whole) error_ = errno;
    return std::int64_t{whole};
  };
  if (!thread_.Start(write)) failed_ = write() == 0;
  return !failed_;
}

}  // namespace host
