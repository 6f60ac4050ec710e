// Owners of the kernel's resources for the lifetime of a frame: a block, an open file, a
// memory file, a bitmap's pixel storage and an installed window over the routine tables.
// Each guard releases what it holds exactly once, on every road out of the frame, and none
// can be copied. No guard examines the result of a release: the kernel's contract gives
// the caller nothing to act on there (a close "closes it", an exchange "exchanges").
#ifndef RUDUZU_KERNEL_GUARDS_H
#define RUDUZU_KERNEL_GUARDS_H

#include <cstdint>

#include "zazuze.h"

namespace zazuze {

// A block from V_MemAlloc. sourceFile is the diagnostic source argument of both the
// allocation and the release; the line is the caller's.
class Block {
 public:
  // An empty guard.
  Block() = default;
  // Allocates count x elementSize bytes; Get() is null when the kernel refused.
  Block(std::uint32_t count, std::uint32_t elementSize, const char* sourceFile,
        std::int32_t line = __builtin_LINE())
      : block_(V_MemAlloc(count, elementSize, line, sourceFile)),
        sourceFile_(sourceFile),
        line_(line) {}
  // Takes ownership of a block already allocated (may be null).
  Block(void* adopted, const char* sourceFile, std::int32_t line = __builtin_LINE())
      : block_(adopted), sourceFile_(sourceFile), line_(line) {}
  ~Block() { Release(); }
  Block(Block&& other) noexcept
      : block_(other.block_), sourceFile_(other.sourceFile_), line_(other.line_) {
    other.block_ = nullptr;
  }
  Block& operator=(Block&& other) noexcept {
    if (this != &other) {
      Release();
      block_ = other.block_;
      sourceFile_ = other.sourceFile_;
      line_ = other.line_;
      other.block_ = nullptr;
    }
    return *this;
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  template <typename T = std::uint8_t>
  T* Get() const {
    return static_cast<T*>(block_);
  }
  // Frees the block now (once); the guard is empty afterwards.
  void Release() {
    if (block_ == nullptr) return;
    V_MemFree(block_, line_, sourceFile_);
    block_ = nullptr;
  }

 private:
  void* block_ = nullptr;
  const char* sourceFile_ = nullptr;
  std::int32_t line_ = 0;
};

// A file from V_FileOpen (or INVALID_FILE_HANDLE: nothing to close).
class File {
 public:
  explicit File(FileHandle handle = INVALID_FILE_HANDLE) : handle_(handle) {}
  File(const char16_t* name, std::int32_t mode, std::int32_t permission)
      : handle_(V_FileOpen(name, mode, permission)) {}
  // An existing file opened for reading.
  static File ForReading(const char16_t* name) {
    return File(name, FILE_MODE_READ, FILE_PERMISSION_READ);
  }
  ~File() { Close(); }
  File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = INVALID_FILE_HANDLE; }
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.handle_;
      other.handle_ = INVALID_FILE_HANDLE;
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  FileHandle Get() const { return handle_; }
  bool IsOpen() const { return handle_ != INVALID_FILE_HANDLE; }
  // Closes the file now (once). A write that could not land has already come up short in
  // V_FileWrite, so the close has nothing left to report.
  void Close() {
    if (handle_ == INVALID_FILE_HANDLE) return;
    V_FileClose(handle_);
    handle_ = INVALID_FILE_HANDLE;
  }

 private:
  FileHandle handle_;
};

// A memory file over the caller's buffer, which must outlive the guard.
class MemoryFile {
 public:
  MemoryFile(const void* buffer, std::uint32_t count)
      : created_(V_MemFileCreate(&handle_, 0, 4, buffer, count)) {}
  ~MemoryFile() {
    if (created_ == STATUS_SUCCESS) V_MemFileRelease(handle_, 0, 0);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // V_MemFileCreate's answer: STATUS_SUCCESS when the memory file exists.
  std::int32_t Created() const { return created_; }

 private:
  std::int32_t handle_ = 0;
  std::int32_t created_;
};

// The pixel storage that V_BitmapInit gives a host's bitmap, released by V_BitmapFree.
class BitmapStorage {
 public:
  explicit BitmapStorage(BitmapDesc* bitmap) : bitmap_(bitmap) {}
  ~BitmapStorage() { V_BitmapFree(bitmap_); }
  BitmapStorage(const BitmapStorage&) = delete;
  BitmapStorage& operator=(const BitmapStorage&) = delete;

 private:
  BitmapDesc* bitmap_;
};

// A window record installed over the routine tables: Window is the record that the kernel
// points into while it is installed, so the guard holds it in place (no copy, no move).
// The constructor runs install(&record); the end of the frame runs Remove(&record).
template <typename Window, void (*Remove)(Window*)>
class InstalledWindow {
 public:
  template <typename Install>
  explicit InstalledWindow(Install install) {
    install(&window_);
  }
  ~InstalledWindow() { Remove(&window_); }
  InstalledWindow(const InstalledWindow&) = delete;
  InstalledWindow& operator=(const InstalledWindow&) = delete;

  Window* Get() { return &window_; }

 private:
  Window window_{};
};

}  // namespace zazuze

#endif  // RUDUZU_KERNEL_GUARDS_H
