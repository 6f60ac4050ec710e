// One file's reads ahead of its reader and writes behind its writer, on a thread of the
// file's own: the next piece of a large sequential read is read while the caller decodes the
// last, and a full write buffer is written while the caller fills the next.
#ifndef RUDUZU_BACKGROUND_IO_H
#define RUDUZU_BACKGROUND_IO_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "host_records.h"

namespace zz {

class BackgroundIo {
 public:
  BackgroundIo() = default;
  BackgroundIo(const BackgroundIo&) = delete;
  BackgroundIo& operator=(const BackgroundIo&) = delete;
  ~BackgroundIo();  // waits for the job in flight and ends the thread

  // Starts one read routine call of count bytes into buffer, or writes of all count bytes
  // (until a write stores nothing), on the thread; the thread is started with the first job.
  // No job may be in flight. False when no thread can be had: the caller does the work.
  bool StartRead(IoReadRoutine read, std::int32_t handle, void* buffer, std::uint32_t count,
                 void* data);
  bool StartWrite(IoWriteRoutine write, std::int32_t handle, const void* buffer,
                  std::uint32_t count, void* data);

  bool InFlight() const { return inFlight_; }
  bool InFlightIsRead() const { return inFlightRead_; }
  // Waits for the job in flight: the read routine's answer, or the bytes the writes stored.
  std::int32_t Wait();

 private:
  struct Job {
    IoReadRoutine read = nullptr;
    IoWriteRoutine write = nullptr;
    std::int32_t handle = -1;
    void* buffer = nullptr;
    std::uint32_t count = 0;
    void* data = nullptr;
  };
  bool Start(const Job& job);
  void Run();
  static std::int32_t Perform(const Job& job);

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Job job_;
  bool inFlight_ = false;  // the caller's view: a job was started and not waited for
  bool inFlightRead_ = false;
  bool pending_ = false;  // the thread's view: the job waits for or is in its routine
  bool stopping_ = false;
  std::int32_t result_ = 0;
};

}  // namespace zz

#endif  // RUDUZU_BACKGROUND_IO_H
