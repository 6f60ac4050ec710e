// The kernel's default routine table: one table for the platform's files and the memory
// files alike, each routine dispatching on the handle, so that a table read back with
// V_GetIORoutines serves any file the kernel opened (a section window built from it included).
#include "kernel_internal.h"

namespace {

// Casts the platform table's generic pointer back to its real type. Nothing checks that Routine
// belongs to index, so the two must be changed together.
template <typename Routine>
Routine Platform(int index) {
  return reinterpret_cast<Routine>(zz::PlatformRoutines().entries[index].routine);
}
void* PlatformData(int index) {
  return zz::PlatformRoutines().entries[index].routineData;
}

// The routines here ignore their own data argument and hand the platform routines the data stored
// in the platform table.
extern "C" std::int32_t HOST_CALL DefaultOpen(const char16_t* name, std::int32_t mode,
                                              std::int32_t permission, void*) {
  if (name == nullptr) return -1;
  if (zz::IsMemoryFileName(name)) {
    const std::int32_t handle = zz::OpenMemoryCursor();
    // When no memory cursor can be had, the name goes on to the platform as an ordinary file name.
    if (handle != -1) return handle;
  }
  const std::int32_t handle = Platform<IoOpenRoutine>(IO_ROUTINE_OPEN)(
      name, mode, permission, PlatformData(IO_ROUTINE_OPEN));
  // Later calls would take such a handle for a memory cursor. It is closed through the platform
  // routine directly, since DefaultClose would send it to CloseMemoryCursor.
  if (zz::IsMemoryHandle(handle)) {  // never expected: the two ranges must stay apart
    Platform<IoCloseRoutine>(IO_ROUTINE_CLOSE)(handle, PlatformData(IO_ROUTINE_CLOSE));
    return -1;
  }
  return handle;
}

extern "C" std::int32_t HOST_CALL DefaultRead(std::int32_t handle, void* buffer,
                                              std::uint32_t count, void*) {
  if (zz::IsMemoryHandle(handle)) return zz::ReadMemoryCursor(handle, buffer, count);
  return Platform<IoReadRoutine>(IO_ROUTINE_READ)(handle, buffer, count,
                                                  PlatformData(IO_ROUTINE_READ));
}

extern "C" std::int32_t HOST_CALL DefaultWrite(std::int32_t handle, const void* buffer,
                                               std::uint32_t count, void*) {
  if (zz::IsMemoryHandle(handle)) return -1;  // memory files are read-only
  return Platform<IoWriteRoutine>(IO_ROUTINE_WRITE)(handle, buffer, count,
                                                    PlatformData(IO_ROUTINE_WRITE));
}

extern "C" std::int32_t HOST_CALL DefaultFlush(std::int32_t handle, void*) {
  // Nothing is ever written to a memory file, so a flush has nothing to do and succeeds.
  if (zz::IsMemoryHandle(handle)) return 0;
  return Platform<IoFlushRoutine>(IO_ROUTINE_FLUSH)(handle, PlatformData(IO_ROUTINE_FLUSH));
}

extern "C" std::int64_t HOST_CALL DefaultSeek(std::int32_t handle, std::uint32_t offsetLow,
                                              std::int32_t offsetHigh, std::int32_t origin, void*) {
  if (zz::IsMemoryHandle(handle)) {
    // The memory cursor takes one 64-bit offset, while the platform routine below takes the two
    // halves as they came.
    return zz::SeekMemoryCursor(handle, JoinOffset(offsetLow, offsetHigh), origin);
  }
  return Platform<IoSeekRoutine>(IO_ROUTINE_SEEK)(handle, offsetLow, offsetHigh, origin,
                                                  PlatformData(IO_ROUTINE_SEEK));
}

extern "C" std::int32_t HOST_CALL DefaultClose(std::int32_t handle, void*) {
  if (zz::IsMemoryHandle(handle)) return zz::CloseMemoryCursor(handle);
  return Platform<IoCloseRoutine>(IO_ROUTINE_CLOSE)(handle, PlatformData(IO_ROUTINE_CLOSE));
}

extern "C" std::int64_t HOST_CALL DefaultSize(std::int32_t handle, void*) {
  if (zz::IsMemoryHandle(handle)) return zz::MemoryCursorSize(handle);
  return Platform<IoSizeRoutine>(IO_ROUTINE_SIZE)(handle, PlatformData(IO_ROUTINE_SIZE));
}

extern "C" std::int32_t HOST_CALL DefaultReserve(std::int32_t handle, std::uint32_t count, void*) {
  // The answer 0 means no room was made: ReserveAhead in files.cpp accepts only 1 and otherwise
  // writes the file through, so the -1 of DefaultWrite reaches the caller's write at once instead
  // of a later flush.
  if (zz::IsMemoryHandle(handle)) return 0;
  return Platform<IoReserveRoutine>(IO_ROUTINE_RESERVE)(handle, count,
                                                        PlatformData(IO_ROUTINE_RESERVE));
}

}  // namespace

namespace zz {

const IORoutineTable& DefaultRoutines() {
  static const IORoutineTable table = {{RoutineEntry(&DefaultRead), RoutineEntry(&DefaultOpen),
                                        RoutineEntry(&DefaultWrite), RoutineEntry(&DefaultFlush),
                                        RoutineEntry(&DefaultSeek), RoutineEntry(&DefaultClose),
                                        RoutineEntry(&DefaultSize), RoutineEntry(&DefaultReserve)}};
  return table;
}

}  // namespace zz
