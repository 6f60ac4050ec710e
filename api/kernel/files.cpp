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
//
// A large platform file on the default routines moves its I/O to a thread of its own: after
// two large reads in a row with 4 MiB or more left, the next piece is read while the caller
// consumes the last (read ahead); past 4 MiB, a reserved file's full write buffer is written
// while the caller fills the next (write behind, 1 MiB at a time). Every other operation first
// waits for that thread: read ahead bytes become the buffer's unread bytes, and a failed write
// behind is remembered, so the next flush and the close report it as a write that did not land.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "background_io.h"
#include "kernel_internal.h"
#include "zazuze.h"

namespace {

constexpr std::uint32_t kBufferBytes = 64 * 1024;
// Room is reserved this far ahead of the position at a time (one call per this many bytes
// written); what a file did not use is given back when it is closed.
constexpr std::uint32_t kReserveAheadBytes = 1024 * 1024;
// Background I/O: write-behind buffers, the room reserved ahead of them, the largest read
// ahead piece, and how many large reads in a row start reading ahead. Only large files move
// their I/O to the thread: for a few megabytes, handing pieces to it and back costs more
// than it saves.
#if defined(_WIN32)
constexpr bool kBackgroundIo = false;
#else
constexpr bool kBackgroundIo = true;
#endif
constexpr std::uint32_t kBehindBufferBytes = 1024 * 1024;
constexpr std::uint32_t kBehindReserveAheadBytes = 4 * kBehindBufferBytes;
constexpr std::uint32_t kMaxAheadBytes = 4 * 1024 * 1024;
constexpr int kLargeReadsBeforeAhead = 2;
// Small reads read ahead too, in pieces of this size, once they have refilled the buffer
// this many times in a row (1 MiB read).
constexpr std::uint32_t kAheadPieceBytes = 1024 * 1024;
constexpr int kRefillsBeforeAhead = 16;
constexpr std::int64_t kMinAheadRemainingBytes = 4 * 1024 * 1024;
constexpr std::int64_t kMinBehindPosition = 4 * 1024 * 1024;
constexpr std::size_t kMaxOpenFiles = 1 << 16;

struct KernelFile {
  IORoutineTable table;
  std::int32_t handle = -1;  // the routines' handle
  std::unique_ptr<std::uint8_t[]> buffer;
  std::uint32_t bufferBytes = 0;  // its size
  // Background I/O: the buffer its thread reads into or writes from, and the state.
  std::unique_ptr<std::uint8_t[]> spare;
  std::uint32_t aheadBytes = 0;  // size of a read-ahead piece; 0 when not reading ahead
  int largeReads = 0;            // large reads in a row, bypassing the buffer
  int refills = 0;               // refills of the buffer in a row, for small reads
  bool writingBehind = false;
  std::uint32_t behindCount = 0;  // bytes of the write behind in flight
  std::uint32_t readPos = 0;      // next unread byte in buffer
  std::uint32_t readLen = 0;      // bytes of buffer filled by the last read
  std::uint32_t writeLen = 0;     // bytes of buffer waiting to be written
  bool wroteAny = false;
  bool writeFailed = false;
  int writeError = 0;             // what the system said of the last write that failed
  bool bufferReserved = false;    // room made for the buffer's bytes since it was last empty
  bool writeThrough = false;      // the file cannot reserve: no write is held
  bool reservedAny = false;       // room was reserved: what is left past the end goes at close
  std::int64_t reservedEnd = -1;  // routine-level position up to which room is reserved
  // Routine-level position just after the buffered read bytes, when known (in the
  // coordinates of the file's current table).
  bool positionKnown = true;
  std::int64_t position = 0;

  // Last, so that it is destroyed first: its thread may hold either buffer.
  std::unique_ptr<zz::BackgroundIo> background;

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
  zz::TakeWriteError();  // only what this call notes counts
  const std::int32_t put = write(f.handle, buffer, count, Data(f, IO_ROUTINE_WRITE));
  if (put > 0) f.position += put;
  if (put < 0 || static_cast<std::uint32_t>(put) < count) {
    if (const int error = zz::TakeWriteError()) f.writeError = error;
  }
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

// True when the file's reads and writes may run on a thread of the file's own: a platform
// file on the kernel's default table. (A file opened through an installed table, such as a
// section window sharing the handle of another file, keeps all its I/O on the caller.)
bool MayUseBackground(const KernelFile& f) {
  return kBackgroundIo && !zz::IsMemoryHandle(f.handle) &&
         std::memcmp(&f.table, &zz::DefaultRoutines(), sizeof f.table) == 0;
}

bool HaveBackground(KernelFile& f) {
  if (!f.background) f.background.reset(new (std::nothrow) zz::BackgroundIo);
  return static_cast<bool>(f.background);
}

// Both buffers at `bytes` (the buffer's unconsumed contents are not kept); false when either
// is refused.
bool SizeBuffers(KernelFile& f, std::uint32_t bytes) {
  if (f.bufferBytes != bytes || !f.buffer) {
    f.buffer.reset(new (std::nothrow) std::uint8_t[bytes]);
    f.bufferBytes = f.buffer ? bytes : 0;
  }
  f.spare.reset(new (std::nothrow) std::uint8_t[bytes]);
  return f.buffer && f.spare;
}

// Ends reading ahead; bytes read ahead and not consumed are given back to the routines.
void StopReadingAhead(KernelFile& f, std::int32_t aheadGot) {
  f.aheadBytes = 0;
  f.largeReads = 0;
  f.refills = 0;
  f.spare.reset();
  if (aheadGot > 0) CallSeek(f, -static_cast<std::int64_t>(aheadGot), SEEK_ORIGIN_CURRENT);
}

// Waits for the file's background I/O, so that the routine-level position is the one the
// buffers describe: a piece read ahead becomes the buffer when the buffer is consumed, else
// goes back to the routines; a write behind that stored fewer bytes marks the file failed.
// True when a write behind came up short.
bool Settle(KernelFile& f) {
  if (!f.background || !f.background->InFlight()) {
    if (f.aheadBytes > 0) StopReadingAhead(f, 0);
    return false;
  }
  const bool wasRead = f.background->InFlightIsRead();
  const std::int32_t got = f.background->Wait();
  if (!wasRead) {
    if (got >= 0 && static_cast<std::uint32_t>(got) == f.behindCount) return false;
    if (const int error = f.background->WriteError()) f.writeError = error;
    f.writeFailed = true;
    f.positionKnown = false;
    return true;
  }
  if (got > 0) f.position += got;
  if (got > 0 && f.readPos == f.readLen) {
    f.buffer.swap(f.spare);
    f.readPos = 0;
    f.readLen = static_cast<std::uint32_t>(got);
    StopReadingAhead(f, 0);
  } else {
    StopReadingAhead(f, got);
  }
  return false;
}

// Waits for a write behind in flight (a read ahead goes on); true when it came up short.
bool SettleWrites(KernelFile& f) {
  if (!f.background || !f.background->InFlight() || f.background->InFlightIsRead()) {
    return false;
  }
  return Settle(f);
}

// Reserves room ahead of the routine-level position, which must be the routines' own (no
// write behind in flight); false, and the file written through from then on, when the
// routines cannot.
bool ReserveAhead(KernelFile& f) {
  // Room for a whole buffer, whatever its size (a buffer that read ahead may be larger).
  const std::uint32_t ahead =
      std::max(f.writingBehind ? kBehindReserveAheadBytes : kReserveAheadBytes, f.bufferBytes);
  auto reserve = Entry<IoReserveRoutine>(f, IO_ROUTINE_RESERVE);
  if (reserve != nullptr && reserve(f.handle, ahead, Data(f, IO_ROUTINE_RESERVE)) == 1) {
    f.reservedAny = true;
    f.reservedEnd = f.positionKnown && f.position >= 0 ? f.position + ahead : -1;
    return true;
  }
  f.writeThrough = true;
  return false;
}

// True when room is reserved for a buffer of writes starting `offset` bytes past the
// routine-level position.
bool BufferRoomReserved(const KernelFile& f, std::uint32_t offset) {
  return f.positionKnown && f.position >= 0 && f.position + offset + f.bufferBytes <= f.reservedEnd;
}

// Makes room for a buffer of writes at the logical position (the buffer is empty); false,
// and the file written through from then on, when the routines cannot.
bool ReserveBuffer(KernelFile& f) {
  if (f.bufferReserved) return true;
  if (f.writeThrough) return false;
  if (!BufferRoomReserved(f, 0)) {
    // The routines reserve from their own position: a write behind lands first.
    SettleWrites(f);
    if (!ReserveAhead(f)) return false;
  }
  f.bufferReserved = true;
  return true;
}

// Writes out the buffered bytes; false (and remembered) when the routines store fewer. With
// behind, a full buffer of a file that reserves may be handed to the background thread
// (after the one before it has landed); its failure shows at the next flush or the close.
bool FlushWrites(KernelFile& f, bool behind = false) {
  if (Settle(f)) {
    f.writeLen = 0;
    f.bufferReserved = false;
    return false;
  }
  if (behind && f.writeLen > 0 && f.bufferReserved && f.reservedAny && f.positionKnown &&
      f.position >= kMinBehindPosition && MayUseBackground(f)) {
    if (!f.writingBehind) {
      // The first full buffer: from here on 1 MiB buffers, reserved further ahead, written
      // on the background thread. The bytes held so far stay in the bigger buffer.
      std::unique_ptr<std::uint8_t[]> bigger(new (std::nothrow) std::uint8_t[kBehindBufferBytes]);
      std::unique_ptr<std::uint8_t[]> spare(new (std::nothrow) std::uint8_t[kBehindBufferBytes]);
      if (bigger && spare && f.writeLen <= kBehindBufferBytes && HaveBackground(f)) {
        std::memcpy(bigger.get(), f.buffer.get(), f.writeLen);
        f.buffer.swap(bigger);
        f.spare.swap(spare);
        f.bufferBytes = kBehindBufferBytes;
        f.writingBehind = true;
        f.bufferReserved = false;
        if (ReserveBuffer(f)) return true;
      }
    } else if (f.spare && (BufferRoomReserved(f, f.writeLen) || ReserveAhead(f)) &&
               f.background->StartWrite(Entry<IoWriteRoutine>(f, IO_ROUTINE_WRITE), f.handle,
                                        f.buffer.get(), f.writeLen, Data(f, IO_ROUTINE_WRITE))) {
      // The room for the next buffer was made above, before the write: the routines'
      // position is only theirs again once it has landed.
      f.behindCount = f.writeLen;
      f.position += f.writeLen;
      f.buffer.swap(f.spare);
      f.writeLen = 0;
      f.bufferReserved = false;
      return true;
    }
  }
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
  Settle(f);
  if (f.writeLen > 0) FlushWrites(f);
  GiveBackUnread(f);
}

bool EnsureBuffer(KernelFile& f) {
  if (!f.buffer) {
    f.buffer.reset(new (std::nothrow) std::uint8_t[kBufferBytes]);
    f.bufferBytes = f.buffer ? kBufferBytes : 0;
  }
  return static_cast<bool>(f.buffer);
}

// Takes the piece read ahead as the buffer, once the buffer is consumed, and starts reading
// the next; false when reading ahead has ended (the end of the file, a failed read).
bool NextAheadPiece(KernelFile& f) {
  const std::int32_t got = f.background->Wait();
  if (got <= 0) {
    StopReadingAhead(f, 0);
    return false;
  }
  f.position += got;
  f.buffer.swap(f.spare);
  f.readPos = 0;
  f.readLen = static_cast<std::uint32_t>(got);
  if (static_cast<std::uint32_t>(got) < f.aheadBytes ||
      !f.background->StartRead(Entry<IoReadRoutine>(f, IO_ROUTINE_READ), f.handle, f.spare.get(),
                               f.aheadBytes, Data(f, IO_ROUTINE_READ))) {
    StopReadingAhead(f, 0);
  }
  return true;
}

// Both buffers at `piece` bytes and the thread at hand for reading ahead from the current
// position; false (nothing changed but the buffers) when the file is not to read ahead:
// fewer than kMinAheadRemainingBytes left, or no thread or memory.
bool PrepareReadingAhead(KernelFile& f, std::uint32_t piece) {
  if (!MayUseBackground(f) || !f.positionKnown) return false;
  auto size = Entry<IoSizeRoutine>(f, IO_ROUTINE_SIZE);
  const std::int64_t total = size != nullptr ? size(f.handle, Data(f, IO_ROUTINE_SIZE)) : -1;
  if (total - f.position < kMinAheadRemainingBytes) return false;
  if (!HaveBackground(f) || !SizeBuffers(f, piece)) {
    f.spare.reset();
    return false;
  }
  return true;
}

// Starts reading the next piece into the spare buffer.
void StartReadingAhead(KernelFile& f, std::uint32_t piece) {
  if (f.background->StartRead(Entry<IoReadRoutine>(f, IO_ROUTINE_READ), f.handle, f.spare.get(),
                              piece, Data(f, IO_ROUTINE_READ))) {
    f.aheadBytes = piece;
  } else {
    f.spare.reset();
  }
}

// After a large read straight into the caller's buffer: from the second in a row on, the
// next piece of that size is read on the background thread. (The file's size is asked once
// a run: a run that starts short of the remaining bytes needed never reads ahead.)
void MaybeReadAhead(KernelFile& f, std::uint32_t count) {
  f.refills = 0;
  if (++f.largeReads != kLargeReadsBeforeAhead) return;
  const std::uint32_t piece = std::min(count, kMaxAheadBytes);
  if (PrepareReadingAhead(f, piece)) StartReadingAhead(f, piece);
}

// Refills the buffer for small reads. After enough refills in a row the buffer grows to a
// read-ahead piece, and the next piece is read on the background thread while this one is
// consumed. The bytes read, as the read routine answers.
std::int32_t RefillBuffer(KernelFile& f) {
  f.largeReads = 0;
  const bool ahead = ++f.refills == kRefillsBeforeAhead && PrepareReadingAhead(f, kAheadPieceBytes);
  const std::int32_t got = CallRead(f, f.buffer.get(), f.bufferBytes);
  if (got > 0) {
    f.readPos = 0;
    f.readLen = static_cast<std::uint32_t>(got);
    if (ahead && static_cast<std::uint32_t>(got) == f.bufferBytes) {
      StartReadingAhead(f, kAheadPieceBytes);
    }
  }
  if (ahead && f.aheadBytes == 0) f.spare.reset();
  return got;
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

// V_FileWrite's work, on a file found and a count within bounds.
std::int32_t WriteBuffered(KernelFile* f, const void* buffer, std::uint32_t count) {
  if (f->aheadBytes > 0) Settle(*f);
  if (f->readLen > 0) GiveBackUnread(*f);
  f->refills = f->largeReads = 0;
  f->wroteAny = true;
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  if (f->writeLen > 0 && count > f->bufferBytes - f->writeLen && !FlushWrites(*f, true)) {
    return 0;
  }
  if (!EnsureBuffer(*f) || count >= f->bufferBytes || !ReserveBuffer(*f)) {
    if (SettleWrites(*f) || (f->writeLen > 0 && !FlushWrites(*f))) return 0;
    return WriteThrough(*f, in, count);
  }
  std::memcpy(f->buffer.get() + f->writeLen, in, count);
  f->writeLen += count;
  return static_cast<std::int32_t>(count);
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
  Settle(*file);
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
  if (!ok) zz::LeaveWriteFailureNote(file->writeError);
  return ok ? STATUS_SUCCESS : STATUS_FILE_WRITE;
}

std::int32_t HOST_CALL V_FileRead(FileHandle handle, void* buffer, std::uint32_t count) {
  KernelFile* f = Lookup(handle);
  if (f == nullptr || (buffer == nullptr && count > 0)) return -1;
  if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;
  if (!zz::FaultedCount(ZZ_OP_READ, &count)) return -1;
  SettleWrites(*f);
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
    if (f->aheadBytes > 0) {
      if (NextAheadPiece(*f)) continue;
    }
    const std::uint32_t remaining = count - total;
    if (remaining >= kBufferBytes || !EnsureBuffer(*f)) {
      // The buffer, consumed, no longer ends at the position once the routines read past
      // it: a seek must not take its bytes for the ones just before the position.
      f->readPos = f->readLen = 0;
      const std::int32_t got = CallRead(*f, out + total, remaining);
      if (got <= 0) break;
      total += static_cast<std::uint32_t>(got);
      if (static_cast<std::uint32_t>(got) == remaining && remaining >= kBufferBytes) {
        MaybeReadAhead(*f, remaining);
      }
      continue;
    }
    if (RefillBuffer(*f) <= 0) break;
  }
  return static_cast<std::int32_t>(total);
}

std::int32_t HOST_CALL V_FileWrite(FileHandle handle, const void* buffer, std::uint32_t count) {
  KernelFile* f = Lookup(handle);
  if (f == nullptr || (buffer == nullptr && count > 0)) return -1;
  if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;
  if (!zz::FaultedCount(ZZ_OP_WRITE, &count)) return -1;
  const std::int32_t written = WriteBuffered(f, buffer, count);
  if (written < 0 || static_cast<std::uint32_t>(written) < count) {
    zz::LeaveWriteFailureNote(f->writeError);
  }
  return written;
}

std::int64_t HOST_CALL V_FileSeek(FileHandle handle, std::uint32_t offsetLow,
                                  std::int32_t offsetHigh, std::int32_t origin) {
  KernelFile* f = Lookup(handle);
  if (zz::CallFaults(ZZ_OP_SEEK) || f == nullptr) return -1;
  std::int64_t offset = JoinOffset(offsetLow, offsetHigh);
  Settle(*f);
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
  f->refills = f->largeReads = 0;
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
  if (f == nullptr) return -1;
  Settle(*f);  // the caller may use the handle with the routines: nothing left in flight
  return f->handle;
}

}  // extern "C"
