// Standard descriptors opened on /dev/null when closed, and remembered as closed.
#include "system/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace host {
namespace {

std::atomic<bool> closedAtStart[3];

bool IsOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

HostResult Check(int fd, HostReason closed) {
  if (closedAtStart[fd].load(std::memory_order_relaxed) || !IsOpen(fd)) {
    return HostResult::Because(closed);
  }
  return HostResult::Success();
}

}  // namespace

void OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (IsOpen(fd)) continue;
    // Opened the other way round, so that using it fails as the closed descriptor would
    // (EBADF) while no file can take its number. The lowest free descriptor is the one
    // closed: the ones below it are open.
    const int opened = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
    closedAtStart[fd].store(true, std::memory_order_relaxed);
  }
}

HostResult CheckStandardInput() {
  return Check(STDIN_FILENO, REASON_STANDARD_INPUT_CLOSED);
}

HostResult CheckStandardOutput() {
  return Check(STDOUT_FILENO, REASON_STANDARD_OUTPUT_CLOSED);
}

}  // namespace host
