// Blocks of output written to a stream on one thread of the writer's own, in order, while
// the caller fills the next block.
#ifndef RUDUZU_BLOCK_WRITER_H
#define RUDUZU_BLOCK_WRITER_H

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

class BlockWriter {
 public:
  explicit BlockWriter(std::FILE* stream) : stream_(stream) {}
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;
  ~BlockWriter();  // waits for the block in flight

  // Waits for the block before, then starts writing `block` and gives the caller back the
  // buffer of the block before, emptied (its room kept). False once any write has failed:
  // nothing more is written then. Without a thread the block is written here.
  bool HandOver(std::vector<std::uint8_t>& block);
  // Waits for the block in flight; false when any write has failed.
  bool Settle();

 private:
  bool WriteOut(const std::vector<std::uint8_t>& block) {
    return std::fwrite(block.data(), 1, block.size(), stream_) == block.size();
  }
  void Run();

  std::FILE* const stream_;
  std::thread thread_;  // started with the first block
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint8_t> inFlight_;  // the block the thread writes
  bool pending_ = false;                // inFlight_ waits for or is in its write
  bool failed_ = false;
  bool stopping_ = false;
};

}  // namespace host

#endif  // RUDUZU_BLOCK_WRITER_H
