// A thread that runs one job at a time for its owner while the owner goes on: the kernel's
// reads ahead and writes behind, the host's output blocks. Started with the first job.
#ifndef RUDUZU_JOB_THREAD_H
#define RUDUZU_JOB_THREAD_H

#if defined(__linux__)
#include <sched.h>
#endif

#include <atomic>
#include <chrono>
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
    SpinUntil([this] { return !pending_.load(std::memory_order_acquire); });
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_; });
    inFlight_ = false;
    return result_;
  }

 private:
  // Jobs follow one another closely (a block of output every few hundred microseconds), and
  // waking a sleeping thread costs tens of microseconds on a busy or virtual machine. So each
  // side watches for the other's answer this long before it sleeps on the condition.
  static constexpr std::chrono::microseconds kSpinTime{100};

  // With one processor to run on, the side watching would only keep the other from running.
  static bool OthersCanRunMeanwhile() {
    static const bool answer = [] {
#if defined(__linux__)
      cpu_set_t usable;
      if (sched_getaffinity(0, sizeof usable, &usable) == 0) return CPU_COUNT(&usable) > 1;
#endif
      return std::thread::hardware_concurrency() > 1;
    }();
    return answer;
  }

  template <typename Done>
  static void SpinUntil(Done done) {
    if (!OthersCanRunMeanwhile()) return;
    const auto deadline = std::chrono::steady_clock::now() + kSpinTime;
    for (unsigned turn = 1; !done(); ++turn) {
      if (turn % 64 == 0 && std::chrono::steady_clock::now() >= deadline) return;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!pending_ && !stopping_) {
        lock.unlock();
        SpinUntil([this] {
          return pending_.load(std::memory_order_acquire) ||
                 stopping_.load(std::memory_order_acquire);
        });
        lock.lock();
      }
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
  // Changed under the mutex, read without it while spinning.
  std::atomic<bool> pending_{false};  // the thread's view: the job waits for or is in its run
  std::atomic<bool> stopping_{false};
  std::int64_t result_ = 0;
};

}  // namespace zazuze

#endif  // RUDUZU_JOB_THREAD_H
