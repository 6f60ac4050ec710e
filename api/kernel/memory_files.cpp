// Memory files: while one exists on a thread, opening "Memory" there through the default
// routines reads its buffer as a whole file. Each open is a cursor of its own, reached by a
// handle from kMemoryHandleBase up; a released memory file reads as ended. The list of memory
// files is per thread (as the table serving every open is), the cursors process-wide.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kernel_internal.h"
#include "zazuze.h"

namespace {

struct MemoryFile {
  std::int32_t id;
  const std::uint8_t* bytes;
  std::uint32_t size;
  std::atomic<bool> live{true};
};

struct Cursor {
  std::shared_ptr<MemoryFile> file;
  std::int64_t position = 0;
};

std::vector<std::shared_ptr<MemoryFile>>& ThreadMemoryFiles() {
  thread_local std::vector<std::shared_ptr<MemoryFile>> list;
  return list;
}

std::atomic<std::int32_t> nextId{0};

std::mutex cursorsMutex;
std::unordered_map<std::int32_t, Cursor> cursors;  // by handle
std::int32_t nextCursor = 0;                       // handle - kMemoryHandleBase of the last

constexpr std::int32_t kCursorHandles = 0x3FFFFFFF;  // handles up to the largest int

// The cursor of a handle; the caller holds cursorsMutex.
Cursor* Find(std::int32_t handle) {
  const auto it = cursors.find(handle);
  return it == cursors.end() ? nullptr : &it->second;
}

}  // namespace

namespace zz {

bool IsMemoryFileName(const char16_t* name) {
  static const char16_t kName[] = u"Memory";
  for (std::size_t i = 0; i < sizeof kName / sizeof kName[0]; ++i) {
    if (name[i] != kName[i]) return false;
  }
  return true;
}

std::int32_t OpenMemoryCursor() {
  auto& list = ThreadMemoryFiles();
  if (list.empty()) return -1;
  std::lock_guard<std::mutex> lock(cursorsMutex);
  if (cursors.size() >= static_cast<std::size_t>(kCursorHandles)) return -1;
  std::int32_t handle;
  do {
    nextCursor = nextCursor % kCursorHandles + 1;
    handle = kMemoryHandleBase - 1 + nextCursor;
  } while (cursors.count(handle) != 0);
  cursors.emplace(handle, Cursor{list.back()});
  return handle;
}

std::int32_t ReadMemoryCursor(std::int32_t handle, void* buffer, std::uint32_t count) {
  std::lock_guard<std::mutex> lock(cursorsMutex);
  Cursor* cursor = Find(handle);
  if (cursor == nullptr) return -1;
  const MemoryFile& file = *cursor->file;
  if (!file.live || cursor->position >= file.size) return 0;
  const std::uint64_t left = file.size - static_cast<std::uint64_t>(cursor->position);
  const auto take =
      static_cast<std::uint32_t>(std::min<std::uint64_t>({left, count, std::uint64_t{0x7FFFFFFF}}));
  std::memcpy(buffer, file.bytes + cursor->position, take);
  cursor->position += take;
  return static_cast<std::int32_t>(take);
}

std::int64_t SeekMemoryCursor(std::int32_t handle, std::int64_t offset, std::int32_t origin) {
  std::lock_guard<std::mutex> lock(cursorsMutex);
  Cursor* cursor = Find(handle);
  if (cursor == nullptr) return -1;
  std::int64_t base;
  switch (origin) {
    case SEEK_ORIGIN_START:
      base = 0;
      break;
    case SEEK_ORIGIN_CURRENT:
      base = cursor->position;
      break;
    case SEEK_ORIGIN_END:
      base = cursor->file->size;
      break;
    default:
      return -1;
  }
  // Offsets are bounded by the 64-bit range of the arguments; refuse what would wrap.
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
  cursor->position = base + offset;
  return cursor->position;
}

std::int64_t MemoryCursorSize(std::int32_t handle) {
  std::lock_guard<std::mutex> lock(cursorsMutex);
  const Cursor* cursor = Find(handle);
  return cursor == nullptr ? -1 : cursor->file->size;
}

std::int32_t CloseMemoryCursor(std::int32_t handle) {
  std::lock_guard<std::mutex> lock(cursorsMutex);
  return cursors.erase(handle) == 1 ? 0 : -1;
}

}  // namespace zz

extern "C" {

std::int32_t HOST_CALL V_MemFileCreate(std::int32_t* handle, std::int32_t, std::int32_t,
                                       const void* buffer, std::uint32_t count) {
  if (handle == nullptr || (buffer == nullptr && count > 0)) return STATUS_INVALID_PARAMETER;
  const std::int32_t id = ++nextId;
  auto file = std::make_shared<MemoryFile>();
  file->id = id;
  file->bytes = static_cast<const std::uint8_t*>(buffer);
  file->size = count;
  ThreadMemoryFiles().push_back(std::move(file));
  ++zz::counters().liveMemFiles;
  *handle = id;
  return STATUS_SUCCESS;
}

std::int32_t HOST_CALL V_MemFileRelease(std::int32_t handle, std::int32_t, std::int32_t) {
  auto& list = ThreadMemoryFiles();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if ((*it)->id == handle) {
      (*it)->live = false;
      list.erase(it);
      --zz::counters().liveMemFiles;
      return STATUS_SUCCESS;
    }
  }
  return STATUS_INVALID_PARAMETER;
}

}  // extern "C"
