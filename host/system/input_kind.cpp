// Tells regular files from FIFOs, sockets and devices, by stat, without opening them.
#include "system/input_kind.h"

#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace {

const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "FIFO";
  if (S_ISSOCK(mode)) return "socket";
  if (S_ISCHR(mode)) return "character device";
  if (S_ISBLK(mode)) return "block device";
  return "special file";
}

}  // namespace

HostResult RefuseSpecialFile(const std::string& path) {
  if (path == "-") return HostResult::Success();
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) return HostResult::Success();
  if (S_ISREG(named.st_mode) || S_ISDIR(named.st_mode)) return HostResult::Success();
  struct stat input {};
  if (::fstat(STDIN_FILENO, &input) == 0 && input.st_dev == named.st_dev &&
      input.st_ino == named.st_ino) {
    return HostResult::Success();  // /dev/stdin and the like: the user's own pipe
  }
  return HostResult::Because(REASON_NOT_REGULAR_FILE, {KindOf(named.st_mode)});
}

}  // namespace host
