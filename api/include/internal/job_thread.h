// A thread that runs one job at a time for its owner while the owner goes on: the kernel's
// reads ahead and writes behind, the host's output blocks. Started with the first job.
#ifndef RUDUZU_JOB_THREAD_H
#define RUDUZU_JOB_THREAD_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

namespace zazuze {

class JobThread {
 public:
  using Job = std::function<std::int64_t()>;

  JobThread() = default;
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;
  // Waits for the job in flight and ends the thread.
  ~JobThread() {
    if (!thread_.joinable()) return;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return !pending_; });
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // Starts job on the thread; no job may be in flight. False when no thread can be had: the
  // owner then does the work itself.
  bool Start(Job job) {
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
        return false;
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = std::move(job);
      pending_ = true;
    }
    inFlight_ = true;
    changed_.notify_all();
    return true;
  }

  // The owner's view: a job was started and not waited for.
  bool InFlight() const { return inFlight_; }

  // Waits for the job in flight; its result, or 0 when none was in flight.
  std::int64_t Wait() {
    if (!inFlight_) return 0;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_; });
    inFlight_ = false;
    return result_;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return pending_ || stopping_; });
      if (!pending_) return;
      Job job = std::move(job_);
      lock.unlock();
      const std::int64_t result = job();
      lock.lock();
      result_ = result;
      pending_ = false;
      changed_.notify_all();
    }
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Job job_;
  bool inFlight_ = false;
  bool pending_ = false;  // the thread's view: the job waits for or is in its run
  bool stopping_ = false;
  std::int64_t result_ = 0;
};

}  // namespace zazuze

#endif  // RUDUZU_JOB_THREAD_H
