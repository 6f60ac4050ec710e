// The block writer's thread: one per writer, started with its first block, so that a load
// costs one thread and not one per block.
#include "block_writer.h"

#include <system_error>

namespace host {

// Passes one block at a time from the caller to a single thread. HandOver waits until the last
// write is over, swaps the new block into inFlight_ and sets pending_; Run writes it and clears
// pending_, which wakes whoever waits. A failed write stays in failed_ and stops later blocks.
BlockWriter::~BlockWriter() {
  if (!thread_.joinable()) return;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_; });
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool BlockWriter::Settle() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !pending_; });
  return !failed_;
}

bool BlockWriter::HandOver(std::vector<std::uint8_t>& block) {
  if (!Settle()) return false;
  if (block.empty()) return true;
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      const bool ok = WriteOut(block);
      block.clear();
      std::lock_guard<std::mutex> lock(mutex_);
      failed_ = !ok;
      return ok;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    inFlight_.swap(block);
    pending_ = true;
  }
  changed_.notify_all();
  block.clear();
  return true;
}

void BlockWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_ || stopping_; });
    if (!pending_) return;
    lock.unlock();
    // The write runs without the mutex; inFlight_ stays untouched meanwhile, because HandOver
    // swaps only after Settle has seen pending_ cleared.
    const bool ok = WriteOut(inFlight_);
    lock.lock();
    failed_ = failed_ || !ok;
    pending_ = false;
    changed_.notify_all();
  }
}

}  // namespace host
