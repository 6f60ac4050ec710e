// Starting the player: the metafile and the answer go as memory files on fixed descriptors,
// every other descriptor of the host stays out of the player, and so does its environment.
#include "wmf_isolation.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "call_settings.h"
#include "confinement.h"
#include "failure_reason.h"
#include "process_namespace.h"
#include "wmf_limits.h"
#include "wmf_play_channel.h"

namespace ravodu {
namespace {

// Closes a descriptor on every road.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child, system calls only: the metafile and the answer on their fixed descriptors,
// every other descriptor closed, no signal blocked, whatever the host's thread blocks.
[[noreturn]] void RunPlayer(const processns::Forked& child, int input, int answer,
                            const char* program, char** argv, char** envp) {
  if (!processns::ChildMayGoOn(child)) _exit(127);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (dup2(input, kMetafileDescriptor) < 0 || dup2(answer, kAnswerDescriptor) < 0) _exit(127);
  const unsigned first = kAnswerDescriptor + 1;
  if (syscall(SYS_close_range, first, ~0U, 0U) != 0) {
    struct rlimit files {};
    rlim_t top = 65536;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < top) top = files.rlim_cur;
    for (rlim_t fd = first; fd < top; ++fd) close(static_cast<int>(fd));
  }
  execve(program, argv, envp);
  _exit(127);
}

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

// How often the wait for the player asks whether the host cancels the call.
constexpr int kCancelCheckMilliseconds = 100;

// Waits for the player and reaps it; when the host cancels the call meanwhile
// (V_CancelRequested), kills it first and sets *cancelled. Gives what waitpid gave.
pid_t WaitForPlayer(pid_t child, int* waitStatus, bool* cancelled) {
  const int ended = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (ended >= 0) {  // else (an old kernel) the wait cannot be cancelled
    for (;;) {
      struct pollfd done = {ended, POLLIN, 0};
      const int ready = poll(&done, 1, kCancelCheckMilliseconds);
      if (ready > 0 || (ready < 0 && errno != EINTR)) break;
      if (V_CancelRequested() != 0) {
        kill(child, SIGKILL);  // the first process of its namespace, when it has one
        *cancelled = true;
        break;
      }
    }
    close(ended);
  }
  pid_t waited = -1;
  do {
    waited = waitpid(child, waitStatus, 0);
  } while (waited < 0 && errno == EINTR);
  return waited;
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

  // Confined when bubblewrap works here: the player needs no writable folder at all.
  const std::string& bubblewrap = confinement::Bubblewrap();
  std::vector<std::string> words;
  if (!bubblewrap.empty()) words = confinement::Arguments(bubblewrap, player, "");
  words.push_back(player);
  words.push_back(std::to_string(
      limits::SettingOr(limits::ThisCall().wmfSeconds, kMaxPlaySeconds, kMaxSettablePlaySeconds)));
  std::vector<char*> argv = Pointers(words);
  std::vector<std::string> environment = {"LC_ALL=C"};  // nothing of the host's
  std::vector<char*> envp = Pointers(environment);
  const std::string& program = bubblewrap.empty() ? player : bubblewrap;
  const processns::Forked forked =
      processns::Fork(!bubblewrap.empty() && confinement::OwnNamespace());
  if (forked.pid == 0) {
    RunPlayer(forked, input.fd, answerFile.fd, program.c_str(), argv.data(), envp.data());
  }
  if (forked.pid < 0) return STATUS_RENDER_FAILED;
  const pid_t child = forked.pid;
  Descriptor gate;  // open until the player has gone
  gate.fd = forked.gate;
  int waitStatus = 0;
  bool cancelled = false;
  const pid_t waited = WaitForPlayer(child, &waitStatus, &cancelled);
  if (cancelled) return STATUS_CANCELLED;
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
