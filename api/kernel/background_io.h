// One file's reads ahead of its reader and writes behind its writer, on a thread of the
// file's own: the next piece of a large sequential read is read while the caller decodes the
// last, and a full write buffer is written while the caller fills the next.
#ifndef RUDUZU_BACKGROUND_IO_H
#define RUDUZU_BACKGROUND_IO_H

#include <cstdint>

#include "host_records.h"
#include "internal/job_thread.h"

namespace zz {

class BackgroundIo {
 public:
  // Starts one read routine call of count bytes into buffer, or writes of all count bytes
  // (until a write stores nothing). No job may be in flight. False when no thread can be
  // had: the caller does the work.
  bool StartRead(IoReadRoutine read, std::int32_t handle, void* buffer, std::uint32_t count,
                 void* data);
  bool StartWrite(IoWriteRoutine write, std::int32_t handle, const void* buffer,
                  std::uint32_t count, void* data);

  bool InFlight() const { return thread_.InFlight(); }
  bool InFlightIsRead() const { return inFlightRead_; }
  // Waits for the job in flight: the read routine's answer, or the bytes the writes stored.
  std::int32_t Wait() { return static_cast<std::int32_t>(thread_.Wait()); }
  // After Wait(): what the system said of the write that stored nothing (0: none).
  int WriteError() const { return writeError_; }

 private:
  zazuze::JobThread thread_;  // destroyed waiting for the job in flight
  bool inFlightRead_ = false;
  int writeError_ = 0;  // set by the thread before its job ends
};

}  // namespace zz

#endif  // RUDUZU_BACKGROUND_IO_H
