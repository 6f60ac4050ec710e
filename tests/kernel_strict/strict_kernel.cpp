// A second kernel for tests: every operation to the letter of the filters' contract and no
// further. Files are unbuffered C streams; one routine table serves every open in the whole
// process; the results the contract leaves open are answered unlike our kernel does (seek,
// close, bitmap set-up, palette, memory-file release and the table operations answer 0);
// new blocks are filled with a pattern and carry guard bytes, checked when they are freed.
// A module that relies on anything else fails its suites against this kernel.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kernel_internal.h"
#include "zazuze.h"

namespace {

// ---- Blocks --------------------------------------------------------------------------------

constexpr std::uint64_t kMaxBlockBytes = std::uint64_t{1} << 31;
// Guard length on each side of a block. An overrun that skips more than 32 bytes past the end
// lands beyond the guard and goes unnoticed.
constexpr std::size_t kGuardBytes = 32;
constexpr std::uint8_t kGuardByte = 0xFD;
constexpr std::uint8_t kFreshByte = 0xA5;  // a new block's contents, never zero
constexpr std::uint8_t kFreedByte = 0xDD;
constexpr std::uint64_t kBlockMagic = 0x5354524943544B42ull;

// Sits directly in front of each block. The alignment makes its size a multiple of the strictest
// fundamental alignment, so the block that follows is aligned for ordinary types too. The guard is
// the last field, so a write just before the block hits it before it reaches size or magic.
struct alignas(std::max_align_t) BlockHeader {
  std::uint64_t magic;
  std::uint64_t size;
  std::uint8_t guard[kGuardBytes];
};

// Aborts instead of returning an error, because V_MemFree has no result through which to report
// damage. The line and file are those of the free, not of the write that did the damage.
[[noreturn]] void Fatal(const char* what, std::int32_t line, const char* sourceFile) {
  std::fprintf(stderr, "strict kernel: %s (V_MemFree at %s:%d)\n", what,
               sourceFile != nullptr ? sourceFile : "?", line);
  std::abort();
}

// ---- Files ---------------------------------------------------------------------------------

// Routine-level handles: platform streams from 1 up, memory-file cursors from this value up.
constexpr std::int32_t kCursorBase = 1 << 20;

// One open of a memory file, with its own position, so several opens of the same memory file read
// independently. The bytes are borrowed; memoryFile is kept so that a read can check that the
// memory file has not been released.
struct Cursor {
  const std::uint8_t* bytes;
  std::uint32_t size;
  std::int32_t memoryFile;
  std::int64_t position = 0;
};

struct MemoryFile {
  std::int32_t handle;
  const std::uint8_t* bytes;
  std::uint32_t size;
};

// Holds its own copy of the routine table taken at open, so a later swap of the process-wide table
// leaves this file's routines alone. The handle is the one returned by the open routine, not the
// FileHandle given to callers.
struct OpenFile {
  IORoutineTable table;
  std::int32_t handle;
};

// Recursive because the V_File functions hold it while calling a routine, and the Strict routines
// lock it again on the same thread.
std::recursive_mutex mutex;       // every operation is short; one lock for the whole kernel
// Closed slots become null and are not reused, here and in cursors and openFiles. A stale handle
// therefore finds nothing instead of somebody else's file, and the other handles keep their index.
std::vector<std::FILE*> streams;  // routine handle h at streams[h - 1]
std::vector<std::unique_ptr<Cursor>> cursors;      // handle kCursorBase + i at cursors[i]
std::vector<MemoryFile> memoryFiles;               // process-wide, newest last
std::vector<std::unique_ptr<OpenFile>> openFiles;  // FileHandle f at openFiles[f - 100]
// Only counts up, so a cursor left over from a released memory file cannot match a newer one.
std::int32_t nextMemoryFile = 7000;

constexpr FileHandle kFirstFileHandle = 100;

std::FILE* Stream(std::int32_t handle) {
  if (handle < 1 || static_cast<std::size_t>(handle) > streams.size()) return nullptr;
  return streams[static_cast<std::size_t>(handle) - 1];
}

Cursor* CursorOf(std::int32_t handle) {
  if (handle < kCursorBase) return nullptr;
  const auto i = static_cast<std::size_t>(handle - kCursorBase);
  return i < cursors.size() ? cursors[i].get() : nullptr;
}

// The loop includes the terminating zero, so the match is exact: "MemoryX" fails at index 6. A
// shorter name such as "Mem" fails at its own terminator, so nothing past the end of name is read.
bool IsMemoryName(const char16_t* name) {
  static const char16_t kName[] = u"Memory";
  for (std::size_t i = 0; i < sizeof kName / sizeof kName[0]; ++i) {
    if (name[i] != kName[i]) return false;
  }
  return true;
}

bool MemoryFileLive(std::int32_t memoryFile) {
  for (const MemoryFile& m : memoryFiles) {
    if (m.handle == memoryFile) return true;
  }
  return false;
}

std::FILE* OpenStream(const char16_t* name, const char* mode) {
#if defined(_WIN32)
  std::wstring wide;
  // Windows wchar_t is 16 bits wide like char16_t, so units are copied one for one and surrogate
  // pairs survive.
  for (const char16_t* p = name; *p != 0; ++p) wide.push_back(static_cast<wchar_t>(*p));
  std::wstring wideMode(mode, mode + std::strlen(mode));
  return ::_wfopen(wide.c_str(), wideMode.c_str());
#else
  std::string path;
  // A name that cannot be converted, or is empty, counts as a failed open.
  if (!zz::Utf16ToUtf8(name, &path) || path.empty()) return nullptr;
  return std::fopen(path.c_str(), mode);
#endif
}

int SeekStream(std::FILE* stream, std::int64_t offset, int whence) {
#if defined(_WIN32)
  return ::_fseeki64(stream, offset, whence);
#else
  return ::fseeko(stream, static_cast<off_t>(offset), whence);
#endif
}

std::int64_t TellStream(std::FILE* stream) {
#if defined(_WIN32)
  return ::_ftelli64(stream);
#else
  return static_cast<std::int64_t>(::ftello(stream));
#endif
}

// Returns a handle for the other Strict routines, or -1. The name "Memory" opens the newest live
// memory file whatever the mode; with none live it is treated as an ordinary file name.
extern "C" std::int32_t HOST_CALL StrictOpen(const char16_t* name, std::int32_t mode, std::int32_t,
                                             void*) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (name == nullptr) return -1;
  if (IsMemoryName(name) && !memoryFiles.empty()) {
    const MemoryFile& newest = memoryFiles.back();
    cursors.push_back(std::make_unique<Cursor>(Cursor{newest.bytes, newest.size, newest.handle}));
    return kCursorBase + static_cast<std::int32_t>(cursors.size() - 1);
  }
  const char* how = mode == FILE_MODE_READ ? "rb" : mode == FILE_MODE_CREATE_WRITE ? "wb" : "r+b";
  std::FILE* stream = OpenStream(name, how);
  if (stream == nullptr) return -1;
  // Must come before any other operation on the stream. Without a buffer, written data does not
  // wait inside the C library, which is why StrictFlush has nothing to do.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  streams.push_back(stream);
  return static_cast<std::int32_t>(streams.size());
}

extern "C" std::int32_t HOST_CALL StrictRead(std::int32_t handle, void* buffer, std::uint32_t count,
                                             void*) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (Cursor* cursor = CursorOf(handle)) {
    // Liveness is checked before the bytes are touched, since the caller may have freed them after
    // the release. The position test also keeps the subtraction below from wrapping: a seek may
    // leave the position past the end, and such a read gives 0.
    if (!MemoryFileLive(cursor->memoryFile) || cursor->position >= cursor->size) return 0;
    const std::uint64_t left = cursor->size - static_cast<std::uint64_t>(cursor->position);
    // A short read at the end is normal: with size 10, position 8 and count 4, left is 2 and 2
    // bytes are copied.
    const auto take = static_cast<std::uint32_t>(left < count ? left : count);
    std::memcpy(buffer, cursor->bytes + cursor->position, take);
    cursor->position += take;
    return static_cast<std::int32_t>(take);
  }
  std::FILE* stream = Stream(handle);
  if (stream == nullptr) return -1;
  ++zz::counters().systemReads;
  const std::size_t got = std::fread(buffer, 1, count, stream);
  // Bytes that arrived before an error are still reported; -1 means that nothing was read and the
  // stream has an error. Plain end of file gives 0.
  return std::ferror(stream) && got == 0 ? -1 : static_cast<std::int32_t>(got);
}

extern "C" std::int32_t HOST_CALL StrictWrite(std::int32_t handle, const void* buffer,
                                              std::uint32_t count, void*) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // Memory files are read-only here: cursor handles are not looked up among the cursors, so
  // writing to one gives -1.
  std::FILE* stream = Stream(handle);
  if (stream == nullptr) return -1;
  ++zz::counters().systemWrites;
  return static_cast<std::int32_t>(std::fwrite(buffer, 1, count, stream));
}

extern "C" std::int32_t HOST_CALL StrictFlush(std::int32_t, void*) {
  return 0;
}

// Returns the new absolute position, or -1. V_FileSeek drops this result, so only code that calls
// the routine directly sees it.
extern "C" std::int64_t HOST_CALL StrictSeek(std::int32_t handle, std::uint32_t low,
                                             std::int32_t high, std::int32_t origin, void*) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  const std::int64_t offset = JoinOffset(low, high);
  if (Cursor* cursor = CursorOf(handle)) {
    const std::int64_t base = origin == SEEK_ORIGIN_START     ? 0
                              : origin == SEEK_ORIGIN_CURRENT ? cursor->position
                              : origin == SEEK_ORIGIN_END     ? cursor->size
                                                              : -1;
    // Rejects an unknown origin, a sum that would overflow and a target before the start, leaving
    // the position unchanged. Size 100 with offset -30 from the end gives 70; offset -130 is
    // refused. A target past the end is accepted.
    if (base < 0 || (offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
    cursor->position = base + offset;
    return cursor->position;
  }
  std::FILE* stream = Stream(handle);
  if (stream == nullptr) return -1;
  const int whence = origin == SEEK_ORIGIN_START     ? SEEK_SET
                     : origin == SEEK_ORIGIN_CURRENT ? SEEK_CUR
                     : origin == SEEK_ORIGIN_END     ? SEEK_END
                                                     : -1;
  if (whence == -1 || SeekStream(stream, offset, whence) != 0) return -1;
  return TellStream(stream);
}

extern "C" std::int32_t HOST_CALL StrictClose(std::int32_t handle, void*) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (Cursor* cursor = CursorOf(handle)) {
    cursors[static_cast<std::size_t>(handle - kCursorBase)].reset();
    (void)cursor;
    return 0;
  }
  std::FILE* stream = Stream(handle);
  if (stream == nullptr) return -1;
  // Cleared before fclose because the stream is gone even when fclose reports an error; a second
  // close then gets -1 instead of touching it.
  streams[static_cast<std::size_t>(handle) - 1] = nullptr;
  return std::fclose(stream) == 0 ? 0 : -1;
}

extern "C" std::int64_t HOST_CALL StrictSize(std::int32_t handle, void*) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (Cursor* cursor = CursorOf(handle)) return cursor->size;
  std::FILE* stream = Stream(handle);
  if (stream == nullptr) return -1;
  // Size is found by seeking to the end, so the current position is saved and put back; otherwise
  // the caller's next read would start at the end.
  const std::int64_t at = TellStream(stream);
  if (SeekStream(stream, 0, SEEK_END) != 0) return -1;
  const std::int64_t size = TellStream(stream);
  SeekStream(stream, at, SEEK_SET);
  return size;
}

// The one table serving every open, for the whole process.
IORoutineTable everyOpen = {{zz::RoutineEntry(&StrictRead), zz::RoutineEntry(&StrictOpen),
                             zz::RoutineEntry(&StrictWrite), zz::RoutineEntry(&StrictFlush),
                             zz::RoutineEntry(&StrictSeek), zz::RoutineEntry(&StrictClose),
                             zz::RoutineEntry(&StrictSize), IORoutineEntry{nullptr, nullptr}}};

// Maps a FileHandle to its open file: 102 is openFiles[2]. Null for handles below 100, beyond the
// list or already closed, so callers must check.
OpenFile* Lookup(FileHandle file) {
  if (file < kFirstFileHandle) return nullptr;
  const auto i = static_cast<std::size_t>(file - kFirstFileHandle);
  return i < openFiles.size() ? openFiles[i].get() : nullptr;
}

// The table stores untyped routine pointers, so nothing checks that Routine matches index; each
// caller must pair them correctly. An empty entry gives null, which callers test before calling.
template <typename Routine>
Routine EntryOf(const OpenFile& f, int index) {
  return reinterpret_cast<Routine>(f.table.entries[index].routine);
}

}  // namespace

extern "C" {

// Lays out header, block and trailing guard in one malloc and returns the address of the middle
// part. Such a pointer must go back through V_MemFree, not free, because it is not the start of
// the allocation.
void* HOST_CALL V_MemAlloc(std::uint32_t count, std::uint32_t elementSize, std::int32_t,
                           const char* sourceFile) {
  std::uint64_t bytes = 0;
  if (zz::AllocationRefused(count, elementSize, kMaxBlockBytes, sourceFile, &bytes)) {
    return nullptr;
  }
  auto* raw = static_cast<std::uint8_t*>(std::malloc(sizeof(BlockHeader) + bytes + kGuardBytes));
  if (raw == nullptr) return nullptr;
  auto* header = reinterpret_cast<BlockHeader*>(raw);
  header->magic = kBlockMagic;
  header->size = bytes;
  std::memset(header->guard, kGuardByte, kGuardBytes);
  std::uint8_t* block = raw + sizeof(BlockHeader);
  // Makes code that expects zeroed memory fail visibly instead of passing by luck.
  std::memset(block, kFreshByte, bytes);
  std::memset(block + bytes, kGuardByte, kGuardBytes);
  ++zz::counters().liveBlocks;
  return block;
}

void HOST_CALL V_MemFree(void* block, std::int32_t line, const char* sourceFile) {
  if (block == nullptr) return;
  auto* header =
      reinterpret_cast<BlockHeader*>(static_cast<std::uint8_t*>(block) - sizeof(BlockHeader));
  // Tested first because size is meaningful only in a genuine header, and the trailing guard is
  // located through it.
  if (header->magic != kBlockMagic) Fatal("not a block of this kernel", line, sourceFile);
  const std::uint8_t* after = static_cast<std::uint8_t*>(block) + header->size;
  for (std::size_t i = 0; i < kGuardBytes; ++i) {
    if (header->guard[i] != kGuardByte) Fatal("written before its block", line, sourceFile);
    if (after[i] != kGuardByte) Fatal("written past its block", line, sourceFile);
  }
  header->magic = 0;
  // Overwrites the contents so that code still reading the block through an old pointer is less
  // likely to see its former data.
  std::memset(block, kFreedByte, header->size);
  --zz::counters().liveBlocks;
  std::free(header);
}

FileHandle HOST_CALL V_FileOpen(const char16_t* name, std::int32_t mode, std::int32_t permission) {
  if (zz::CallFaults(ZZ_OP_OPEN) || name == nullptr) return INVALID_FILE_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(mutex);
  auto file = std::make_unique<OpenFile>();
  // Copied before the open routine runs, so all operations on this file come from the table in
  // force now. V_SwapIORoutines changes later opens only.
  file->table = everyOpen;
  auto open = EntryOf<IoOpenRoutine>(*file, IO_ROUTINE_OPEN);
  if (open == nullptr) return INVALID_FILE_HANDLE;
  file->handle = open(name, mode, permission, file->table.entries[IO_ROUTINE_OPEN].routineData);
  // Nothing has been added to openFiles yet, so a failed open uses up no FileHandle and leaves the
  // count alone.
  if (file->handle == -1) return INVALID_FILE_HANDLE;
  openFiles.push_back(std::move(file));
  ++zz::counters().openFiles;
  return kFirstFileHandle + static_cast<FileHandle>(openFiles.size() - 1);
}

std::int32_t HOST_CALL V_FileClose(FileHandle handle) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  OpenFile* f = Lookup(handle);
  if (f == nullptr) return 0;
  auto close = EntryOf<IoCloseRoutine>(*f, IO_ROUTINE_CLOSE);
  // The routine's result is ignored: the FileHandle is retired and the count lowered even when
  // closing fails or the entry is empty.
  if (close != nullptr) close(f->handle, f->table.entries[IO_ROUTINE_CLOSE].routineData);
  openFiles[static_cast<std::size_t>(handle - kFirstFileHandle)].reset();
  --zz::counters().openFiles;
  return 0;
}

std::int32_t HOST_CALL V_FileRead(FileHandle handle, void* buffer, std::uint32_t count) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  OpenFile* f = Lookup(handle);
  // FaultedCount gets the address of count, so the routine below is asked for whatever value it
  // leaves there.
  if (f == nullptr || !zz::FaultedCount(ZZ_OP_READ, &count)) return -1;
  auto read = EntryOf<IoReadRoutine>(*f, IO_ROUTINE_READ);
  if (read == nullptr) return -1;
  return read(f->handle, buffer, count, f->table.entries[IO_ROUTINE_READ].routineData);
}

std::int32_t HOST_CALL V_FileWrite(FileHandle handle, const void* buffer, std::uint32_t count) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  OpenFile* f = Lookup(handle);
  if (f == nullptr || !zz::FaultedCount(ZZ_OP_WRITE, &count)) return -1;
  auto write = EntryOf<IoWriteRoutine>(*f, IO_ROUTINE_WRITE);
  if (write == nullptr) return -1;
  return write(f->handle, buffer, count, f->table.entries[IO_ROUTINE_WRITE].routineData);
}

std::int64_t HOST_CALL V_FileSeek(FileHandle handle, std::uint32_t low, std::int32_t high,
                                  std::int32_t origin) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  OpenFile* f = Lookup(handle);
  // Failure and success both answer 0, so a caller cannot learn the position or detect an error
  // from the result.
  if (zz::CallFaults(ZZ_OP_SEEK) || f == nullptr) return 0;
  auto seek = EntryOf<IoSeekRoutine>(*f, IO_ROUTINE_SEEK);
  if (seek != nullptr) {
    seek(f->handle, low, high, origin, f->table.entries[IO_ROUTINE_SEEK].routineData);
  }
  return 0;
}

// Answers 0 on every path, so the caller has to look at the descriptor to see whether pixels were
// allocated. On entry pixels must be null or come from an earlier call, because the old buffer is
// freed first.
std::int32_t HOST_CALL V_BitmapInit(BitmapDesc* bitmap, std::uint32_t, std::int32_t width,
                                    std::int32_t height, std::int32_t bitsPerPixel) {
  if (bitmap == nullptr || width < 0 || height < 0 || bitsPerPixel <= 0) return 0;
  V_BitmapFree(bitmap);
  const std::uint64_t rowBytes = zz::SetBitmapGeometry(bitmap, width, height, bitsPerPixel);
  const std::uint64_t total = rowBytes * static_cast<std::uint64_t>(height);
  // The geometry is already filled in at this point; a rows-only, empty or too large bitmap merely
  // gets no pixel buffer.
  if ((bitmap->flags & BITMAP_FLAG_ROWS_ONLY) != 0 || total == 0 || total > kMaxBlockBytes) {
    return 0;
  }
  bitmap->pixels = static_cast<std::uint8_t*>(std::malloc(total));
  if (bitmap->pixels == nullptr) return 0;
  std::memset(bitmap->pixels, kFreshByte, total);
  bitmap->pixelBytes = static_cast<std::uint32_t>(total);
  ++zz::counters().liveBitmaps;
  return 0;
}

std::int32_t HOST_CALL V_BitmapSetPalette(BitmapDesc* bitmap, const PaletteEntry* palette,
                                          std::int32_t count) {
  if (bitmap == nullptr || palette == nullptr || count < 0) return 0;
  // Extra entries are dropped to stay within the descriptor's array. With fewer entries than the
  // capacity, the rest of the old palette stays as it was.
  const std::int32_t taken = count > PALETTE_CAPACITY ? PALETTE_CAPACITY : count;
  std::memcpy(bitmap->palette, palette, static_cast<std::size_t>(taken) * sizeof(PaletteEntry));
  return 0;
}

void HOST_CALL V_BitmapFree(BitmapDesc* bitmap) {
  if (bitmap == nullptr || bitmap->pixels == nullptr) return;
  std::free(bitmap->pixels);
  // Clearing the pointer makes a second call harmless and keeps the live count from dropping
  // twice.
  bitmap->pixels = nullptr;
  bitmap->pixelBytes = 0;
  --zz::counters().liveBitmaps;
}

// Borrows the buffer rather than copying it, so the caller must keep it valid until
// V_MemFileRelease. A null buffer is accepted only with count 0.
std::int32_t HOST_CALL V_MemFileCreate(std::int32_t* handle, std::int32_t, std::int32_t,
                                       const void* buffer, std::uint32_t count) {
  if (handle == nullptr || (buffer == nullptr && count > 0)) return STATUS_INVALID_PARAMETER;
  std::lock_guard<std::recursive_mutex> lock(mutex);
  *handle = nextMemoryFile++;
  memoryFiles.push_back({*handle, static_cast<const std::uint8_t*>(buffer), count});
  ++zz::counters().liveMemFiles;
  return STATUS_SUCCESS;
}

std::int32_t HOST_CALL V_MemFileRelease(std::int32_t handle, std::int32_t, std::int32_t) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  for (auto it = memoryFiles.begin(); it != memoryFiles.end(); ++it) {
    if (it->handle == handle) {
      // Erasing keeps the order of the rest, so after the newest is released "Memory" opens the
      // one created before it. Cursors still open on the released file read 0 bytes from then on.
      memoryFiles.erase(it);
      --zz::counters().liveMemFiles;
      break;
    }
  }
  return 0;
}

std::int32_t HOST_CALL V_GetIORoutines(IORoutineTable* buffer, std::int32_t, std::int32_t,
                                       std::int32_t) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (buffer != nullptr) *buffer = everyOpen;
  return 0;
}

// Exchanges rather than sets: the caller's table receives the previous routines, and a second call
// with the same table restores them.
std::int32_t HOST_CALL V_SwapIORoutines(IORoutineTable* table, std::int32_t, std::int32_t) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (table != nullptr) std::swap(everyOpen, *table);
  return 0;
}

// Affects this one open file. Its routine-level handle stays the same, so the new routines receive
// the value that the original open routine returned.
std::int32_t HOST_CALL V_SwapHandleIORoutines(FileHandle handle, IORoutineTable* table) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  OpenFile* f = Lookup(handle);
  if (f != nullptr && table != nullptr) std::swap(f->table, *table);
  return 0;
}

// Gives the handle the routines work with, as needed to call them directly: the first file opened
// may be FileHandle 100 here and stream handle 1 there.
std::int32_t HOST_CALL V_GetIOHandle(FileHandle handle) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  const OpenFile* f = Lookup(handle);
  return f == nullptr ? -1 : f->handle;
}

}  // extern "C"
