// Shared by the fuzz targets: the kernel set up for fuzzing, the input split into a file and
// the options its last bytes carry, the input as the memory file "Memory", and the check that
// a run leaves no kernel block, file, memory file or bitmap behind.
#ifndef RUDUZU_FUZZ_SUPPORT_H
#define RUDUZU_FUZZ_SUPPORT_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "binary_eps_header.h"
#include "eps_entries.h"
#include "zazuze.h"
#include "zazuze_test_hooks.h"

namespace fuzzsupport {

inline constexpr char16_t kMemoryName[] = u"Memory";

// Blocks and bitmaps above this are refused by the kernel while fuzzing, so that sizes taken
// from hostile input end on the normal out-of-memory road instead of exhausting the fuzzer.
inline constexpr std::uint32_t kFuzzAllocationLimit = 64u << 20;

// Sets an environment variable for this process and the kernel (setenv is POSIX only).
inline void SetEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

// Once per process: the kernel's allocation limit lowered and its module folder set
// (a folder that does not exist when the target must reach no sibling).
inline void StartFuzzing(const char* moduleDir = "/nonexistent-module-dir") {
  static const bool started = [moduleDir] {
    SetEnvironment(ZAZUZE_MODULE_DIR_ENV, moduleDir);
    ZzTest_SetAllocationLimit(kFuzzAllocationLimit);
    return true;
  }();
  (void)started;
}

// The input split in two: its last `kBytes` bytes are the run's options (zeros where the
// input is shorter), the bytes before them the file.
template <std::size_t kBytes>
struct SplitInput {
  SplitInput(const std::uint8_t* data, std::size_t size)
      : file(data), fileSize(size > kBytes ? size - kBytes : 0) {
    const std::size_t taken = std::min(size, kBytes);
    std::memcpy(options, data + size - taken, taken);
  }
  std::uint32_t Word(std::size_t at) const {
    std::uint32_t value = 0;
    std::memcpy(&value, options + at, sizeof value);
    return value;
  }
  const std::uint8_t* file;
  std::size_t fileSize;
  std::uint8_t options[kBytes] = {};
};

// The sections a binary EPS header names, read from the first bytes of `file` (zeros where
// it is shorter than a header).
inline formats::BinaryEpsHeader HeaderOf(const std::uint8_t* file, std::size_t size) {
  std::uint8_t header[formats::kBinaryHeaderBytes] = {};
  std::memcpy(header, file, std::min(size, sizeof header));
  return formats::ReadBinaryEpsHeader(header);
}

// One file of the process in the temporary folder, removed at exit; `name` is its path as
// the kernel's wide text.
struct TemporaryFile {
  explicit TemporaryFile(const char* purpose)
      : path(
            (std::filesystem::temp_directory_path() /
             ("ruduzu-fuzz-" + std::string(purpose) + "-" + std::to_string(std::random_device{}())))
                .string()),
        name(path.begin(), path.end()) {}
  ~TemporaryFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string path;
  const std::u16string name;
};

// Makes the bytes readable as "Memory" for the life of the object.
class MemoryInput {
 public:
  MemoryInput(const std::uint8_t* data, std::size_t size) {
    V_MemFileCreate(&handle_, 0, 4, data, static_cast<std::uint32_t>(size));
  }
  ~MemoryInput() { V_MemFileRelease(handle_, 0, 0); }
  MemoryInput(const MemoryInput&) = delete;
  MemoryInput& operator=(const MemoryInput&) = delete;

 private:
  std::int32_t handle_ = 0;
};

inline void Require(bool condition) {
  if (!condition) std::abort();
}

// Aborts when a run left a block, a file, a memory file or a bitmap behind.
inline void CheckNothingLeft() {
  Require(ZzTest_LiveBlocks() == 0 && ZzTest_OpenFiles() == 0 && ZzTest_LiveMemFiles() == 0 &&
          ZzTest_LiveBitmaps() == 0);
}

// Rows a load delivered, whether their indexes and flags were in order, and how many rows
// the host takes before it ends the load (rows of no bytes need no data, so only the host
// can bound their number).
struct RowTally {
  std::int64_t rows = 0;
  std::int64_t limit = 0;
  bool inOrder = true;
};

extern "C" inline std::int32_t HOST_CALL CountRow(FileInfo*, BitmapDesc*, std::uint8_t* row,
                                                  std::uint32_t flags, std::int32_t rowIndex,
                                                  std::int32_t rowCount, void* userData) {
  auto* tally = static_cast<RowTally*>(userData);
  constexpr std::uint32_t kAlways = ROW_FLAG_DATA | ROW_FLAG_WHOLE_ROW;
  if (row == nullptr || rowIndex != tally->rows || rowCount != 1 || (flags & kAlways) != kAlways ||
      ((flags & ROW_FLAG_FIRST_ROW) != 0) != (rowIndex == 0)) {
    tally->inOrder = false;
  }
  return ++tally->rows < tally->limit ? 1 : 0;
}

inline BitmapDesc RowsOnlyBitmap() {
  BitmapDesc bitmap{};
  bitmap.structSize = sizeof bitmap;
  bitmap.flags = BITMAP_FLAG_ROWS_ONLY;
  return bitmap;
}

inline constexpr std::int64_t kMaxRowsTaken = std::int64_t{1} << 16;

// Limits that keep the load of a hostile size bounded in the fuzzer's time.
struct LoadBounds {
  std::int64_t maxPixels;
  std::int32_t maxRows;
};

// Identifies the file through fltInfo with the options' flags.
inline std::int32_t Identify(const char16_t* name, FileInfo* info, std::uint32_t optionFlags) {
  LoadOptions options{};
  options.flags = optionFlags;
  InfoRequest request{};
  request.info = info;
  request.options = &options;
  request.file = V_FileOpen(name, FILE_MODE_READ, FILE_PERMISSION_READ);
  const std::int32_t identified = fltInfo(&request);
  V_FileClose(request.file);
  return identified;
}

// Loads the file row by row through fltLoad with `info` as its FileInfo. A load delivers
// its rows in order and, for the hex loader, no more than the image has, and all of them
// when it succeeds; the status is returned.
inline std::int32_t LoadRows(const char16_t* name, FileInfo* info, std::int32_t bufferSize,
                             BitmapDesc bitmap = RowsOnlyBitmap()) {
  RowTally tally;
  tally.limit = kMaxRowsTaken;
  LoadRequest load{};
  load.fileName = name;
  load.bitmap = &bitmap;
  load.rowCallback = &CountRow;
  load.userData = &tally;
  load.bufferSize = bufferSize;
  load.info = info;
  const std::int32_t loaded = fltLoad(&load);
  V_BitmapFree(&bitmap);
  Require(tally.inOrder);
  if (info->format == 16) {
    Require(tally.rows <= std::max(info->height, 0));
    Require(loaded != STATUS_SUCCESS || tally.rows == info->height);
  }
  return loaded;
}

// Identifies the file and, when it is identified within the bounds, loads it with the given
// chunk size. Returns fltInfo's result.
inline std::int32_t IdentifyAndLoad(const char16_t* name, std::int32_t bufferSize,
                                    LoadBounds bounds, std::uint32_t optionFlags = 0) {
  FileInfo info{};
  const std::int32_t identified = Identify(name, &info, optionFlags);
  if (identified != STATUS_SUCCESS || info.height > bounds.maxRows ||
      static_cast<std::int64_t>(info.width) * info.height > bounds.maxPixels) {
    return identified;
  }
  LoadRows(name, &info, bufferSize);
  return identified;
}

}  // namespace fuzzsupport

#endif  // RUDUZU_FUZZ_SUPPORT_H
