// Inputs in memory and in one open file, read by position.
#include "system/input_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {

// Serves reads at any offset from memory or from one open file, with the same answers: the bytes
// copied, 0 at or past the end, and -1 when the system fails a file read. A file source keeps the
// start of the file after the first read there and sends other reads to pread, so no file position
// is shared between calls.
std::int64_t MemorySource::ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count) {
  if (offset >= size_) return 0;
  const std::uint64_t take = std::min<std::uint64_t>(count, size_ - offset);
  std::memcpy(buffer, bytes_ + offset, take);
  return static_cast<std::int64_t>(take);
}

FileSource::~FileSource() {
  ::close(descriptor_);
}

// Success with a null *source means the path is neither a regular file nor a directory, so callers
// must test the pointer too.
HostResult FileSource::Open(const std::string& path, std::unique_ptr<FileSource>* source) {
  source->reset();
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return HostResult::Because(REASON_NO_SUCH_FILE);
    return HostResult::Because(REASON_CANNOT_OPEN, {std::strerror(error)});
  }
  struct stat s {};
  if (::fstat(fd, &s) != 0) {
    // Saved before close, which may change errno.
    const int error = errno;
    ::close(fd);
    return HostResult::Because(REASON_CANNOT_OPEN, {std::strerror(error)});
  }
  if (S_ISDIR(s.st_mode)) {
    ::close(fd);
    return HostResult::Because(REASON_IS_DIRECTORY);
  }
  if (!S_ISREG(s.st_mode)) {
    ::close(fd);
    return HostResult::Success();
  }
  source->reset(new FileSource(fd, static_cast<std::uint64_t>(s.st_size)));
  return HostResult::Success();
}

std::int64_t FileSource::ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count) {
  // Written as a subtraction so that a huge offset cannot overflow the sum.
  if (offset < kHeadBytes && count <= kHeadBytes - offset) {
    if (!headRead_) {
      // Set before the read, so a failed attempt is not repeated; requests then go straight to the
      // file.
      headRead_ = true;
      auto head = std::make_unique_for_overwrite<std::uint8_t[]>(kHeadBytes);
      const std::int64_t got = ReadFile(0, head.get(), kHeadBytes);
      if (got > 0) {
        head_ = std::move(head);
        headBytes_ = static_cast<std::uint32_t>(got);
      }
    }
    // Within the bytes kept, or (a file shorter than the window) past them at its end then.
    if (head_ != nullptr && offset + count <= headBytes_) {
      std::memcpy(buffer, head_.get() + offset, count);
      return count;
    }
  }
  return ReadFile(offset, buffer, count);
}

std::int64_t FileSource::ReadFile(std::uint64_t offset, void* buffer, std::uint32_t count) const {
  // off_t is signed, so a larger offset would turn negative; it is answered as the end.
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return 0;
  ssize_t got;
  do {
    got = ::pread(descriptor_, buffer, count, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return got < 0 ? -1 : static_cast<std::int64_t>(got);
}

}  // namespace host
