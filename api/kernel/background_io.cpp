// The background thread of a file's reads ahead and writes behind.
#include "background_io.h"

#include <system_error>

namespace zz {

BackgroundIo::~BackgroundIo() {
  if (!thread_.joinable()) return;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_; });
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool BackgroundIo::StartRead(IoReadRoutine read, std::int32_t handle, void* buffer,
                             std::uint32_t count, void* data) {
  Job job;
  job.read = read;
  job.handle = handle;
  job.buffer = buffer;
  job.count = count;
  job.data = data;
  return Start(job);
}

bool BackgroundIo::StartWrite(IoWriteRoutine write, std::int32_t handle, const void* buffer,
                              std::uint32_t count, void* data) {
  Job job;
  job.write = write;
  job.handle = handle;
  job.buffer = const_cast<void*>(buffer);
  job.count = count;
  job.data = data;
  return Start(job);
}

bool BackgroundIo::Start(const Job& job) {
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      return false;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = job;
    pending_ = true;
  }
  inFlight_ = true;
  inFlightRead_ = job.read != nullptr;
  changed_.notify_all();
  return true;
}

std::int32_t BackgroundIo::Wait() {
  if (!inFlight_) return 0;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !pending_; });
  inFlight_ = false;
  return result_;
}

std::int32_t BackgroundIo::Perform(const Job& job) {
  if (job.read != nullptr) return job.read(job.handle, job.buffer, job.count, job.data);
  const auto* bytes = static_cast<const std::uint8_t*>(job.buffer);
  std::uint32_t done = 0;
  while (done < job.count) {
    const std::int32_t put = job.write(job.handle, bytes + done, job.count - done, job.data);
    if (put <= 0) break;
    done += static_cast<std::uint32_t>(put);
  }
  return static_cast<std::int32_t>(done);
}

void BackgroundIo::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_ || stopping_; });
    if (!pending_) return;
    const Job job = job_;
    lock.unlock();
    const std::int32_t result = Perform(job);
    lock.lock();
    result_ = result;
    pending_ = false;
    changed_.notify_all();
  }
}

}  // namespace zz
