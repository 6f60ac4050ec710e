// The platform routines on POSIX files: open, read, write, flush, seek, close, size, reserve.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kernel_internal.h"

namespace {

constexpr std::int32_t kModeAccessMask = 0x3;
constexpr std::int32_t kModeCreate = 0x100;
constexpr std::int32_t kModeTruncate = 0x200;

extern "C" std::int32_t HOST_CALL PosixOpen(const char16_t* name, std::int32_t mode, std::int32_t,
                                            void*) {
  std::string path;
  if (!zz::Utf16ToUtf8(name, &path) || path.empty()) return -1;
  int flags = O_CLOEXEC;
  switch (mode & kModeAccessMask) {
    case 0:
      flags |= O_RDONLY;
      break;
    case 1:
      flags |= O_WRONLY;
      break;
    default:
      flags |= O_RDWR;
      break;
  }
  // Creating a file starts it empty, so a writer's file holds exactly what it wrote. A file
  // that is empty already is not truncated: ext4 takes a truncation to size 0 as a file being
  // replaced and then writes its whole data out when it is closed.
  if (mode & kModeCreate) flags |= O_CREAT;
  const bool startEmpty = (mode & (kModeCreate | kModeTruncate)) != 0;
  // A file opened for writing is never reached through a symbolic link at the end of its
  // name: in a folder others may write, the link could lead anywhere the caller may write.
  if ((mode & (kModeCreate | kModeTruncate)) != 0 || (mode & kModeAccessMask) != 0) {
    flags |= O_NOFOLLOW;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  if (startEmpty && st.st_size != 0) {
    int r;
    do {
      r = ::ftruncate(fd, 0);
    } while (r != 0 && errno == EINTR);
    if (r != 0 && S_ISREG(st.st_mode)) {
      ::close(fd);
      return -1;
    }
  }
  return fd;
}

extern "C" std::int32_t HOST_CALL PosixRead(std::int32_t fd, void* buffer, std::uint32_t count,
                                            void*) {
  if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;
  ssize_t got;
  do {
    ++zz::counters().systemReads;
    got = ::read(fd, buffer, count);
  } while (got < 0 && errno == EINTR);
  return got < 0 ? -1 : static_cast<std::int32_t>(got);
}

extern "C" std::int32_t HOST_CALL PosixWrite(std::int32_t fd, const void* buffer,
                                             std::uint32_t count, void*) {
  if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;
  const auto* in = static_cast<const char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    ++zz::counters().systemWrites;
    const ssize_t put = ::write(fd, in + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) zz::NoteWriteError(errno);
    if (put <= 0) break;
    done += static_cast<std::uint32_t>(put);
  }
  return done == 0 && count > 0 ? -1 : static_cast<std::int32_t>(done);
}

extern "C" std::int32_t HOST_CALL PosixFlush(std::int32_t, void*) {
  return 0;
}

extern "C" std::int64_t HOST_CALL PosixSeek(std::int32_t fd, std::uint32_t offsetLow,
                                            std::int32_t offsetHigh, std::int32_t origin, void*) {
  const auto offset = static_cast<off_t>(JoinOffset(offsetLow, offsetHigh));
  int whence;
  switch (origin) {
    case SEEK_ORIGIN_START:
      whence = SEEK_SET;
      break;
    case SEEK_ORIGIN_CURRENT:
      whence = SEEK_CUR;
      break;
    case SEEK_ORIGIN_END:
      whence = SEEK_END;
      break;
    default:
      return -1;
  }
  return static_cast<std::int64_t>(::lseek(fd, offset, whence));
}

extern "C" std::int32_t HOST_CALL PosixClose(std::int32_t fd, void*) {
  return ::close(fd) == 0 ? 0 : -1;
}

extern "C" std::int64_t HOST_CALL PosixSize(std::int32_t fd, void*) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

// Reserves disk blocks for the next `count` bytes without changing the file's size, so that
// the kernel may hold them in its buffer: their write can then no longer find the disk full.
extern "C" std::int32_t HOST_CALL PosixReserve(std::int32_t fd, std::uint32_t count, void*) {
#if defined(__linux__)
  if (count == 0) {
    // Cutting the file at its own size frees the blocks reserved past its end.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    int r;
    do {
      r = ::ftruncate(fd, st.st_size);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 1 : 0;
  }
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) return 0;  // a pipe or a socket: written through
  int r;
  do {
    r = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, at, static_cast<off_t>(count));
  } while (r != 0 && errno == EINTR);
  if (r == 0) return 1;
  return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? -1 : 0;
#else
  (void)fd;
  (void)count;
  return 0;  // no reservation here: every write goes through at once
#endif
}

}  // namespace

namespace zz {

const IORoutineTable& PlatformRoutines() {
  static const IORoutineTable table = {
      {zz::RoutineEntry(&PosixRead), zz::RoutineEntry(&PosixOpen), zz::RoutineEntry(&PosixWrite),
       zz::RoutineEntry(&PosixFlush), zz::RoutineEntry(&PosixSeek), zz::RoutineEntry(&PosixClose),
       zz::RoutineEntry(&PosixSize), zz::RoutineEntry(&PosixReserve)}};
  return table;
}

}  // namespace zz
