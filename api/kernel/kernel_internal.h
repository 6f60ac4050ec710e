// Internal pieces of the kernel shared between its sources: counters behind the test hooks,
// the default routine table of the platform, the memory-file routines, text conversion and
// the platform's library loading.
#ifndef RUDUZU_KERNEL_INTERNAL_H
#define RUDUZU_KERNEL_INTERNAL_H

#include <atomic>
#include <cstdint>
#include <string>

#include "host_records.h"
#include "zazuze_test_hooks.h"

namespace zz {

struct Counters {
  std::atomic<std::int32_t> liveBlocks{0};
  std::atomic<std::int32_t> liveBitmaps{0};
  std::atomic<std::int32_t> openFiles{0};
  std::atomic<std::int32_t> liveMemFiles{0};
  std::atomic<std::int64_t> systemReads{0};
  std::atomic<std::int64_t> systemWrites{0};
  std::atomic<std::int32_t> loadAttempts{0};
  std::atomic<std::int32_t> addFunctionCalls{0};
  std::atomic<std::int32_t> registerCount{0};
  std::atomic<void*> lastRegistered{nullptr};
  // Calls and injected faults per operation (ZzOperation): the call that brings an armed
  // countdown from 1 to 0 shows the fault of faultMode.
  std::atomic<std::int32_t> calls[ZZ_OP_KINDS] = {};
  std::atomic<std::int32_t> faultIn[ZZ_OP_KINDS] = {};
  std::atomic<std::int32_t> faultMode[ZZ_OP_KINDS] = {};
  std::atomic<const char*> lastRefusedSource{nullptr};
  std::atomic<std::uint32_t> allocationLimit{0};
};
Counters& counters();

// Why the calling thread's last platform write stored nothing: the platform's write routine
// notes the system's error number (errno, or its equivalent on Windows), and the file layer
// takes it after each routine call (0: none noted since the last take).
void NoteWriteError(int error);
int TakeWriteError();
// Leaves the failure note (V_SetFailureReason) for a write refused with `error`, so that a
// host learns what the system said of a file the module failed to write; nothing for 0.
void LeaveWriteFailureNote(int error);

// Set by the first call of any test hook. Until then no call is counted and no fault can be
// armed, so a production read or write pays one predictable branch for the hooks.
inline std::atomic<bool> hooksInUse{false};

// Counts a call of the operation; true (with the fault's mode in *mode) when an injected
// fault falls on this call. Only once the hooks are in use.
bool CountCallAndFault(ZzOperation operation, std::int32_t* mode);
inline bool CallFaults(ZzOperation operation, std::int32_t* mode = nullptr) {
  if (!hooksInUse.load(std::memory_order_relaxed)) [[likely]] {
    return false;
  }
  return CountCallAndFault(operation, mode);
}

// Counts a read or write (ZZ_OP_READ, ZZ_OP_WRITE) of *count bytes and applies an injected
// fault to it: false when the call fails outright, else *count as the fault leaves it.
inline bool FaultedCount(ZzOperation operation, std::uint32_t* count) {
  std::int32_t mode;
  if (!CallFaults(operation, &mode)) return true;
  if (mode == ZZ_FAULT_FAIL) return false;
  *count = mode == ZZ_FAULT_NOTHING || *count == 0 ? 0 : *count - 1;
  return true;
}

// Counts an allocation of count x elementSize bytes (the product in *bytes) and says whether
// it is refused: by an injected fault (the source then noted), by maxBytes or by the tests'
// allocation limit.
inline bool AllocationRefused(std::uint32_t count, std::uint32_t elementSize,
                              std::uint64_t maxBytes, const char* sourceFile,
                              std::uint64_t* bytes) {
  auto& c = counters();
  if (CallFaults(ZZ_OP_ALLOCATION)) {
    c.lastRefusedSource = sourceFile;
    return true;
  }
  *bytes = std::uint64_t{count} * elementSize;
  const std::uint32_t testLimit = c.allocationLimit;
  return *bytes > maxBytes || (testLimit != 0 && *bytes > testLimit);
}

// Sets the geometry a host reads of a set-up bitmap: size, depth, rows of whole 32-bit
// words (bytesPerRow 0 when beyond 32 bits), 2^bpp colours up to 8 bits, top-down rows.
// Returns the bytes of one row.
inline std::uint64_t SetBitmapGeometry(BitmapDesc* bitmap, std::int32_t width, std::int32_t height,
                                       std::int32_t bitsPerPixel) {
  const std::uint64_t rowBytes =
      (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitsPerPixel) + 31) / 32 * 4;
  bitmap->width = width;
  bitmap->height = height;
  bitmap->bitsPerPixel = bitsPerPixel;
  bitmap->bytesPerRow = rowBytes > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(rowBytes);
  bitmap->colors = bitsPerPixel <= 8 ? (1 << bitsPerPixel) : 0;
  bitmap->rowOrder = ROW_ORDER_TOP_DOWN;
  return rowBytes;
}

// A routine-table entry for a routine of any signature, with its routineData.
template <typename Routine>
IORoutineEntry RoutineEntry(Routine routine, void* data = nullptr) {
  return IORoutineEntry{reinterpret_cast<GenericRoutine>(routine), data};
}

// The platform's routines on real files (every entry set; its handles are below
// kMemoryHandleBase).
const IORoutineTable& PlatformRoutines();

// The kernel's default table, the one serving every open until a caller exchanges it. Each
// routine dispatches on the handle, memory files' to the memory-file routines and every other
// to the platform's; its open routine opens the newest memory file of the calling thread for
// the name "Memory" while there is one, and the platform's file of that name otherwise.
const IORoutineTable& DefaultRoutines();

// Memory-file handles (one per open, each with a cursor of its own) lie from this value up.
constexpr std::int32_t kMemoryHandleBase = 0x40000000;
inline bool IsMemoryHandle(std::int32_t handle) {
  return handle >= kMemoryHandleBase;
}
bool IsMemoryFileName(const char16_t* name);
// A handle on the newest memory file of the calling thread, or -1 when it has none.
std::int32_t OpenMemoryCursor();
std::int32_t ReadMemoryCursor(std::int32_t handle, void* buffer, std::uint32_t count);
std::int64_t SeekMemoryCursor(std::int32_t handle, std::int64_t offset, std::int32_t origin);
std::int64_t MemoryCursorSize(std::int32_t handle);
std::int32_t CloseMemoryCursor(std::int32_t handle);

// UTF-16 (host wide text) to UTF-8, U+DC80..U+DCFF alone back to the bytes 0x80..0xFF; false
// for a null or over-long name, or another unpaired surrogate.
constexpr std::size_t kMaxNameUnits = 32767;
bool Utf16ToUtf8(const char16_t* text, std::string* out);

// Library loading of the platform.
void* OpenLibrary(const std::string& path);
GenericRoutine FindSymbol(void* library, const char* name);
void CloseLibrary(void* library);
// Directory of the kernel's own file, with a trailing separator ("" when unknown).
std::string KernelDirectory();
// The environment variable `name` in UTF-8 ("" when unset or empty).
std::string EnvironmentText(const char* name);
// File name of a filter module by library number ("" for an unknown number).
std::string ModuleFileName(std::int32_t libraryNumber);

}  // namespace zz

#endif  // RUDUZU_KERNEL_INTERNAL_H
