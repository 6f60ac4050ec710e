// Runs the real sibling modules through the kernel's loader: fltInfo on an open file,
// fltLoad with a row collector, and a section window that shows a byte range of a bigger
// file as a whole file (the same three replaced routines as the EPS module's window).
#ifndef SIBLINGS_RASTER_SIBLING_HARNESS_H
#define SIBLINGS_RASTER_SIBLING_HARNESS_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "loaded_module.h"
#include "test_support.h"
#include "zazuze.h"

namespace harness {

using testsupport::Bytes;

constexpr std::int32_t kTiffLibrary = 2;
constexpr std::int32_t kWmfLibrary = 9;

// One sibling module loaded by library number from the build's bin folder; stays loaded.
class Sibling {
 public:
  explicit Sibling(std::int32_t libraryNumber) {
    const char* bin = std::getenv("RUDUZU_TEST_BIN_DIR");
    if (bin != nullptr) testsupport::SetEnv(ZAZUZE_MODULE_DIR_ENV, bin);
    loaded_ = loader_.LoadLib(VT_LIBID_FILTER, libraryNumber, nullptr) != 0;
    for (const char* name : {"fltInfo", "fltLoad", "fltSave", "fltFreeData"}) {
      loader_.AddFunction(name);
    }
  }
  bool loaded() const { return loaded_; }
  FilterInfoEntry info() const {
    return reinterpret_cast<FilterInfoEntry>(loader_.GetFunction("fltInfo"));
  }
  FilterLoadEntry load() const {
    return reinterpret_cast<FilterLoadEntry>(loader_.GetFunction("fltLoad"));
  }
  FilterSaveEntry save() const {
    return reinterpret_cast<FilterSaveEntry>(loader_.GetFunction("fltSave"));
  }
  FilterFreeDataEntry freeData() const {
    return reinterpret_cast<FilterFreeDataEntry>(loader_.GetFunction("fltFreeData"));
  }

 private:
  V_DllLoader loader_;
  bool loaded_ = false;
};

inline const Sibling& Tiff() {
  static Sibling sibling(kTiffLibrary);
  return sibling;
}
inline const Sibling& Wmf() {
  static Sibling sibling(kWmfLibrary);
  return sibling;
}

struct InfoResult {
  std::int32_t status = 0;
  FileInfo info{};
};

// fltInfo on a file the caller opened.
inline InfoResult RunInfo(const Sibling& sibling, FileHandle file) {
  InfoResult result;
  ExtraData extra{};
  InfoRequest request{};
  request.file = file;
  request.info = &result.info;
  request.extra = &extra;
  result.status = sibling.info()(&request);
  EXPECT_EQ(extra.data, nullptr) << "fltInfo left data behind";
  return result;
}

inline InfoResult RunInfo(const Sibling& sibling, const std::string& path) {
  const FileHandle file = testsupport::OpenForRead(path);
  EXPECT_NE(file, INVALID_FILE_HANDLE);
  InfoResult result = RunInfo(sibling, file);
  V_FileClose(file);
  return result;
}

// What fltLoad delivered.
struct LoadResult {
  std::int32_t status = 0;
  BitmapDesc bitmap{};
  std::vector<Bytes> rows;
  std::vector<std::uint32_t> flags;
  std::vector<std::int32_t> indices;
  std::vector<std::int32_t> counts;
  // Stop after this many rows with stopWith (-1: never).
  int stopAfter = -1;
  std::int32_t stopWith = 0;
};

extern "C" inline std::int32_t HOST_CALL CollectRow(FileInfo*, BitmapDesc* bitmap,
                                                    std::uint8_t* row, std::uint32_t flags,
                                                    std::int32_t index, std::int32_t count,
                                                    void* userData) {
  auto* result = static_cast<LoadResult*>(userData);
  const std::size_t bytes =
      (static_cast<std::size_t>(bitmap->width) * bitmap->bitsPerPixel + 7) / 8;
  result->rows.emplace_back(row, row + bytes);
  result->flags.push_back(flags);
  result->indices.push_back(index);
  result->counts.push_back(count);
  if (result->stopAfter >= 0 && static_cast<int>(result->rows.size()) >= result->stopAfter) {
    return result->stopWith;
  }
  return 1;
}

// fltLoad by name; the bitmap records geometry only unless the caller set it up.
inline void RunLoad(const Sibling& sibling, const std::string& name, LoadResult* result,
                    FileInfo* info = nullptr) {
  if ((result->bitmap.flags & BITMAP_FLAG_SET_UP) == 0) {
    result->bitmap.structSize = sizeof(BitmapDesc);
    result->bitmap.flags |= BITMAP_FLAG_ROWS_ONLY;
  }
  FileInfo ownInfo{};
  ExtraData extra{};
  auto request = std::make_unique<LoadRequest>();
  std::memset(request.get(), 0, sizeof(LoadRequest));
  const std::u16string wide = testsupport::U16(name);
  request->fileName = wide.c_str();
  request->bitmap = &result->bitmap;
  request->rowCallback = &CollectRow;
  request->userData = result;
  request->info = info != nullptr ? info : &ownInfo;
  request->extra = &extra;
  result->status = sibling.load()(request.get());
  V_BitmapFree(&result->bitmap);
}

// The expected flags of row `index` of `height` rows.
inline std::uint32_t ExpectedFlags(std::size_t index, std::size_t height) {
  std::uint32_t flags = ROW_FLAG_DATA | ROW_FLAG_WHOLE_ROW;
  if (index == 0) flags |= ROW_FLAG_FIRST_ROW;
  if (index + 1 == height) flags |= ROW_FLAG_LAST_ROW;
  return flags;
}

// Shows bytes [start, start + length) of an open file as a whole file, to every open of the
// calling thread and to the file's own reads and seeks, until destroyed.
class SectionWindow {
 public:
  SectionWindow(FileHandle file, std::int32_t start, std::int32_t length)
      : file_(file), start_(start), length_(length) {
    V_GetIORoutines(&saved_, sizeof saved_, 0, 0);
    global_ = saved_;
    global_.entries[IO_ROUTINE_OPEN] = {reinterpret_cast<GenericRoutine>(&Open), this};
    global_.entries[IO_ROUTINE_SEEK] = {reinterpret_cast<GenericRoutine>(&Seek), this};
    global_.entries[IO_ROUTINE_CLOSE] = {reinterpret_cast<GenericRoutine>(&Close), this};
    own_ = global_;
    V_SwapIORoutines(&global_, 0, 0);
    V_SwapHandleIORoutines(file_, &own_);
  }
  ~SectionWindow() {
    V_SwapIORoutines(&global_, 0, 0);
    V_SwapHandleIORoutines(file_, &own_);
  }
  SectionWindow(const SectionWindow&) = delete;
  SectionWindow& operator=(const SectionWindow&) = delete;

  int opens() const { return opens_; }

 private:
  std::int64_t SavedSeek(std::int32_t handle, std::int64_t offset, std::int32_t origin) const {
    const IORoutineEntry& seek = saved_.entries[IO_ROUTINE_SEEK];
    const auto bits = static_cast<std::uint64_t>(offset);
    return reinterpret_cast<IoSeekRoutine>(seek.routine)(handle, static_cast<std::uint32_t>(bits),
                                                         static_cast<std::int32_t>(bits >> 32),
                                                         origin, seek.routineData);
  }
  static std::int32_t HOST_CALL Open(const char16_t*, std::int32_t, std::int32_t, void* data) {
    auto* self = static_cast<SectionWindow*>(data);
    ++self->opens_;
    const std::int32_t handle = V_GetIOHandle(self->file_);
    if (handle == -1) return -1;
    self->SavedSeek(handle, self->start_, SEEK_ORIGIN_START);
    return handle;
  }
  static std::int64_t HOST_CALL Seek(std::int32_t handle, std::uint32_t low, std::int32_t high,
                                     std::int32_t origin, void* data) {
    auto* self = static_cast<SectionWindow*>(data);
    std::int64_t offset = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) | low);
    if (origin == SEEK_ORIGIN_START) {
      offset += self->start_;
    } else if (origin == SEEK_ORIGIN_END && self->length_ != -1) {
      offset = self->start_ + self->length_;  // only offset 0 from the end is honoured
      origin = SEEK_ORIGIN_START;
    }
    return self->SavedSeek(handle, offset, origin) - self->start_;
  }
  static std::int32_t HOST_CALL Close(std::int32_t, void*) { return 0; }

  FileHandle file_;
  std::int32_t start_;
  std::int32_t length_;
  int opens_ = 0;
  IORoutineTable saved_{};
  IORoutineTable global_{};
  IORoutineTable own_{};
};

// Bytes of `inner` placed at `offset` inside filler, with `after` bytes of filler behind.
inline Bytes Embed(const Bytes& inner, std::size_t offset, std::size_t after) {
  Bytes out(offset + inner.size() + after, 0x5A);
  std::memcpy(out.data() + offset, inner.data(), inner.size());
  std::memset(out.data() + offset + inner.size(), 0xA5, after);
  return out;
}

}  // namespace harness

#endif  // SIBLINGS_RASTER_SIBLING_HARNESS_H
