// A tree walked folder by folder, each read whole and closed before its subfolders.
#include "system/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace host {
namespace {

struct FolderId {
  dev_t device;
  ino_t inode;
  std::string path;
};

class Walker {
 public:
  Walker(const std::function<bool(const std::string&)>& take, TreeWalk* walk)
      : take_(take), walk_(walk) {}

  // Walks the folder at `path`, held by the `ancestors`. Only the top folder, the caller's,
  // may be reached through a link.
  void Walk(const std::string& path, std::vector<FolderId>* ancestors) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (ancestors->empty() ? 0 : O_NOFOLLOW);
    const int fd = ::open(path.c_str(), flags);
    struct stat self {};
    if (fd < 0 || ::fstat(fd, &self) != 0) {
      Fail(path, errno);
      if (fd >= 0) ::close(fd);
      return;
    }
    for (const FolderId& above : *ancestors) {
      if (above.device == self.st_dev && above.inode == self.st_ino) {
        ::close(fd);
        walk_->failures.emplace_back(path, HostResult::Because(REASON_FOLDER_LOOP, {above.path}));
        return;
      }
    }
    std::vector<std::string> folders;
    if (!ReadFolder(fd, path, &folders)) return;
    ancestors->push_back({self.st_dev, self.st_ino, path});
    for (const std::string& folder : folders) Walk(folder, ancestors);
    ancestors->pop_back();
  }

 private:
  void Fail(const std::string& path, int error) {
    walk_->failures.emplace_back(
        path, HostResult::Because(REASON_FOLDER_UNREADABLE, {std::strerror(error)}));
  }

  // Takes the files of the folder open as `fd` (closed here) and gathers its subfolders, in
  // name order; false after a failure.
  bool ReadFolder(int fd, const std::string& path, std::vector<std::string>* folders) {
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
      Fail(path, errno);
      ::close(fd);
      return false;
    }
    std::vector<std::string> names;
    int error = 0;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(listing);
      if (entry == nullptr) {
        error = errno;
        break;
      }
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      names.push_back((std::filesystem::path(path) / name).string());
      if (entry->d_type == DT_DIR) folders->push_back(names.back());
      if (entry->d_type == DT_DIR ||
          (entry->d_type != DT_UNKNOWN && entry->d_type != DT_REG && entry->d_type != DT_LNK)) {
        names.pop_back();  // a folder, a FIFO, a device: no file to take
      }
    }
    ::closedir(listing);
    if (error != 0) {
      Fail(path, error);
      return false;
    }
    for (const std::string& name : names) {
      // Links are followed to files only; a link that leads nowhere is no file.
      struct stat own {
      }, led{};
      if (::lstat(name.c_str(), &own) != 0) continue;
      if (S_ISDIR(own.st_mode)) {
        folders->push_back(name);
      } else if (::stat(name.c_str(), &led) == 0 && S_ISREG(led.st_mode) && take_(name)) {
        walk_->files.push_back(name);
      }
    }
    std::sort(folders->begin(), folders->end());
    return true;
  }

  const std::function<bool(const std::string&)>& take_;
  TreeWalk* walk_;
};

}  // namespace

TreeWalk WalkTree(const std::string& folder, const std::function<bool(const std::string&)>& take) {
  TreeWalk walk;
  std::vector<FolderId> ancestors;
  Walker(take, &walk).Walk(folder, &ancestors);
  std::sort(walk.files.begin(), walk.files.end());
  return walk;
}

}  // namespace host
