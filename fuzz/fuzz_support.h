// Shared by the fuzz targets: the input as the memory file "Memory", and the check that a
// run leaves no kernel block or file behind.
#ifndef RUDUZU_FUZZ_SUPPORT_H
#define RUDUZU_FUZZ_SUPPORT_H

#include <cstdint>
#include <cstdlib>

#include "eps_entries.h"
#include "zazuze.h"
#include "zazuze_test_hooks.h"

namespace fuzzsupport {

inline constexpr char16_t kMemoryName[] = u"Memory";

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

// Sets an environment variable for this process and the kernel (setenv is POSIX only).
inline void SetEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

// Aborts when a run left a block, a file or a memory file behind.
inline void CheckNothingLeft() {
  if (ZzTest_LiveBlocks() != 0 || ZzTest_OpenFiles() != 0 || ZzTest_LiveMemFiles() != 0) {
    std::abort();
  }
}

extern "C" inline std::int32_t HOST_CALL CountRow(FileInfo*, BitmapDesc*, std::uint8_t*,
                                                  std::uint32_t, std::int32_t, std::int32_t,
                                                  void* userData) {
  ++*static_cast<std::int64_t*>(userData);
  return 1;
}

// Limits that keep the load of a hostile size bounded in the fuzzer's time.
struct LoadBounds {
  std::int64_t maxPixels;
  std::int32_t maxRows;
};

// Identifies the file of that name through fltInfo and, when it is identified within the
// bounds, loads it through fltLoad with the given chunk size. Returns fltInfo's result.
inline std::int32_t IdentifyAndLoad(const char16_t* name, std::int32_t bufferSize,
                                    LoadBounds bounds) {
  FileInfo info{};
  InfoRequest request{};
  request.info = &info;
  request.file = V_FileOpen(name, FILE_MODE_READ, FILE_PERMISSION_READ);
  const std::int32_t identified = fltInfo(&request);
  V_FileClose(request.file);
  if (identified != STATUS_SUCCESS || info.height > bounds.maxRows ||
      static_cast<std::int64_t>(info.width) * info.height > bounds.maxPixels) {
    return identified;
  }
  BitmapDesc bitmap{};
  bitmap.structSize = sizeof bitmap;
  bitmap.flags = BITMAP_FLAG_ROWS_ONLY;
  std::int64_t rows = 0;
  LoadRequest load{};
  load.fileName = name;
  load.bitmap = &bitmap;
  load.rowCallback = &CountRow;
  load.userData = &rows;
  load.bufferSize = bufferSize;
  load.info = &info;
  fltLoad(&load);
  V_BitmapFree(&bitmap);
  return identified;
}

}  // namespace fuzzsupport

#endif  // RUDUZU_FUZZ_SUPPORT_H
