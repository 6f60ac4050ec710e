// The capped read routine: the file's own read, clipped at the cap by its own seek's position.
#include "system/read_cap.h"

#include "zazuze.h"

namespace host {

// Puts a clipping read in front of one file's own. The constructor copies the current table,
// replaces its read entry and exchanges it, so table_ then holds the file's own routines, which
// Read() calls and the destructor puts back.
ReadCap::ReadCap(FileHandle file, std::int64_t limit) : file_(file), limit_(limit) {
  V_GetIORoutines(&table_, sizeof table_, 0, 0);
  table_.entries[IO_ROUTINE_READ] = {reinterpret_cast<GenericRoutine>(&ReadCap::Read), this};
  V_SwapHandleIORoutines(file_, &table_);
}

ReadCap::~ReadCap() {
  V_SwapHandleIORoutines(file_, &table_);
}

std::int32_t HOST_CALL ReadCap::Read(std::int32_t handle, void* buffer, std::uint32_t count,
                                     void* data) {
  const ReadCap& cap = *static_cast<const ReadCap*>(data);
  const IORoutineEntry& seek = cap.table_.entries[IO_ROUTINE_SEEK];
  const IORoutineEntry& read = cap.table_.entries[IO_ROUTINE_READ];
  const std::int64_t at = reinterpret_cast<IoSeekRoutine>(seek.routine)(
      handle, 0, 0, SEEK_ORIGIN_CURRENT, seek.routineData);
  if (at < 0) return -1;
  if (at >= cap.limit_) return 0;
  // With a limit of 262144 and the position at 262000, a read of 4096 bytes becomes one of 144.
  if (static_cast<std::uint64_t>(count) > static_cast<std::uint64_t>(cap.limit_ - at)) {
    count = static_cast<std::uint32_t>(cap.limit_ - at);
  }
  return reinterpret_cast<IoReadRoutine>(read.routine)(handle, buffer, count, read.routineData);
}

}  // namespace host
