// The routine table that serves an input's name from one source, and passes everything else
// to the table it replaced.
#include "system/served_input.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "zazuze.h"

namespace host {
namespace {

// Cursor handles lie in a range of their own: above any descriptor, below the kernel's
// memory-file handles. Handles count on process-wide, so that served inputs nested on one
// thread never share one.
constexpr std::int32_t kCursorHandleBase = 0x20000000;
// The highest handle is 0x20000000 + 0x1FFFFFFE = 0x3FFFFFFE, so adding the remainder to the base
// never overflows.
constexpr std::uint32_t kCursorHandles = 0x1FFFFFFF;
std::atomic<std::uint32_t> nextCursor{0};

// A mode with one of these bits set is not served from the source; ServedOpen hands it to the
// saved table.
constexpr std::int32_t kReadOnlyModeMask = 0x3 | 0x100 | 0x200;  // access, create, truncate

}  // namespace

// Lives on the heap apart from its ServedInput, because cursors may still be open when the owner
// goes. The lock guards `source` and `cursors`; `name` and `saved` are filled in before the table
// is installed and only read afterwards, so they are used without it.
struct ServedState {
  std::mutex lock;
  InputSource* source;  // null once the owner has gone
  std::u16string name;
  IORoutineTable saved{};
  std::unordered_map<std::int32_t, std::int64_t> cursors;  // handle to position

  // The cursor's position, or null for a handle of the saved table. The lock is held.
  std::int64_t* Find(std::int32_t handle) {
    const auto it = cursors.find(handle);
    return it == cursors.end() ? nullptr : &it->second;
  }
  // The caller must name the routine type that belongs to `index`: the cast checks nothing.
  template <typename Routine>
  Routine Saved(int index) const {
    return reinterpret_cast<Routine>(saved.entries[index].routine);
  }
  void* SavedData(int index) const { return saved.entries[index].routineData; }
};

namespace {

ServedState& StateOf(void* data) {
  return *static_cast<ServedState*>(data);
}

// Deletes the state once its owner and its last cursor have gone. The lock is given up.
void ReleaseIfUnused(std::unique_lock<std::mutex>& held, ServedState* state) {
  // Decided under the lock, which must then be released before the delete, since the mutex is part
  // of the state.
  const bool unused = state->source == nullptr && state->cursors.empty();
  held.unlock();
  if (unused) delete state;
}

// The match is exact, unit by unit: another spelling of the same path goes to the saved table.
bool SameName(const std::u16string& served, const char16_t* name) {
  return name != nullptr && served.compare(name) == 0;
}

extern "C" std::int32_t HOST_CALL ServedOpen(const char16_t* name, std::int32_t mode,
                                             std::int32_t permission, void* data) {
  ServedState& s = StateOf(data);
  {
    const std::lock_guard<std::mutex> hold(s.lock);
    if (s.source != nullptr && (mode & kReadOnlyModeMask) == 0 && SameName(s.name, name)) {
      std::int32_t handle;
      // The counter wraps after kCursorHandles opens, so a number may come round again while an
      // old cursor still holds it; such numbers are skipped.
      do {
        handle =
            kCursorHandleBase + static_cast<std::int32_t>(nextCursor.fetch_add(1) % kCursorHandles);
      } while (s.cursors.count(handle) != 0);
      s.cursors.emplace(handle, 0);
      return handle;
    }
  }
  // The lock is given up before any saved routine is called, so a slow open elsewhere does not
  // hold up reads through the cursors.
  auto open = s.Saved<IoOpenRoutine>(IO_ROUTINE_OPEN);
  return open != nullptr ? open(name, mode, permission, s.SavedData(IO_ROUTINE_OPEN)) : -1;
}

extern "C" std::int32_t HOST_CALL ServedRead(std::int32_t handle, void* buffer, std::uint32_t count,
                                             void* data) {
  ServedState& s = StateOf(data);
  {
    const std::lock_guard<std::mutex> hold(s.lock);
    // The lock is held across ReadAt() and the advance, so two reads on one handle cannot both
    // start from the same position.
    if (std::int64_t* position = s.Find(handle)) {
      if (s.source == nullptr) return -1;
      // The result is a signed 32-bit count, so a larger request is shortened and answered as a
      // short read.
      if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;
      const std::int64_t got =
          s.source->ReadAt(static_cast<std::uint64_t>(*position), buffer, count);
      // A source claiming more bytes than were asked for counts as failed; the position stays
      // where it was.
      if (got < 0 || got > count) return -1;
      *position += got;
      return static_cast<std::int32_t>(got);
    }
  }
  auto read = s.Saved<IoReadRoutine>(IO_ROUTINE_READ);
  return read != nullptr ? read(handle, buffer, count, s.SavedData(IO_ROUTINE_READ)) : -1;
}

extern "C" std::int32_t HOST_CALL ServedWrite(std::int32_t handle, const void* buffer,
                                              std::uint32_t count, void* data) {
  ServedState& s = StateOf(data);
  {
    const std::lock_guard<std::mutex> hold(s.lock);
    if (s.Find(handle) != nullptr) return -1;  // opened for reading only
  }
  auto write = s.Saved<IoWriteRoutine>(IO_ROUTINE_WRITE);
  return write != nullptr ? write(handle, buffer, count, s.SavedData(IO_ROUTINE_WRITE)) : -1;
}

extern "C" std::int32_t HOST_CALL ServedFlush(std::int32_t handle, void* data) {
  ServedState& s = StateOf(data);
  {
    const std::lock_guard<std::mutex> hold(s.lock);
    if (s.Find(handle) != nullptr) return 0;
  }
  auto flush = s.Saved<IoFlushRoutine>(IO_ROUTINE_FLUSH);
  // A saved table without a flush routine answers success, where a missing read or write answers
  // -1.
  return flush != nullptr ? flush(handle, s.SavedData(IO_ROUTINE_FLUSH)) : 0;
}

extern "C" std::int64_t HOST_CALL ServedSeek(std::int32_t handle, std::uint32_t offsetLow,
                                             std::int32_t offsetHigh, std::int32_t origin,
                                             void* data) {
  ServedState& s = StateOf(data);
  {
    const std::lock_guard<std::mutex> hold(s.lock);
    if (std::int64_t* position = s.Find(handle)) {
      if (s.source == nullptr) return -1;
      const std::int64_t offset = JoinOffset(offsetLow, offsetHigh);
      std::int64_t base;
      switch (origin) {
        case SEEK_ORIGIN_START:
          base = 0;
          break;
        case SEEK_ORIGIN_CURRENT:
          base = *position;
          break;
        case SEEK_ORIGIN_END:
          base = static_cast<std::int64_t>(s.source->Size());
          break;
        default:
          return -1;
      }
      std::int64_t target;
      // With a source of 1000 bytes, -100 from the end gives 900, while -1001 is refused and
      // leaves the position alone. A target past the end is accepted.
      if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
      *position = target;
      return target;
    }
  }
  auto seek = s.Saved<IoSeekRoutine>(IO_ROUTINE_SEEK);
  return seek != nullptr ? seek(handle, offsetLow, offsetHigh, origin, s.SavedData(IO_ROUTINE_SEEK))
                         : -1;
}

extern "C" std::int32_t HOST_CALL ServedClose(std::int32_t handle, void* data) {
  // Held as a pointer because closing the last cursor may delete the state.
  ServedState* s = &StateOf(data);
  {
    std::unique_lock<std::mutex> hold(s->lock);
    // Needs no source, so a cursor can still be closed after the owner has gone. Once
    // ReleaseIfUnused() returns, the state must not be touched.
    if (s->cursors.erase(handle) == 1) {
      ReleaseIfUnused(hold, s);
      return 0;
    }
  }
  auto close = s->Saved<IoCloseRoutine>(IO_ROUTINE_CLOSE);
  return close != nullptr ? close(handle, s->SavedData(IO_ROUTINE_CLOSE)) : -1;
}

extern "C" std::int64_t HOST_CALL ServedSize(std::int32_t handle, void* data) {
  ServedState& s = StateOf(data);
  {
    const std::lock_guard<std::mutex> hold(s.lock);
    if (s.Find(handle) != nullptr) {
      return s.source != nullptr ? static_cast<std::int64_t>(s.source->Size()) : -1;
    }
  }
  auto size = s.Saved<IoSizeRoutine>(IO_ROUTINE_SIZE);
  return size != nullptr ? size(handle, s.SavedData(IO_ROUTINE_SIZE)) : -1;
}

extern "C" std::int32_t HOST_CALL ServedReserve(std::int32_t handle, std::uint32_t count,
                                                void* data) {
  ServedState& s = StateOf(data);
  {
    const std::lock_guard<std::mutex> hold(s.lock);
    if (s.Find(handle) != nullptr) return 0;  // read only: nothing to reserve
  }
  auto reserve = s.Saved<IoReserveRoutine>(IO_ROUTINE_RESERVE);
  return reserve != nullptr ? reserve(handle, count, s.SavedData(IO_ROUTINE_RESERVE)) : 0;
}

// The state travels as the entry's routine data, from which StateOf() recovers it on each call.
template <typename Routine>
IORoutineEntry Entry(Routine routine, ServedState* state) {
  return IORoutineEntry{reinterpret_cast<GenericRoutine>(routine), state};
}

}  // namespace

ServedInput::ServedInput(const std::u16string& name, InputSource& source)
    : state_(new ServedState) {
  state_->source = &source;
  state_->name = name;
  // Copied before the exchange, since the served routines may need the saved table from their
  // first call.
  V_GetIORoutines(&state_->saved, sizeof(IORoutineTable), 0, 0);
  // Filled by position: the order must match the IO_ROUTINE_ indices by which the entries are
  // looked up.
  exchange_ = IORoutineTable{{Entry(&ServedRead, state_), Entry(&ServedOpen, state_),
                              Entry(&ServedWrite, state_), Entry(&ServedFlush, state_),
                              Entry(&ServedSeek, state_), Entry(&ServedClose, state_),
                              Entry(&ServedSize, state_), Entry(&ServedReserve, state_)}};
  V_SwapIORoutines(&exchange_, 0, 0);
}

ServedInput::~ServedInput() {
  // The old table goes back first, so that new opens no longer come here. Taking the lock then
  // waits for a read in progress, after which no cursor uses the source again.
  V_SwapIORoutines(&exchange_, 0, 0);
  std::unique_lock<std::mutex> hold(state_->lock);
  state_->source = nullptr;
  // Deletes the state now if no cursor is open; otherwise the last ServedClose does.
  ReleaseIfUnused(hold, state_);
}

}  // namespace host
