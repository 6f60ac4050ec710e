// The child process that plays a metafile, and the shared memory it answers in.
//
// The metafile is already in memory: the child touches neither the kernel nor any lock a
// thread of the host may hold, only libwmf and the C allocator (whose state the C library
// keeps fork-safe). Each play has its own process, so libwmf needs no lock either.
#include "wmf_isolation.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>

#include "wmf_limits.h"

namespace ravodu {
namespace {

// The child's answer, at the start of the shared memory; the pixels follow it.
struct SharedAnswer {
  std::atomic<std::int32_t> done;  // set last, so a child that died has not set it
  std::int32_t status;
  std::uint32_t width;
  std::uint32_t height;
};

constexpr std::size_t kAnswerBytes = 64;
static_assert(sizeof(SharedAnswer) <= kAnswerBytes, "the answer fits before the pixels");

[[noreturn]] void RunChild(const std::vector<std::uint8_t>& metafile, SharedAnswer* answer,
                           std::uint8_t* rgb, std::size_t capacity) {
  alarm(kMaxPlaySeconds);  // SIGALRM's default action ends the child
  std::int32_t status = STATUS_RENDER_FAILED;
  WmfSize size;
  try {
    status = PlayMetafile(metafile, &size, rgb, capacity);
  } catch (...) {
    status = STATUS_NO_MEMORY;
  }
  answer->status = status;
  answer->width = size.width;
  answer->height = size.height;
  answer->done.store(1, std::memory_order_release);
  _exit(0);  // no exit handlers of the host run in the child
}

}  // namespace

IsolatedPicture::~IsolatedPicture() {
  if (shared_ != nullptr) munmap(shared_, sharedBytes_);
}

std::int32_t IsolatedPicture::Play(const std::vector<std::uint8_t>& metafile, bool render) {
  // Room for the largest picture accepted; pages the child does not touch cost nothing.
  const std::size_t capacity = render ? static_cast<std::size_t>(kMaxPixels) * 3 : 0;
  sharedBytes_ = kAnswerBytes + capacity;
  void* shared = mmap(nullptr, sharedBytes_, PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (shared == MAP_FAILED) return STATUS_NO_MEMORY;
  shared_ = shared;
  auto* answer = new (shared) SharedAnswer{};
  std::uint8_t* pixels = render ? static_cast<std::uint8_t*>(shared) + kAnswerBytes : nullptr;

  const pid_t child = fork();
  if (child < 0) return STATUS_RENDER_FAILED;
  if (child == 0) RunChild(metafile, answer, pixels, capacity);

  int waitStatus = 0;
  pid_t waited = -1;
  do {
    waited = waitpid(child, &waitStatus, 0);
  } while (waited < 0 && errno == EINTR);
  // A host that ignores SIGCHLD gets ECHILD here once the child is gone; the answer's flag
  // still tells whether it finished.
  if (answer->done.load(std::memory_order_acquire) != 1) {
    const bool timedOut = waited == child && WIFSIGNALED(waitStatus) &&
                          (WTERMSIG(waitStatus) == SIGALRM || WTERMSIG(waitStatus) == SIGXCPU);
    return timedOut ? STATUS_RENDER_TIMEOUT : STATUS_RENDER_FAILED;
  }
  if (answer->status != STATUS_SUCCESS) return answer->status;
  size_.width = answer->width;
  size_.height = answer->height;
  rgb_ = pixels;
  return STATUS_SUCCESS;
}

}  // namespace ravodu
