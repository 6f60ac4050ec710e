// Spawning the player: the metafile and the answer go as memory files on fixed descriptors,
// every other descriptor of the host stays out of the player.
#include "wmf_isolation.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "call_settings.h"
#include "confinement.h"
#include "failure_reason.h"
#include "wmf_limits.h"
#include "wmf_play_channel.h"

extern char** environ;

namespace ravodu {
namespace {

// Closes a descriptor on every road.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// The player starts with no signal blocked, whatever the host's thread blocks.
struct SpawnAttributes {
  posix_spawnattr_t attributes;
  bool ready = posix_spawnattr_init(&attributes) == 0;
  ~SpawnAttributes() {
    if (ready) posix_spawnattr_destroy(&attributes);
  }
  bool UnblockAll() {
    sigset_t none;
    sigemptyset(&none);
    return ready && posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
           posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK) == 0;
  }
};

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  bool ready = posix_spawn_file_actions_init(&actions) == 0;
  ~SpawnActions() {
    if (ready) posix_spawn_file_actions_destroy(&actions);
  }
};

// The player's path: the folder this module was loaded from.
std::string PlayerPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&PlayerPath), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  path = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  return path + "/" + kPlayerProgram;
}

// A memory file holding bytes, at a descriptor number above the ones the player is given.
int MemoryFileOf(const std::vector<std::uint8_t>& bytes) {
  Descriptor file;
  file.fd = memfd_create("ravodu-metafile", MFD_CLOEXEC);
  if (file.fd < 0) return -1;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(file.fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return -1;
    done += static_cast<std::size_t>(put);
  }
  const int high = fcntl(file.fd, F_DUPFD_CLOEXEC, kAnswerDescriptor + 1);
  return high;
}

// True when a picture of that size is within the limits and, when rendered, its pixels lie
// inside the capacity bytes shared with the player.
bool SizeFits(std::uint32_t width, std::uint32_t height, std::size_t capacity, bool render) {
  if (width > kMaxDimension || height > kMaxDimension) return false;
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (pixels > kMaxPixels) return false;
  return !render || pixels * 3 <= capacity;
}

}  // namespace

IsolatedPicture::~IsolatedPicture() {
  if (shared_ != nullptr) munmap(shared_, sharedBytes_);
}

std::int32_t IsolatedPicture::Play(const std::vector<std::uint8_t>& metafile, bool render) {
  const std::string player = PlayerPath();
  if (player.empty() || access(player.c_str(), X_OK) != 0) return STATUS_RENDERER_MISSING;

  // Room for the largest picture accepted; pages the player does not touch cost nothing.
  const std::size_t capacity = render ? static_cast<std::size_t>(kMaxPixels) * 3 : 0;
  sharedBytes_ = kAnswerBytes + capacity;
  Descriptor input;
  input.fd = MemoryFileOf(metafile);
  Descriptor answerFile;
  {
    Descriptor low;
    low.fd = memfd_create("ravodu-answer", MFD_CLOEXEC);
    if (low.fd < 0 || ftruncate(low.fd, static_cast<off_t>(sharedBytes_)) != 0) {
      return STATUS_NO_MEMORY;
    }
    answerFile.fd = fcntl(low.fd, F_DUPFD_CLOEXEC, kAnswerDescriptor + 1);
  }
  if (input.fd < 0 || answerFile.fd < 0) return STATUS_NO_MEMORY;
  void* shared = mmap(nullptr, sharedBytes_, PROT_READ | PROT_WRITE, MAP_SHARED, answerFile.fd, 0);
  if (shared == MAP_FAILED) return STATUS_NO_MEMORY;
  shared_ = shared;
  auto* answer = static_cast<SharedAnswer*>(shared);

  SpawnActions spawn;
  if (!spawn.ready ||
      posix_spawn_file_actions_adddup2(&spawn.actions, input.fd, kMetafileDescriptor) != 0 ||
      posix_spawn_file_actions_adddup2(&spawn.actions, answerFile.fd, kAnswerDescriptor) != 0 ||
      posix_spawn_file_actions_addclosefrom_np(&spawn.actions, kAnswerDescriptor + 1) != 0) {
    return STATUS_RENDER_FAILED;
  }
  SpawnAttributes attributes;
  if (!attributes.UnblockAll()) return STATUS_RENDER_FAILED;
  // Confined when bubblewrap works here: the player needs no writable folder at all.
  const std::string& bubblewrap = confinement::Bubblewrap();
  std::vector<std::string> words;
  if (!bubblewrap.empty()) words = confinement::Arguments(bubblewrap, player, "");
  words.push_back(player);
  words.push_back(std::to_string(
      limits::SettingOr(limits::ThisCall().wmfSeconds, kMaxPlaySeconds, kMaxSettablePlaySeconds)));
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string& program = bubblewrap.empty() ? player : bubblewrap;
  pid_t child = -1;
  if (posix_spawn(&child, program.c_str(), &spawn.actions, &attributes.attributes, argv.data(),
                  environ) != 0) {
    return STATUS_RENDER_FAILED;
  }
  int waitStatus = 0;
  pid_t waited = -1;
  do {
    waited = waitpid(child, &waitStatus, 0);
  } while (waited < 0 && errno == EINTR);
  // A host that ignores SIGCHLD gets ECHILD here once the player is gone; the answer's flag
  // still tells whether it finished.
  if (answer->done.load(std::memory_order_acquire) != 1) {
    const bool timedOut = waited == child && (confinement::EndedBySignal(waitStatus, SIGALRM) ||
                                              confinement::EndedBySignal(waitStatus, SIGXCPU));
    return timedOut ? STATUS_RENDER_TIMEOUT : STATUS_RENDER_FAILED;
  }
  // The player may be broken into: each field is read once, and a size that the limits or
  // the mapping cannot hold fails the play before a row is read.
  const std::int32_t status = answer->status;
  const std::uint32_t width = answer->width;
  const std::uint32_t height = answer->height;
  if (status != STATUS_SUCCESS) return status <= 0 ? status : STATUS_RENDER_FAILED;
  if (!SizeFits(width, height, render ? capacity : 0, render)) {
    return ReportFailure(REASON_PLAYER_ANSWER_INVALID,
                         {std::to_string(width), std::to_string(height)});
  }
  size_.width = width;
  size_.height = height;
  rgb_ = render ? static_cast<std::uint8_t*>(shared) + kAnswerBytes : nullptr;
  return STATUS_SUCCESS;
}

}  // namespace ravodu
