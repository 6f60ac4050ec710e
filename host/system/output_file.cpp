// Temporary output in a private folder next to the target, renamed into place on success.
#include "system/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <shared_mutex>

#include "base/write_failure.h"
#include "system/cancellation.h"
#include "system/output_folder.h"

namespace host {
namespace {

constexpr int kCreateAttempts = 100;
// Times an interrupted output's folder is emptied and removed before it is left.
constexpr int kRemoveRounds = 10;
// Bytes of the target's name kept in the private folder's name (names are at most 255 bytes).
constexpr std::size_t kMaxTemporaryBaseBytes = 180;

// Outputs in being, for the interrupt handler's thread. The lock guards the set and every
// field the handler reads (descriptors, names, inodes); the owners make their system calls
// outside it and record what they made under it, so outputs made on several threads do not
// wait for one another. The handler only removes names and never closes a descriptor of an
// output's: the process ends right after it.
std::recursive_mutex& PendingLock() {
  static std::recursive_mutex lock;
  return lock;
}
std::set<PendingOutput*>& PendingSet() {
  static std::set<PendingOutput*> outputs;
  return outputs;
}
// Set by the interrupt handler before it removes the pending outputs: from then on no step
// makes or renames a name.
std::atomic<bool> discarding{false};

// Each step that puts a name into the file system (a folder, a file, a rename into place)
// holds this shared from its check to its record, so that the handler, which takes it
// exclusively, never runs between a name's making and its record: it finds every name made,
// and none is made after it.
std::shared_mutex& StepLock() {
  static std::shared_mutex lock;
  return lock;
}

// A step in progress, or the refusal of one once outputs are being discarded or the call is
// cancelled. The call's cancel is asked before the lock is taken: a caller's poll may wait.
class Step {
 public:
  Step() : cancelled_(CancelRequested()), hold_(StepLock()) {}
  bool refused() const { return cancelled_ || discarding.load(); }

 private:
  bool cancelled_;
  std::shared_lock<std::shared_mutex> hold_;
};

std::string FolderName(const std::string& base, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  // Long names are cut (at a UTF-8 character boundary) so that the suffix still fits.
  std::string kept = base;
  if (kept.size() > kMaxTemporaryBaseBytes) {
    std::size_t cut = kMaxTemporaryBaseBytes;
    while (cut > 0 && (static_cast<unsigned char>(kept[cut]) & 0xC0) == 0x80) --cut;
    kept.resize(cut);
  }
  return "." + kept + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(seed % 100000) +
         "-" + std::to_string(counter++) + "-" + std::to_string(attempt);
}

// The name of an open file through the process's descriptors.
std::string ProcName(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

bool SameInode(const struct stat& st, std::uint64_t device, std::uint64_t inode) {
  return static_cast<std::uint64_t>(st.st_dev) == device &&
         static_cast<std::uint64_t>(st.st_ino) == inode;
}

// The name of `file` inside the folder open as `folderFd`, independent of where the folder
// sits now: /proc/self/fd/N/file when that leads to the same folder, else `fallback`.
std::string StableName(int folderFd, std::uint64_t device, std::uint64_t inode,
                       const std::string& file, const std::string& fallback) {
  const std::string viaDescriptor = "/proc/self/fd/" + std::to_string(folderFd);
  struct stat st {};
  if (::stat(viaDescriptor.c_str(), &st) == 0 && SameInode(st, device, inode)) {
    return viaDescriptor + "/" + file;
  }
  return fallback;
}

// Removes every entry of the folder open as `folderFd` (files only: the host makes no
// folders in it).
void EmptyFolder(int folderFd) {
  const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* list = ::fdopendir(listFd);
  if (list == nullptr) {
    ::close(listFd);
    return;
  }
  while (const dirent* entry = ::readdir(list)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") ::unlinkat(folderFd, name.c_str(), 0);
  }
  ::closedir(list);
}

}  // namespace

PendingOutput::~PendingOutput() {
  Discard();
}

HostResult PendingOutput::CreateFailed(int error, const std::string& words) const {
  return NameOutputFolder(SystemCreateFailure(error, words), OutputFolderOf(target_));
}

HostResult PendingOutput::WriteFailed(int error, const std::string& words) const {
  return NameOutputFolder(SystemWriteFailure(error, words), OutputFolderOf(target_));
}

HostResult PendingOutput::Begin(const std::string& target, const std::string& root,
                                std::string* parent) {
  Discard();
  target_ = target;
  const std::filesystem::path path(target);
  const std::string fileName = path.filename().string();
  if (fileName.empty() || fileName == "." || fileName == "..") {
    return HostResult::Failure(STATUS_FILE_CREATE, target + " names no file");
  }
  *parent = path.has_parent_path() ? path.parent_path().string() : ".";
  int parentFd = -1;
  HostResult opened = OpenOutputFolder(target, root, &parentFd);
  if (!opened.ok()) return opened;
  struct stat existing {};
  if (::fstatat(parentFd, fileName.c_str(), &existing, 0) == 0 && S_ISDIR(existing.st_mode)) {
    ::close(parentFd);
    return HostResult::Failure(STATUS_FILE_CREATE, target + " is a directory");
  }
  const bool cancelled = CancelRequested();
  const std::lock_guard<std::recursive_mutex> hold(PendingLock());
  if (cancelled || discarding.load()) {
    ::close(parentFd);
    return CancelledResult();
  }
  parentFd_ = parentFd;
  fileName_ = fileName;
  PendingSet().insert(this);
  return HostResult::Success();
}

HostResult PendingOutput::MakeFolder() {
  for (unsigned attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const std::string candidate = FolderName(fileName_, attempt);
    const Step step;  // from the folder's making to its record
    if (step.refused()) return CancelledResult();
    if (::mkdirat(parentFd_, candidate.c_str(), 0700) != 0) {
      const int error = errno;
      if (error == EEXIST) continue;
      return CreateFailed(
          error, "cannot create a folder next to " + target_ + ": " + std::strerror(error));
    }
    // Between mkdirat and this open another user may have put something of theirs under the
    // name; it is ours only if we own it and nobody else may enter it.
    const int folderFd =
        ::openat(parentFd_, candidate.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat folder {};
    const bool ours = folderFd >= 0 && ::fstat(folderFd, &folder) == 0 &&
                      folder.st_uid == ::geteuid() && (folder.st_mode & 077) == 0;
    const std::lock_guard<std::recursive_mutex> hold(PendingLock());
    folderName_ = candidate;
    folderFd_ = folderFd;
    if (!ours) {
      return HostResult::Failure(STATUS_FILE_CREATE,
                                 "the temporary folder next to " + target_ + " was taken over");
    }
    folderDevice_ = folder.st_dev;
    folderInode_ = folder.st_ino;
    return HostResult::Success();
  }
  return HostResult::Failure(STATUS_FILE_CREATE, "no free temporary name next to " + target_);
}

HostResult PendingOutput::Create(const std::string& target, const std::string& root) {
  std::string parent;
  HostResult r = Begin(target, root, &parent);
  if (r.ok()) r = MakeFolder();
  if (!r.ok()) {
    Discard();
    return r;
  }
  int fd = -1;
  {
    const Step step;  // from the file's making to its record
    if (step.refused()) {
      Discard();
      return CancelledResult();
    }
    // O_EXCL and O_NOFOLLOW: never follow or reuse a name someone else put there; 0666 lets
    // the umask decide.
    fd = ::openat(folderFd_, fileName_.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    struct stat file {};
    if (fd < 0 || ::fstat(fd, &file) != 0) {
      const int error = errno;
      if (fd >= 0) {
        ::unlinkat(folderFd_, fileName_.c_str(), 0);
        ::close(fd);
      }
      const HostResult failed = CreateFailed(
          error, "cannot create a temporary file next to " + target + ": " + std::strerror(error));
      Discard();
      return failed;
    }
    const std::lock_guard<std::recursive_mutex> hold(PendingLock());
    fileDevice_ = file.st_dev;
    fileInode_ = file.st_ino;
  }
  stream_ = ::fdopen(fd, "wb");
  if (stream_ == nullptr) {
    ::close(fd);
    Discard();
    return HostResult::Failure(STATUS_NO_MEMORY, "cannot open a stream next to " + target);
  }
  temporary_ = StableName(folderFd_, folderDevice_, folderInode_, fileName_,
                          (std::filesystem::path(parent) / folderName_ / fileName_).string());
  return HostResult::Success();
}

HostResult PendingOutput::CreateUnnamed(const std::string& target, const std::string& root) {
  std::string parent;
  HostResult r = Begin(target, root, &parent);
  if (!r.ok()) {
    Discard();
    return r;
  }
#if defined(O_TMPFILE)
  // A file with no name in the target's folder: nothing to redirect, nothing to remove, and
  // no folder to make. It gets its name by a link through /proc, so both must be there.
  const int fd = ::openat(parentFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) {
    struct stat viaProc {};
    if (::stat(ProcName(fd).c_str(), &viaProc) == 0) {
      stream_ = ::fdopen(fd, "wb");
      if (stream_ != nullptr) {
        unnamed_ = true;
        return HostResult::Success();
      }
    }
    ::close(fd);
  }
#endif
  return Create(target, root);  // a file system or a system without unnamed files
}

HostResult PendingOutput::CloseStream() {
  if (stream_ == nullptr) return HostResult::Success();
  errno = 0;
  const bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
  int error = errno;
  const bool closed = std::fclose(stream_) == 0;
  if (flushed) error = errno;
  stream_ = nullptr;
  if (!flushed || !closed) {
    return WriteFailed(error, "cannot write " + target_ + ": " + std::strerror(error));
  }
  return HostResult::Success();
}

HostResult PendingOutput::CommitUnnamed() {
  const int fd = ::fileno(stream_);
  struct stat file {};
  errno = 0;
  if (std::fflush(stream_) != 0 || std::ferror(stream_) || ::fstat(fd, &file) != 0) {
    const int error = errno;
    const HostResult failed =
        WriteFailed(error, "cannot write " + target_ + ": " + std::strerror(error));
    Discard();
    return failed;
  }
  // A link never replaces a name: a target that exists already (a symbolic link someone put
  // there included) is replaced as a named output would be, from a private folder.
  int linkError = 0;
  {
    const Step step;  // the link is the commit
    if (step.refused()) {
      Discard();
      return CancelledResult();
    }
    if (::linkat(AT_FDCWD, ProcName(fd).c_str(), parentFd_, fileName_.c_str(), AT_SYMLINK_FOLLOW) !=
        0) {
      linkError = errno;
    }
  }
  if (linkError != 0) {
    if (linkError != EEXIST) {
      const HostResult failed =
          CreateFailed(linkError, "cannot link " + target_ + ": " + std::strerror(linkError));
      Discard();
      return failed;
    }
    HostResult r = MakeFolder();
    if (r.ok()) {
      const Step step;  // from the file's link to its record
      if (step.refused()) {
        r = CancelledResult();
      } else if (::linkat(AT_FDCWD, ProcName(fd).c_str(), folderFd_, fileName_.c_str(),
                          AT_SYMLINK_FOLLOW) != 0) {
        const int error = errno;
        r = CreateFailed(error, "cannot create a temporary file next to " + target_ + ": " +
                                    std::strerror(error));
      } else {
        const std::lock_guard<std::recursive_mutex> hold(PendingLock());
        fileDevice_ = file.st_dev;
        fileInode_ = file.st_ino;
        unnamed_ = false;
      }
    }
    if (!r.ok()) {
      Discard();
      return r;
    }
    return Commit();
  }
  errno = 0;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!closed) {
    // The bytes may not all have landed: the name goes again, if it is still ours.
    const int error = errno;
    struct stat st {};
    if (::fstatat(parentFd_, fileName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameInode(st, file.st_dev, file.st_ino)) {
      ::unlinkat(parentFd_, fileName_.c_str(), 0);
    }
    const HostResult failed =
        WriteFailed(error, "cannot write " + target_ + ": " + std::strerror(error));
    Discard();
    return failed;
  }
  Discard();
  return HostResult::Success();
}

HostResult PendingOutput::Commit() {
  if (unnamed_ && stream_ != nullptr) return CommitUnnamed();
  if (folderFd_ < 0) return HostResult::Failure(STATUS_INVALID_PARAMETER, "no output");
  HostResult closed = CloseStream();
  if (!closed.ok()) {
    Discard();
    return closed;
  }
  struct stat st {};
  if (::fstatat(folderFd_, fileName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode) || !SameInode(st, fileDevice_, fileInode_)) {
    Discard();
    return HostResult::Failure(STATUS_FILE_CREATE,
                               "the temporary output for " + target_ + " was replaced");
  }
  const std::string targetName = std::filesystem::path(target_).filename().string();
  {
    const Step step;  // from the rename to its record
    if (step.refused()) {
      Discard();
      return CancelledResult();
    }
    if (::renameat(folderFd_, fileName_.c_str(), parentFd_, targetName.c_str()) != 0) {
      const int error = errno;
      const HostResult failed =
          CreateFailed(error, "cannot rename to " + target_ + ": " + std::strerror(error));
      Discard();
      return failed;
    }
    // Renamed into place: only the folder's removal is left, which an interrupt that comes
    // first does itself.
    const std::lock_guard<std::recursive_mutex> hold(PendingLock());
    fileName_.clear();
    committing_ = true;
  }
  // Freeing a removed folder can take milliseconds (3 to 6 ms on an ext4 mounted with
  // discard, at the last close): no lock is held for it.
  RemoveFolder();
  int descriptors[2];
  {
    const std::lock_guard<std::recursive_mutex> hold(PendingLock());
    PendingSet().erase(this);
    committing_ = false;
    descriptors[0] = folderFd_;
    descriptors[1] = parentFd_;
    folderFd_ = parentFd_ = -1;
    Discard();  // nothing left for it but the names
  }
  for (int fd : descriptors) ::close(fd);
  return HostResult::Success();
}

bool PendingOutput::RemoveFolder() {
  // Only the folder we made, and only while it is empty; a name someone swapped in stays. A
  // folder whose inode is not recorded (one another user took over) is ours when we own it
  // and nobody else may enter it.
  struct stat st {};
  if (parentFd_ < 0 || folderName_.empty() ||
      ::fstatat(parentFd_, folderName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(st.st_mode)) {
    return true;
  }
  const bool ours = folderInode_ != 0 ? SameInode(st, folderDevice_, folderInode_)
                                      : st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
  return !ours || ::unlinkat(parentFd_, folderName_.c_str(), AT_REMOVEDIR) == 0 ||
         errno != ENOTEMPTY;
}

void PendingOutput::RemoveAll() {
  // Whatever the private folder holds is this output's (nobody else may enter it): the
  // temporary file, or one the module opened again by name after it was removed. Emptied
  // until the folder itself goes; once gone, nothing can be made in it.
  for (int round = 0; round < kRemoveRounds; ++round) {
    if (folderFd_ >= 0 && folderInode_ != 0) EmptyFolder(folderFd_);
    if (RemoveFolder()) return;
  }
}

void PendingOutput::Discard() {
  const std::lock_guard<std::recursive_mutex> hold(PendingLock());
  PendingSet().erase(this);
  committing_ = false;
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (folderFd_ >= 0) {
    if (!fileName_.empty() && fileInode_ != 0) ::unlinkat(folderFd_, fileName_.c_str(), 0);
    RemoveFolder();
    ::close(folderFd_);
    folderFd_ = -1;
  } else {
    RemoveFolder();  // made and never opened: removed when it is ours
  }
  if (parentFd_ >= 0) {
    ::close(parentFd_);
    parentFd_ = -1;
  }
  temporary_.clear();
  folderName_.clear();
  fileName_.clear();
  folderDevice_ = folderInode_ = fileDevice_ = fileInode_ = 0;
  unnamed_ = false;
}

void PendingOutput::DiscardAll() {
  discarding.store(true);
  // The steps under way end first; every later one is refused.
  const std::unique_lock<std::shared_mutex> steps(StepLock());
  const std::lock_guard<std::recursive_mutex> hold(PendingLock());
  for (PendingOutput* output : PendingSet()) output->RemoveAll();
  PendingSet().clear();
}

bool SameExistingFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace host
