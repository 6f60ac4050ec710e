// Opening an output's folder, below a root without following links.
#include "system/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/write_failure.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Turns an output's path into an open descriptor of its folder. Without a root the folder is
// opened by path. With one, OpenOutputFolder first compares the names as text, then EnterFolder
// steps down from the root's descriptor one part at a time, so renaming a folder already entered
// cannot redirect the later steps.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

fs::path AbsoluteName(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) absolute = path;
  absolute = absolute.lexically_normal();
  // Normalising "/out/" keeps an empty last part; dropping it makes "/out/" and "/out" compare
  // alike.
  if (!absolute.has_filename() && absolute.has_parent_path()) absolute = absolute.parent_path();
  return absolute;
}

HostResult CannotOpen(const std::string& folder, int error) {
  return HostResult::Failure(STATUS_FILE_CREATE,
                             "cannot open " + folder + ": " + std::strerror(error));
}

// Enters `name` below the folder open as `at`, making it when missing; never through a link.
HostResult EnterFolder(int at, const std::string& name, const std::string& shown,
                       const std::string& root, int* fd) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    *fd = ::openat(at, name.c_str(), kFolderFlags | O_NOFOLLOW);
    if (*fd >= 0) return HostResult::Success();
    // Kept before fstatat() can overwrite it. The open's error alone does not tell a link from a
    // plain file, hence the second look.
    const int error = errno;
    struct stat st {};
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      return HostResult::Because(REASON_OUTPUT_FOLDER_LINK, {shown, root});
    }
    if (error != ENOENT || attempt > 0) return CannotOpen(shown, error);
    // EEXIST means the entry appeared since the open failed; the second attempt opens it, still
    // refusing a link.
    if (::mkdirat(at, name.c_str(), 0777) != 0 && errno != EEXIST) {
      const int made = errno;
      return NameOutputFolder(SystemCreateFailure(made, "cannot create the folder " + shown + ": " +
                                                            std::strerror(made)),
                              fs::path(shown).parent_path().string());
    }
  }
  return CannotOpen(shown, ENOENT);
}

}  // namespace

HostResult OpenOutputFolder(const std::string& target, const std::string& root, int* fd) {
  *fd = -1;
  const fs::path parent = fs::path(target).parent_path();
  if (root.empty()) {
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    *fd = ::open(folder.c_str(), kFolderFlags);
    return *fd >= 0 ? HostResult::Success() : CannotOpen(folder, errno);
  }
  const fs::path relative =
      AbsoluteName(parent.empty() ? "." : parent.string()).lexically_relative(AbsoluteName(root));
  // After normalising, ".." can stand only in front: under root /out, /out/a/x gives "a", while
  // /tmp/x gives "../tmp" and is refused.
  if (relative.empty() || *relative.begin() == "..") {
    return HostResult::Because(REASON_OUTPUT_OUTSIDE_ROOT, {target, root});
  }
  int current = ::open(root.c_str(), kFolderFlags);
  if (current < 0) return CannotOpen(root, errno);
  fs::path shown = root;
  for (const fs::path& part : relative) {
    if (part == "." || part.empty()) continue;
    shown /= part;
    int next = -1;
    // The folder before is closed whether or not this step worked; on failure *fd stays -1.
    const HostResult entered = EnterFolder(current, part.string(), shown.string(), root, &next);
    ::close(current);
    if (!entered.ok()) return entered;
    current = next;
  }
  *fd = current;
  return HostResult::Success();
}

}  // namespace host
