// Memory files: while one exists on a thread, opening "Memory" there reads its buffer as a
// whole file. Each open gets a cursor of its own; a released memory file reads as ended.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "kernel_internal.h"
#include "zazuze.h"

namespace {

struct MemoryFile {
  std::int32_t id;
  const std::uint8_t* bytes;
  std::uint32_t size;
  bool live;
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

extern "C" std::int32_t HOST_CALL MemoryRead(std::int32_t, void* buffer, std::uint32_t count,
                                             void* data) {
  auto* cursor = static_cast<Cursor*>(data);
  const MemoryFile& file = *cursor->file;
  if (!file.live || cursor->position >= file.size) return 0;
  const std::uint64_t left = file.size - static_cast<std::uint64_t>(cursor->position);
  const std::uint32_t take = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, count));
  std::memcpy(buffer, file.bytes + cursor->position, take);
  cursor->position += take;
  return static_cast<std::int32_t>(take);
}

extern "C" std::int32_t HOST_CALL MemoryWrite(std::int32_t, const void*, std::uint32_t, void*) {
  return -1;  // memory files are read-only
}

extern "C" std::int32_t HOST_CALL MemoryFlush(std::int32_t, void*) {
  return 0;
}

extern "C" std::int64_t HOST_CALL MemorySeek(std::int32_t, std::uint32_t offsetLow,
                                             std::int32_t offsetHigh, std::int32_t origin,
                                             void* data) {
  auto* cursor = static_cast<Cursor*>(data);
  const std::int64_t offset = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(offsetHigh)) << 32) | offsetLow);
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

extern "C" std::int32_t HOST_CALL MemoryClose(std::int32_t, void* data) {
  delete static_cast<Cursor*>(data);
  return 0;
}

extern "C" std::int64_t HOST_CALL MemorySize(std::int32_t, void* data) {
  return static_cast<Cursor*>(data)->file->size;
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

bool OpenMemoryFile(IORoutineTable* table, std::int32_t* handle) {
  auto& list = ThreadMemoryFiles();
  if (list.empty()) return false;
  auto* cursor = new Cursor{list.back()};
  *table = IORoutineTable{
      {zz::RoutineEntry(&MemoryRead, cursor), IORoutineEntry{nullptr, nullptr},
       zz::RoutineEntry(&MemoryWrite, cursor), zz::RoutineEntry(&MemoryFlush, cursor),
       zz::RoutineEntry(&MemorySeek, cursor), zz::RoutineEntry(&MemoryClose, cursor),
       zz::RoutineEntry(&MemorySize, cursor), IORoutineEntry{nullptr, nullptr}}};
  *handle = list.back()->id;
  return true;
}

}  // namespace zz

extern "C" {

std::int32_t HOST_CALL V_MemFileCreate(std::int32_t* handle, std::int32_t, std::int32_t,
                                       const void* buffer, std::uint32_t count) {
  if (handle == nullptr || (buffer == nullptr && count > 0)) return STATUS_INVALID_PARAMETER;
  const std::int32_t id = ++nextId;
  ThreadMemoryFiles().push_back(std::make_shared<MemoryFile>(
      MemoryFile{id, static_cast<const std::uint8_t*>(buffer), count, true}));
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
