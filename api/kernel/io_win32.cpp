// The platform routines on Win32 file handles: open, read, write, flush, seek, close, size,
// reserve.
// Names reach CreateFileW as they come: on Windows char16_t and wchar_t are both UTF-16 units.
#include <cerrno>

#include "kernel_internal.h"
#include "windows_api.h"

namespace {

constexpr std::int32_t kModeAccessMask = 0x3;
constexpr std::int32_t kModeCreate = 0x100;
constexpr std::int32_t kModeTruncate = 0x200;
constexpr std::uint32_t kMaxTransfer = 0x7FFFFFFFu;
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

// A Win32 handle fits the routines' 32-bit handle on a 32-bit process; on a 64-bit one the
// kernel still only hands out values that fit, as Windows does for file handles.
std::int32_t FromHandle(HANDLE handle) {
  return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(handle));
}
HANDLE ToHandle(std::int32_t handle) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle));
}

extern "C" std::int32_t HOST_CALL Win32Open(const char16_t* name, std::int32_t mode, std::int32_t,
                                            void*) {
  if (name == nullptr || name[0] == 0) return -1;
  DWORD access;
  switch (mode & kModeAccessMask) {
    case 0:
      access = GENERIC_READ;
      break;
    case 1:
      access = GENERIC_WRITE;
      break;
    default:
      access = GENERIC_READ | GENERIC_WRITE;
      break;
  }
  // Creating a file starts it empty, so a writer's file holds exactly what it wrote.
  DWORD disposition = OPEN_EXISTING;
  if (mode & kModeCreate) {
    disposition = CREATE_ALWAYS;
  } else if (mode & kModeTruncate) {
    disposition = TRUNCATE_EXISTING;
  }
  // A directory cannot be opened this way (that needs FILE_FLAG_BACKUP_SEMANTICS).
  const HANDLE handle = ::CreateFileW(reinterpret_cast<const wchar_t*>(name), access,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  return FromHandle(handle);
}

extern "C" std::int32_t HOST_CALL Win32Read(std::int32_t handle, void* buffer, std::uint32_t count,
                                            void*) {
  if (count > kMaxTransfer) count = kMaxTransfer;
  ++zz::counters().systemReads;
  DWORD got = 0;
  if (!::ReadFile(ToHandle(handle), buffer, count, &got, nullptr)) return -1;
  return static_cast<std::int32_t>(got);
}

extern "C" std::int32_t HOST_CALL Win32Write(std::int32_t handle, const void* buffer,
                                             std::uint32_t count, void*) {
  if (count > kMaxTransfer) count = kMaxTransfer;
  const auto* in = static_cast<const char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    ++zz::counters().systemWrites;
    DWORD put = 0;
    if (!::WriteFile(ToHandle(handle), in + done, count - done, &put, nullptr) || put == 0) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
        zz::NoteWriteError(ENOSPC);
      } else if (error == ERROR_WRITE_PROTECT) {
        zz::NoteWriteError(EROFS);
      }
      break;
    }
    done += put;
  }
  return done == 0 && count > 0 ? -1 : static_cast<std::int32_t>(done);
}

extern "C" std::int32_t HOST_CALL Win32Flush(std::int32_t, void*) {
  return 0;
}

extern "C" std::int64_t HOST_CALL Win32Seek(std::int32_t handle, std::uint32_t offsetLow,
                                            std::int32_t offsetHigh, std::int32_t origin, void*) {
  DWORD method;
  switch (origin) {
    case SEEK_ORIGIN_START:
      method = FILE_BEGIN;
      break;
    case SEEK_ORIGIN_CURRENT:
      method = FILE_CURRENT;
      break;
    case SEEK_ORIGIN_END:
      method = FILE_END;
      break;
    default:
      return -1;
  }
  LARGE_INTEGER distance;
  distance.LowPart = offsetLow;
  distance.HighPart = offsetHigh;
  LARGE_INTEGER position;
  if (!::SetFilePointerEx(ToHandle(handle), distance, &position, method)) return -1;
  return static_cast<std::int64_t>(position.QuadPart);
}

extern "C" std::int32_t HOST_CALL Win32Close(std::int32_t handle, void*) {
  return ::CloseHandle(ToHandle(handle)) ? 0 : -1;
}

extern "C" std::int64_t HOST_CALL Win32Size(std::int32_t handle, void*) {
  LARGE_INTEGER size;
  return ::GetFileSizeEx(ToHandle(handle), &size) ? static_cast<std::int64_t>(size.QuadPart) : -1;
}

// Grows the disk allocation of a file on a disk to cover the next `count` bytes (the end of
// the file stays where it is), so that the kernel may hold them in its buffer.
extern "C" std::int32_t HOST_CALL Win32Reserve(std::int32_t handle, std::uint32_t count, void*) {
  if (count == 0) return 1;  // the file system cuts the allocation to the end at the close
  const HANDLE file = ToHandle(handle);
  if (::GetFileType(file) != FILE_TYPE_DISK) return 0;  // a pipe or a device: written through
  LARGE_INTEGER zero{}, at{};
  if (!::SetFilePointerEx(file, zero, &at, FILE_CURRENT)) return 0;
  const LONGLONG wanted = at.QuadPart + static_cast<LONGLONG>(count);
  FILE_STANDARD_INFO standard{};
  if (::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) &&
      standard.AllocationSize.QuadPart >= wanted) {
    return 1;
  }
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = wanted;
  if (::SetFileInformationByHandle(file, FileAllocationInfo, &allocation, sizeof allocation)) {
    return 1;
  }
  const DWORD error = ::GetLastError();
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? -1 : 0;
}

}  // namespace

namespace zz {

const IORoutineTable& PlatformRoutines() {
  static const IORoutineTable table = {
      {zz::RoutineEntry(&Win32Read), zz::RoutineEntry(&Win32Open), zz::RoutineEntry(&Win32Write),
       zz::RoutineEntry(&Win32Flush), zz::RoutineEntry(&Win32Seek), zz::RoutineEntry(&Win32Close),
       zz::RoutineEntry(&Win32Size), zz::RoutineEntry(&Win32Reserve)}};
  return table;
}

}  // namespace zz
