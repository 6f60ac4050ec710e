// Blocks of output written to a stream on one thread of the writer's own, in order, while
// the caller fills the next block.
#ifndef RUDUZU_BLOCK_WRITER_H
#define RUDUZU_BLOCK_WRITER_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "internal/job_thread.h"

namespace host {

class BlockWriter {
 public:
  explicit BlockWriter(std::FILE* stream) : stream_(stream) {}

  // Waits for the block before, then starts writing `block` and gives the caller back the
  // buffer of the block before, emptied (its room kept). False once any write has failed:
  // nothing more is written then. Without a thread the block is written here.
  bool HandOver(std::vector<std::uint8_t>& block);
  // Waits for the block in flight; false when any write has failed.
  bool Settle();
  // After a failure: what the system said of the write (errno; 0 when it said nothing).
  int error() const { return error_; }

 private:
  std::FILE* const stream_;
  std::vector<std::uint8_t> inFlight_;  // the block the thread writes
  bool failed_ = false;
  int error_ = 0;             // set by the write that failed, before its job ends
  zazuze::JobThread thread_;  // destroyed first, waiting for the block in flight
};

}  // namespace host

#endif  // RUDUZU_BLOCK_WRITER_H
