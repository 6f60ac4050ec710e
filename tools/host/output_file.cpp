// Temporary output next to the target, renamed into place on success.
#include "output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

namespace host {
namespace {

// Create opens a uniquely named file next to the target and enters its path in a table of slots.
// Commit closes the stream and renames the file over the target; Discard closes it, unlinks it and
// frees the slot. After either one the object holds no file, so the destructor's Discard then has
// nothing to remove. The slots are shared by all outputs of the process, and the signal handler
// walks them to unlink what is still pending.
constexpr int kCreateAttempts = 100;
// Bytes of the target's name kept in the temporary name (names are at most 255 bytes).
constexpr std::size_t kMaxTemporaryBaseBytes = 180;

// Temporary files in being, for the signal handler: fixed slots, so that the handler reads
// only memory that is never freed. A pending output beyond the slots still works; only its
// removal on a signal is lost.
constexpr int kSignalSlots = 512;
constexpr std::size_t kSlotPathBytes = 4096;
// The state says who may use the path: a filling slot belongs to the thread that claimed it, and
// the handler reads only live ones.
enum SlotState : int { kSlotFree = 0, kSlotFilling = 1, kSlotLive = 2 };
struct SignalSlot {
  std::atomic<int> state{kSlotFree};
  char path[kSlotPathBytes];
};
SignalSlot signalSlots[kSignalSlots];

int RegisterForSignals(const std::string& path) {
  // The final zero must fit as well: 4095 bytes are accepted, 4096 are not.
  if (path.size() >= kSlotPathBytes) return -1;
  for (int i = 0; i < kSignalSlots; ++i) {
    int expected = kSlotFree;
    // The exchange lets only one thread claim a free slot. It turns live after the whole path is
    // copied, so the handler cannot meet half a name.
    if (signalSlots[i].state.compare_exchange_strong(expected, kSlotFilling)) {
      std::memcpy(signalSlots[i].path, path.c_str(), path.size() + 1);
      signalSlots[i].state.store(kSlotLive);
      return i;
    }
  }
  return -1;
}

void UnregisterForSignals(int slot) {
  if (slot >= 0) signalSlots[slot].state.store(kSlotFree);
}

extern "C" void RemovePendingAndDie(int signal) {
  for (SignalSlot& slot : signalSlots) {
    if (slot.state.load() == kSlotLive) ::unlink(slot.path);
  }
  // The signal is blocked while its own handler runs, so the one raised below arrives on return,
  // meets the default action and ends the process as killed by that signal.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  ::raise(signal);
}

// For out/a.png with process 4242, seed 1234567, counter 0 and attempt 0 this gives
// out/.a.png.part-4242-34567-0-0. The counter keeps names apart between threads of one process.
std::string TemporaryName(const std::string& target, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  const std::filesystem::path path(target);
  // Long names are cut (at a UTF-8 character boundary) so that the suffix still fits.
  std::string base = path.filename().string();
  if (base.size() > kMaxTemporaryBaseBytes) {
    // Steps back while the first byte to be dropped continues a character: with a three-byte
    // character at bytes 179 to 181, the cut moves from 180 to 179 and the whole character goes.
    std::size_t cut = kMaxTemporaryBaseBytes;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  const std::string name = "." + base + ".part-" + std::to_string(::getpid()) + "-" +
                           std::to_string(seed % 100000) + "-" + std::to_string(counter++) + "-" +
                           std::to_string(attempt);
  return (path.parent_path() / name).string();
}

}  // namespace

PendingOutput::~PendingOutput() {
  Discard();
}

HostResult PendingOutput::Create(const std::string& target) {
  Discard();
  target_ = target;
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    return HostResult::Failure(STATUS_FILE_CREATE, target + " is a directory");
  }
  for (unsigned attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const std::string candidate = TemporaryName(target, attempt);
    // O_EXCL: never follow or reuse a name someone else put there; 0666 lets the umask decide.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      // Only a name already taken is worth another attempt; other errors end the search.
      if (errno == EEXIST) continue;
      return HostResult::Failure(STATUS_FILE_CREATE,
                                 "cannot create " + candidate + ": " + std::strerror(errno));
    }
    stream_ = ::fdopen(fd, "wb");
    if (stream_ == nullptr) {
      ::close(fd);
      ::unlink(candidate.c_str());
      return HostResult::Failure(STATUS_NO_MEMORY, "cannot open a stream on " + candidate);
    }
    temporary_ = candidate;
    signalSlot_ = RegisterForSignals(candidate);
    return HostResult::Success();
  }
  return HostResult::Failure(STATUS_FILE_CREATE, "no free temporary name next to " + target);
}

HostResult PendingOutput::CloseStream() {
  if (stream_ == nullptr) return HostResult::Success();
  // An earlier failed write leaves the error flag set even when this last flush succeeds, so both
  // are asked.
  const bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!flushed || !closed) {
    return HostResult::Failure(STATUS_FILE_WRITE,
                               "cannot write " + target_ + ": " + std::strerror(errno));
  }
  return HostResult::Success();
}

HostResult PendingOutput::Commit() {
  if (temporary_.empty()) return HostResult::Failure(STATUS_INVALID_PARAMETER, "no output");
  HostResult closed = CloseStream();
  if (!closed.ok()) {
    Discard();
    return closed;
  }
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    // Copied before Discard, whose calls may change errno.
    const std::string reason = std::strerror(errno);
    Discard();
    return HostResult::Failure(STATUS_FILE_CREATE, "cannot rename to " + target_ + ": " + reason);
  }
  // The empty name tells the destructor that there is nothing to unlink. The slot is freed only
  // after the rename, so a signal before it still finds the file.
  temporary_.clear();
  UnregisterForSignals(signalSlot_);
  signalSlot_ = -1;
  return HostResult::Success();
}

void PendingOutput::Discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  UnregisterForSignals(signalSlot_);
  signalSlot_ = -1;
}

void RemovePendingOutputsOnSignal() {
  struct sigaction action {};
  action.sa_handler = &RemovePendingAndDie;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

// False when either path cannot be examined, as with an output that does not exist yet. Links to
// one file count as the same, because stat follows them.
bool SameExistingFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace host
