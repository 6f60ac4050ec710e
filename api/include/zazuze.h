// The kernel's operations (Zazuze): memory, files and their I/O routine tables, memory files,
// bitmaps, module registration and the sibling loader V_DllLoader. Every operation uses the
// host calling convention and C linkage; nothing is thrown across it.
//
// Contracts that the filters rely on:
// - V_MemAlloc gives count x size bytes or null (also when the product overflows).
// - V_FileOpen gives a handle at offset 0 or -1. Mode FILE_MODE_READ opens an existing file
//   for reading; FILE_MODE_CREATE_WRITE creates the file or cuts an existing one to zero
//   length, for writing; on POSIX a write open never follows a symbolic link at the end of
//   the name (it fails instead). Every open goes through the open routine of the table serving
//   every open. The default table's open routine takes the name "Memory", while a memory file
//   exists on the calling thread, as the newest memory file's bytes read as a whole file;
//   an installed section window's open routine yields its file whatever the name. On POSIX
//   a name byte that is not part of valid UTF-8 travels as the lone surrogate U+DC00 + byte
//   (U+DC80 to U+DCFF) and reaches the file system as that byte, so every name the system
//   takes opens.
// - The default table serves every file the kernel opens, memory files included: its
//   routines dispatch on the handle. A table read with V_GetIORoutines therefore reaches any
//   file's handle from V_GetIOHandle.
// - Reads and writes are buffered inside the kernel: a one-byte V_FileRead costs no system
//   call. Positions stay exact across seeks and routine-table exchanges. A write never
//   reports bytes that cannot land: bytes are held in the buffer only once the reserve
//   routine (entry 7) has made room for them on the disk, and a file that cannot reserve
//   (a device, a pipe, a full disk, a table without the routine) is written through, each
//   V_FileWrite reporting what the routines stored. V_FileClose answers STATUS_FILE_WRITE
//   when a flush failed all the same (an I/O error), STATUS_SUCCESS otherwise; callers that
//   keep to the contract need not look.
// - Per-thread state. The table serving every open is per thread, so that a section window
//   installed on one thread is never seen by opens on another (concurrent loads each see
//   their own). The list of memory files is per thread too: "Memory" opens the newest memory
//   file created on the calling thread, and a memory file created on another thread is not
//   visible. Open files, blocks, bitmaps and the cursors of opened memory files are
//   process-wide; a handle may be used from any thread, one thread at a time.
// - V_SwapIORoutines and V_SwapHandleIORoutines exchange the table in force with the caller's
//   buffer, so the same call twice restores.
// - V_GetIOHandle gives the handle by which a table's routines reach an open file.
#ifndef RUDUZU_ZAZUZE_H
#define RUDUZU_ZAZUZE_H

#include <cstdint>

#include "host_records.h"

#if defined(_WIN32)
#define ZAZUZE_API  // exports come from the kernel's definition file
#else
#define ZAZUZE_API __attribute__((visibility("default")))
#endif

// Kinds of library that V_DllLoader loads.
enum VT_LIBID : std::int32_t {
  VT_LIBID_FILTER = 0,
};

// Name bytes that are not UTF-8, as carried in wide names (see V_FileOpen).
constexpr char16_t ESCAPED_NAME_BYTE_BASE = 0xDC00;
constexpr char16_t ESCAPED_NAME_BYTE_FIRST = 0xDC80;
constexpr char16_t ESCAPED_NAME_BYTE_LAST = 0xDCFF;

// Bytes of one V_DllLoader object.
constexpr int V_DLLLOADER_SIZE = 1044;

class V_DllLoader;
struct CallSettings;

extern "C" {

ZAZUZE_API void* HOST_CALL V_MemAlloc(std::uint32_t count, std::uint32_t elementSize,
                                      std::int32_t sourceLine, const char* sourceFile);
ZAZUZE_API void HOST_CALL V_MemFree(void* block, std::int32_t sourceLine, const char* sourceFile);

ZAZUZE_API FileHandle HOST_CALL V_FileOpen(const char16_t* name, std::int32_t mode,
                                           std::int32_t permission);
ZAZUZE_API std::int32_t HOST_CALL V_FileClose(FileHandle file);
ZAZUZE_API std::int32_t HOST_CALL V_FileRead(FileHandle file, void* buffer, std::uint32_t count);
ZAZUZE_API std::int32_t HOST_CALL V_FileWrite(FileHandle file, const void* buffer,
                                              std::uint32_t count);
// The new position, or a negative value when the seek failed.
ZAZUZE_API std::int64_t HOST_CALL V_FileSeek(FileHandle file, std::uint32_t offsetLow,
                                             std::int32_t offsetHigh, std::int32_t origin);

// Sets the bitmap up for width x height at bitsPerPixel: geometry, bytesPerRow, colors (2^bpp
// up to 8 bits, else 0), rowOrder top-down, and zeroed pixel storage unless
// BITMAP_FLAG_ROWS_ONLY is set. Storage from an earlier set-up is released first.
// STATUS_SUCCESS, STATUS_INVALID_PARAMETER or STATUS_NO_MEMORY.
ZAZUZE_API std::int32_t HOST_CALL V_BitmapInit(BitmapDesc* bitmap, std::uint32_t structSize,
                                               std::int32_t width, std::int32_t height,
                                               std::int32_t bitsPerPixel);
// Copies count colours (at most PALETTE_CAPACITY) into bitmap->palette.
ZAZUZE_API std::int32_t HOST_CALL V_BitmapSetPalette(BitmapDesc* bitmap,
                                                     const PaletteEntry* palette,
                                                     std::int32_t count);
// Host extension: releases the pixel storage of V_BitmapInit.
ZAZUZE_API void HOST_CALL V_BitmapFree(BitmapDesc* bitmap);

// Makes the buffer readable as the file "Memory" on the calling thread until released. The
// buffer stays the caller's and must outlive the memory file. The two middle arguments are
// accepted and ignored (callers pass 0 and 4).
ZAZUZE_API std::int32_t HOST_CALL V_MemFileCreate(std::int32_t* handle, std::int32_t reserved,
                                                  std::int32_t access, const void* buffer,
                                                  std::uint32_t count);
// Ends the memory file; files still open on it read as ended from then on.
ZAZUZE_API std::int32_t HOST_CALL V_MemFileRelease(std::int32_t handle, std::int32_t reserved1,
                                                   std::int32_t reserved2);

ZAZUZE_API std::int32_t HOST_CALL V_GetIORoutines(IORoutineTable* buffer, std::int32_t size,
                                                  std::int32_t reserved1, std::int32_t reserved2);
ZAZUZE_API std::int32_t HOST_CALL V_SwapIORoutines(IORoutineTable* table, std::int32_t reserved1,
                                                   std::int32_t reserved2);
ZAZUZE_API std::int32_t HOST_CALL V_SwapHandleIORoutines(FileHandle file, IORoutineTable* table);
ZAZUZE_API std::int32_t HOST_CALL V_GetIOHandle(FileHandle file);

ZAZUZE_API std::int32_t HOST_CALL V_RegisterModule(void* entryAddress);

// The kernel's side of V_DllLoader.
ZAZUZE_API void HOST_CALL V_DllLoaderConstruct(V_DllLoader* loader);
ZAZUZE_API void HOST_CALL V_DllLoaderDestruct(V_DllLoader* loader);
ZAZUZE_API std::int32_t HOST_CALL V_DllLoaderLoadLib(V_DllLoader* loader, std::int32_t kind,
                                                     std::int32_t libraryNumber, void* reserved);
ZAZUZE_API std::int32_t HOST_CALL V_DllLoaderIsLoaded(const V_DllLoader* loader);
ZAZUZE_API std::int32_t HOST_CALL V_DllLoaderAddFunction(V_DllLoader* loader, const char* name);
ZAZUZE_API std::int32_t HOST_CALL V_DllLoaderIsFunctionOk(const V_DllLoader* loader,
                                                          const char* name);
ZAZUZE_API GenericRoutine HOST_CALL V_DllLoaderGetFunction(const V_DllLoader* loader,
                                                           const char* name);

// Host extension, outside the filter contract: why the last failure on the calling thread
// happened, left by a sibling for the host to show (a renderer's error line, a limit and its
// value). `reason` is a HostReason (host_reasons.h); `details` its details joined by
// kReasonDetailSeparator, or null. A later call replaces the note; details beyond
// kMaxReasonDetailBytes - 1 bytes are cut.
ZAZUZE_API void HOST_CALL V_SetFailureReason(std::int32_t reason, const char* details);
// Gives the calling thread's note and clears it: the reason (0, REASON_NONE, when there is
// none) and, when `details` is not null, its details zero-terminated within `capacity` bytes.
ZAZUZE_API std::int32_t HOST_CALL V_TakeFailureReason(char* details, std::int32_t capacity);

// Host extension, outside the filter contract: the limits of the calls the host makes on the
// calling thread (call_settings.h), read by the siblings. V_SetCallSettings keeps the
// record's first structSize bytes (the rest 0); null clears them. V_GetCallSettings copies
// the calling thread's record into the first `size` bytes of `settings` (all 0 when none was
// set) and gives the bytes copied.
ZAZUZE_API void HOST_CALL V_SetCallSettings(const CallSettings* settings);
ZAZUZE_API std::int32_t HOST_CALL V_GetCallSettings(CallSettings* settings, std::int32_t size);

// Host extension, outside the filter contract: whether the host wants the calling thread's
// work stopped (an interrupt, a caller's cancel). A host installs its question for the
// thread (null removes it); siblings ask V_CancelRequested in their waits and loops and,
// when it answers 1, end the load at once with STATUS_CANCELLED. Without a question it
// answers 0. The question may be asked often (every row): it must be cheap.
typedef std::int32_t(HOST_CALL* CancelQuestion)(void* context);
ZAZUZE_API void HOST_CALL V_SetCancelQuestion(CancelQuestion question, void* context);
ZAZUZE_API std::int32_t HOST_CALL V_CancelRequested(void);

}  // extern "C"

// Name of the environment variable that overrides the directory the loader takes modules
// from (by default the kernel's own directory).
#define ZAZUZE_MODULE_DIR_ENV "ZAZUZE_MODULE_DIR"

// Loads a filter module by library number (50 PostScript, 2 TIFF, 9 WMF) and resolves its
// entries. The object's bytes belong to the kernel.
class V_DllLoader {
 public:
  V_DllLoader() { V_DllLoaderConstruct(this); }
  ~V_DllLoader() { V_DllLoaderDestruct(this); }
  V_DllLoader(const V_DllLoader&) = delete;
  V_DllLoader& operator=(const V_DllLoader&) = delete;

  // Nonzero when the module is loaded.
  std::int32_t LoadLib(VT_LIBID kind, std::int32_t libraryNumber, void* reserved) {
    return V_DllLoaderLoadLib(this, kind, libraryNumber, reserved);
  }
  std::int32_t IsLoaded() const { return V_DllLoaderIsLoaded(this); }
  // Registers an entry name to resolve; nonzero when registered.
  std::int32_t AddFunction(const char* name) { return V_DllLoaderAddFunction(this, name); }
  // Nonzero when the registered entry is present in the loaded module.
  std::int32_t IsFunctionOk(const char* name) const { return V_DllLoaderIsFunctionOk(this, name); }
  GenericRoutine GetFunction(const char* name) const { return V_DllLoaderGetFunction(this, name); }

 private:
  [[maybe_unused]] alignas(void*) std::uint8_t storage_[V_DLLLOADER_SIZE];  // the kernel's
};

#if HOST_ABI_32
static_assert(sizeof(V_DllLoader) == V_DLLLOADER_SIZE, "V_DllLoader is 1044 bytes");
#endif

#endif  // RUDUZU_ZAZUZE_H
