// Files of the kernel: the handle table, the per-thread table serving every open, buffered
// reads and writes over each file's own routine table, and the table exchanges.
//
// Each open file keeps one buffer, used for reading or for writing. Unread bytes are given
// back to the routines (a seek of minus their count from the current position) before any
// seek the buffer cannot serve, before a write and before its table is exchanged, so the
// routine-level position is exact whenever a routine other than read or write runs.
//
// Bytes are held in the write buffer only after the file's reserve routine has made room
// for a whole buffer of them, so that their later write cannot find the disk full. A file
// that cannot reserve (a device such as /dev/full, a pipe, a table without the routine) or
// whose disk has no room left is written through: each V_FileWrite then reports what the
// routines stored.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "kernel_internal.h"
#include "zazuze.h"

namespace {

constexpr std::uint32_t kBufferBytes = 64 * 1024;
// Room is reserved this far ahead of the position at a time (one call per this many bytes
// written); what a file did not use is given back when it is closed.
constexpr std::uint32_t kReserveAheadBytes = 1024 * 1024;
constexpr std::size_t kMaxOpenFiles = 1 << 16;

struct KernelFile {
  IORoutineTable table;
  std::int32_t handle = -1;  // the routines' handle
  std::unique_ptr<std::uint8_t[]> buffer;
  std::uint32_t readPos = 0;   // next unread byte in buffer
  std::uint32_t readLen = 0;   // bytes of buffer filled by the last read
  std::uint32_t writeLen = 0;  // bytes of buffer waiting to be written
  bool wroteAny = false;
  bool writeFailed = false;
  bool bufferReserved = false;    // room made for the buffer's bytes since it was last empty
  bool writeThrough = false;      // the file cannot reserve: no write is held
  bool reservedAny = false;       // room was reserved: what is left past the end goes at close
  std::int64_t reservedEnd = -1;  // routine-level position up to which room is reserved
  // Routine-level position just after the buffered read bytes, when known (in the
  // coordinates of the file's current table).
  bool positionKnown = true;
  std::int64_t position = 0;

  std::uint32_t Unread() const { return readLen - readPos; }
};

// Slots of the open files. A lookup is one atomic load, so the one-byte reads of the line
// reader cost no lock; opens and closes take the mutex to claim and free slots.
std::mutex filesMutex;
std::atomic<KernelFile*> files[kMaxOpenFiles];  // FileHandle h lives at files[h - 1]
std::size_t slotsUsed = 0;                      // slots ever claimed
std::vector<std::size_t> freeSlots;

IORoutineTable& CurrentTable() {
  thread_local IORoutineTable table = zz::DefaultRoutines();
  return table;
}

KernelFile* Lookup(FileHandle file) {
  if (file < 1 || static_cast<std::size_t>(file) > kMaxOpenFiles) return nullptr;
  return files[static_cast<std::size_t>(file) - 1].load(std::memory_order_acquire);
}

template <typename Routine>
Routine Entry(const KernelFile& f, int index) {
  return reinterpret_cast<Routine>(f.table.entries[index].routine);
}
void* Data(const KernelFile& f, int index) {
  return f.table.entries[index].routineData;
}

std::int32_t CallRead(KernelFile& f, void* buffer, std::uint32_t count) {
  auto read = Entry<IoReadRoutine>(f, IO_ROUTINE_READ);
  if (read == nullptr) return -1;
  const std::int32_t got = read(f.handle, buffer, count, Data(f, IO_ROUTINE_READ));
  if (got > 0) f.position += got;
  return got;
}

std::int32_t CallWrite(KernelFile& f, const void* buffer, std::uint32_t count) {
  auto write = Entry<IoWriteRoutine>(f, IO_ROUTINE_WRITE);
  if (write == nullptr) return -1;
  const std::int32_t put = write(f.handle, buffer, count, Data(f, IO_ROUTINE_WRITE));
  if (put > 0) f.position += put;
  return put;
}

std::int64_t CallSeek(KernelFile& f, std::int64_t offset, std::int32_t origin) {
  auto seek = Entry<IoSeekRoutine>(f, IO_ROUTINE_SEEK);
  if (seek == nullptr) return -1;
  const OffsetHalves halves = SplitOffset(offset);
  const std::int64_t result =
      seek(f.handle, halves.low, halves.high, origin, Data(f, IO_ROUTINE_SEEK));
  f.positionKnown = result >= 0;
  f.position = result;
  return result;
}

// Writes out the buffered bytes; false (and remembered) when the routines store fewer.
bool FlushWrites(KernelFile& f) {
  std::uint32_t done = 0;
  while (done < f.writeLen) {
    const std::int32_t put = CallWrite(f, f.buffer.get() + done, f.writeLen - done);
    if (put <= 0) {
      f.writeLen = 0;
      f.bufferReserved = false;
      f.writeFailed = true;
      return false;
    }
    done += static_cast<std::uint32_t>(put);
  }
  f.writeLen = 0;
  f.bufferReserved = false;
  return true;
}

// Makes room for a buffer of writes at the routine-level position (the buffer is empty);
// false, and the file written through from then on, when the routines cannot.
bool ReserveBuffer(KernelFile& f) {
  if (f.bufferReserved) return true;
  if (f.writeThrough) return false;
  if (f.positionKnown && f.position >= 0 && f.position + kBufferBytes <= f.reservedEnd) {
    f.bufferReserved = true;
    return true;
  }
  auto reserve = Entry<IoReserveRoutine>(f, IO_ROUTINE_RESERVE);
  if (reserve != nullptr &&
      reserve(f.handle, kReserveAheadBytes, Data(f, IO_ROUTINE_RESERVE)) == 1) {
    f.bufferReserved = true;
    f.reservedAny = true;
    f.reservedEnd = f.positionKnown && f.position >= 0 ? f.position + kReserveAheadBytes : -1;
    return true;
  }
  f.writeThrough = true;
  return false;
}

// Writes straight through the routines; the bytes they stored.
std::int32_t WriteThrough(KernelFile& f, const std::uint8_t* in, std::uint32_t count) {
  std::uint32_t done = 0;
  while (done < count) {
    const std::int32_t put = CallWrite(f, in + done, count - done);
    if (put <= 0) {
      f.writeFailed = true;
      break;
    }
    done += static_cast<std::uint32_t>(put);
  }
  return static_cast<std::int32_t>(done);
}

// Gives unread bytes back to the routines so that their position is the logical one.
void GiveBackUnread(KernelFile& f) {
  const std::uint32_t unread = f.Unread();
  f.readPos = f.readLen = 0;
  if (unread > 0) CallSeek(f, -static_cast<std::int64_t>(unread), SEEK_ORIGIN_CURRENT);
}

// Brings the routine-level position to the logical one: pending writes out, unread back.
void Synchronise(KernelFile& f) {
  if (f.writeLen > 0) FlushWrites(f);
  GiveBackUnread(f);
}

bool EnsureBuffer(KernelFile& f) {
  if (!f.buffer) f.buffer.reset(new (std::nothrow) std::uint8_t[kBufferBytes]);
  return static_cast<bool>(f.buffer);
}

// Takes the file into the table; leaves it with the caller when the table is full.
FileHandle Insert(std::unique_ptr<KernelFile>& file) {
  std::lock_guard<std::mutex> lock(filesMutex);
  std::size_t slot;
  if (!freeSlots.empty()) {
    slot = freeSlots.back();
    freeSlots.pop_back();
  } else {
    if (slotsUsed >= kMaxOpenFiles) return INVALID_FILE_HANDLE;
    slot = slotsUsed++;
  }
  files[slot].store(file.release(), std::memory_order_release);
  ++zz::counters().openFiles;
  return static_cast<FileHandle>(slot + 1);
}

std::unique_ptr<KernelFile> Remove(FileHandle file) {
  if (file < 1 || static_cast<std::size_t>(file) > kMaxOpenFiles) return nullptr;
  std::lock_guard<std::mutex> lock(filesMutex);
  const std::size_t slot = static_cast<std::size_t>(file) - 1;
  std::unique_ptr<KernelFile> taken(files[slot].exchange(nullptr, std::memory_order_acq_rel));
  if (taken) {
    freeSlots.push_back(slot);
    --zz::counters().openFiles;
  }
  return taken;
}

}  // namespace

extern "C" {

FileHandle HOST_CALL V_FileOpen(const char16_t* name, std::int32_t mode, std::int32_t permission) {
  if (zz::CallFaults(ZZ_OP_OPEN) || name == nullptr) return INVALID_FILE_HANDLE;
  // Every open goes through the table serving every open, "Memory" included: the default
  // table's open routine knows that name, and a section window's yields its file instead.
  auto file = std::make_unique<KernelFile>();
  file->table = CurrentTable();
  auto open = Entry<IoOpenRoutine>(*file, IO_ROUTINE_OPEN);
  if (open == nullptr) return INVALID_FILE_HANDLE;
  file->handle = open(name, mode, permission, Data(*file, IO_ROUTINE_OPEN));
  if (file->handle == -1) return INVALID_FILE_HANDLE;
  const FileHandle handle = Insert(file);
  if (handle == INVALID_FILE_HANDLE) {
    auto close = Entry<IoCloseRoutine>(*file, IO_ROUTINE_CLOSE);
    if (close != nullptr) close(file->handle, Data(*file, IO_ROUTINE_CLOSE));
  }
  return handle;
}

std::int32_t HOST_CALL V_FileClose(FileHandle handle) {
  std::unique_ptr<KernelFile> file = Remove(handle);
  if (!file) return STATUS_INVALID_PARAMETER;
  bool ok = true;
  if (file->writeLen > 0) ok = FlushWrites(*file);
  if (file->writeFailed) ok = false;
  if (file->reservedAny) {
    // The room reserved past the file's end is given back (count 0).
    auto reserve = Entry<IoReserveRoutine>(*file, IO_ROUTINE_RESERVE);
    if (reserve != nullptr) reserve(file->handle, 0, Data(*file, IO_ROUTINE_RESERVE));
  }
  auto close = Entry<IoCloseRoutine>(*file, IO_ROUTINE_CLOSE);
  if (close != nullptr && close(file->handle, Data(*file, IO_ROUTINE_CLOSE)) < 0) {
    ok = ok && !file->wroteAny;  // a failed close loses data only of a written file
  }
  return ok ? STATUS_SUCCESS : STATUS_FILE_WRITE;
}

std::int32_t HOST_CALL V_FileRead(FileHandle handle, void* buffer, std::uint32_t count) {
  KernelFile* f = Lookup(handle);
  if (f == nullptr || (buffer == nullptr && count > 0)) return -1;
  if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;
  if (!zz::FaultedCount(ZZ_OP_READ, &count)) return -1;
  if (f->writeLen > 0) FlushWrites(*f);
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::uint32_t total = 0;
  while (total < count) {
    if (f->readPos < f->readLen) {
      const std::uint32_t take = std::min(f->Unread(), count - total);
      std::memcpy(out + total, f->buffer.get() + f->readPos, take);
      f->readPos += take;
      total += take;
      continue;
    }
    const std::uint32_t remaining = count - total;
    if (remaining >= kBufferBytes || !EnsureBuffer(*f)) {
      const std::int32_t got = CallRead(*f, out + total, remaining);
      if (got <= 0) break;
      total += static_cast<std::uint32_t>(got);
      continue;
    }
    const std::int32_t got = CallRead(*f, f->buffer.get(), kBufferBytes);
    if (got <= 0) break;
    f->readPos = 0;
    f->readLen = static_cast<std::uint32_t>(got);
  }
  return static_cast<std::int32_t>(total);
}

std::int32_t HOST_CALL V_FileWrite(FileHandle handle, const void* buffer, std::uint32_t count) {
  KernelFile* f = Lookup(handle);
  if (f == nullptr || (buffer == nullptr && count > 0)) return -1;
  if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;
  if (!zz::FaultedCount(ZZ_OP_WRITE, &count)) return -1;
  if (f->readLen > 0) GiveBackUnread(*f);
  f->wroteAny = true;
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  if (f->writeLen > 0 && count > kBufferBytes - f->writeLen && !FlushWrites(*f)) return 0;
  if (count >= kBufferBytes || !EnsureBuffer(*f) || !ReserveBuffer(*f)) {
    if (f->writeLen > 0 && !FlushWrites(*f)) return 0;
    return WriteThrough(*f, in, count);
  }
  std::memcpy(f->buffer.get() + f->writeLen, in, count);
  f->writeLen += count;
  return static_cast<std::int32_t>(count);
}

std::int64_t HOST_CALL V_FileSeek(FileHandle handle, std::uint32_t offsetLow,
                                  std::int32_t offsetHigh, std::int32_t origin) {
  KernelFile* f = Lookup(handle);
  if (zz::CallFaults(ZZ_OP_SEEK) || f == nullptr) return -1;
  std::int64_t offset = JoinOffset(offsetLow, offsetHigh);
  if (f->writeLen > 0) FlushWrites(*f);
  if ((origin == SEEK_ORIGIN_CURRENT || origin == SEEK_ORIGIN_START) && f->readLen > 0 &&
      f->positionKnown) {
    // A move inside the buffered bytes (the line reader's one-byte look-back, an identify
    // that starts again at offset 0) costs nothing.
    const std::int64_t bufferStart = f->position - f->readLen;
    const std::int64_t target =
        origin == SEEK_ORIGIN_START ? offset - bufferStart : f->readPos + offset;
    if (target >= 0 && target <= static_cast<std::int64_t>(f->readLen)) {
      f->readPos = static_cast<std::uint32_t>(target);
      return f->position - f->Unread();
    }
  }
  if (origin == SEEK_ORIGIN_CURRENT) offset -= f->Unread();
  f->readPos = f->readLen = 0;
  return CallSeek(*f, offset, origin);
}

std::int32_t HOST_CALL V_GetIORoutines(IORoutineTable* buffer, std::int32_t size, std::int32_t,
                                       std::int32_t) {
  if (buffer == nullptr || size < static_cast<std::int32_t>(sizeof(IORoutineTable))) {
    return STATUS_INVALID_PARAMETER;
  }
  *buffer = CurrentTable();
  return STATUS_SUCCESS;
}

std::int32_t HOST_CALL V_SwapIORoutines(IORoutineTable* table, std::int32_t, std::int32_t) {
  if (table == nullptr) return STATUS_INVALID_PARAMETER;
  std::swap(CurrentTable(), *table);
  return STATUS_SUCCESS;
}

std::int32_t HOST_CALL V_SwapHandleIORoutines(FileHandle handle, IORoutineTable* table) {
  KernelFile* f = Lookup(handle);
  if (f == nullptr || table == nullptr) return STATUS_INVALID_PARAMETER;
  Synchronise(*f);
  std::swap(f->table, *table);
  f->positionKnown = false;  // positions of the new table are counted from elsewhere
  f->reservedEnd = -1;
  return STATUS_SUCCESS;
}

std::int32_t HOST_CALL V_GetIOHandle(FileHandle handle) {
  KernelFile* f = Lookup(handle);
  return f == nullptr ? -1 : f->handle;
}

}  // extern "C"
